/*
 * Scales longitude and latitude differences from the current grid's origin into plane metres and
 * back. Both setters make a changed LocalGrid current, so numbers worked out before a change may
 * convert back to another place.
 */
#include "geodesy/LLGridRef.h"

#include "geodesy/LocalGrid.h"

LLGridRef::LLGridRef(const LatLong& p)
{
    const LocalGrid& g = LocalGrid::CurrentRef();
    x = (p.x - g.Origin().x) / g.EastFactor();
    y = (p.y - g.Origin().y) / g.NorthFactor();
}

LatLong LLGridRef::ToLatLong() const
{
    const LocalGrid& g = LocalGrid::CurrentRef();
    return LatLong(g.Origin().x + x * g.EastFactor(), g.Origin().y + y * g.NorthFactor());
}

std::string LLGridRef::Format() const
{
    return MetresText();
}

void LLGridRef::SetOrigin(const LatLong& origin)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithOrigin(origin));
}

void LLGridRef::SetScale(double r)
{
    LocalGrid::ChangeCurrent(LocalGrid::CurrentRef().WithPlaneScale(r));
}

LatLong LLGridRef::GetOrigin()
{
    return LocalGrid::CurrentRef().Origin();
}
