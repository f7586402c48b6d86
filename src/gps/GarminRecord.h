#pragma once
// The waypoint and track records of the Garmin device interface: D100-D110 and D150-D155
// waypoints in both directions, D300-D304 track points read. Numbers are little-endian;
// positions are semicircles (2^31 to pi radians). A record shorter than its type's layout
// throws FileException "Bad Garmin record"; texts never run past the record's end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace garmin {

// Semicircles per radian.
inline constexpr double kSemicircles = 683565275.5764316;

// A waypoint as a record carries it: texts as bytes on the wire, radians, whole metres.
struct RecordWaypoint {
    std::string identifier;
    std::string comment;
    double latitude = 0.0;
    double longitude = 0.0;
    // None when the type has no altitude or the unit left it unset.
    std::optional<int> altitude;
};

// A waypoint record to send. nameLength is the length of the waypoint's name before altitude
// digits were appended to make the identifier: the variable types place their comment by it.
// Identifier and comment pass the unit's character filter. Types other than D100-D110 and
// D150-D155 throw "Unsupported waypoint protocol".
std::vector<std::uint8_t> EncodeWaypoint(std::uint16_t type, const RecordWaypoint& waypoint, std::size_t nameLength);
// A received waypoint record. D105-D110 give no comment.
RecordWaypoint DecodeWaypoint(std::uint16_t type, std::span<const std::uint8_t> record);

// Capitals, digits and space stay; small letters become capitals; any other character
// (a multi-byte one counts once) becomes '-'.
std::string FilterCharacters(std::string_view text);

struct TrackRecord {
    double latitude = 0.0;  // radians
    double longitude = 0.0;
    // Seconds since 1989-12-31 00:00:00; none for a fix without time (top bit set).
    std::optional<std::uint32_t> seconds;
    std::optional<int> altitude;  // whole metres; none when the type has none or it is unset
    bool newSegment = false;
};

// A received track point record; types other than D300-D304 throw
// "Unsupported Trackpoint protocol".
TrackRecord DecodeTrackRecord(std::uint16_t type, std::span<const std::uint8_t> record);

}  // namespace garmin
