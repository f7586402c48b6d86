#pragma once
// What a Garmin unit sends on its serial link: DLE frames with their checksum and stuffing,
// acknowledgements, product data, protocol arrays, the count and closing packets of a
// transfer, and waypoint (D100-D110, D150-D155) and track (D300-D304) records laid out as the
// unit lays them out. Header-only, so that benchmarks use it too; GarminScript.h puts the
// frames into a simulated unit's script.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/instruments/TrackSource.h"

namespace instruments::garmin {

inline constexpr char kDle = 16;
inline constexpr char kEtx = 3;

inline std::string Little16(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

inline std::string Little32(std::uint32_t value)
{
    return Little16(value & 0xFFFF) + Little16(value >> 16);
}

inline std::string Float(float value)
{
    return Little32(std::bit_cast<std::uint32_t>(value));
}

// Degrees as semicircles, truncated toward zero.
inline std::string Semicircles(double degrees)
{
    return Little32(static_cast<std::uint32_t>(static_cast<std::int32_t>(degrees / 180.0 * 2147483648.0)));
}

// Seconds since 1989-12-31 00:00:00 of a fix's UTC time.
inline std::uint32_t UnitSeconds(const SourceFix& fix)
{
    const COleDateTime day(fix.year, fix.month, fix.day, 0, 0, 0);
    return static_cast<std::uint32_t>(std::lround(day.ToUnixTime() - 631065600.0)) + fix.secondOfDay;
}

// A whole frame as it travels: every DLE from the id through the checksum doubled.
inline std::string Frame(std::uint8_t id, std::string_view data)
{
    std::string body;
    unsigned char sum = 0;
    const auto put = [&](char byte) {
        body += byte;
        if (byte == kDle)
            body += byte;
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(byte));
    };
    put(static_cast<char>(id));
    put(static_cast<char>(data.size()));
    for (const char byte : data)
        put(byte);
    put(static_cast<char>(-sum));
    return std::string(1, kDle) + body + kDle + kEtx;
}

inline std::string Ack(std::uint8_t id)
{
    return Frame(6, std::string{static_cast<char>(id), '\0'});
}

// Negative acknowledgement: packet 21.
inline std::string Nak(std::uint8_t id)
{
    return Frame(21, std::string{static_cast<char>(id), '\0'});
}

inline std::string ProductData(unsigned product, int version, std::string_view description)
{
    return Little16(product) + Little16(static_cast<unsigned>(version)) + std::string(description) + '\0';
}

inline std::string ProtocolArray(const std::vector<std::pair<char, unsigned>>& entries)
{
    std::string data;
    for (const auto& [tag, number] : entries)
        data += tag + Little16(number);
    return data;
}

// A waypoint as the unit stores it; degrees, metres.
struct UnitWaypoint {
    std::string identifier;
    std::string comment;
    double latitude = 0.0;
    double longitude = 0.0;
    float altitude = 0.0f;  // where the type has one
};

// The unit's layout of a waypoint type: identifier width 0 for a 0-terminated text (the
// variable types, whose other texts follow it, empty but for the comment).
struct WaypointType {
    int type;
    std::size_t length;  // fixed types
    std::size_t position;
    std::optional<std::size_t> altitude;
    std::size_t identifier;
    std::size_t identifierWidth;
    std::optional<std::size_t> comment;  // fixed types: 40 characters (D150 at 75)
    int emptyTextsAfter;                 // variable types: terminated texts after the comment
};

inline std::vector<WaypointType> WaypointTypes()
{
    return {
        {100, 58, 6, {}, 0, 6, 18, 0},  {101, 63, 6, {}, 0, 6, 18, 0},  {102, 64, 6, {}, 0, 6, 18, 0},
        {103, 60, 6, {}, 0, 6, 18, 0},  {104, 65, 6, {}, 0, 6, 18, 0},  {105, 0, 0, {}, 10, 0, {}, 0},
        {106, 0, 14, {}, 24, 0, {}, 1}, {107, 65, 6, {}, 0, 6, 18, 0},  {108, 0, 24, 32, 48, 0, {}, 5},
        {109, 0, 24, 32, 52, 0, {}, 5}, {110, 0, 24, 32, 62, 0, {}, 5}, {150, 115, 9, {}, 0, 6, 75, 0},
        {151, 124, 6, {}, 0, 6, 18, 0}, {152, 124, 6, {}, 0, 6, 18, 0}, {154, 126, 6, {}, 0, 6, 18, 0},
        {155, 127, 6, {}, 0, 6, 18, 0},
    };
}

inline std::string WaypointRecord(int type, const UnitWaypoint& waypoint)
{
    const auto layouts = WaypointTypes();
    const WaypointType* layout = nullptr;
    for (const WaypointType& candidate : layouts)
        if (candidate.type == type)
            layout = &candidate;
    const bool variable = layout->identifierWidth == 0;
    std::string record(variable ? layout->identifier : layout->length, '\0');
    record.replace(layout->position, 8, Semicircles(waypoint.latitude) + Semicircles(waypoint.longitude));
    if (layout->altitude)
        record.replace(*layout->altitude, 4, Float(waypoint.altitude));
    if (variable) {
        record += waypoint.identifier + '\0';
        record += std::string(static_cast<std::size_t>(layout->emptyTextsAfter), '\0');
        return record;
    }
    std::string identifier = waypoint.identifier;
    identifier.resize(layout->identifierWidth, ' ');
    record.replace(layout->identifier, identifier.size(), identifier);
    if (layout->comment) {
        std::string comment = waypoint.comment;
        comment.resize(40, ' ');
        record.replace(*layout->comment, comment.size(), comment);
    }
    return record;
}

// A track point record of D300-D304: the altitude where the type has one, the new-segment
// byte where it has one; D302 and D304 carry more values (left 0 here).
inline std::string TrackRecord(int type, const SourceFix& fix, int altitude, bool newSegment = false,
                               std::optional<std::uint32_t> seconds = {})
{
    std::string record =
        Semicircles(fix.latitude) + Semicircles(fix.longitude) + Little32(seconds.value_or(UnitSeconds(fix)));
    const std::size_t lengths[] = {13, 21, 25, 17, 23};
    const std::size_t length = lengths[type - 300];
    if (type != 300)
        record += Float(static_cast<float>(altitude));
    record.resize(length, '\0');
    if (type <= 302)
        record[length - 1] = newSegment ? 1 : 0;
    return record;
}

// The frames a unit sends for a track download, each as it arrives, with the acknowledgement
// of the command first.
inline std::vector<std::string> TrackDownloadFrames(const std::vector<SourceFix>& fixes, int type = 301)
{
    std::vector<std::string> frames{Ack(10), Frame(27, Little16(static_cast<unsigned>(fixes.size())))};
    for (const SourceFix& fix : fixes)
        frames.push_back(Frame(34, TrackRecord(type, fix, fix.gpsAltitude)));
    frames.push_back(Frame(12, Little16(6)));
    return frames;
}

}  // namespace instruments::garmin
