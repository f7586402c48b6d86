/*
 * Projects positions into the calling thread's current LocalGrid. Longitudes and latitudes go
 * through the fast series first, one by one or in batches, and through PROJ where it declines;
 * other positions take Transform. The setters exchange the thread's grid for a changed one and the
 * getters read it. A TMGridRef holds two numbers and no grid, so one made before a setter ran is
 * afterwards read as lying in the new grid.
 */
#include "geodesy/TMGridRef.h"

#include <algorithm>

TMGridRef::TMGridRef(const Position& p)
{
    p.Transform(GetProjection(), x, y);
}

TMGridRef::TMGridRef(const LatLong& p)
{
    // Straight from geographic to the current grid, the way of every fix read.
    const LocalGrid& grid = LocalGrid::CurrentRef();
    if (grid.TMSeriesForward().Forward(p.x, p.y, x, y))
        return;
    // Forward left x and y alone, so they are loaded here for the conversion in place.
    x = p.x;
    y = p.y;
    Projection::Convert(Projection::Geographic(), grid.TMProjection(), x, y);
}

// The grids span must be at least as long as places, with no null pointers in the part used.
void TMGridRef::Project(std::span<const LatLong* const> places, std::span<TMGridRef* const> grids)
{
    const TMSeries& series = LocalGrid::CurrentRef().TMSeriesForward();
    TMSeries::Batch batch;
    for (std::size_t first = 0; first < places.size(); first += TMSeries::kBatch) {
        // The last batch may be short: 20 places run as 8, 8 and 4.
        batch.count = static_cast<int>(std::min<std::size_t>(TMSeries::kBatch, places.size() - first));
        for (int i = 0; i < batch.count; ++i) {
            batch.longitude[i] = places[first + i]->x;
            batch.latitude[i] = places[first + i]->y;
        }
        series.Forward(batch);
        for (int i = 0; i < batch.count; ++i) {
            TMGridRef& grid = *grids[first + i];
            if (batch.projected[i]) {
                grid.x = batch.x[i];
                grid.y = batch.y[i];
            } else {
                // The constructor tries the single Forward, which also covers spheres and
                // latitudes near the poles, before it turns to PROJ.
                grid = TMGridRef(*places[first + i]);
            }
        }
    }
}

std::string TMGridRef::Format() const
{
    return MetresText();
}

Projection TMGridRef::GetProjection() const
{
    return LocalGrid::CurrentRef().TMProjection();
}

void TMGridRef::SetFaiSphere(bool fai)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithFaiSphere(fai));
}

void TMGridRef::SetScale(double k)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithScale(k));
}

void TMGridRef::SetCentralMeridian(double longitude)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithCentralMeridian(longitude));
}

void TMGridRef::SetScaleForExtent(double r)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithScaleForExtent(r));
}

double TMGridRef::GetScale()
{
    return LocalGrid::CurrentRef().Scale();
}

double TMGridRef::GetOneMinusScale()
{
    return LocalGrid::CurrentRef().OneMinusScale();
}

double TMGridRef::GetCentralMeridian()
{
    return LocalGrid::CurrentRef().CentralMeridian();
}

bool TMGridRef::IsFaiSphere()
{
    return LocalGrid::CurrentRef().FaiSphere();
}

double TMGridRef::GroundDistance(const Position& a, const Position& b)
{
    // Identical numbers need neither the two conversions to LatLong nor the geodesic.
    if (a.x == b.x && a.y == b.y)
        return 0.0;
    return GeodesicDistance(LatLong(FromGrid(a)), LatLong(FromGrid(b)));
}

double TMGridRef::GeodesicDistance(const LatLong& a, const LatLong& b)
{
    return GeodDistance(a.Lat(), a.Lon(), b.Lat(), b.Lon(), GetEarth());
}

Earth TMGridRef::GetEarth()
{
    return IsFaiSphere() ? Earth::FaiSphere : Earth::Wgs84;
}
