#pragma once
// Geodesic inverse and direct problems (PROJ's geodesic routines). All angles in radians,
// azimuths clockwise from north, distances in metres. Thread-safe: the two earth models are
// set up once and only read afterwards.

// WGS84 for every geodesic between positions; PROJ's normal sphere (r = 6370997 m) for the
// measuring tool's sphere distance; the FAI sphere (r = 6371000 m) for competitions that
// choose it.
enum class Earth { Wgs84, Sphere, FaiSphere };

struct GeodInverseResult {
    double azimuth = 0.0;  // forward azimuth at point 1
    double distance = 0.0;
};

struct GeodDirectResult {
    double lat = 0.0;
    double lon = 0.0;
};

// One end of the geodesics GeodDistance measures: what the length reads of a place alone,
// worked out once for a place measured to many others.
class GeodPlace {
public:
    GeodPlace(double lat, double lon, Earth earth = Earth::Wgs84);

private:
    friend double GeodDistance(const GeodPlace& a, const GeodPlace& b);

    double m_lat, m_lon;
    Earth m_earth;
    double m_sin, m_cos;  // of the latitude
    double m_w;           // sqrt(1 - e^2 sin^2 lat): the prime-vertical radius is a / w
    double m_invW;        // 1 / w
    double m_axis;        // distance from the earth's axis
    double m_height;      // distance from the equator's plane, signed
};

GeodInverseResult GeodInverse(double lat1, double lon1, double lat2, double lon2, Earth earth = Earth::Wgs84);
// The distance of GeodInverse alone, without the azimuth's cost; the same within 1e-8 m (see
// GeodDistance of two places).
double GeodDistance(double lat1, double lon1, double lat2, double lon2, Earth earth = Earth::Wgs84);
// The same from prepared places of one earth: the answer of the coordinates, bit for bit.
// Places up to kShortChord apart are measured through the straight line between them, which
// is cheap; farther ones by the inverse problem.
double GeodDistance(const GeodPlace& a, const GeodPlace& b);
GeodDirectResult GeodDirect(double lat1, double lon1, double azimuth, double distance, Earth earth = Earth::Wgs84);

// The longest chord (metres) measured without the inverse problem: there the short way's error
// reaches 1e-8 m.
inline constexpr double kShortChord = 50000.0;
