#pragma once
// The area an event's waypoints cover, grown by a margin: the corners in degrees and the
// extents in kilometres, measured in a transverse-Mercator grid of the calculation's own,
// centred on the first waypoint and scaled for an area 50 km wide.
#include <optional>
#include <vector>

#include "geodesy/LatLong.h"

class Database;

struct FlyingArea {
    static constexpr double kGridExtent = 50000.0;

    int count = 0;
    // Degrees.
    double south = 0.0;
    double north = 0.0;
    double west = 0.0;
    double east = 0.0;
    // Kilometres.
    double northSouth = 0.0;
    double eastWest = 0.0;

    // None without points.
    static std::optional<FlyingArea> Of(const std::vector<LatLong>& points, double marginMetres);
    // The event's waypoints, by key.
    static std::optional<FlyingArea> OfEvent(Database& database, int eventKey, double marginMetres);
};
