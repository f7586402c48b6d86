/*
 * Gives plain positions their default answers and derived kinds a shared path: Transform asks
 * GetProjection() for the source, while both texts pass through a LatLong.
 */
#include "geodesy/Position.h"

#include "geodesy/FormatException.h"
#include "geodesy/LatLong.h"

bool Position::Transform(const Projection& target, double& outX, double& outY) const
{
    // Convert works in place, so the outputs start as the source numbers.
    outX = x;
    outY = y;
    return Projection::Convert(GetProjection(), target, outX, outY);
}

std::string Position::Format() const
{
    return {};
}

Projection Position::GetProjection() const
{
    throw FormatException();
}

std::string Position::NmeaText() const
{
    return LatLong(*this).NmeaText();
}

std::string Position::OpenAirText() const
{
    return LatLong(*this).OpenAirText();
}
