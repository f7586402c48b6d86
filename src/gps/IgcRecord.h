#pragma once
// The text layouts of IGC records: the B-record extensions an I record declares, the fields of
// a B record, and the texts the writer produces (B records, time-zone header). Pure functions
// over lines without their line ends; columns count from 0, the record letter being column 0.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

namespace igc {

// Characters of a B record after its "B" without extensions.
constexpr int kFixedLength = 34;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The B-record extensions the system reads.
enum class Ext { LAD, LOD, TDS, TAS, WSP, WDI, TRU, GND };
constexpr std::size_t kExtCount = 8;

// An extension's columns in a B record; length 0 when the I record does not declare it.
struct ExtensionPlace {
    int start = 0;
    int length = 0;
};

// What an I record declares: where the extensions stand and how long a B record is.
class BLayout {
public:
    // Takes an I record ("I" line). Extensions that start inside the fixed part, end before
    // they start or run past the longest line are refused; the text names them ("" when none).
    std::string Read(std::string_view line);
    void Reset() { *this = BLayout(); }

    // Characters of a B record after its "B": the end of the furthest extension.
    int Length() const { return m_length; }
    const ExtensionPlace& Place(Ext ext) const { return m_places[static_cast<std::size_t>(ext)]; }
    // Radians per unit of the LAD or LOD digits, so that a fix reads without a division;
    // nanoseconds per TDS unit.
    double LadRadians() const { return m_ladRadians; }
    double LodRadians() const { return m_lodRadians; }
    int TdsFactor() const { return m_tdsFactor; }

private:
    std::array<ExtensionPlace, kExtCount> m_places{};
    int m_length = kFixedLength;
    double m_ladRadians = 0.0;
    double m_lodRadians = 0.0;
    int m_tdsFactor = 0;
};

// The values of one B record.
struct BFix {
    int hour = 0, minute = 0, second = 0;
    int nanoseconds = 0;
    double latitude = 0.0, longitude = 0.0;  // radians
    int baroAltitude = 0, gpsAltitude = 0;
    int windSpeed = 0, windDirection = 0, groundAltitude = 0;
};

enum class BStatus {
    Ok,
    TooShort,  // the fixed part or a declared extension is cut off
    BadTime,   // hour 24 or more, minute or second 60 or more
};

// Reads a B record with the layout of its file. Longer lines are read, their surplus ignored.
BStatus ReadBRecord(std::string_view line, const BLayout& layout, BFix& fix);

// The number of a fixed field, bounded by the line: blanks and leading zeros are skipped, an
// optional sign is taken, and the digits up to the first other character are the value.
int FieldValue(std::string_view line, int start, int length);

// An absolute angle in degrees as the writer splits it: whole degrees, thousandths of minutes
// and the two further decimals (LAD, LOD). Rounded in the smallest unit first, so the minutes
// never read 60.
struct AngleParts {
    int degrees = 0;
    int thousandths = 0;
    int extra = 0;
};
AngleParts SplitAngle(double degrees);

// A fix to write: UTC time of day with tenths, values as the flight holds them.
struct BRecordValues {
    int hour = 0, minute = 0, second = 0, tenths = 0;
    double latitude = 0.0, longitude = 0.0;  // radians
    int baroAltitude = 0, gpsAltitude = 0;
    int windSpeed = 0, windDirection = 0, groundAltitude = 0;
};
// The system's B record, matching kIRecord. Values are clamped to their fields; a negative
// value puts its minus sign in the field's first place ("-0012").
std::string FormatBRecord(const BRecordValues& values);
// The extensions every written B record carries.
constexpr std::string_view kIRecord = "I063637LAD3839LOD4040TDS4142WSP4345WDI4649GND";

// "HFTZN:" value of an offset: hours with one decimal, two where the minutes need them (+5:45
// gives 5.75).
std::string TimeZoneHours(const COleDateTimeSpan& offset);
// Minutes of an "HFTZN" value in hours ("+5.50", "  2", "-3.75"); nothing when it is no number.
std::optional<int> TimeZoneMinutes(std::string_view hours);

}  // namespace igc
