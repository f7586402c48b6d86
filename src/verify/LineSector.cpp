/*
 * Decides whether a track reaches, leaves or crosses a line zone and where between two fixes that
 * happened, and draws and exports the zone. The constructors fix the geometry, and the queries
 * only read it. The basic zone tests segments against its tolerance line, the band side clips the
 * leg to a strip around the line, and the goal zone joins the line test with a cylinder to form a
 * half disc. Crossing moments are interpolated from the previous usable fix to the given one.
 */
#include "verify/LineSector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "file/KmlDoc.h"
#include "platform/Canvas.h"
#include "verify/Plotter.h"
#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

namespace {

// The unit vector of the direction turned by +90 degrees (to the right of the way flown).
Vector Across(const Vector& direction)
{
    return Vector::Polar(1.0, direction.Azimuth() + zonemath::kPi / 2.0);
}

// The start is the end to the left of the way flown, the end the one to the right.
// GoalSector::Draw relies on this order.
Line Centred(const Position& middle, const Vector& across, double half)
{
    const Vector v = across.Scale(half);
    return Line(MetricGrid(middle.x - v.x, middle.y - v.y), zonemath::Offset(middle, v));
}

}  // namespace

// Negative lengths in Polar step back against the direction. With a half length of 200 and a
// tolerance of 5, the tolerance line lies 5 behind the middle and reaches 205 to each side, which
// is what GetRadius then gives.
LineSector::LineSector(const Position& middle, const Vector& direction, double halfLength, double tolerance,
                       bool crossingOnly)
    : PointSector(middle), m_Back(zonemath::Offset(middle, Vector::Polar(-kBackDistance, direction.Azimuth()))),
      m_Nominal(Centred(middle, Across(direction), halfLength)),
      m_Tolerance(Centred(zonemath::Offset(middle, Vector::Polar(-tolerance, direction.Azimuth())), Across(direction),
                          halfLength + tolerance)),
      m_CrossingOnly(crossingOnly)
{
}

bool LineSector::Contains(const Position& position) const
{
    return Line(m_Back, position).Crosses(m_Tolerance);
}

bool LineSector::IsEnclosedBy(const Cylinder& cylinder) const
{
    return cylinder.EnclosesCircle(m_Point, GetRadius());
}

MetricGrid LineSector::NearestPoint(const Position& p, double) const
{
    const double half = m_Nominal.vector.Distance() / 2.0;
    if (half <= 0.0)
        return m_Point;
    const Vector unit = m_Nominal.vector.Divide(2.0 * half);
    const Vector toP = zonemath::Between(m_Point, p);
    // The signed distance from the middle along the line; with a half length of 200, a foot at 350
    // becomes 200, the line's end.
    const double along = std::clamp(toP.x * unit.x + toP.y * unit.y, -half, half);
    return zonemath::Offset(m_Point, unit.Scale(along));
}

LegCrossing LineSector::CrossLine(const Position& a, const Position& b) const
{
    const Line leg(a, b);
    if (!leg.Crosses(m_Tolerance) && Contains(a))
        return {MetricGrid(a), 0.0};  // the line lies behind the whole leg
    // (Nearly) parallel lines meet nowhere or absurdly far away.
    const double cross = leg.DX() * m_Tolerance.DY() - leg.DY() * m_Tolerance.DX();
    // The cross product grows with both lengths, so scaling the limit by them leaves a limit on
    // the angle alone. A leg of no length gives 0 on both sides and also ends here.
    if (std::fabs(cross) <= 1e-9 * leg.vector.Distance() * m_Tolerance.vector.Distance())
        return {MetricGrid(b), 1.0};
    const MetricGrid x = leg.IntersectionPoint(m_Tolerance);
    const double d1 = zonemath::DistanceBetween(a, x);
    const double d2 = zonemath::DistanceBetween(b, x);
    // Both distances are unsigned, so the fraction stays between 0 and 1: 30 before the line and
    // 10 behind it give 0.75.
    return {x, d1 + d2 > 0.0 ? d1 / (d1 + d2) : 0.0};
}

bool LineSector::IsReachedBy(const TrackPoint* fix) const
{
    if (fix == nullptr)
        return false;
    // With crossing only, lying beyond the line is not enough: a pilot who came round its end
    // still has to cross it.
    if (!m_CrossingOnly && Contains(fix->GetGridRef()))
        return true;
    const TrackPoint* previous = fix->GetUsablePrev();
    return previous != nullptr && Line(previous->GetGridRef(), fix->GetGridRef()).Crosses(m_Tolerance);
}

bool LineSector::IsLeftBy(const TrackPoint* fix) const
{
    const TrackPoint* previous = fix != nullptr ? fix->GetUsablePrev() : nullptr;
    return previous != nullptr && !Contains(fix->GetGridRef()) &&
           Line(previous->GetGridRef(), fix->GetGridRef()).Crosses(m_Tolerance);
}

std::optional<MetricGrid> LineSector::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                      AltitudeSource selector) const
{
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr)
        return std::nullopt;
    const LegCrossing crossing = CrossLine(previous->GetGridRef(), fix.GetGridRef());
    // Time and altitude start from the previous fix; on an empty result they keep the caller's
    // values.
    time = previous->GetTime();
    altitude = previous->GetAltitude(selector);
    AdvanceAlong(*previous, fix, crossing.fraction, time, altitude, selector);
    return crossing.point;
}

void LineSector::Draw(Plotter& plotter) const
{
    if (Canvas* canvas = plotter.GetCanvas()) {
        // The dotted pen lives only in this block, so the tolerance line below is drawn with the
        // caller's pen.
        ScopedPen dotted(*canvas, Pen::Dotted(zonemath::kNominalColour));
        plotter.MoveTo(m_Nominal.start);
        plotter.LineTo(m_Nominal.end);
    }
    plotter.MoveTo(m_Tolerance.start);
    plotter.LineTo(m_Tolerance.end);
}

void LineSector::AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const
{
    KmlDoc::AddLineString(TMGridRef::FromGrid(m_Tolerance.start), TMGridRef::FromGrid(m_Tolerance.end), text2d, text3d,
                          altitude);
}

void LineSector::GetTaskText(std::string& text) const
{
    text +=
        "[\"gl\",[" + zonemath::DegreesText(m_Tolerance.start) + "], [" + zonemath::DegreesText(m_Tolerance.end) + "]]";
}

// The base gets tolerance 0, so both its lines coincide with the line itself; the tolerance kept
// here is half the depth of the strip.
LineBandSide::LineBandSide(const Position& middle, const Vector& direction, double halfLength, double tolerance,
                           Extent extent)
    : LineSector(middle, direction, halfLength, 0.0, true), m_Along(Across(direction)),
      m_Ahead(Vector::Polar(1.0, direction.Azimuth())), m_Half(halfLength), m_Tolerance(tolerance), m_Extent(extent)
{
}

double LineBandSide::Along(const Position& p) const
{
    return (p.x - m_Point.x) * m_Along.x + (p.y - m_Point.y) * m_Along.y;
}

double LineBandSide::Ahead(const Position& p) const
{
    return (p.x - m_Point.x) * m_Ahead.x + (p.y - m_Point.y) * m_Ahead.y;
}

bool LineBandSide::InStrip(const Position& p) const
{
    return std::fabs(Along(p)) <= m_Half && std::fabs(Ahead(p)) <= m_Tolerance;
}

bool LineBandSide::Contains(const Position& position) const
{
    // With a half length of 200 and a tolerance of 5, a place 3 ahead and 100 along is in the
    // strip and belongs to the wide side only; 3 ahead and 250 along is past the span and belongs
    // to both.
    if (InStrip(position))
        return m_Extent == Extent::kWide;
    return Ahead(position) > 0.0;
}

bool LineBandSide::LegClearOfEdge(const Position& a, const Position& b) const
{
    const double from = Ahead(a), to = Ahead(b);
    // The distance ahead changes evenly along a straight leg, so two ends beyond the same depth
    // prove it for the whole leg.
    return (from > m_Tolerance && to > m_Tolerance) || (from < -m_Tolerance && to < -m_Tolerance);
}

std::optional<LineBandSide::Passage> LineBandSide::StripPassage(const Position& a, const Position& b) const
{
    // The leg clipped to the strip's rectangle, one pair of its sides after the other.
    Passage passage;
    const auto clip = [&passage](double from, double change, double half) {
        // A leg parallel to these sides lies between them throughout or misses the strip; dividing
        // by its change would fail.
        if (change == 0.0)
            return std::fabs(from) <= half;
        // A leg from -20 to 20 against a half depth of 5 gives 15/40 = 0.375 and 25/40 = 0.625.
        // Flown the other way, the two come out in reverse order and are swapped.
        double in = (-half - from) / change;
        double out = (half - from) / change;
        if (in > out)
            std::swap(in, out);
        passage.in = std::max(passage.in, in);
        passage.out = std::min(passage.out, out);
        return passage.in <= passage.out;
    };
    const double along = Along(a), ahead = Ahead(a);
    if (!clip(along, Along(b) - along, m_Half) || !clip(ahead, Ahead(b) - ahead, m_Tolerance))
        return std::nullopt;
    return passage;
}

bool LineBandSide::IsReachedBy(const TrackPoint* fix) const
{
    if (fix == nullptr)
        return false;
    // A fix that came into the region round an end of the line counts as reached, but without a
    // passage CrossingEarlier has no moment for it.
    if (Contains(fix->GetGridRef()))
        return true;
    const TrackPoint* previous = fix->GetUsablePrev();
    return previous != nullptr && StripPassage(previous->GetGridRef(), fix->GetGridRef()).has_value();
}

bool LineBandSide::IsLeftBy(const TrackPoint* fix) const
{
    const TrackPoint* previous = fix != nullptr ? fix->GetUsablePrev() : nullptr;
    return previous != nullptr && Contains(previous->GetGridRef()) && !Contains(fix->GetGridRef()) &&
           StripPassage(previous->GetGridRef(), fix->GetGridRef()).has_value();
}

std::optional<MetricGrid> LineBandSide::AtFraction(const TrackPoint& fix, bool earlierEnd, COleDateTime& time,
                                                   int& altitude, AltitudeSource selector) const
{
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr)
        return std::nullopt;
    const MetricGrid a(previous->GetGridRef()), b(fix.GetGridRef());
    const std::optional<Passage> passage = StripPassage(a, b);
    if (!passage)
        return std::nullopt;
    const double fraction = earlierEnd ? passage->in : passage->out;
    time = previous->GetTime();
    altitude = previous->GetAltitude(selector);
    AdvanceAlong(*previous, fix, fraction, time, altitude, selector);
    return MetricGrid(a.x + fraction * (b.x - a.x), a.y + fraction * (b.y - a.y));
}

std::optional<MetricGrid> LineBandSide::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                        AltitudeSource selector) const
{
    // For a leg inside the strip from 0.375 to 0.625, the wide side is reached at 0.375 and the
    // narrow one at 0.625; CrossingOut picks the opposite ends.
    return AtFraction(fix, m_Extent == Extent::kWide, time, altitude, selector);
}

std::optional<MetricGrid> LineBandSide::CrossingOut(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                    AltitudeSource selector) const
{
    return AtFraction(fix, m_Extent == Extent::kNarrow, time, altitude, selector);
}

GoalSector::GoalSector(const Position& middle, const Vector& direction, double halfLength, double tolerance)
    : LineSector(middle, direction, halfLength, tolerance, false), m_Cylinder(middle, halfLength, tolerance)
{
}

bool GoalSector::Contains(const Position& position) const
{
    return LineSector::Contains(position) && m_Cylinder.Contains(position);
}

bool GoalSector::IsReachedBy(const TrackPoint* fix) const
{
    return fix != nullptr && Contains(fix->GetGridRef());
}

std::optional<MetricGrid> GoalSector::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                      AltitudeSource selector) const
{
    // The line's crossing only where the leg crossed the line; a goal reached from the side
    // is entered through the arc.
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous != nullptr && Line(previous->GetGridRef(), fix.GetGridRef()).Crosses(GetToleranceLine()))
        return LineSector::CrossingEarlier(fix, time, altitude, selector);
    return m_Cylinder.CrossingEarlier(fix, time, altitude, selector);
}

void GoalSector::Draw(Plotter& plotter) const
{
    const Line& nominal = GetNominalLine();
    const Line& tolerance = GetToleranceLine();
    if (Canvas* canvas = plotter.GetCanvas()) {
        ScopedPen dotted(*canvas, Pen::Dotted(zonemath::kNominalColour));
        const double half = nominal.vector.Distance() / 2.0;
        plotter.MoveTo(nominal.start);
        plotter.LineTo(nominal.end);
        // Clockwise from the left end to the right one runs over the ground ahead; exchanging the
        // ends would draw the half behind the line.
        plotter.Arc(m_Point, half, half, nominal.start, nominal.end, ArcDirection::Clockwise);
    }
    const double r = m_Cylinder.GetRadius();
    plotter.MoveTo(tolerance.start);
    plotter.LineTo(tolerance.end);
    plotter.Arc(m_Point, r, r, tolerance.start, tolerance.end, ArcDirection::Clockwise);
}

void GoalSector::AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const
{
    const Line& t = GetToleranceLine();
    KmlDoc::AddArc(TMGridRef::FromGrid(t.Midpoint()), TMGridRef::FromGrid(t.start), zonemath::kPi, text2d, text3d,
                   altitude);
    LineSector::AddKmlCircle(text2d, text3d, altitude);
}

int GoalSector::HalfCirclePoints() const
{
    const Line& t = GetToleranceLine();
    const std::int64_t radius = zonemath::RoundHalfAway(zonemath::DistanceBetween(t.Midpoint(), t.start));
    // Integer division adds one point per full 200 of radius: a radius of 205 gives 1 + 50 + 1 =
    // 52 points, hence 51 steps.
    return static_cast<int>(radius / 200) + 50 + 1;
}

void GoalSector::GetTaskText(std::string& text) const
{
    const Line& t = GetToleranceLine();
    const MetricGrid centre = t.Midpoint();
    Vector radial = zonemath::Between(centre, t.start);
    const int n = HalfCirclePoints() - 1;
    text += "[\"ga\",[";
    for (int i = 0; i <= n; ++i) {
        Vector v = radial;
        // Each point turns a fresh copy of the first radius, so rounding does not build up.
        // Multiplying first keeps i / n from being an integer division.
        v.Rotate(zonemath::kPi * i / n);
        text += "[" + zonemath::DegreesText(zonemath::Offset(centre, v)) + "],";
    }
    // The half circle began at the line's start, so ending there closes the ring.
    text += "[" + zonemath::DegreesText(t.end) + "],[" + zonemath::DegreesText(t.start) + "]]]";
}
