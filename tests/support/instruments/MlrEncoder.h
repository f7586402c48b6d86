#pragma once
// Fixes, marks and waypoints as an MLR logger sends them: an identity block that opens the
// download, data packets of records with their byte sums, and the end packet. All numbers are
// big-endian.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gps/LeapSeconds.h"
#include "support/instruments/TrackSource.h"

namespace instruments {

using MlrBlock = std::array<unsigned char, 13>;
inline constexpr MlrBlock kMlrTrackBlock = {0x8B, 0x01, 'T', 0x01, 'D', 'E', 'B', 'U', 'T', 0x02, 'U', 13, 10};
inline constexpr MlrBlock kMlrMarksBlock = {0x8B, 0x00, 'W', 0x01, 'D', 'E', 'B', 'U', 'T', 0x02, 'W', 13, 10};
inline constexpr MlrBlock kMlrWaypointsBlock = {0x8B, 0x00, 'W', 0x02, 'D', 'E', 'B', 'U', 'T', 0x02, 'X', 13, 10};

// "$PMLR,IDGPS,01,<type>,<owner>,<serial>," and a class's tail: the MLR GPS's and Leonardo's
// "<version>,<description>,*<checksum>", the other loggers' "<version>*<checksum>".
inline std::string MlrIdentity(std::string_view type, std::string_view owner, std::string_view serial,
                               std::string_view tail)
{
    return "$PMLR,IDGPS,01," + std::string(type) + "," + std::string(owner) + "," + std::string(serial) + "," +
           std::string(tail) + "\r\n";
}

inline void PutBigEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

inline unsigned MlrByteSum(std::string_view bytes)
{
    unsigned sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum & 0xFFFF;
}

// Seconds of a fix's time since 1980-01-06, on a clock leapSeconds ahead of UTC.
inline std::int64_t MlrSeconds(const SourceFix& fix, int leapSeconds)
{
    using namespace std::chrono;
    const sys_days day{year{fix.year} / fix.month / fix.day};
    const sys_days epoch{year{1980} / 1 / 6};
    return (day - epoch).count() * 86400LL + fix.secondOfDay + leapSeconds;
}

// GPS time: the leap seconds at the fix's date ahead of UTC.
inline int GpsAhead(const SourceFix& fix)
{
    return GpsLeapSeconds(COleDateTime(fix.year, fix.month, fix.day, 0, 0, 0));
}

// The 16 bytes of a fix: time, semicircles, altitude in decimetres, status.
inline std::string MlrFix(std::int64_t seconds, double latitude, double longitude, int decimetres)
{
    constexpr double kSemicirclesPerDegree = 2147483648.0 / 180.0;
    std::string bytes;
    PutBigEndian(bytes, static_cast<std::uint32_t>(seconds), 4);
    PutBigEndian(bytes, static_cast<std::uint32_t>(std::lround(latitude * kSemicirclesPerDegree)), 4);
    PutBigEndian(bytes, static_cast<std::uint32_t>(std::lround(longitude * kSemicirclesPerDegree)), 4);
    PutBigEndian(bytes, static_cast<std::uint32_t>(decimetres) & 0xFFFFFF, 3);
    bytes += '\x03';
    return bytes;
}

// A track record: the record's serial number and the fix at its GPS altitude, the logger's
// clock leapSeconds ahead of UTC.
inline std::string MlrTrackRecord(const SourceFix& fix, int leapSeconds, std::uint16_t serial = 0)
{
    std::string bytes;
    PutBigEndian(bytes, serial, 2);
    return bytes + MlrFix(MlrSeconds(fix, leapSeconds), fix.latitude, fix.longitude, fix.gpsAltitude * 10);
}

// A mark or waypoint record: the name in 6 characters, blank-padded, and the fix.
inline std::string MlrNamedRecord(std::string_view name, const SourceFix& fix, int leapSeconds = 0)
{
    std::string bytes(name.substr(0, 6));
    bytes.resize(6, ' ');
    return bytes + MlrFix(MlrSeconds(fix, leapSeconds), fix.latitude, fix.longitude, fix.gpsAltitude * 10);
}

// The download: block, one packet per group of at most perPacket records, and the end packet.
// Each packet is a piece of its own, as the logger writes them.
inline std::vector<std::string> MlrPackets(const MlrBlock& block, std::span<const std::string> records,
                                           std::size_t perPacket)
{
    std::vector<std::string> pieces{std::string(block.begin(), block.end())};
    unsigned char sequence = block[1];
    const auto head = [&](std::string& packet) {
        packet += static_cast<char>(block[0]);
        packet += static_cast<char>(++sequence);
        packet += static_cast<char>(block[2]);
        packet += static_cast<char>(block[3]);
    };
    for (std::size_t first = 0; first < records.size(); first += perPacket) {
        const std::size_t count = std::min(perPacket, records.size() - first);
        std::string packet;
        head(packet);
        packet += '\0';
        packet += static_cast<char>(count);
        for (std::size_t k = first; k < first + count; ++k)
            packet += records[k];
        PutBigEndian(packet, MlrByteSum(packet), 2);
        pieces.push_back(packet + "\r\n");
    }
    std::string end;
    head(end);
    end += "FI";
    end += '\x00';
    PutBigEndian(end, MlrByteSum(end), 2);
    pieces.push_back(end + "\r\n");
    return pieces;
}

inline std::string Joined(std::span<const std::string> pieces)
{
    std::string all;
    for (const std::string& piece : pieces)
        all += piece;
    return all;
}

// The track records of fixes, on a clock leapSeconds ahead of UTC (GpsAhead for a logger that
// keeps GPS time).
inline std::vector<std::string> MlrTrackRecords(std::span<const SourceFix> fixes, bool gpsClock)
{
    std::vector<std::string> records;
    records.reserve(fixes.size());
    for (const SourceFix& fix : fixes)
        records.push_back(
            MlrTrackRecord(fix, gpsClock ? GpsAhead(fix) : 0, static_cast<std::uint16_t>(records.size())));
    return records;
}

}  // namespace instruments
