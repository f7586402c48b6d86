#include "verify/Cone.h"

#include <limits>

#include "verify/ZoneMath.h"

Cone::Cone(const Position& point, double baseRadius, int groundAltitude, double slope)
    : PointSector(point), m_BaseRadius(baseRadius), m_Ground(groundAltitude), m_Slope(slope)
{
}

double Cone::GetApexAltitude() const
{
    if (m_Slope == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    return m_Ground - m_BaseRadius / m_Slope;
}

double Cone::RadiusAt(double altitude) const
{
    // Written without the apex altitude, so that a flat cone gives no NaN.
    if (m_Slope == 0.0)
        return -1.0;
    return m_BaseRadius + (altitude - m_Ground) * m_Slope;
}

bool Cone::ContainsAt(const Position& position, double altitude) const
{
    const double r = RadiusAt(altitude);
    return r >= 0.0 && r >= zonemath::Between(m_Point, position).Distance();
}
