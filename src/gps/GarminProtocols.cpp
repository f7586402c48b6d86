/*
 * Works out a unit's protocol set in one of two ways. FromProductTable looks up the product and
 * software version in a fixed table; ApplyProtocolArray walks the entries a unit sent and
 * overwrites fields of a set the caller passes in, leaving the others as they were. The two share
 * no state, and which one to use is left to the caller.
 */
#include "gps/GarminProtocols.h"

#include <array>

namespace garmin {
namespace {

struct ProductRow {
    std::uint16_t product;
    std::int16_t versionLimit;  // hundredths; 0: any version, else only versions below it
    Protocols protocols;
};

// The table's sets differ only in these arguments: the waypoint protocol is 100 in each and the
// track header type 0. A track of 0 marks a unit without a track protocol.
constexpr Protocols Set(ClockKind clock, std::uint16_t link, std::uint16_t command, std::uint16_t waypointRecord,
                        std::uint16_t track, std::uint16_t trackRecord)
{
    return {clock, link, command, 100, waypointRecord, track, 0, trackRecord};
}

constexpr ClockKind kUtc = ClockKind::Utc;
constexpr Protocols kNoTrack100 = Set(kUtc, 1, 10, 100, 0, 0);
constexpr Protocols kD100 = Set(kUtc, 1, 10, 100, 300, 300);
constexpr Protocols kNoTrack151 = Set(kUtc, 1, 10, 151, 0, 0);
constexpr Protocols kLink2 = Set(kUtc, 2, 11, 150, 0, 0);
constexpr Protocols kD152 = Set(kUtc, 1, 10, 152, 300, 300);
constexpr Protocols kD101 = Set(kUtc, 1, 10, 101, 300, 300);
constexpr Protocols kD102 = Set(kUtc, 1, 10, 102, 300, 300);
constexpr Protocols kD151 = Set(kUtc, 1, 10, 151, 300, 300);
constexpr Protocols kGpsClockD100 = Set(ClockKind::Gps, 1, 10, 100, 300, 300);
constexpr Protocols kD154 = Set(kUtc, 1, 10, 154, 300, 300);
constexpr Protocols kD155 = Set(kUtc, 1, 10, 155, 300, 300);
constexpr Protocols kD104 = Set(kUtc, 1, 10, 104, 300, 300);
constexpr Protocols kD103 = Set(kUtc, 1, 10, 103, 300, 300);

// Rows are searched in order: a row with a version limit stands before the same product's
// row for later versions.
constexpr std::array<ProductRow, 52> kProducts = {{
    {7, 0, kNoTrack100}, {13, 0, kD100},  {14, 0, kNoTrack100}, {15, 0, kNoTrack151},     {18, 0, kD100},
    {20, 0, kLink2},     {22, 0, kD152},  {23, 0, kD100},       {24, 0, kD100},           {25, 0, kD100},
    {29, 400, kD101},    {29, 0, kD102},  {31, 0, kD100},       {33, 0, kLink2},          {34, 0, kLink2},
    {35, 0, kD100},      {36, 0, kD152},  {39, 0, kD151},       {41, 303, kGpsClockD100}, {41, 0, kD100},
    {42, 0, kD100},      {44, 0, kD101},  {45, 0, kD152},       {47, 0, kD100},           {48, 0, kD154},
    {49, 0, kD102},      {50, 0, kD152},  {52, 0, kLink2},      {53, 0, kD152},           {55, 0, kD100},
    {56, 0, kD100},      {59, 0, kD100},  {61, 0, kD100},       {62, 0, kD100},           {64, 0, kLink2},
    {71, 0, kD155},      {72, 0, kD104},  {73, 0, kD103},       {74, 0, kD100},           {76, 0, kD102},
    {77, 301, kD100},    {77, 0, kD103},  {87, 0, kD103},       {88, 0, kD102},           {95, 0, kD103},
    {96, 0, kD103},      {97, 0, kD103},  {98, 0, kLink2},      {100, 0, kD103},          {105, 0, kD103},
    {106, 0, kD103},     {112, 0, kD152},
}};

}  // namespace

std::optional<Protocols> FromProductTable(std::uint16_t product, std::int16_t version)
{
    // For product 29, version 399 is below 400 and takes kD101; version 400 passes that row by and
    // takes the next, kD102. With the two rows swapped, the unlimited one would catch both
    // versions.
    for (const ProductRow& row : kProducts)
        if (row.product == product && (row.versionLimit == 0 || version < row.versionLimit))
            return row.protocols;
    return std::nullopt;
}

void ApplyProtocolArray(std::span<const std::uint8_t> data, Protocols& protocols)
{
    constexpr std::size_t kEntrySize = 3;
    // A 'D' entry does not say which protocol it belongs to, so the last 'A' number is kept and
    // gives meaning to the 'D' entries after it, until the next 'A'.
    std::uint16_t application = 0;
    for (std::size_t at = 0; at + kEntrySize <= data.size(); at += kEntrySize) {
        // Low byte first: 'A' followed by 44 and 1 gives 44 + 256 = 300.
        const auto number = static_cast<std::uint16_t>(data[at + 1] | data[at + 2] << 8);
        switch (data[at]) {
        case 'L': protocols.link = number; break;
        case 'A': application = number; break;
        case 'D':
            if (application >= 300 && application <= 302) {
                // A track protocol can name two record types, told apart by their number: after
                // 'A' 300, 'D' 310 goes to trackHeader and 'D' 300 to trackRecord.
                protocols.track = application;
                (number >= 310 ? protocols.trackHeader : protocols.trackRecord) = number;
            } else if (application == 100) {
                protocols.waypoint = 100;
                protocols.waypointRecord = number;
            } else if (application == 10 || application == 11) {
                protocols.command = application;
            }
            break;
        default:  // 'P' and tags of later protocols
            break;
        }
    }
}

}  // namespace garmin
