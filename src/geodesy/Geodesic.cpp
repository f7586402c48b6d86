#include "geodesy/Geodesic.h"

#include <cmath>
#include <numbers>

#include <geodesic.h>

#include "geodesy/Angles.h"

namespace {

struct Spheroid {
    double a;      // equatorial radius
    double f;      // flattening
    double e2;     // squared eccentricity
    double polar;  // 1 - e^2, the squared ratio of the polar radius to a
};

constexpr Spheroid MakeSpheroid(double a, double f)
{
    const double e2 = f * (2.0 - f);
    return {a, f, e2, 1.0 - e2};
}

// "+ellps=WGS84" and "+ellps=sphere" of PROJ's ellipsoid table.
constexpr Spheroid kWgs84 = MakeSpheroid(6378137.0, 1.0 / 298.257223563);
constexpr Spheroid kSphere = MakeSpheroid(6370997.0, 0.0);
constexpr Spheroid kFaiSphere = MakeSpheroid(6371000.0, 0.0);

constexpr const Spheroid& ShapeOf(Earth earth)
{
    switch (earth) {
    case Earth::Sphere: return kSphere;
    case Earth::FaiSphere: return kFaiSphere;
    case Earth::Wgs84: break;
    }
    return kWgs84;
}

geod_geodesic MakeGeodesic(const Spheroid& shape)
{
    geod_geodesic g;
    geod_init(&g, shape.a, shape.f);
    return g;
}

const geod_geodesic& Geodesic(Earth earth)
{
    static const geod_geodesic wgs84 = MakeGeodesic(kWgs84);
    static const geod_geodesic sphere = MakeGeodesic(kSphere);
    static const geod_geodesic fai = MakeGeodesic(kFaiSphere);
    switch (earth) {
    case Earth::Sphere: return sphere;
    case Earth::FaiSphere: return fai;
    case Earth::Wgs84: break;
    }
    return wgs84;
}

double InverseDistance(double lat1, double lon1, double lat2, double lon2, Earth earth)
{
    double s12 = 0.0;
    geod_inverse(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, lat2 * kDegreesPerRadian,
                 lon2 * kDegreesPerRadian, &s12, nullptr, nullptr);
    return s12;
}

// The longitude difference brought into [-pi, pi] without losing its low bits: 2 pi in two
// parts, the first one exact.
double FoldLongitude(double d)
{
    constexpr double kTwoPiHigh = 2.0 * std::numbers::pi;
    constexpr double kTwoPiLow = 2.4492935982947064e-16;
    if (d > std::numbers::pi)
        return (d - kTwoPiHigh) - kTwoPiLow;
    if (d < -std::numbers::pi)
        return (d + kTwoPiHigh) + kTwoPiLow;
    return d;
}

// The sine and cosine of a half difference of angles: small ones (the usual case, places a few
// kilometres apart) by their series, which end below the last bit; others by the library.
struct SinCos {
    double sin, cos;
};

SinCos HalfAngle(double angle)
{
    const double x = angle / 2.0;
    if (std::fabs(x) > 1.0 / 32.0)
        return {std::sin(x), std::cos(x)};
    const double x2 = x * x;
    return {x * (1.0 - x2 / 6.0 * (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0 * (1.0 - x2 / 72.0)))),
            1.0 - x2 / 2.0 * (1.0 - x2 / 12.0 * (1.0 - x2 / 30.0 * (1.0 - x2 / 56.0 * (1.0 - x2 / 90.0))))};
}

}  // namespace

GeodPlace::GeodPlace(double lat, double lon, Earth earth)
    : m_lat(lat), m_lon(lon), m_earth(earth), m_sin(std::sin(lat)), m_cos(std::cos(lat))
{
    const Spheroid& shape = ShapeOf(earth);
    m_w = std::sqrt(1.0 - shape.e2 * m_sin * m_sin);
    m_invW = 1.0 / m_w;
    m_axis = shape.a * m_cos * m_invW;
    m_height = shape.a * shape.polar * m_sin * m_invW;
}

GeodInverseResult GeodInverse(double lat1, double lon1, double lat2, double lon2, Earth earth)
{
    double s12 = 0.0, azi1 = 0.0, azi2 = 0.0;
    geod_inverse(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, lat2 * kDegreesPerRadian,
                 lon2 * kDegreesPerRadian, &s12, &azi1, &azi2);
    return {azi1 / kDegreesPerRadian, s12};
}

double GeodDistance(double lat1, double lon1, double lat2, double lon2, Earth earth)
{
    return GeodDistance(GeodPlace(lat1, lon1, earth), GeodPlace(lat2, lon2, earth));
}

// A geodesic is a space curve whose principal normal is the surface normal, so its curvature is
// the normal curvature k of the surface along it. Centred on its midpoint, an arc of length s
// spans the chord c = s - k^2 s^3 / 24 + O(s^5); the arc of a circle of curvature k,
// s = 2 / k asin(k c / 2), meets that and leaves only the ellipsoid's own fifth-order terms,
// which come of k's change along the arc and of the geodesic's torsion, both of the order of
// the eccentricity: below 3e-32 s^5 (metres), 1e-10 m at 20 km and 1e-8 m at kShortChord.
// The chord's midpoint lies on the midpoint's normal (up to s^4 terms), and the chord points
// along the midpoint's tangent (up to an angle k t s^2 / 24, t the torsion), both far closer
// than the curvature needs. The chord's sides are differences of nearly equal numbers; they
// are written through half-angle identities so that each keeps its relative precision, which
// plain earth-centred coordinates (some 6e6 m, in steps of 1e-9 m) would not.
double GeodDistance(const GeodPlace& a, const GeodPlace& b)
{
    const Spheroid& shape = ShapeOf(a.m_earth);
    const double dLon = FoldLongitude(b.m_lon - a.m_lon);
    const auto [sinHalfLat, cosHalfLat] = HalfAngle(b.m_lat - a.m_lat);
    const auto [sinHalfLon, cosHalfLon] = HalfAngle(dLon);
    // sin b - sin a = (cos a + cos b) tan h and cos b - cos a = -(sin a + sin b) tan h, h half
    // the latitude difference.
    const double tanHalfLat = sinHalfLat / cosHalfLat;
    const double dSin = (a.m_cos + b.m_cos) * tanHalfLat;
    const double dCos = -(a.m_sin + b.m_sin) * tanHalfLat;
    // w_a - w_b from w_a^2 - w_b^2 = e^2 (sin^2 b - sin^2 a).
    const double dW = shape.e2 * (a.m_sin + b.m_sin) * dSin / (a.m_w + b.m_w);
    // The chord in axes turned to the mid-longitude: outward, east, north along the axis. The
    // first and last are a cos / w and a (1 - e^2) sin / w of b less those of a.
    const double out = shape.a * b.m_invW * (dCos + a.m_cos * dW * a.m_invW) * cosHalfLon;
    const double east = (a.m_axis + b.m_axis) * sinHalfLon;
    const double up = shape.a * shape.polar * b.m_invW * (dSin + a.m_sin * dW * a.m_invW);
    const double chord = std::sqrt(out * out + east * east + up * up);
    if (!(chord <= kShortChord) || std::fabs(dLon) > std::numbers::pi)
        return InverseDistance(a.m_lat, a.m_lon, b.m_lat, b.m_lon, a.m_earth);
    if (chord == 0.0)
        return 0.0;

    // The normal through the chord's midpoint: the gradient of the ellipsoid's equation there.
    // The midpoint lies off the mid-longitude's meridian plane by half the axis distances'
    // difference: near a pole, by most of the chord.
    const double midOut = (a.m_axis + b.m_axis) / 2.0 * cosHalfLon;
    const double midEast = (b.m_axis - a.m_axis) / 2.0 * sinHalfLon;
    const double midUp = (a.m_height + b.m_height) / 2.0 / shape.polar;
    const double midAxis2 = midOut * midOut + midEast * midEast;
    const double normal2 = midAxis2 + midUp * midUp;
    const double sin2Normal = midUp * midUp / normal2;
    // The chord's northward and eastward parts in the tangent plane there, each times the
    // midpoint's axis distance and the normal's length, give the azimuth's cosine. On the axis
    // the curvature is the same every way.
    const double outward = out * midOut + east * midEast;
    const double across = east * midOut - out * midEast;
    const double north = midAxis2 * up - midUp * outward;
    const double tangent2 = north * north + across * across * normal2;
    const double cos2Azimuth = tangent2 > 0.0 ? north * north / tangent2 : 0.0;
    // Normal curvature k = cos^2 az / M + sin^2 az / N with N = a / w and M = N (1 - e^2) / w^2.
    const double w2 = 1.0 - shape.e2 * sin2Normal;
    const double curvature = std::sqrt(w2) / shape.a * (1.0 + cos2Azimuth * (w2 / shape.polar - 1.0));
    // 2 / k asin(k c / 2) in its series: the next term is below 1e-21 of c.
    const double x2 = curvature * chord * curvature * chord;
    return chord * (1.0 + x2 * (1.0 / 24.0 + x2 * (3.0 / 640.0 + x2 * (5.0 / 7168.0))));
}

GeodDirectResult GeodDirect(double lat1, double lon1, double azimuth, double distance, Earth earth)
{
    double lat2 = 0.0, lon2 = 0.0, azi2 = 0.0;
    geod_direct(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, azimuth * kDegreesPerRadian,
                distance, &lat2, &lon2, &azi2);
    return {lat2 / kDegreesPerRadian, lon2 / kDegreesPerRadian};
}
