#pragma once
// What Brauniger and Flytec instruments send: the "$PBRSNP" identity reply, the "$PBRTL"
// track-list sentences (sentence bodies: the kit's SendNmea adds the checksum), the IQ Basic's
// register answers and track-list lines, and a flight as the IGC file the units hand over.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gps/IGC.h"
#include "support/instruments/TrackSource.h"

namespace instruments {

// One entry of a unit's track list: its number, start (UTC) and duration.
struct ListedTrack {
    int id = 0;
    int year = 2024, month = 7, day = 14;
    int startSecond = 0;
    int durationSeconds = 0;
};

inline std::string ClockText(int seconds)
{
    return fmt::format("{:02d}:{:02d}:{:02d}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// model, owner (17 characters), serial number, firmware.
inline std::string IdentityReply(std::string_view model, std::string_view owner, long serial, std::string_view firmware)
{
    return fmt::format("$PBRSNP,{},{:<17},{},{}", model, owner, serial, firmware);
}

// An instrument of another maker answers the identity request with a fix.
inline std::string FixSentence()
{
    return "$GPGGA,100000.00,4630.000,N,00800.000,E,1,08,1.0,1500.0,M,48.0,M,,";
}

inline std::string TrackListSentence(const ListedTrack& track, int total)
{
    return fmt::format("$PBRTL,{},{},{:02d}.{:02d}.{:02d},{},{}", total, track.id, track.day, track.month,
                       track.year % 100, ClockText(track.startSecond), ClockText(track.durationSeconds));
}

// The IQ Basic's answer to a register request: the request's fields, then the bytes as hexadecimal
// pairs.
inline std::string RegisterAnswer(char letter, std::string_view number, std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes)
        hex += fmt::format("{:02X}", static_cast<unsigned char>(c));
    return fmt::format("R{}A_{}_{}\r\n", letter, number, hex);
}

// A number register: the value's bytes least significant first.
inline std::string RegisterAnswer(char letter, std::string_view number, std::uint32_t value, int bytes)
{
    std::string little;
    for (int k = 0; k < bytes; ++k)
        little.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
    return RegisterAnswer(letter, number, std::string_view(little));
}

inline std::string IqListLine(const ListedTrack& track)
{
    return fmt::format("{:^7}{:02d}.{:02d}.{:02d};{};+02:00;{};Alpine\r\n", track.id, track.year % 100, track.month,
                       track.day, ClockText(track.startSecond), ClockText(track.durationSeconds));
}

inline constexpr std::string_view kIqListEnd = " Done\r\n";

// The IGC file a unit sends for the fixes, written by the system's IGC writer; its closing G
// record stands for the recorder's own.
inline std::string IgcFlightText(std::span<const SourceFix> fixes)
{
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    IGC recorder(false);
    for (const SourceFix& fix : fixes) {
        const COleDateTime time =
            COleDateTime(fix.year, fix.month, fix.day, 0, 0, 0) + COleDateTimeSpan(0, 0, 0, fix.secondOfDay);
        recorder.AddTrackPoint(IntakeFix{fix.latitude * kRadians, fix.longitude * kRadians, fix.pressureAltitude,
                                         fix.gpsAltitude, time, 0, false});
    }
    recorder.m_GValid = true;
    return recorder.IgcText(false);
}

}  // namespace instruments
