#pragma once
// Turns barometric altitudes (standard atmosphere) into true altitudes: the barometric
// altitude goes back to the pressure the instrument measured, and that pressure to an
// altitude with a sea-level pressure p0 and temperature T0 fitted to the day, using the GPS
// altitudes as reference. One per flight, fed its fixes in time order.
//
//     altitude = T0 / 0.0065 * (1 - (p / p0)^0.190266669078492)
//
// At most one (pressure, GPS altitude) sample per clock minute is kept, the last 120; p0 and
// T0 are refitted (damped least squares) at most once per 120 s once the samples span more
// than 10 hPa.
#include <array>
#include <optional>

class TrueAltitude {
public:
    static constexpr int kMaxSamples = 120;
    // Altitudes (metres) the model accepts; outside them the pressure formulas have no answer.
    static constexpr int kLowestAltitude = -1000;
    static constexpr int kHighestAltitude = 30000;

    TrueAltitude() = default;
    virtual ~TrueAltitude() = default;

    // Time in whole seconds since 00:00 of the fix's day; altitudes in whole metres. Samples,
    // refits and converts; answers the true altitude in whole metres, or nothing (and takes
    // no sample) when an altitude lies outside the accepted range.
    std::optional<int> Process(int time, int baroAltitude, int gpsAltitude);
    // Converts with the current p0 and T0, without sampling (fixes without GPS altitude);
    // nothing when the altitude lies outside the accepted range.
    std::optional<int> Convert(int baroAltitude) const;

    // Pressure (hPa) for a barometric altitude, with the instruments' own constants.
    static double PressureFromAltitude(double h);
    // Altitude for a pressure with the current p0 and T0, rounded half away from zero.
    int AltitudeFromPressure(double p) const;

    // Mean of (true altitude - GPS altitude) over the conversions of Process; 0 before any.
    double GetMeanCorrection() const;

    bool IsFailed() const { return m_failed; }
    // Set by the caller when a true altitude is implausible (more than 500 m off).
    void SetFailed() { m_failed = true; }

    int SampleCount() const;
    double SeaLevelPressure() const { return m_p0; }
    double SeaLevelTemperature() const { return m_t0; }

private:
    int Update(int t, double p, double g);
    void AddSample(double p, double g);
    void Fit();
    void RecomputeRatios(double p0);
    double SquaredError(double p0, double t0);
    static bool Accepted(int altitude);

    std::array<double, kMaxSamples> m_pressure{};
    std::array<double, kMaxSamples> m_gps{};
    std::array<double, kMaxSamples> m_ratio{};
    double m_tableP0 = 0.0;
    double m_p0 = 1013.25;
    double m_t0 = 288.15;
    int m_first = -1;
    int m_last = -1;
    int m_sampleStart = -1;
    int m_fitStart = -1;
    double m_minPressure = 1e99;
    double m_maxPressure = -1e99;
    double m_sumCorrections = 0.0;
    int m_conversions = 0;
    bool m_failed = false;
};
