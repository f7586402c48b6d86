#include "geodesy/TMSeries.h"

#include <cmath>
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
    const double sine = std::sin(latitude);
    const double cosine = std::cos(latitude);
    if (m_es == 0.0) {
        const double b = cosine * std::sin(lambda);
        x = m_falseEasting + m_a * m_scale * std::atanh(b);
        y = m_a * m_scale * std::atan2(sine, cosine * std::cos(lambda));
        return true;
    }
    double t = std::abs(cosine) > 1e-10 ? sine / cosine : 0.0;
    t *= t;
    double al = cosine * lambda;
    const double als = al * al;
    al /= std::sqrt(1.0 - m_es * sine * sine);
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
