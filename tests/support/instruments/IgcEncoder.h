#pragma once
// Fixes as IGC text, as an instrument that hands over IGC sends them: a date header, then one B
// record per fix, a new date header where the day changes.
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include <fmt/format.h>

#include "support/instruments/TrackSource.h"

namespace instruments {

// "DDMMmmmN" or "DDDMMmmmE": degrees, then minutes in thousandths.
inline std::string IgcAngle(double degrees, int width, char positive, char negative)
{
    const long thousandths = std::lround(std::fabs(degrees) * 60000.0);
    return fmt::format("{:0{}d}{:05d}{}", thousandths / 60000, width, thousandths % 60000,
                       degrees < 0 ? negative : positive);
}

inline std::string IgcRecords(std::span<const SourceFix> fixes)
{
    std::string text;
    text.reserve(fixes.size() * 37 + 16);
    int day = -1;
    for (const SourceFix& fix : fixes) {
        if (fix.day != day) {
            day = fix.day;
            text += fmt::format("HFDTE{:02d}{:02d}{:02d}\r\n", fix.day, fix.month, fix.year % 100);
        }
        text += fmt::format("B{:02d}{:02d}{:02d}{}{}A{:05d}{:05d}\r\n", fix.secondOfDay / 3600,
                            fix.secondOfDay / 60 % 60, fix.secondOfDay % 60, IgcAngle(fix.latitude, 2, 'N', 'S'),
                            IgcAngle(fix.longitude, 3, 'E', 'W'), fix.pressureAltitude, fix.gpsAltitude);
    }
    return text;
}

}  // namespace instruments
