/*
 * Converts waypoints and track points between Garmin's binary records and plain structures. Tables
 * say where each record type keeps its fields, so the same encoding and decoding functions serve
 * all the types. Decoding finds the layout, lets RecordReader check the record's length once and
 * then picks fields by offset; encoding filters the texts, works out the length and fills a zeroed
 * RecordWriter. A new type needs a table row whose offsets lie within its length, as the access to
 * numbers does not check them again.
 */
#include "gps/GarminRecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "file/FileException.h"

namespace garmin {
namespace {

constexpr std::uint8_t kSymbol = 178;

// Bytes an upload writes with values other than 0.
struct FixedBytes {
    std::size_t offset;
    std::size_t count;
    std::uint8_t value;
};

// A text field; a width of 0 marks a text ended by a 0 byte.
struct TextField {
    std::size_t offset;
    std::size_t width;
    bool Terminated() const { return width == 0; }
};

// Where a waypoint type keeps its fields. The variable types (terminated identifier) place
// what follows the identifier by the name's length n and, where they carry a comment, grow by
// the comment's length c; their length and comment offset are then given without n and c.
struct WaypointLayout {
    std::uint16_t type;
    std::size_t length;
    std::size_t position;
    std::optional<std::size_t> altitude;
    TextField identifier;
    std::optional<TextField> comment;
    std::span<const FixedBytes> fixed;

    bool Variable() const { return identifier.Terminated(); }
    // The shortest record a unit may send: a fixed type whole, a variable one up to its
    // identifier.
    std::size_t MinimumLength() const { return Variable() ? identifier.offset : length; }
};

// Offsets count from the start of the record. Types with the same bytes to set share an array, as
// D102 does with D101.
constexpr std::array<FixedBytes, 1> kFixedD101{{{62, 1, kSymbol}}};
constexpr std::array<FixedBytes, 1> kFixedD103{{{58, 1, 10}}};
constexpr std::array<FixedBytes, 2> kFixedD104{{{62, 1, kSymbol}, {64, 1, 3}}};
constexpr std::array<FixedBytes, 1> kFixedD105{{{8, 1, kSymbol}}};
constexpr std::array<FixedBytes, 1> kFixedD106{{{22, 1, kSymbol}}};
constexpr std::array<FixedBytes, 3> kFixedD108{{{3, 1, 0x60}, {4, 1, kSymbol}, {6, 12, 0xFF}}};
constexpr std::array<FixedBytes, 5> kFixedD109{
    {{0, 1, 1}, {3, 1, 0x70}, {4, 1, kSymbol}, {6, 12, 0xFF}, {48, 4, 0xFF}}};
constexpr std::array<FixedBytes, 6> kFixedD110{
    {{0, 1, 1}, {3, 1, 0x80}, {4, 1, kSymbol}, {6, 12, 0xFF}, {48, 4, 0xFF}, {56, 4, 0xFF}}};
constexpr std::array<FixedBytes, 1> kFixedD150{{{8, 1, 4}}};
constexpr std::array<FixedBytes, 1> kFixedD151{{{123, 1, 2}}};
constexpr std::array<FixedBytes, 1> kFixedD152{{{123, 1, 4}}};
constexpr std::array<FixedBytes, 2> kFixedD154{{{123, 1, 4}, {124, 1, kSymbol}}};
constexpr std::array<FixedBytes, 3> kFixedD155{{{123, 1, 4}, {124, 1, kSymbol}, {126, 1, 3}}};

constexpr TextField kIdentifier6{0, 6};
constexpr TextField kComment40{18, 40};

// Columns are type, length, latitude's offset, altitude's offset, identifier, comment and fixed
// bytes; longitude follows latitude by 4 bytes. In D103, latitude is at 6, longitude at 10 and the
// comment at 18 to 57 of 60 bytes. For D108 to D110, the 4 bytes between the identifier and
// comment offsets leave room for three characters beyond the name and the closing 0 byte.
const std::array<WaypointLayout, 16> kWaypointLayouts{{
    {100, 58, 6, std::nullopt, kIdentifier6, kComment40, {}},
    {101, 63, 6, std::nullopt, kIdentifier6, kComment40, kFixedD101},
    {102, 64, 6, std::nullopt, kIdentifier6, kComment40, kFixedD101},
    {103, 60, 6, std::nullopt, kIdentifier6, kComment40, kFixedD103},
    {104, 65, 6, std::nullopt, kIdentifier6, kComment40, kFixedD104},
    {105, 14, 0, std::nullopt, {10, 0}, std::nullopt, kFixedD105},
    {106, 29, 14, std::nullopt, {24, 0}, std::nullopt, kFixedD106},
    {107, 65, 6, std::nullopt, kIdentifier6, kComment40, kFixedD103},
    {108, 57, 24, 32, {48, 0}, TextField{52, 0}, kFixedD108},
    {109, 61, 24, 32, {52, 0}, TextField{56, 0}, kFixedD109},
    {110, 71, 24, 32, {62, 0}, TextField{66, 0}, kFixedD110},
    {150, 115, 9, std::nullopt, kIdentifier6, TextField{75, 40}, kFixedD150},
    {151, 124, 6, std::nullopt, kIdentifier6, kComment40, kFixedD151},
    {152, 124, 6, std::nullopt, kIdentifier6, kComment40, kFixedD152},
    {154, 126, 6, std::nullopt, kIdentifier6, kComment40, kFixedD154},
    {155, 127, 6, std::nullopt, kIdentifier6, kComment40, kFixedD155},
}};

const WaypointLayout& WaypointLayoutOf(std::uint16_t type)
{
    const auto found = std::ranges::find(kWaypointLayouts, type, &WaypointLayout::type);
    if (found == kWaypointLayouts.end())
        throw FileException("Unsupported waypoint protocol", 0);
    return *found;
}

struct TrackLayout {
    std::uint16_t type;
    std::size_t length;
    std::optional<std::size_t> altitude;
    std::optional<std::size_t> newSegment;
};
constexpr std::size_t kTrackTime = 8;
// Where a type marks a new segment, the flag is the record's last byte.
constexpr std::array<TrackLayout, 5> kTrackLayouts{{
    {300, 13, std::nullopt, 12},
    {301, 21, 12, 20},
    {302, 25, 12, 24},
    {303, 17, 12, std::nullopt},
    {304, 23, 12, std::nullopt},
}};

// Reads the fields of a record that is known to be long enough for them.
class RecordReader {
public:
    // The one length check for numbers: the caller passes a minimum that covers each number it
    // will read. Text checks the record's end itself.
    RecordReader(std::span<const std::uint8_t> record, std::size_t minimumLength) : m_record(record)
    {
        if (record.size() < minimumLength)
            throw FileException("Bad Garmin record", 0);
    }

    std::uint32_t UInt32(std::size_t at) const
    {
        return m_record[at] | m_record[at + 1] << 8 | m_record[at + 2] << 16 |
               static_cast<std::uint32_t>(m_record[at + 3]) << 24;
    }
    // The signed cast gives negative angles their sign: 0x40000000 is 2^30 and gives pi/2, while
    // 0xC0000000 gives -pi/2.
    double Semicircles(std::size_t at) const { return static_cast<std::int32_t>(UInt32(at)) / kSemicircles; }
    // A float truncated to whole metres; none when unset (units send 1.0e25), not a number or
    // beyond what an int holds.
    std::optional<int> Altitude(std::size_t at) const
    {
        constexpr float kIntLimit = 2147483648.0f;
        const auto value = std::bit_cast<float>(UInt32(at));
        // 1.0e25 is finite and is caught by the size test, which also keeps the cast below within
        // an int. 123.9 gives 123 and -5.7 gives -5.
        if (!std::isfinite(value) || std::fabs(value) >= kIntLimit)
            return std::nullopt;
        return static_cast<int>(value);
    }
    // Up to the width, the first 0 byte or the record's end.
    std::string Text(const TextField& field) const
    {
        if (field.offset >= m_record.size())
            return {};
        const std::size_t available = m_record.size() - field.offset;
        const auto text =
            m_record.subspan(field.offset, field.Terminated() ? available : std::min(field.width, available));
        // Spaces that pad a fixed-width text stay in the result; only a 0 byte ends it early.
        const auto end = std::ranges::find(text, std::uint8_t{0});
        return {text.begin(), end};
    }

private:
    std::span<const std::uint8_t> m_record;
};

class RecordWriter {
public:
    // Zeroed, so what no field or fixed byte sets goes out as 0, the closing bytes of terminated
    // texts included.
    explicit RecordWriter(std::size_t length) : m_record(length, 0) {}

    void UInt32(std::size_t at, std::uint32_t value)
    {
        for (int k = 0; k < 4; ++k)
            m_record[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    void Semicircles(std::size_t at, double radians)
    {
        // +pi is one semicircle past the largest value.
        const double value = std::clamp(radians * kSemicircles, double{std::numeric_limits<std::int32_t>::min()},
                                        double{std::numeric_limits<std::int32_t>::max()});
        // Cast by way of the signed type, so that negative angles keep their two's complement
        // bits; -pi/2 goes out as 0xC0000000.
        UInt32(at, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
    }
    void Float(std::size_t at, float value) { UInt32(at, std::bit_cast<std::uint32_t>(value)); }
    // A fixed-width text is cut to its width and padded with spaces; a terminated one keeps its
    // 0 byte from the cleared record, which it never reaches past.
    void Text(std::size_t at, std::size_t width, std::string_view text)
    {
        // "AB" in a width of 6 goes out as AB and four spaces.
        if (width > 0) {
            std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(at), width, ' ');
            text = text.substr(0, width);
        } else {
            // One byte is held back for the closing 0: at offset 10 in a 19-byte record, 8
            // characters fit.
            text = text.substr(0, m_record.size() - std::min(m_record.size(), at + 1));
        }
        std::ranges::copy(text, m_record.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void Fill(const FixedBytes& bytes)
    {
        std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(bytes.offset), bytes.count, bytes.value);
    }
    std::vector<std::uint8_t> Take() { return std::move(m_record); }

private:
    std::vector<std::uint8_t> m_record;
};

}  // namespace

// Works byte by byte on UTF-8: the first byte of a multi-byte character gives the '-' and its
// continuation bytes are skipped, so "Zürich 1" becomes "Z-RICH 1". The result can thus have fewer
// bytes than the input.
std::string FilterCharacters(std::string_view text)
{
    std::string filtered;
    filtered.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80)
            continue;  // the rest of a multi-byte character
        if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            filtered += c;
        else if (c >= 'a' && c <= 'z')
            filtered += static_cast<char>(c - 'a' + 'A');
        else
            filtered += '-';
    }
    return filtered;
}

// The variable types are laid out by nameLength: a D108 record with name length 5 and a
// 3-character comment has 57 + 5 + 3 = 65 bytes, with the identifier at 48 and the comment at 57.
// For D108 to D110 the filtered identifier may be at most three characters longer than nameLength;
// beyond that, the comment, written after it, takes the place of its 0 byte.
std::vector<std::uint8_t> EncodeWaypoint(std::uint16_t type, const RecordWaypoint& waypoint, std::size_t nameLength)
{
    const WaypointLayout& layout = WaypointLayoutOf(type);
    const std::string identifier = FilterCharacters(waypoint.identifier);
    // Filtered before the length is worked out, because filtering can shorten it.
    const std::string comment = layout.comment ? FilterCharacters(waypoint.comment) : std::string();
    const std::size_t shift = layout.Variable() ? nameLength : 0;
    std::size_t length = layout.length + shift;
    if (layout.Variable() && layout.comment)
        length += comment.size();

    RecordWriter record(length);
    record.Semicircles(layout.position, waypoint.latitude);
    record.Semicircles(layout.position + 4, waypoint.longitude);
    // The types with an altitude have the field in each record, so a waypoint without one goes out
    // as 0 metres.
    if (layout.altitude)
        record.Float(*layout.altitude, static_cast<float>(waypoint.altitude.value_or(0)));
    record.Text(layout.identifier.offset, layout.identifier.width, identifier);
    if (layout.comment)
        record.Text(layout.comment->offset + shift, layout.comment->width, comment);
    for (const FixedBytes& bytes : layout.fixed)
        record.Fill(bytes);
    return record.Take();
}

RecordWaypoint DecodeWaypoint(std::uint16_t type, std::span<const std::uint8_t> bytes)
{
    const WaypointLayout& layout = WaypointLayoutOf(type);
    // A variable record that ends where its identifier would start passes and gives an empty one;
    // a fixed record must be whole, though it may be longer.
    const RecordReader record(bytes, layout.MinimumLength());
    RecordWaypoint waypoint;
    waypoint.latitude = record.Semicircles(layout.position);
    waypoint.longitude = record.Semicircles(layout.position + 4);
    if (layout.altitude)
        waypoint.altitude = record.Altitude(*layout.altitude);
    waypoint.identifier = record.Text(layout.identifier);
    if (layout.comment && !layout.Variable())
        waypoint.comment = record.Text(*layout.comment);
    return waypoint;
}

TrackRecord DecodeTrackRecord(std::uint16_t type, std::span<const std::uint8_t> bytes)
{
    const auto layout = std::ranges::find(kTrackLayouts, type, &TrackLayout::type);
    if (layout == kTrackLayouts.end())
        throw FileException("Unsupported Trackpoint protocol", 0);
    // The length covers the segment flag as well, so bytes can be indexed below without another
    // test.
    const RecordReader record(bytes, layout->length);
    TrackRecord track;
    track.latitude = record.Semicircles(0);
    track.longitude = record.Semicircles(4);
    if (const std::uint32_t seconds = record.UInt32(kTrackTime); (seconds & 0x80000000u) == 0)
        track.seconds = seconds;
    if (layout->altitude)
        track.altitude = record.Altitude(*layout->altitude);
    // D303 and D304 have no flag, and their points keep newSegment false.
    if (layout->newSegment)
        track.newSegment = bytes[*layout->newSegment] != 0;
    return track;
}

}  // namespace garmin
