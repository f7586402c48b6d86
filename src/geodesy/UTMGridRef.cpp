/*
 * Converts positions to and from the UTM zone held by the thread's current LocalGrid. A point
 * stores only x and y; Format and GetProjection look the zone up at each call, so changing the
 * zone relabels existing points without moving them.
 */
#include "geodesy/UTMGridRef.h"

#include <algorithm>
#include <cmath>

#include "geodesy/LocalGrid.h"
#include "platform/Text.h"

UTMGridRef::UTMGridRef(const Position& p)
{
    p.Transform(GetProjection(), x, y);
}

std::string UTMGridRef::Format() const
{
    return text::Format("%d ", GetZone()) + MetresText();
}

Projection UTMGridRef::GetProjection() const
{
    return LocalGrid::CurrentRef().UTMProjection();
}

double UTMGridRef::GetNorthing() const
{
    return y < 0.0 ? y + 10000000.0 : y;
}

int UTMGridRef::ZoneFor(double longitude)
{
    const double degrees = longitude * LatLong::kDegreesPerRadian;
    if (!std::isfinite(degrees))
        return GetZone();
    // Longitudes outside +-180 are taken on the same meridian.
    const double normal = degrees > 180.0 || degrees < -180.0 ? std::remainder(degrees, 360.0) : degrees;
    // Zones count from 1 at 180 W: -3 degrees gives floor(29.5) + 1 = 30. Exactly 180 gives 61,
    // which the clamp brings back to 60.
    return std::clamp(static_cast<int>(std::floor((normal + 180.0) / 6.0)) + 1, 1, 60);
}

void UTMGridRef::SetZoneFor(const LatLong& position)
{
    SetZone(ZoneFor(position.x));
}

void UTMGridRef::SetZone(int zone)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithUtmZone(zone));
}

int UTMGridRef::GetZone()
{
    return LocalGrid::CurrentRef().UtmZone();
}
