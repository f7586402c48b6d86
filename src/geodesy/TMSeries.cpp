#include "geodesy/TMSeries.h"

#include <algorithm>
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
struct Anchor {
    double angle = std::numeric_limits<double>::quiet_NaN();
    double sine = 0.0;
    double cosine = 0.0;
};

const Anchor& AnchorNear(double angle)
{
    constexpr double kSteps = 1024.0;
    static thread_local Anchor t_anchor;
    // Scaling by a power of two is exact, and so is the difference from the anchor.
    const double scaled = angle * kSteps;
    const double anchor = static_cast<double>(static_cast<std::int64_t>(scaled + (scaled < 0.0 ? -0.5 : 0.5))) / kSteps;
    if (anchor != t_anchor.angle)
        t_anchor = {anchor, std::sin(anchor), std::cos(anchor)};
    return t_anchor;
}

[[gnu::always_inline]] inline void SineCosineNear(double angle, double anchor, double anchorSine, double anchorCosine,
                                                  double& sine, double& cosine)
{
    const double d = angle - anchor;
    const double d2 = d * d;
    // The terms left out are below 1e-22.
    const double sinD = d + d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0));
    const double cosDMinusOne = d2 * (-0.5 + d2 * (1.0 / 24.0));
    sine = anchorSine + (anchorSine * cosDMinusOne + anchorCosine * sinD);
    cosine = anchorCosine + (anchorCosine * cosDMinusOne - anchorSine * sinD);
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

[[gnu::always_inline]] inline double TMSeries::MeridianArc(double latitude, double sine, double cosine) const
{
    const double sc = sine * cosine;
    const double s2 = sine * sine;
    return m_arc[0] * latitude - sc * (m_arc[1] + s2 * (m_arc[2] + s2 * (m_arc[3] + s2 * m_arc[4])));
}

[[gnu::always_inline]] inline void TMSeries::Terms(double lambda, double latitude, double sine, double cosine, double t,
                                                   double al, double& x, double& y) const
{
    const double cosineLambda = cosine * lambda;
    const double als = cosineLambda * cosineLambda;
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
}

[[gnu::always_inline]] inline double TMSeries::RootArgument(double sine) const
{
    return 1.0 - m_es * sine * sine;
}

[[gnu::always_inline]] inline void TMSeries::Series(double lambda, double latitude, double sine, double cosine,
                                                    double root, double& x, double& y) const
{
    // One division for both quotients.
    const double inverse = 1.0 / (cosine * root);
    const double tangent = sine * root * inverse;
    Terms(lambda, latitude, sine, cosine, tangent * tangent, cosine * lambda * (cosine * inverse), x, y);
}

bool TMSeries::Forward(double longitude, double latitude, double& x, double& y) const
{
    const double lambda = longitude - m_centralMeridian;
    // Also false for NaN.
    if (!m_set || !(std::abs(lambda) <= kReach) || !(std::abs(latitude) <= std::numbers::pi / 2))
        return false;
    double sine = 0.0;
    double cosine = 0.0;
    const Anchor& anchor = AnchorNear(latitude);
    SineCosineNear(latitude, anchor.angle, anchor.sine, anchor.cosine, sine, cosine);
    if (m_es == 0.0) {
        const double b = cosine * std::sin(lambda);
        x = m_falseEasting + m_a * m_scale * std::atanh(b);
        y = m_a * m_scale * std::atan2(sine, cosine * std::cos(lambda));
        return true;
    }
    const double root = std::sqrt(RootArgument(sine));
    if (std::abs(cosine) > 1e-10)
        Series(lambda, latitude, sine, cosine, root, x, y);
    else
        Terms(lambda, latitude, sine, cosine, 0.0, cosine * lambda / root, x, y);
    return true;
}

void TMSeries::Forward(Batch& batch) const
{
    // The cosine of a latitude this far from the poles is far above the single Forward's 1e-10.
    constexpr double kSeriesLatitude = 1.5;
    const int count = std::clamp(batch.count, 0, kBatch);
    // Lanes left out compute a place at the origin, whose anchor is exact, and are not used.
    double lambda[kBatch];
    double latitude[kBatch];
    double anchor[kBatch];
    double anchorSine[kBatch];
    double anchorCosine[kBatch];
    bool projected[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        const double fromMeridian = batch.longitude[i] - m_centralMeridian;
        projected[i] = i < count && m_set && m_es != 0.0 && std::abs(fromMeridian) <= kReach &&
                       std::abs(batch.latitude[i]) <= kSeriesLatitude;
        lambda[i] = projected[i] ? fromMeridian : 0.0;
        latitude[i] = projected[i] ? batch.latitude[i] : 0.0;
        const Anchor near = projected[i] ? AnchorNear(latitude[i]) : Anchor{0.0, 0.0, 1.0};
        anchor[i] = near.angle;
        anchorSine[i] = near.sine;
        anchorCosine[i] = near.cosine;
    }
    // Loops of plain arithmetic, which the compiler runs on several lanes per instruction; the
    // square roots apart, since std::sqrt may branch to set errno.
    double sine[kBatch];
    double cosine[kBatch];
    double root[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        SineCosineNear(latitude[i], anchor[i], anchorSine[i], anchorCosine[i], sine[i], cosine[i]);
        root[i] = RootArgument(sine[i]);
    }
    for (double& value : root)
        value = std::sqrt(value);
    double x[kBatch];
    double y[kBatch];
    for (int i = 0; i < kBatch; ++i)
        Series(lambda[i], latitude[i], sine[i], cosine[i], root[i], x[i], y[i]);
    for (int i = 0; i < count; ++i) {
        batch.projected[i] = projected[i];
        if (projected[i]) {
            batch.x[i] = x[i];
            batch.y[i] = y[i];
        }
    }
}
