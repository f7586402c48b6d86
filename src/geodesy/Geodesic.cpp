#include "geodesy/Geodesic.h"

#include <geodesic.h>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

geod_geodesic MakeGeodesic(double a, double f)
{
    geod_geodesic g;
    geod_init(&g, a, f);
    return g;
}

const geod_geodesic& Geodesic(Earth earth)
{
    // "+ellps=WGS84" and "+ellps=sphere" of PROJ's ellipsoid table.
    static const geod_geodesic wgs84 = MakeGeodesic(6378137.0, 1.0 / 298.257223563);
    static const geod_geodesic sphere = MakeGeodesic(6370997.0, 0.0);
    static const geod_geodesic fai = MakeGeodesic(6371000.0, 0.0);
    switch (earth) {
    case Earth::Sphere: return sphere;
    case Earth::FaiSphere: return fai;
    case Earth::Wgs84: break;
    }
    return wgs84;
}

}  // namespace

GeodInverseResult GeodInverse(double lat1, double lon1, double lat2, double lon2, Earth earth)
{
    double s12 = 0.0, azi1 = 0.0, azi2 = 0.0;
    geod_inverse(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, lat2 * kDegreesPerRadian,
                 lon2 * kDegreesPerRadian, &s12, &azi1, &azi2);
    return {azi1 / kDegreesPerRadian, s12};
}

double GeodDistance(double lat1, double lon1, double lat2, double lon2, Earth earth)
{
    double s12 = 0.0;
    geod_inverse(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, lat2 * kDegreesPerRadian,
                 lon2 * kDegreesPerRadian, &s12, nullptr, nullptr);
    return s12;
}

GeodDirectResult GeodDirect(double lat1, double lon1, double azimuth, double distance, Earth earth)
{
    double lat2 = 0.0, lon2 = 0.0, azi2 = 0.0;
    geod_direct(&Geodesic(earth), lat1 * kDegreesPerRadian, lon1 * kDegreesPerRadian, azimuth * kDegreesPerRadian,
                distance, &lat2, &lon2, &azi2);
    return {lat2 / kDegreesPerRadian, lon2 / kDegreesPerRadian};
}
