#pragma once
// What an Aircotec instrument sends: "@@WP" waypoint records (a spoiled checksum on demand),
// its "@@OK" answers, the TNCOMM flight download (header, time stamps, fix records, end marker)
// made from fixes in the instrument's units of 1/6000 degree, and the numbered-sample downloads
// of series 2000 (1/6000 degree) and series 2002 (1/24000 degree).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/instruments/TrackSource.h"

namespace instruments::topnav {

// A waypoint as the instrument stores it.
struct UnitWaypoint {
    std::string name;  // the 11-character field, blank-padded here
    int altitude = 0;
    std::int32_t latitude = 0;  // 1/6000 degree
    std::int32_t longitude = 0;
};

// The 7 bytes the instrument answers a record with; without the zero byte, a refusal.
inline std::string Acknowledgement(bool zero = true)
{
    return std::string("@@OK") + (zero ? '\0' : ' ') + "\r\n";
}

inline void PutLittle24(std::string& out, std::int32_t value)
{
    for (int shift = 0; shift < 24; shift += 8)
        out += static_cast<char>(static_cast<std::uint32_t>(value) >> shift & 0xFF);
}

// A 31-byte downloaded record; spoiled: the checksum does not match.
inline std::string WaypointRecord(const UnitWaypoint& waypoint, bool spoiled = false)
{
    std::string record = "@@WP\x81";
    record += static_cast<char>(waypoint.altitude >> 8 & 0xFF);
    record += static_cast<char>(waypoint.altitude & 0xFF);
    record += fmt::format("{:<11.11}XC", waypoint.name);
    record += '\x06';
    record += '\0';
    PutLittle24(record, waypoint.latitude);
    PutLittle24(record, waypoint.longitude);
    unsigned char sum = 0;
    for (std::size_t i = 2; i < record.size(); ++i)
        sum ^= static_cast<unsigned char>(record[i]);
    record += static_cast<char>(spoiled ? sum ^ 0x5A : sum);
    return record + "\r\n";
}

// ---- TNCOMM

struct Header {
    int serial = 0x1A2B;
    std::string softwareVersion = "42";
    int flightNumber = 7;
    int year = 2024, month = 7, day = 14;  // instrument (local) date
    int takeoffHour = 12, takeoffMinute = 0;
    int landingHour = 13, landingMinute = 0;
};

// A fix record as sent; the refinement of a pair's second record holds quarter units for both.
struct UnitFix {
    std::int32_t latitude = 0;  // 1/6000 degree
    std::int32_t longitude = 0;
    int altitude = 0;
    int refinement = 0;
};

// n-digit two's-complement hexadecimal.
inline std::string SignedHex(long value, int digits)
{
    const unsigned long mask = (1UL << (4 * digits)) - 1;
    return fmt::format("{:0{}X}", static_cast<unsigned long>(value) & mask, digits);
}

inline std::string HeaderRecord(const Header& h)
{
    return fmt::format("@TN3-{:04X}{}--{:02X}{:02d}{:02d}{:02d}{:02d}{:02d}{:02d}{:02d}02{:<11}", h.serial,
                       h.softwareVersion, h.flightNumber, h.year % 100, h.month, h.day, h.takeoffHour, h.takeoffMinute,
                       h.landingHour, h.landingMinute, "LAUNCH") +
           "0010"
           "05DC"
           "0320"
           "0BB8"
           "03E8"
           "1388" +
           SignedHex(25, 2) + SignedHex(-30, 2) + "--" + SignedHex(80, 2) + SignedHex(1234, 4) + "\r\n";
}

// A time stamp (instrument time); third: the character between "AC" and the line end.
inline std::string Timestamp(int hour, int minute, int second, char third = ' ', std::string_view mark = "AC")
{
    return fmt::format("{:02d}{:02d}{:02d}{}{:02X}3{}{}\r\n", hour, minute, second, SignedHex(8, 2), 90, mark, third);
}

inline std::string FixRecord(const UnitFix& fix)
{
    return SignedHex(fix.latitude, 6) + SignedHex(fix.longitude, 6) + fmt::format("{:04X}", fix.altitude) +
           SignedHex(-12, 2) + SignedHex(70, 2) + SignedHex(64, 2) + "5A" + SignedHex(-45, 3) +
           fmt::format("{:02X}", fix.refinement) + "0\r\n";
}

inline std::string EndMarker()
{
    return "@EOF\r\n";
}

// A coordinate in quarter units split into whole units toward zero and the quarters that the
// refinement adds away from zero (none within a unit of zero, where it cannot say which side).
struct Split {
    std::int32_t units;
    int quarters;
};
inline Split SplitQuarters(double degrees)
{
    const long quarters = std::lround(degrees * 24000.0);
    const auto units = static_cast<std::int32_t>(quarters / 4);
    return {units, units == 0 ? 0 : static_cast<int>(std::labs(quarters % 4))};
}

// The fix records of a track, paired: the second of each pair carries both refinements.
inline std::vector<std::string> FixRecords(std::span<const SourceFix> fixes)
{
    std::vector<std::string> records;
    records.reserve(fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Split lat = SplitQuarters(fixes[i].latitude);
        const Split lon = SplitQuarters(fixes[i].longitude);
        UnitFix fix{lat.units, lon.units, std::max(0, fixes[i].pressureAltitude), 0};
        if (i + 1 == fixes.size() && i % 2 == 0) {
            // A last fix without a partner has no refinement: the nearest whole unit.
            fix.latitude = static_cast<std::int32_t>(std::lround(fixes[i].latitude * 6000.0));
            fix.longitude = static_cast<std::int32_t>(std::lround(fixes[i].longitude * 6000.0));
        } else if (i % 2 == 1) {
            const Split firstLat = SplitQuarters(fixes[i - 1].latitude);
            const Split firstLon = SplitQuarters(fixes[i - 1].longitude);
            fix.refinement = firstLat.quarters << 6 | firstLon.quarters << 4 | lat.quarters << 2 | lon.quarters;
        }
        records.push_back(FixRecord(fix));
    }
    return records;
}

// A whole download of a track recorded one fix a second: instrument times are UTC plus
// offsetHours; groups of 30 fixes, each behind the time stamp of its first fix.
inline std::string Download(std::span<const SourceFix> fixes, int offsetHours = 0)
{
    auto local = [&](const SourceFix& fix) { return (fix.secondOfDay + offsetHours * 3600 + 86400) % 86400; };
    const SourceFix& first = fixes.front();
    Header header;
    header.year = first.year;
    header.month = first.month;
    header.day = first.day;
    header.takeoffHour = local(first) / 3600;
    header.takeoffMinute = local(first) / 60 % 60;
    header.landingHour = local(fixes.back()) / 3600;
    header.landingMinute = local(fixes.back()) / 60 % 60;
    std::string bytes = HeaderRecord(header);
    bytes.reserve(fixes.size() * 32 + fixes.size());
    const std::vector<std::string> records = FixRecords(fixes);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % 30 == 0) {
            const int second = local(fixes[i]);
            bytes += Timestamp(second / 3600, second / 60 % 60, second % 60);
        }
        bytes += records[i];
    }
    return bytes + EndMarker();
}

// ---- Series 2000 and 2002

// A header of the numbered-sample protocols.
struct SampleHeader {
    std::string mark = "@tn";
    std::string softwareVersion = "2.1";  // 3 characters in series 2000, 4 in series 2002
    int serial = 0x1A2B;
    int flightNumber = 7;
    int year = 2024, month = 7, day = 14;
    int hour = 12, minute = 0, second = 0;  // instrument time
    int samples = 0;
    char altitudeType = '2';  // series 2002: '*', '0' pressure, '1' GPS, '2' both
};

inline std::string Vyd00Header(const SampleHeader& h)
{
    return fmt::format("{}{:<3.3}{:04X}{:02X}{:02d}{:02d}{:02d}{:02d}{:02d}{:02d}--{:04X}--\r\n", h.mark,
                       h.softwareVersion, h.serial, h.flightNumber, h.year % 100, h.month, h.day, h.hour, h.minute,
                       h.second, h.samples);
}

inline std::string Vyd02Header(const SampleHeader& h)
{
    return fmt::format("{}{:<4.4}{:04X}{:02X}{:02d}{:02d}{:02d}{:02d}{:02d}{:02d}WG{:04X}0A{}HP5C\r\n", h.mark,
                       h.softwareVersion, h.serial, h.flightNumber, h.year % 100, h.month, h.day, h.hour, h.minute,
                       h.second, h.samples, h.altitudeType);
}

struct Sample {
    int number = 0;
    std::int32_t latitude = 0;  // the protocol's units
    std::int32_t longitude = 0;
    int pressureAltitude = 0;
    int gpsAltitude = 0;
    int elapsed = 0;  // series 2002: seconds since the header's time
};

// A sample's line end; damaged: junk in its place, and the line ends later.
inline std::string SampleEnd(bool damaged)
{
    return damaged ? "#!junk\r\n" : "\r\n";
}

inline std::string Vyd00Sample(const Sample& s, bool damaged = false)
{
    return fmt::format("{:04X}{}{}{:04X}3C", s.number, SignedHex(s.latitude, 6), SignedHex(s.longitude, 6),
                       s.pressureAltitude) +
           SampleEnd(damaged);
}

// The altitudes as the header's altitude type announces them: GPS, then pressure.
inline std::string Vyd02Sample(const Sample& s, char altitudeType, bool damaged = false)
{
    const int kinds = altitudeType == '*' ? 1 : altitudeType - '0' + 1;
    std::string sample =
        fmt::format("{:04X}{:04X}T3{}{}", s.number, s.elapsed, SignedHex(s.latitude, 6), SignedHex(s.longitude, 6));
    if ((kinds & 2) != 0)
        sample += fmt::format("{:04X}", s.gpsAltitude);
    if ((kinds & 1) != 0)
        sample += fmt::format("{:04X}", s.pressureAltitude);
    return sample + "5A" + SampleEnd(damaged);
}

// Seconds from one fix to a later one.
inline int SecondsBetween(const SourceFix& from, const SourceFix& to)
{
    const auto days = [](const SourceFix& f) {
        using namespace std::chrono;
        return sys_days(year(f.year) / f.month / f.day).time_since_epoch().count();
    };
    return static_cast<int>(days(to) - days(from)) * 86400 + to.secondOfDay - from.secondOfDay;
}

// The fixes of a track at whole multiples of 10 seconds from its first: series 2000 samples.
inline std::vector<SourceFix> EveryTenSeconds(std::span<const SourceFix> fixes)
{
    std::vector<SourceFix> sampled;
    for (const SourceFix& fix : fixes)
        if (SecondsBetween(fixes.front(), fix) % 10 == 0)
            sampled.push_back(fix);
    return sampled;
}

// A header for a track whose instrument clock runs offsetHours ahead of UTC.
inline SampleHeader HeaderFor(const SourceFix& first, int samples, int offsetHours)
{
    const int local = (first.secondOfDay + offsetHours * 3600 + 86400) % 86400;
    SampleHeader header;
    header.year = first.year;
    header.month = first.month;
    header.day = first.day;
    header.hour = local / 3600;
    header.minute = local / 60 % 60;
    header.second = local % 60;
    header.samples = samples;
    return header;
}

inline Sample SampleOf(const SourceFix& fix, double unitsPerDegree)
{
    Sample sample;
    sample.latitude = static_cast<std::int32_t>(std::lround(fix.latitude * unitsPerDegree));
    sample.longitude = static_cast<std::int32_t>(std::lround(fix.longitude * unitsPerDegree));
    sample.pressureAltitude = std::max(0, fix.pressureAltitude);
    sample.gpsAltitude = std::max(0, fix.gpsAltitude);
    return sample;
}

// A whole series-2000 download of fixes 10 seconds apart (or multiples of 10: the missing
// numbers are skipped), each numbered by its time.
inline std::string Vyd00Download(std::span<const SourceFix> fixes, int offsetHours = 0)
{
    const int last = SecondsBetween(fixes.front(), fixes.back()) / 10;
    std::string bytes = Vyd00Header(HeaderFor(fixes.front(), last + 1, offsetHours));
    bytes.reserve(bytes.size() + fixes.size() * 26);
    for (const SourceFix& fix : fixes) {
        Sample sample = SampleOf(fix, 6000.0);
        sample.number = SecondsBetween(fixes.front(), fix) / 10;
        bytes += Vyd00Sample(sample);
    }
    return bytes;
}

// A whole series-2002 download, one sample a fix.
inline std::string Vyd02Download(std::span<const SourceFix> fixes, char altitudeType = '2', int offsetHours = 0)
{
    SampleHeader header = HeaderFor(fixes.front(), static_cast<int>(fixes.size()), offsetHours);
    header.altitudeType = altitudeType;
    std::string bytes = Vyd02Header(header);
    bytes.reserve(bytes.size() + fixes.size() * 36);
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        Sample sample = SampleOf(fixes[i], 24000.0);
        sample.number = static_cast<int>(i);
        sample.elapsed = SecondsBetween(fixes.front(), fixes[i]);
        bytes += Vyd02Sample(sample, altitudeType);
    }
    return bytes;
}

}  // namespace instruments::topnav
