#pragma once
// Fixes for simulated instruments to send: a synthetic track of any length, or the fixes of a
// real track from the shared IGC corpus. Each protocol's encoder (beside this file) turns them
// into the instrument's bytes. Header-only, so that benchmarks use them too.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "gps/IGCFile.h"

namespace instruments {

struct SourceFix {
    int year = 2024, month = 7, day = 14;
    int secondOfDay = 0;     // UTC
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    int pressureAltitude = 0;
    int gpsAltitude = 0;
};

// A climbing circle of 2 km radius near 46.5 N 8 E, one fix a second from 10:00:00 UTC; a track
// longer than a day carries on over midnight into the next days.
inline std::vector<SourceFix> SyntheticTrack(std::size_t count)
{
    std::vector<SourceFix> fixes;
    fixes.reserve(count);
    const double kPi = 3.14159265358979323846;
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2 * kPi * static_cast<double>(i % 600) / 600.0;
        SourceFix fix;
        const long second = 36000 + static_cast<long>(i);
        fix.day += static_cast<int>(second / 86400);
        fix.secondOfDay = static_cast<int>(second % 86400);
        fix.latitude = 46.5 + 0.018 * std::sin(angle);
        fix.longitude = 8.0 + 0.026 * std::cos(angle);
        fix.pressureAltitude = 1500 + static_cast<int>(i % 1000);
        fix.gpsAltitude = fix.pressureAltitude + 30;
        fixes.push_back(fix);
    }
    return fixes;
}

// The fixes of a flight (times UTC).
inline std::vector<SourceFix> FixesOf(const Flight& flight)
{
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    std::vector<SourceFix> fixes;
    for (const TrackPoint* point = flight.GetHead(); point != nullptr; point = point->GetNext()) {
        const COleDateTime time = point->GetTime();
        SourceFix fix;
        fix.year = time.GetYear();
        fix.month = time.GetMonth();
        fix.day = time.GetDay();
        fix.secondOfDay = time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond();
        fix.latitude = point->GetPosition().Lat() * kDegrees;
        fix.longitude = point->GetPosition().Lon() * kDegrees;
        fix.pressureAltitude = point->GetAltitude(AltitudeSource::kBarometric);
        fix.gpsAltitude = point->GetGPSAltitude();
        fixes.push_back(fix);
    }
    return fixes;
}

// The fixes of a real track, read as the program reads IGC files.
inline std::vector<SourceFix> RecordedTrack(const std::string& path)
{
    IGCFile file(path);
    file.Load();
    return FixesOf(file.GetFlight());
}

}  // namespace instruments
