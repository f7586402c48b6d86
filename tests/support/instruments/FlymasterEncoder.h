#pragma once
// Fixes as a Flymaster unit sends them: its identity and track-list sentences, the serial
// download's packets (information, fix, delta fixes, end of track; a spoiled checksum on
// demand) and the USB download's pages of packed records.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/instruments/TrackSource.h"

namespace instruments::flymaster {

constexpr std::uint16_t kInfoId = 0xA0A0;
constexpr std::uint16_t kFixId = 0xA1A1;
constexpr std::uint16_t kDeltaId = 0xA2A2;
constexpr std::uint16_t kEndId = 0xA3A3;
// The most delta fixes of 6 bytes one packet's payload (at most 255 bytes) holds.
constexpr std::size_t kMaxDeltasPerPacket = 42;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPageHeader = 12;

// A fix in the unit's own units.
struct UnitFix {
    std::int32_t latitude = 0;   // thousandths of a minute
    std::int32_t longitude = 0;  // thousandths of a minute, west positive
    std::int32_t gpsAltitude = 0;
    std::int32_t pressure = 0;  // tenths of a hectopascal
    std::uint32_t seconds = 0;  // since 2000-01-01 00:00:00 UTC
};

// The unit's barometric formula: metres of a pressure.
inline long AltitudeOf(int pressure)
{
    return std::lround((1.0 - std::pow(std::abs(pressure) / 10132.5, 0.190284)) * 44307.69);
}

// The pressure whose altitude comes closest to altitude.
inline std::int32_t PressureFor(int altitude)
{
    const auto guess = static_cast<int>(std::lround(10132.5 * std::pow(1.0 - altitude / 44307.69, 1.0 / 0.190284)));
    int best = guess;
    for (int p = guess - 2; p <= guess + 2; ++p)
        if (std::labs(AltitudeOf(p) - altitude) < std::labs(AltitudeOf(best) - altitude))
            best = p;
    return best;
}

inline UnitFix ToUnit(const SourceFix& fix)
{
    using namespace std::chrono;
    const sys_days day = year_month_day(year(fix.year), month(static_cast<unsigned>(fix.month)),
                                        std::chrono::day(static_cast<unsigned>(fix.day)));
    const sys_days epoch = year_month_day(year(2000), January, std::chrono::day(1));
    return {static_cast<std::int32_t>(std::lround(fix.latitude * 60000.0)),
            static_cast<std::int32_t>(std::lround(-fix.longitude * 60000.0)), fix.gpsAltitude,
            PressureFor(fix.pressureAltitude),
            static_cast<std::uint32_t>((day - epoch).count() * 86400 + fix.secondOfDay)};
}

// value as n bytes, least significant first.
inline void Put(std::string& bytes, std::uint32_t value, int n)
{
    for (int k = 0; k < n; ++k)
        bytes += static_cast<char>(value >> (8 * k) & 0xFF);
}

// flags, latitude, longitude, GPS altitude, pressure, time: 17 bytes.
inline std::string FixFields(const UnitFix& fix)
{
    std::string bytes(1, '\0');
    Put(bytes, static_cast<std::uint32_t>(fix.latitude), 4);
    Put(bytes, static_cast<std::uint32_t>(fix.longitude), 4);
    Put(bytes, static_cast<std::uint32_t>(fix.gpsAltitude), 2);
    Put(bytes, static_cast<std::uint32_t>(fix.pressure), 2);
    Put(bytes, fix.seconds, 4);
    return bytes;
}

// The changes from one fix to the next as five bytes, none when one does not fit.
inline std::optional<std::string> DeltaFields(const UnitFix& from, const UnitFix& to)
{
    const long long changes[] = {
        static_cast<long long>(to.latitude) - from.latitude, static_cast<long long>(to.longitude) - from.longitude,
        static_cast<long long>(to.gpsAltitude) - from.gpsAltitude, static_cast<long long>(to.pressure) - from.pressure};
    std::string bytes;
    for (const long long change : changes) {
        if (change < -128 || change > 127)
            return std::nullopt;
        bytes += static_cast<char>(static_cast<std::int8_t>(change));
    }
    if (to.seconds < from.seconds || to.seconds - from.seconds > 255)
        return std::nullopt;
    bytes += static_cast<char>(to.seconds - from.seconds);
    return bytes;
}

// id, length, payload, checksum (the XOR of length and payload; spoiled: off by one bit).
inline std::string Packet(std::uint16_t id, const std::string& payload, bool spoiled = false)
{
    std::string bytes;
    Put(bytes, id, 2);
    bytes += static_cast<char>(payload.size());
    bytes += payload;
    unsigned char sum = static_cast<unsigned char>(payload.size());
    for (const char c : payload)
        sum ^= static_cast<unsigned char>(c);
    bytes += static_cast<char>(spoiled ? sum ^ 1 : sum);
    return bytes;
}

inline std::string EndPacket()
{
    std::string bytes;
    Put(bytes, kEndId, 2);
    return bytes;
}

// Firmware and hardware version, serial number, pilot number, name, glider brand and model.
inline std::string InfoPacket(std::uint32_t serial)
{
    std::string payload;
    Put(payload, 112, 2);
    Put(payload, 3, 2);
    Put(payload, serial, 4);
    payload += std::string("00000042") + fmt::format("{:<15}{:<15}{:<15}", "Test Pilot", "Brand", "Model") + "..";
    return Packet(kInfoId, payload);
}

// The track as one packet per element: information, then a fix packet wherever a change does not
// fit a delta, delta packets of up to deltasPerPacket fixes between them. No end packet.
inline std::vector<std::string> TrackPackets(std::span<const SourceFix> fixes,
                                             std::size_t deltasPerPacket = kMaxDeltasPerPacket)
{
    std::vector<std::string> packets{InfoPacket(1234)};
    std::string deltas;
    const auto flush = [&] {
        if (!deltas.empty())
            packets.push_back(Packet(kDeltaId, deltas));
        deltas.clear();
    };
    std::optional<UnitFix> last;
    for (const SourceFix& source : fixes) {
        const UnitFix fix = ToUnit(source);
        const std::optional<std::string> delta = last ? DeltaFields(*last, fix) : std::nullopt;
        if (delta) {
            deltas += '\0' + *delta;
            if (deltas.size() / 6 == deltasPerPacket)
                flush();
        } else {
            flush();
            packets.push_back(Packet(kFixId, FixFields(fix)));
        }
        last = fix;
    }
    flush();
    return packets;
}

// The USB download: pages of 4096 bytes, a 12-byte header (the first holds the page count at
// byte 10), then fix records of 19 bytes and delta records of 8, the end mark 31 and filler.
// The 8-byte block that ends the download is not included.
inline std::string UsbPages(std::span<const SourceFix> fixes)
{
    std::vector<std::string> pages;
    std::string page(kPageHeader, '\0');
    const auto close = [&] {
        page += '\x1F';
        page.resize(kPageSize, '\xFF');
        pages.push_back(page);
        page.assign(kPageHeader, '\0');
    };
    std::optional<UnitFix> last;
    for (const SourceFix& source : fixes) {
        const UnitFix fix = ToUnit(source);
        const std::optional<std::string> delta = last ? DeltaFields(*last, fix) : std::nullopt;
        const std::string record = delta ? '\x08' + *delta + std::string(2, '\0') : '\x13' + FixFields(fix) + '\0';
        if (page.size() + record.size() + 1 > kPageSize)
            close();
        page += record;
        last = fix;
    }
    close();
    std::string bytes;
    for (std::string& p : pages) {
        p[10] = static_cast<char>(pages.size() & 0xFF);
        p[11] = static_cast<char>(pages.size() >> 8 & 0xFF);
        bytes += p;
    }
    return bytes;
}

inline std::string UsbEndBlock()
{
    return std::string(8, '\0');
}

// "$PFMLST,<total>,<number>,DD.MM.YY,HH:MM:SS,HH:MM:SS" (start, duration), without checksum.
inline std::string TrackListSentence(int total, int number, int day, int month, int year, int startSecond,
                                     int durationSeconds)
{
    return fmt::format("$PFMLST,{},{},{:02d}.{:02d}.{:02d},{:02d}:{:02d}:{:02d},{:02d}:{:02d}:{:02d}", total, number,
                       day, month, year % 100, startSecond / 3600, startSecond / 60 % 60, startSecond % 60,
                       durationSeconds / 3600, durationSeconds / 60 % 60, durationSeconds % 60);
}

// The identity reply, without checksum: the F1's field order, and the other models'.
inline std::string IdentitySentence(const std::string& model, int serial)
{
    if (model == "Flymaster F1")
        return fmt::format("$PFMSNP,{},HW2,1.23,{}", model, serial);
    return fmt::format("$PFMSNP,{},Owner Name,{},1.23,u1,u2", model, serial);
}

}  // namespace instruments::flymaster
