/*
 * Projects positions into the azimuthal-equidistant plane of the calling thread's current
 * LocalGrid. SetCentre makes a changed grid current, and points made before keep their numbers but
 * are then read around the new centre.
 */
#include "geodesy/AzEqGridRef.h"

#include "geodesy/LocalGrid.h"

AzEqGridRef::AzEqGridRef(const Position& p)
{
    p.Transform(GetProjection(), x, y);
}

std::string AzEqGridRef::Format() const
{
    return MetresText();
}

Projection AzEqGridRef::GetProjection() const
{
    return LocalGrid::CurrentRef().AzEqProjection();
}

void AzEqGridRef::SetCentre(const LatLong& centre)
{
    const LocalGrid& current = LocalGrid::CurrentRef();
    if (centre.VectorFrom(current.AzEqCentre()).Distance() < 1.0)
        return;
    LocalGrid::ChangeCurrent(current.WithAzEqCentre(centre));
}

LatLong AzEqGridRef::GetCentre()
{
    return LocalGrid::CurrentRef().AzEqCentre();
}
