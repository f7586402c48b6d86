#pragma once
// Which altitude of a fix a computation reads. The values are stored (a competition's altitude
// type) and the instrument drivers compare a flight's choice with what they record.
enum class AltitudeSource : int {
    kNone = 0,  // reads 0
    kGps = 1,
    kBarometric = 2,
    kGpsOrBarometric = 3,  // GPS when not 0, else barometric
    kBarometricOrGps = 4,  // barometric when not 0 and below 10000 m, else GPS
    kTrue = 5,
    // The true altitude when not 0, else as kGps to kBarometricOrGps.
    kTrueOrGps = 6,
    kTrueOrBarometric = 7,
    kTrueOrGpsOrBarometric = 8,
    kTrueOrBarometricOrGps = 9,
};

// The sources that read a fix's true altitude.
constexpr bool ReadsTrueAltitude(AltitudeSource source)
{
    return source >= AltitudeSource::kTrue && source <= AltitudeSource::kTrueOrBarometricOrGps;
}
