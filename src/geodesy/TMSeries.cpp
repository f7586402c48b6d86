#include "geodesy/TMSeries.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// The factorial-like factors of the series terms.
constexpr double kF3 = 1.0 / 6.0;
constexpr double kF5 = 1.0 / 20.0;
constexpr double kF7 = 1.0 / 42.0;
constexpr double kF2 = 1.0 / 2.0;
constexpr double kF4 = 1.0 / 12.0;
constexpr double kF6 = 1.0 / 30.0;
constexpr double kF8 = 1.0 / 56.0;

// Sine and cosine by the angle sum from the nearest multiple of 1/1024 radian, whose sine and
// cosine each thread keeps for the last one met: the fixes of a track lie within a few such
// steps of each other, and short series for the rest (at most 1/2048 radian) cost a fraction of
// sin and cos. Within an ulp or two of them, and a function of the angle alone, so a place
// always projects to the same numbers.
void SineCosine(double angle, double& sine, double& cosine)
{
    constexpr double kSteps = 1024.0;
    struct Anchor {
        double angle = std::numeric_limits<double>::quiet_NaN();
        double sine = 0.0;
        double cosine = 0.0;
    };
    static thread_local Anchor t_anchor;
    // Scaling by a power of two is exact, and so is the difference from the anchor.
    const double scaled = angle * kSteps;
    const double anchor = static_cast<double>(static_cast<std::int64_t>(scaled + (scaled < 0.0 ? -0.5 : 0.5))) / kSteps;
    if (anchor != t_anchor.angle)
        t_anchor = {anchor, std::sin(anchor), std::cos(anchor)};
    const double d = angle - anchor;
    const double d2 = d * d;
    // The terms left out are below 1e-22.
    const double sinD = d + d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0));
    const double cosDMinusOne = d2 * (-0.5 + d2 * (1.0 / 24.0));
    sine = t_anchor.sine + (t_anchor.sine * cosDMinusOne + t_anchor.cosine * sinD);
    cosine = t_anchor.cosine + (t_anchor.cosine * cosDMinusOne - t_anchor.sine * sinD);
}

}  // namespace

TMSeries::TMSeries(double semiMajorAxis, double eccentricitySquared, double centralMeridian, double scale,
                   double falseEasting)
    : m_set(true), m_a(semiMajorAxis), m_es(eccentricitySquared),
      m_esp(eccentricitySquared / (1.0 - eccentricitySquared)), m_centralMeridian(centralMeridian), m_scale(scale),
      m_falseEasting(falseEasting)
{
    // The meridian arc as a series in the squared eccentricity (Snyder 3-21).
    const double es = m_es;
    m_arc[0] = 1.0 - es * (0.25 + es * (0.046875 + es * (0.01953125 + es * 0.01068115234375)));
    m_arc[1] = es * (0.75 - es * (0.046875 + es * (0.01953125 + es * 0.01068115234375)));
    const double es2 = es * es;
    m_arc[2] = es2 * (0.46875 - es * (0.01302083333333333333 + es * 0.00712076822916666666));
    m_arc[3] = es2 * es * (0.36458333333333333333 - es * 0.00569661458333333333);
    m_arc[4] = es2 * es2 * 0.3076171875;
}

double TMSeries::MeridianArc(double latitude, double sine, double cosine) const
{
    const double sc = sine * cosine;
    const double s2 = sine * sine;
    return m_arc[0] * latitude - sc * (m_arc[1] + s2 * (m_arc[2] + s2 * (m_arc[3] + s2 * m_arc[4])));
}

bool TMSeries::Forward(double longitude, double latitude, double& x, double& y) const
{
    const double lambda = longitude - m_centralMeridian;
    // Also false for NaN.
    if (!m_set || !(std::abs(lambda) <= kReach) || !(std::abs(latitude) <= std::numbers::pi / 2))
        return false;
    double sine = 0.0;
    double cosine = 0.0;
    SineCosine(latitude, sine, cosine);
    if (m_es == 0.0) {
        const double b = cosine * std::sin(lambda);
        x = m_falseEasting + m_a * m_scale * std::atanh(b);
        y = m_a * m_scale * std::atan2(sine, cosine * std::cos(lambda));
        return true;
    }
    const double root = std::sqrt(1.0 - m_es * sine * sine);
    const double cosineLambda = cosine * lambda;
    const double als = cosineLambda * cosineLambda;
    double t = 0.0;  // the squared tangent
    double al = 0.0;
    if (std::abs(cosine) > 1e-10) {
        // One division for both quotients.
        const double inverse = 1.0 / (cosine * root);
        const double tangent = sine * root * inverse;
        t = tangent * tangent;
        al = cosineLambda * (cosine * inverse);
    } else {
        al = cosineLambda / root;
    }
    const double n = m_esp * cosine * cosine;
    const double east = al * (1.0 + kF3 * als *
                                        (1.0 - t + n +
                                         kF5 * als *
                                             (5.0 + t * (t - 18.0) + n * (14.0 - 58.0 * t) +
                                              kF7 * als * (61.0 + t * (t * (179.0 - t) - 479.0)))));
    const double north = MeridianArc(latitude, sine, cosine) +
                         sine * al * lambda * kF2 *
                             (1.0 + kF4 * als *
                                        (5.0 - t + n * (9.0 + 4.0 * n) +
                                         kF6 * als *
                                             (61.0 + t * (t - 58.0) + n * (270.0 - 330.0 * t) +
                                              kF8 * als * (1385.0 + t * (t * (543.0 - t) - 3111.0)))));
    x = m_falseEasting + m_a * m_scale * east;
    y = m_a * m_scale * north;
    return true;
}
