#include "gps/IgcRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/Text.h"

namespace igc {

namespace {

// The longest line a reader takes; no extension reaches past it.
constexpr int kMaxLine = 2000;
constexpr double kMaxLatitude = 1.3962634015954636;  // 80 degrees
constexpr double kPi = 3.141592653589793;

struct ExtensionCode {
    std::string_view code;
    Ext ext;
};
constexpr ExtensionCode kCodes[] = {{"LAD", Ext::LAD}, {"LOD", Ext::LOD}, {"TDS", Ext::TDS}, {"TAS", Ext::TAS},
                                    {"WSP", Ext::WSP}, {"WDI", Ext::WDI}, {"TRU", Ext::TRU}, {"GND", Ext::GND}};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Two digits at the position, or -1.
int TwoDigits(std::string_view text, std::size_t at)
{
    if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1]))
        return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

double PowerOfTen(int exponent)
{
    return std::pow(10.0, exponent);
}

// A field inside the line: the common case, nine digits at most, read straight; anything else
// (blanks, a sign, a longer run) as FieldValue reads it, which gives plain digits the same value.
[[gnu::always_inline]] inline int FieldInLine(std::string_view line, int start, int length)
{
    if (length > 9)
        return FieldValue(line, start, length);
    int value = 0;
    for (int k = start; k < start + length; ++k) {
        const unsigned digit = static_cast<unsigned char>(line[static_cast<std::size_t>(k)]) - unsigned{'0'};
        if (digit > 9)
            return FieldValue(line, start, length);
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

[[gnu::always_inline]] inline int Extension(std::string_view line, const BLayout& layout, Ext ext)
{
    const ExtensionPlace& place = layout.Place(ext);
    return place.length == 0 ? 0 : FieldInLine(line, place.start, place.length);
}

constexpr double kRadiansPerDegree = 1.0 / kDegreesPerRadian;
constexpr double kRadiansPerThousandth = kRadiansPerDegree / 60000.0;

// Radians per unit of an extension of that many further digits of the minutes.
double ExtraRadians(int digits)
{
    return kRadiansPerThousandth / PowerOfTen(digits);
}

// The angle of degrees, thousandths of minutes and further digits, in radians, negative in
// the southern or western hemisphere.
double Angle(int degrees, int thousandths, int extra, double extraRadians, bool negative)
{
    const double value = degrees * kRadiansPerDegree + thousandths * kRadiansPerThousandth + extra * extraRadians;
    return negative ? -value : value;
}

// The numbers of the fixed part of a B record.
struct FixedFields {
    int hour = 0, minute = 0, second = 0;
    int latitudeDegrees = 0, latitudeThousandths = 0;
    int longitudeDegrees = 0, longitudeThousandths = 0;
    int baroAltitude = 0, gpsAltitude = 0;
};

// Eight characters from the position as one word, the first in the lowest byte.
std::uint64_t Word(std::string_view line, std::size_t at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, line.data() + at, sizeof word);
    return word;
}

// Whether the bytes of the word the mask keeps are all digits: high nibble 3 before and after
// adding 6. A carry out of a byte the mask drops can only fail the test, never pass it.
bool AreDigits(std::uint64_t word, std::uint64_t mask)
{
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t kThrees = 0x3030303030303030;
    constexpr std::uint64_t kSixes = 0x0606060606060606;
    return ((word & kHighNibbles & mask) == (kThrees & mask)) &&
           (((word + kSixes) & kHighNibbles & mask) == (kThrees & mask));
}

// The two-digit numbers of byte pairs 0-1, 2-3, 4-5 and 6-7 of a word, in its bytes 0, 2, 4, 6.
// Low nibbles only: a byte that is no digit cannot borrow from or carry into its neighbours.
std::uint64_t Pairs(std::uint64_t word)
{
    const std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0F;
    return (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
}

int Byte(std::uint64_t word, int index)
{
    return static_cast<int>((word >> (8 * index)) & 0xFF);
}

// The fixed fields when they are all plain digits (nearly every record), eight characters at a
// time; false for anything else (a sign, a blank), which FieldInLine reads field by field.
bool ReadDigitFields(std::string_view line, FixedFields& f)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    const std::uint64_t time = Word(line, 1);        // HHMMSS, latitude degrees
    const std::uint64_t latitude = Word(line, 9);    // latitude minutes x 1000, N/S, longitude degrees
    const std::uint64_t longitude = Word(line, 17);  // longitude degrees, minutes x 1000, E/W, validity
    const std::uint64_t baro = Word(line, 25);       // barometric altitude, start of the GPS one
    const std::uint64_t gps = Word(line, 27);        // end of the barometric altitude, GPS altitude
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    if (!AreDigits(time, kAll) || !AreDigits(latitude, 0xFFFF00FFFFFFFFFF) ||
        !AreDigits(longitude, 0x0000FFFFFFFFFFFF) || !AreDigits(baro, kAll) || !AreDigits(gps, kAll))
        return false;
    const std::uint64_t timePairs = Pairs(time);
    f.hour = Byte(timePairs, 0);
    f.minute = Byte(timePairs, 2);
    f.second = Byte(timePairs, 4);
    f.latitudeDegrees = Byte(timePairs, 6);
    const std::uint64_t latitudePairs = Pairs(latitude);
    f.latitudeThousandths = Byte(latitudePairs, 0) * 1000 + Byte(latitudePairs, 2) * 10 + (Byte(latitude, 4) & 0x0F);
    f.longitudeDegrees = Byte(latitudePairs, 6) * 10 + (Byte(longitude, 0) & 0x0F);
    const std::uint64_t longitudePairs = Pairs(longitude);
    f.longitudeThousandths =
        (Byte(longitude, 1) & 0x0F) * 10000 + Byte(longitudePairs, 2) * 100 + Byte(longitudePairs, 4);
    const std::uint64_t baroPairs = Pairs(baro);
    f.baroAltitude = Byte(baroPairs, 0) * 1000 + Byte(baroPairs, 2) * 10 + (Byte(baro, 4) & 0x0F);
    const std::uint64_t gpsPairs = Pairs(gps);
    f.gpsAltitude = (Byte(gps, 3) & 0x0F) * 10000 + Byte(gpsPairs, 4) * 100 + Byte(gpsPairs, 6);
    return true;
}

// The fixed fields one by one, as FieldInLine reads them.
void ReadFields(std::string_view line, FixedFields& f)
{
    f.hour = FieldInLine(line, 1, 2);
    f.minute = FieldInLine(line, 3, 2);
    f.second = FieldInLine(line, 5, 2);
    f.latitudeDegrees = FieldInLine(line, 7, 2);
    f.latitudeThousandths = FieldInLine(line, 9, 5);
    f.longitudeDegrees = FieldInLine(line, 15, 3);
    f.longitudeThousandths = FieldInLine(line, 18, 5);
    f.baroAltitude = FieldInLine(line, 25, 5);
    f.gpsAltitude = FieldInLine(line, 30, 5);
}

}  // namespace

std::string BLayout::Read(std::string_view line)
{
    Reset();
    std::string refused;
    const int count = std::max(TwoDigits(line, 1), 0);
    for (int k = 0; k < count; ++k) {
        const std::size_t at = 3 + 7 * static_cast<std::size_t>(k);
        if (at + 7 > line.size()) {
            refused += text::Format("%sextensions %d to %d missing", refused.empty() ? "" : "; ", k + 1, count);
            break;
        }
        const int startByte = TwoDigits(line, at);
        const int finishByte = TwoDigits(line, at + 2);
        const std::string_view code = line.substr(at + 4, 3);
        // Byte numbers are 1-based over the whole line; the fixed part ends at byte 35.
        if (startByte <= kFixedLength + 1 || finishByte < startByte || finishByte > kMaxLine) {
            refused += text::Format("%s%s at bytes %s", refused.empty() ? "" : "; ", code, line.substr(at, 4));
            continue;
        }
        m_length = std::max(m_length, finishByte - 1);
        const auto known =
            std::find_if(std::begin(kCodes), std::end(kCodes), [&](const ExtensionCode& c) { return c.code == code; });
        if (known == std::end(kCodes))
            continue;
        const int length = finishByte - startByte + 1;
        m_places[static_cast<std::size_t>(known->ext)] = {startByte - 1, length};
        if (known->ext == Ext::LAD)
            m_ladRadians = ExtraRadians(length);
        else if (known->ext == Ext::LOD)
            m_lodRadians = ExtraRadians(length);
        else if (known->ext == Ext::TDS)
            m_tdsFactor = length >= 9 ? 1 : static_cast<int>(std::lround(PowerOfTen(9 - length)));
    }
    return refused;
}

int FieldValue(std::string_view line, int start, int length)
{
    const std::size_t end = std::min(line.size(), static_cast<std::size_t>(start) + static_cast<std::size_t>(length));
    std::size_t at = static_cast<std::size_t>(start);
    while (at < end && (line[at] == ' ' || line[at] == '0'))
        ++at;
    bool negative = false;
    if (at < end && (line[at] == '-' || line[at] == '+')) {
        negative = line[at] == '-';
        ++at;
    }
    int value = 0;
    // Nine digits at most: a longer run cannot overflow, it only reads as its first digits.
    for (int digits = 0; at < end && IsDigit(line[at]) && digits < 9; ++at, ++digits)
        value = value * 10 + (line[at] - '0');
    return negative ? -value : value;
}

BStatus ReadBRecord(std::string_view line, const BLayout& layout, BFix& fix)
{
    // Every field read below lies inside a line of this length.
    if (line.size() < static_cast<std::size_t>(kFixedLength + 1) ||
        line.size() < static_cast<std::size_t>(layout.Length() + 1))
        return BStatus::TooShort;
    FixedFields f;
    if (!ReadDigitFields(line, f))
        ReadFields(line, f);
    fix.hour = f.hour;
    fix.minute = f.minute;
    fix.second = f.second;
    if (fix.hour >= 24 || fix.minute >= 60 || fix.second >= 60 || fix.hour < 0 || fix.minute < 0 || fix.second < 0)
        return BStatus::BadTime;
    fix.latitude = Angle(f.latitudeDegrees, f.latitudeThousandths, Extension(line, layout, Ext::LAD),
                         layout.LadRadians(), line[14] == 'S');
    fix.longitude = Angle(f.longitudeDegrees, f.longitudeThousandths, Extension(line, layout, Ext::LOD),
                          layout.LodRadians(), line[23] == 'W');
    fix.latitude = std::clamp(fix.latitude, -kMaxLatitude, kMaxLatitude);
    fix.longitude = std::clamp(fix.longitude, -kPi, kPi);
    fix.baroAltitude = f.baroAltitude;
    fix.gpsAltitude = f.gpsAltitude;
    fix.nanoseconds = Extension(line, layout, Ext::TDS) * layout.TdsFactor();
    if (fix.nanoseconds < 0 || fix.nanoseconds > 999999999)
        fix.nanoseconds = 0;
    fix.windSpeed = Extension(line, layout, Ext::WSP);
    fix.windDirection = Extension(line, layout, Ext::WDI);
    fix.groundAltitude = Extension(line, layout, Ext::GND);
    return BStatus::Ok;
}

AngleParts SplitAngle(double degrees)
{
    // Hundred-thousandths of a minute: the smallest unit written (minutes x 1000 and LAD).
    const long long units = std::llround(std::abs(degrees) * 6000000.0);
    const long long minutes = units % 6000000;
    return {static_cast<int>(units / 6000000), static_cast<int>(minutes / 100), static_cast<int>(minutes % 100)};
}

std::string FormatBRecord(const BRecordValues& v)
{
    const double latitude = v.latitude * kDegreesPerRadian;
    const double longitude = v.longitude * kDegreesPerRadian;
    const AngleParts lat = SplitAngle(latitude);
    const AngleParts lon = SplitAngle(longitude);
    return text::Format("B%02d%02d%02d%02d%05d%c%03d%05d%cA%05d%05d%02d%02d%d%02d%03d%04d", v.hour, v.minute, v.second,
                        std::min(lat.degrees, 90), lat.thousandths, latitude < 0 ? 'S' : 'N',
                        std::min(lon.degrees, 180), lon.thousandths, longitude < 0 ? 'W' : 'E',
                        std::clamp(v.baroAltitude, -9999, 99999), std::clamp(v.gpsAltitude, -9999, 99999), lat.extra,
                        lon.extra, std::clamp(v.tenths, 0, 9), std::clamp(v.windSpeed, 0, 99),
                        std::clamp(v.windDirection, 0, 999), std::clamp(v.groundAltitude, -999, 9999));
}

std::string TimeZoneHours(const COleDateTimeSpan& offset)
{
    const long long minutes = std::llround(offset.GetTotalMinutes());
    return text::Format(minutes % 6 == 0 ? "%0.1f" : "%0.2f", static_cast<double>(minutes) / 60.0);
}

std::optional<int> TimeZoneMinutes(std::string_view hours)
{
    const std::optional<double> value = text::ParseDouble(hours);
    if (!value || std::abs(*value) > 24.0)
        return std::nullopt;
    return static_cast<int>(std::lround(*value * 60.0));
}

}  // namespace igc
