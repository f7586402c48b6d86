#include "verify/Sector.h"

int Sector::GetFlytecLine(Stream&, int, int, bool) const
{
    return 0;
}

bool Sector::GetFlymasterLine(Stream&) const
{
    return true;
}

void Sector::GetOpenAirText(Stream&) const {}

bool Sector::Encloses(const Sector&) const
{
    return false;
}

bool Sector::IsEnclosedBy(const Cylinder&) const
{
    return false;
}

MetricGrid Sector::GetTouchPoint(const Position&, const Position& b) const
{
    return MetricGrid(b);
}
