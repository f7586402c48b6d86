#pragma once
// Records as a DigiFly variometer sends its last flight: an 11-byte header, then each record as
// bits, least significant first, starting on a byte boundary. The encoder keeps the running
// values as the unit does and uses a change form wherever the change fits, else the absolute
// form; angles are reckoned as the reader reckons them, so that no rounding drifts.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/instruments/TrackSource.h"

namespace instruments {

// One record: barometric altitude, time of day (past 86400 after midnight) and, on a unit with
// a GPS, the position in radians.
struct DigiFlyRecord {
    int altitude = 0;
    int timeOfDay = 0;
    std::optional<std::pair<double, double>> position;  // latitude, longitude
};

class BitWriter {
public:
    // value's low bits, least significant first.
    void Put(std::uint32_t value, int bits)
    {
        m_bits |= static_cast<std::uint64_t>(value & ((std::uint64_t{1} << bits) - 1)) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes += static_cast<char>(m_bits & 0xFF);
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Ends a record: the rest of the byte stays 0.
    void Align()
    {
        if (m_count > 0)
            Put(0, 8 - m_count);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// The header of a flight of count records on a date; format 3 has 10 flag bits.
inline std::string DigiFlyHeader(int year, int month, int day, int format, int count)
{
    const unsigned char bytes[11] = {0,
                                     static_cast<unsigned char>(year - 2000),
                                     static_cast<unsigned char>(month),
                                     static_cast<unsigned char>(day),
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<unsigned char>(format),
                                     static_cast<unsigned char>(count / 255),
                                     static_cast<unsigned char>(count % 255)};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class DigiFlyEncoder {
public:
    explicit DigiFlyEncoder(bool tenFlagBits) : m_flagBits(tenFlagBits ? 10 : 9) {}

    void Add(const DigiFlyRecord& record)
    {
        unsigned flags = 0, gps = 0;
        std::vector<Field> fields;
        Value(fields, flags, record.altitude, m_altitude, 16, 0x1, 0x10);
        fields.push_back({0, 4});  // second value: no change
        fields.push_back({0, 3});  // third value
        fields.push_back({0, 2});  // fourth value, whose sign the time shares
        Value(fields, flags, record.timeOfDay, m_time, 17, 0x100, 0x80);
        if (record.position && m_flagBits == 10) {
            flags |= 0x200;
            fields.push_back({0, 3});  // fifth value
            fields.push_back(Angle(gps, record.position->first, m_latitude, m_hasLatitude, 0x4, 0x20));
            fields.push_back(Angle(gps, record.position->second, m_longitude, m_hasLongitude, 0x8, 0x40));
        }
        m_out.Put(flags, m_flagBits);
        if ((flags & 0x200) != 0)
            m_out.Put(gps, 8);
        for (const Field& field : fields)
            m_out.Put(field.value, field.bits);
        m_out.Align();
        m_altitude = record.altitude;
        m_time = record.timeOfDay;
        m_started = true;
        ++m_count;
    }

    // The header and the records so far.
    std::string Bytes(int year, int month, int day) const
    {
        return DigiFlyHeader(year, month, day, m_flagBits == 10 ? 3 : 5, m_count) + m_out.Bytes();
    }

private:
    struct Field {
        std::uint32_t value;
        int bits;
    };

    static std::uint32_t Magnitude(int value) { return static_cast<std::uint32_t>(std::abs(value)); }

    // A change of up to 7 (3 bits), else the whole value.
    void Value(std::vector<Field>& fields, unsigned& flags, int value, int running, int wholeBits, unsigned whole,
               unsigned negative) const
    {
        const bool change = m_started && std::abs(value - running) <= 7;
        const int written = change ? value - running : value;
        flags |= (change ? 0 : whole) | (written < 0 ? negative : 0);
        fields.push_back({Magnitude(written), change ? 3 : wholeBits});
    }

    // A change of up to 127 steps of 10^-7 radian, else the whole angle as a float.
    static Field Angle(unsigned& gps, double angle, double& running, bool& given, unsigned absolute, unsigned negative)
    {
        const long steps = given ? std::lround((angle - running) / 1e-7) : 1000;
        if (std::labs(steps) <= 127) {
            const auto magnitude = static_cast<std::uint32_t>(std::labs(steps));
            gps |= steps < 0 ? negative : 0;
            running += (steps < 0 ? -1.0 : 1.0) * magnitude * 1e-7;
            return {magnitude, 7};
        }
        const float whole = static_cast<float>(std::fabs(angle));
        gps |= absolute | (angle < 0 ? negative : 0);
        running = (angle < 0 ? -1.0 : 1.0) * static_cast<double>(whole);
        given = true;
        return {std::bit_cast<std::uint32_t>(whole), 32};
    }

    int m_flagBits;
    BitWriter m_out;
    int m_count = 0;
    bool m_started = false;
    int m_altitude = 0;
    int m_time = 0;
    double m_latitude = 0.0, m_longitude = 0.0;
    bool m_hasLatitude = false, m_hasLongitude = false;
};

// The records of fixes, timed from the first fix's day.
inline std::vector<DigiFlyRecord> DigiFlyRecordsOf(std::span<const SourceFix> fixes)
{
    constexpr double kRadians = std::numbers::pi / 180.0;
    std::vector<DigiFlyRecord> records;
    records.reserve(fixes.size());
    int day = 0;
    int previous = -1;
    for (const SourceFix& fix : fixes) {
        if (previous >= 0 && fix.day != previous)
            ++day;  // the sources' days follow one another
        previous = fix.day;
        records.push_back({fix.pressureAltitude, fix.secondOfDay + 86400 * day,
                           std::pair{fix.latitude * kRadians, fix.longitude * kRadians}});
    }
    return records;
}

// A whole download: the header on the first fix's date and every record in format 3.
inline std::string DigiFlyTrack(std::span<const SourceFix> fixes)
{
    DigiFlyEncoder encoder(true);
    for (const DigiFlyRecord& record : DigiFlyRecordsOf(fixes))
        encoder.Add(record);
    return encoder.Bytes(fixes.front().year, fixes.front().month, fixes.front().day);
}

}  // namespace instruments
