/*
 * Learns from pairs of barometric and GPS altitude which sea-level pressure and temperature make
 * the two agree, and converts pressure to altitude with them. Process turns the barometric
 * altitude back into pressure and hands it to Update, which samples, refits now and then, and
 * answers from the running estimates; Convert uses the same estimates without learning. The
 * samples sit in a ring, beside a table of pressure ratios that holds for one sea-level pressure,
 * m_tableP0, at a time.
 */
#include "geodesy/TrueAltitude.h"

#include <cmath>
#include <utility>

#include "platform/Trace.h"

namespace {

constexpr double kLapseRate = 0.0065;            // K/m
constexpr double kExponent = 0.190266669078492;  // 1 / 5.25578129287301
constexpr double kInverseExponent = 5.25578129287301;
constexpr double kStandardPressure = 1013.25;    // hPa
constexpr double kStandardTemperature = 288.15;  // K
constexpr double kBlend = 0.8999999761581421;    // 0.9 as a float, as the fit always used
constexpr int kSampleWindow = 60;
constexpr int kFitWindow = 120;
constexpr double kFitPressureSpan = 10.0;  // hPa

bool Outside(int t, int windowStart, int length)
{
    // A time before the window counts as outside too, so a clock that steps back opens a new
    // window.
    return t < windowStart || t >= windowStart + length;
}

int FloorTo(int t, int length)
{
    // For example, 130 falls to 120 with either window length, and 119 falls to 60 with a length
    // of 60.
    return (t / length) * length;
}

}  // namespace

bool TrueAltitude::Accepted(int altitude)
{
    return altitude >= kLowestAltitude && altitude <= kHighestAltitude;
}

std::optional<int> TrueAltitude::Process(int time, int baroAltitude, int gpsAltitude)
{
    if (!Accepted(baroAltitude) || !Accepted(gpsAltitude))
        return std::nullopt;
    return Update(time, PressureFromAltitude(baroAltitude), gpsAltitude);
}

std::optional<int> TrueAltitude::Convert(int baroAltitude) const
{
    if (!Accepted(baroAltitude))
        return std::nullopt;
    return AltitudeFromPressure(PressureFromAltitude(baroAltitude));
}

double TrueAltitude::PressureFromAltitude(double h)
{
    // The standard atmosphere: 0 m gives 1013.25 hPa and 1000 m about 898.7 hPa.
    return kStandardPressure * std::pow(1.0 - h * 2.25694456199364e-5, 5.25530260032372);
}

int TrueAltitude::AltitudeFromPressure(double p) const
{
    return static_cast<int>(std::round(m_t0 / kLapseRate * (1.0 - std::pow(p / m_p0, kExponent))));
}

double TrueAltitude::GetMeanCorrection() const
{
    return m_conversions == 0 ? 0.0 : m_sumCorrections / m_conversions;
}

int TrueAltitude::SampleCount() const
{
    if (m_last == -1)
        return 0;
    // Once the ring has wrapped, the newest index sits just before the oldest, so it is full. With
    // the oldest back at index 0 the sum below gives kMaxSamples as well.
    if (m_last < m_first)
        return kMaxSamples;
    return m_last - m_first + 1;
}

int TrueAltitude::Update(int t, double p, double g)
{
    if (Outside(t, m_sampleStart, kSampleWindow)) {
        AddSample(p, g);
        m_sampleStart = FloorTo(t, kSampleWindow);
    }
    // Runs after the sampling, so a fit includes the newest pair. m_fitStart moves only when a fit
    // is made; until there are enough samples and pressure span, each update tries again.
    if (Outside(t, m_fitStart, kFitWindow) && SampleCount() > 1 && m_maxPressure - m_minPressure > kFitPressureSpan) {
        Fit();
        m_fitStart = FloorTo(t, kFitWindow);
    }
    const int result = AltitudeFromPressure(p);
    m_sumCorrections += result - g;
    ++m_conversions;
    return result;
}

void TrueAltitude::AddSample(double p, double g)
{
    if (m_first == -1 && m_last == -1) {
        m_first = m_last = 0;
        // The sea-level pressure that makes the first GPS altitude exact at 288.15 K.
        m_p0 = p / std::pow(1.0 - g * kLapseRate / kStandardTemperature, kInverseExponent);
    } else {
        m_last = (m_last + 1) % kMaxSamples;
        // The ring is full: the oldest sample gives way to the new one.
        if (m_last == m_first)
            m_first = (m_first + 1) % kMaxSamples;
    }
    m_pressure[m_last] = p;
    m_gps[m_last] = g;
    m_minPressure = std::min(m_minPressure, p);
    m_maxPressure = std::max(m_maxPressure, p);
    // Keeps the table complete for its current pressure, since RecomputeRatios returns early when
    // asked for that same one. Zero means no table has been made yet.
    if (m_tableP0 != 0.0)
        m_ratio[m_last] = std::pow(p / m_tableP0, kExponent);
}

void TrueAltitude::RecomputeRatios(double p0)
{
    if (p0 == m_tableP0)
        return;
    m_tableP0 = p0;
    for (int i = 0; i < SampleCount(); ++i)
        m_ratio[i] = std::pow(m_pressure[i] / p0, kExponent);
}

double TrueAltitude::SquaredError(double p0, double t0)
{
    RecomputeRatios(p0);
    const double h = t0 / kLapseRate;
    double err = 0.0;
    for (int i = 0; i < SampleCount(); ++i) {
        const double r = m_gps[i] - h * (1.0 - m_ratio[i]);
        err += r * r;
    }
    return err;
}

// Levenberg-Marquardt on (p0, T0), then blended into the running estimates.
void TrueAltitude::Fit()
{
    const int n = SampleCount();
    double p0 = m_p0;
    double t0 = m_t0;
    double err = SquaredError(p0, t0);
    double lambda = 0.001;
    int stable = 0;
    for (int iteration = 0; iteration < 100 && stable < 4; ++iteration) {
        // A rejected trial leaves the table at the trial's pressure, so it is brought back to p0
        // here; after an accepted one this costs nothing.
        RecomputeRatios(p0);
        const double h = t0 / kLapseRate;
        double a11 = 0.0, a12 = 0.0, a22 = 0.0, b1 = 0.0, b2 = 0.0;
        for (int i = 0; i < n; ++i) {
            // a and b are the derivatives of the modelled altitude by p0 and by T0, and r is the
            // GPS altitude less the modelled one.
            const double a = (kExponent * t0) * m_ratio[i] / (kLapseRate * p0);
            const double b = (1.0 - m_ratio[i]) / kLapseRate;
            const double r = m_gps[i] - h * (1.0 - m_ratio[i]);
            a11 += a * a;
            a12 += a * b;
            a22 += b * b;
            b1 += r * a;
            b2 += r * b;
        }
        // The damping enlarges the diagonal: a large lambda gives short, cautious steps, a small
        // one nearly the plain least-squares step.
        a11 *= 1.0 + lambda;
        a22 *= 1.0 + lambda;

        // Gaussian elimination of [[a11, a12], [a21, a22]] (dp0, dT0) = (b1, b2), with the
        // rows exchanged when the second pivot is larger.
        double r1[3] = {a11, a12, b1};
        double r2[3] = {a12, a22, b2};
        if (std::fabs(a12) > std::fabs(a11))
            std::swap(r1, r2);
        if (r1[0] != 0.0) {
            const double k = r2[0] / r1[0];
            for (int j = 0; j < 3; ++j)
                r2[j] -= k * r1[j];
        }
        const double dT0 = r2[2] / r2[1];
        const double dp0 = (r1[2] - r1[1] * dT0) / r1[0];

        const double trialP0 = p0 + dp0;
        const double trialT0 = t0 + dT0;
        const double trialErr = SquaredError(trialP0, trialT0);
        // Four trials in a row that change the error by at most 1 end the loop, rejected ones
        // included. A NaN error also counts as stable, because its comparison is false.
        stable = std::fabs(trialErr - err) > 1.0 ? 0 : stable + 1;
        // NaN needs its own test, as trialErr > err is false for it and the step would be
        // accepted.
        if (trialErr > err || std::isnan(trialErr)) {
            lambda *= 10.0;
        } else {
            lambda *= 0.1;
            err = trialErr;
            p0 = trialP0;
            t0 = trialT0;
        }
    }
    if (!std::isfinite(p0) || !std::isfinite(t0) || p0 <= 0.0 || t0 <= 0.0) {
        Trace("TrueAltitude failed. (%s)\r\n", "no finite fit");
        m_failed = true;
        // The running estimates stay as they were before the fit.
        return;
    }
    // Each fit moves the estimates a tenth of the way: from 1013 hPa, a fit of 1003 gives about
    // 1012. One poor fit thus shifts the altitudes only a little.
    m_p0 = 0.1 * p0 + kBlend * m_p0;
    m_t0 = 0.1 * t0 + kBlend * m_t0;
}
