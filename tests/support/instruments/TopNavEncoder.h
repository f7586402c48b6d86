#pragma once
// What an Aircotec instrument sends: "@@WP" waypoint records (a spoiled checksum on demand),
// its "@@OK" answers, and the TNCOMM flight download (header, time stamps, fix records, end
// marker) made from fixes in the instrument's units of 1/6000 degree.
#include <algorithm>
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
    std::string name; // the 11-character field, blank-padded here
    int altitude = 0;
    std::int32_t latitude = 0; // 1/6000 degree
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
    int year = 2024, month = 7, day = 14; // instrument (local) date
    int takeoffHour = 12, takeoffMinute = 0;
    int landingHour = 13, landingMinute = 0;
};

// A fix record as sent; the refinement of a pair's second record holds quarter units for both.
struct UnitFix {
    std::int32_t latitude = 0; // 1/6000 degree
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

} // namespace instruments::topnav
