/*
 * Measures, draws, exports and finds tangents for a zone that is a single point, with a 100 m
 * circle standing in where something has to be visible.
 */
#include "verify/PointSector.h"

#include "file/KmlDoc.h"
#include "verify/Cylinder.h"
#include "verify/Plotter.h"
#include "verify/ZoneMath.h"

double PointSector::EdgeDistance(const Position& fix) const
{
    return zonemath::DistanceBetween(m_Point, fix);
}

void PointSector::GetTaskText(std::string& text) const
{
    text += "[\"ps\",[" + zonemath::DegreesText(m_Point) + "]]";
}

void PointSector::AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const
{
    KmlDoc::AddCircle(TMGridRef::FromGrid(m_Point), 100.0, text2d, text3d, altitude);
}

void PointSector::Draw(Plotter& plotter) const
{
    plotter.Ellipse(m_Point, 100.0, 100.0, false);
}

// The other zone knows its own shape, so it is asked for its tangents from this point.
int PointSector::TangentsTo(const Sector& other, TangentLines& lines) const
{
    return other.TangentsFrom(m_Point, lines);
}

int PointSector::TangentsToCylinder(const Cylinder& cylinder, TangentLines& lines) const
{
    lines[0] = cylinder.TangentFrom(m_Point, false, true);
    lines[1] = cylinder.TangentFrom(m_Point, false, false);
    return 2;
}

int PointSector::TangentsFrom(const Position& p, TangentLines& lines) const
{
    // Two points share one line, so lines[1] stays untouched.
    lines[0] = Line(m_Point, p);
    return 1;
}
