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

GeodInverseResult GeodInverse(double lat1, double lon1, double lat2, double lon2, Earth earth = Earth::Wgs84);
// The distance of GeodInverse alone, without the azimuth's cost.
double GeodDistance(double lat1, double lon1, double lat2, double lon2, Earth earth = Earth::Wgs84);
GeodDirectResult GeodDirect(double lat1, double lon1, double azimuth, double distance, Earth earth = Earth::Wgs84);
