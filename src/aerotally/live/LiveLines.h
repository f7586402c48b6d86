#pragma once
// The lines of the tracking service's replies, read with every field required and every number
// checked against its range: a line that does not pass gives nothing, and its caller reports it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"
#include "verify/TrackPoint.h"

namespace live {

// Altitudes a reply may carry, metres: readings below the Dead Sea shore or far above the
// highest flight are not readings. TrackPoint::Create then drops ground values it cannot use.
constexpr int kMinAltitude = -1000;
constexpr int kMaxAltitude = 99999;
// Call-level codes: 0 none, 1 to 3 the levels 3 to 1.
constexpr int kMaxLevelCode = 3;

// "serial,code,x,x,lat,lon,number,height,altitude,course,yyyy-mm-dd hh:mm:ss,rest" of the
// position reply.
struct PositionLine {
    long long serial = 0;
    LiveFix fix;  // ground altitude = altitude - height above ground
};
std::optional<PositionLine> ParsePositionLine(std::string_view line);

// "Ttime,lat,lon,baro,gps,code,wind speed,wind direction,ground[,unused]" of the track reply,
// time in seconds since 1970 (UTC).
std::optional<LiveFix> ParseTrackLine(std::string_view line);

// "R[,]simulated base,real base,factor,simulated real time,simulated time", seconds since 1970.
struct SimulationLine {
    double base = 0.0;
    double start = 0.0;
    double factor = 0.0;
    double realTime = 0.0;
    double time = 0.0;
};
// The largest speed factor a replay may run at.
constexpr double kMaxSimulationFactor = 1000.0;
std::optional<SimulationLine> ParseSimulationLine(std::string_view line);

// The first ","-separated token after the line's letter, as a number; nothing when it is none.
std::optional<long long> ParsePilotLine(std::string_view line);

}  // namespace live
