#pragma once
// The protocol set of a Garmin unit: which link, command, waypoint and track protocols it speaks
// and with which record types. Units the product table lists have a fixed set; the others say
// theirs in a protocol array of 3-byte entries.
#include <cstdint>
#include <optional>
#include <span>

namespace garmin {

// How the unit's clock reports fix times.
enum class ClockKind : std::uint8_t { Gps = 1, Utc = 2 };

// The protocols by their numbers in the Garmin device interface (L001 = link 1, A010 = command
// 10, D108 = waypoint record 108, ...). 0 where the unit has none.
struct Protocols {
    ClockKind clock = ClockKind::Utc;
    std::uint16_t link = 1;
    std::uint16_t command = 8;  // 8: the unit did not say
    std::uint16_t waypoint = 100;
    std::uint16_t waypointRecord = 109;
    std::uint16_t track = 300;
    std::uint16_t trackHeader = 0;
    std::uint16_t trackRecord = 300;

    bool operator==(const Protocols&) const = default;
};

// The set of a listed product: the first table row for the product whose version limit admits
// the software version (in hundredths); nothing for a product the table does not list. The
// track header type is not in the table and stays 0.
std::optional<Protocols> FromProductTable(std::uint16_t product, std::int16_t version);

// Applies the entries of a protocol array to protocols; a trailing partial entry is ignored.
void ApplyProtocolArray(std::span<const std::uint8_t> data, Protocols& protocols);

}  // namespace garmin
