/*
 * Computes the rectangle around a set of points, widened by a margin, as degrees and as side
 * lengths in kilometres. OfEvent collects an event's waypoint positions and passes them to Of,
 * which measures them on a temporary metric grid.
 */
#include "aerotally/records/places/FlyingArea.h"

#include <algorithm>
#include <limits>

#include "aerotally/records/places/CDBWaypt.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "platform/Text.h"

std::optional<FlyingArea> FlyingArea::Of(const std::vector<LatLong>& points, double marginMetres)
{
    if (points.empty())
        return std::nullopt;
    // Centring the grid on the first point keeps distortion low near it. The scope must last until
    // the corners are turned back into degrees, which needs the same grid.
    const GridScope scope(LocalGrid().WithCentralMeridian(points.front().Lon()).WithScaleForExtent(kGridExtent));
    constexpr double kHuge = std::numeric_limits<double>::max();
    double minEast = kHuge, minNorth = kHuge, maxEast = -kHuge, maxNorth = -kHuge;
    for (const LatLong& point : points) {
        const TMGridRef grid(point);
        minEast = std::min(minEast, grid.x);
        maxEast = std::max(maxEast, grid.x);
        minNorth = std::min(minNorth, grid.y);
        maxNorth = std::max(maxNorth, grid.y);
    }
    const TMGridRef southWest(minEast - marginMetres, minNorth - marginMetres);
    const TMGridRef northEast(maxEast + marginMetres, maxNorth + marginMetres);
    const auto low = LatLong(southWest).ToDegrees();
    const auto high = LatLong(northEast).ToDegrees();
    FlyingArea area;
    area.count = static_cast<int>(points.size());
    area.south = low.lat;
    area.west = low.lon;
    area.north = high.lat;
    area.east = high.lon;
    // The margin counts on both sides: points 40,000 m apart with a 5,000 m margin give 50 km.
    area.northSouth = (northEast.y - southWest.y) / 1000.0;
    area.eastWest = (northEast.x - southWest.x) / 1000.0;
    return area;
}

std::optional<FlyingArea> FlyingArea::OfEvent(Database& database, int eventKey, double marginMetres)
{
    std::vector<LatLong> points;
    CDBWaypt waypoints(&database);
    waypoints.SetFilter(text::Format("evtPk=%d", eventKey));
    waypoints.SetSort("trnPk");
    for (waypoints.Open(); !waypoints.IsEOF(); waypoints.MoveNext())
        points.push_back(waypoints.GetPosition(10));
    waypoints.Close();
    return Of(points, marginMetres);
}
