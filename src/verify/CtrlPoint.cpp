/*
 * Gives each point of a task its zone and keeps what a flight did there: crossings, starts and
 * distances still to fly. SetZone stores the kind, radius and tolerance, and the Init of each
 * point type then works out a direction from the neighbouring points and builds the zone, so the
 * settings and the list must be complete before Init runs. Recording methods turn a fix into a
 * moment through the zone and store it in m_Check, from which SettleStart picks the start that
 * counts. The remaining methods report the point as text, drawing, KML and JSON.
 */
#include "verify/CtrlPoint.h"
#include "geodesy/Angles.h"
#include "geodesy/TMGridRef.h"

#include <cmath>

#include "file/KmlDoc.h"
#include "platform/Trace.h"
#include "verify/Cone.h"
#include "verify/Cylinder.h"
#include "verify/FaiSector.h"
#include "verify/LineSector.h"
#include "verify/PointSector.h"
#include "verify/Sector.h"
#include "verify/TrackPoint.h"

namespace {

// Added around a zone's radius in bounding rectangles; for an exit start it can be the whole half
// side.
constexpr double kRectMargin = 2000.0;
// Both legs at a turnpoint are brought to this one length, so that their sum depends on their
// directions alone.
constexpr double kDirectionLength = 1000.0;

// The displacement scaled to the length; a zero displacement stays zero.
Vector ScaledUnlessZero(const Vector& v, double length)
{
    return v.Distance() > 0.0 ? v.Scale(length / v.Distance()) : v;
}

// "dd/mm/yy HH:MM" as written by GetExtraText, else the point file's full time.
COleDateTime ParseCloseTime(std::string_view s)
{
    // Gives -1 unless both characters are digits. It reads at and at + 1, so the length must be
    // checked before it is called.
    const auto digits = [s](std::size_t at) {
        return s[at] >= '0' && s[at] <= '9' && s[at + 1] >= '0' && s[at + 1] <= '9'
                   ? (s[at] - '0') * 10 + (s[at + 1] - '0')
                   : -1;
    };
    // Once the text has this layout, bad digits or an impossible date are an error; it is not
    // tried as the full format. "05/07/24 13:45" gives 5, 7, 24, 13 and 45.
    if (s.size() == 14 && s[2] == '/' && s[5] == '/' && s[8] == ' ' && s[11] == ':') {
        const int v[5] = {digits(0), digits(3), digits(6), digits(9), digits(12)};
        COleDateTime time;
        // Two-digit years below 80 fall in the 2000s and the others in the 1900s: 24 becomes 2024,
        // 95 becomes 1995.
        if (v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0 && v[4] >= 0 &&
            time.SetDateTime(v[2] < 80 ? 2000 + v[2] : 1900 + v[2], v[1], v[0], v[3], v[4], 0))
            return time;
        throw pointfile::Error(text::Format("Bad close time \"%s\"", text::StripControl(s)));
    }
    return pointfile::ParseTime(s);
}

}  // namespace

CtrlPoint::CtrlPoint() = default;

CtrlPoint::CtrlPoint(const Position& position, int altitude, const COleDateTime& open, const COleDateTime& close)
    : Point(position, altitude, open), m_CloseTime(close)
{
}

CtrlPoint::CtrlPoint(pointfile::LineReader& line) : Point(line)
{
    // The base class has already taken its own fields from the line, so the close time must follow
    // them there.
    m_CloseTime = ParseCloseTime(line.Next("close time"));
}

CtrlPoint::~CtrlPoint() = default;

// --- Set-up ------------------------------------------------------------------------------

bool CtrlPoint::SetNames(std::string_view name, std::string_view description)
{
    // Both lengths are checked before either text is stored, so a refusal leaves the old names in
    // place.
    if (name.size() > kMaxName || description.size() > kMaxDescription)
        return false;
    m_Name = name;
    m_Description = description;
    return true;
}

void CtrlPoint::SetZone(ZoneKind kind, double radius, double absoluteAccuracy, double relativeAccuracy,
                        double correlation, double degradation)
{
    m_Kind = static_cast<int>(kind);
    m_Radius = radius;
    m_Correlation = correlation;
    // Only the low three bits of the kind are compared; higher bits do not change the tolerance.
    const bool entryCylinder = (m_Kind & 7) == static_cast<int>(ZoneKind::kEntryCylinder);
    // The degradation grows with the radius: relative 5, absolute 10, degradation 50 and radius
    // 20000 give 5 + 10 + 10 = 25, or 15 for an entry cylinder, which leaves out the absolute
    // part.
    m_Tolerance = relativeAccuracy + (entryCylinder ? 0.0 : absoluteAccuracy) + degradation * radius / 100000.0;
}

std::unique_ptr<Sector> CtrlPoint::MakeZone(const Position& centre, const Vector& direction, double value,
                                            bool flag) const
{
    // A turnpoint's region, which the pilot must reach, takes in the tolerance. A start's zone is
    // the one the task defines: what its tolerance gives the pilot is its band's alone.
    return MakeZoneWith(IsStart() ? 0.0 : m_Tolerance, centre, direction, value, flag);
}

std::unique_ptr<Sector> CtrlPoint::MakeZoneWith(double tolerance, const Position& centre, const Vector& direction,
                                                double value, bool flag) const
{
    // The value is used only as a cone's slope and the flag only by a line. The FAI sectors and
    // the cone take no tolerance. Any other kind gives null, so users of m_Zone must allow for a
    // point without a zone.
    switch (GetZoneKind()) {
    case ZoneKind::kEntryCylinder: return std::make_unique<Cylinder>(centre, m_Radius, tolerance);
    case ZoneKind::kExitCylinder:
        return std::make_unique<Cylinder>(centre, m_Radius, tolerance, CylinderRules{.exit = true});
    case ZoneKind::kClearLegExitCylinder:
        return std::make_unique<Cylinder>(centre, m_Radius, tolerance, CylinderRules{.exit = true, .clearLeg = true});
    case ZoneKind::kFaiSector: return std::make_unique<FaiSector>(centre, direction);
    case ZoneKind::kCombinedFaiSector: return std::make_unique<BeerSector>(centre, direction);
    case ZoneKind::kLine: return std::make_unique<LineSector>(centre, direction, m_Radius, tolerance, flag);
    case ZoneKind::kGoalLine: return std::make_unique<GoalSector>(centre, direction, m_Radius, tolerance);
    case ZoneKind::kCone: return std::make_unique<Cone>(centre, m_Radius, m_Alt, value);
    default: return nullptr;
    }
}

void CtrlPoint::InitZone(const Vector& direction, double value, bool flag, bool linkPrevious)
{
    m_Zone = MakeZone(GetCentre(), direction, value, flag);
    CtrlPoint* prev = GetPrev();
    // The previous zone gets a plain pointer to this one, as a cone lets its linked zone answer
    // for fixes outside it. Points must therefore be initialised in list order, and rebuilding
    // this zone means setting the link again.
    if (linkPrevious && prev != nullptr && prev->m_Zone != nullptr)
        prev->m_Zone->SetLinkedZone(m_Zone.get());
}

CtrlPoint* CtrlPoint::PreviousElsewhere() const
{
    // Points on the same centre are skipped because they would give a direction of zero length.
    // The result is null when no earlier point lies elsewhere.
    CtrlPoint* p = GetPrev();
    while (p != nullptr && p->SharesCentre(*this))
        p = p->GetPrev();
    return p;
}

void TurnPoint::Init()
{
    const CtrlPoint* prev = GetPrev();
    const CtrlPoint* next = GetNext();
    Vector direction(1.0, 1.0);
    if (prev != nullptr || next != nullptr) {
        // Summing two vectors of equal length gives the bisector of the angle at the point. Legs
        // of 5 km and 20 km at right angles both count as 1000, so the sum lies at 45 degrees to
        // each; unscaled, the longer leg would dominate.
        direction = Vector(0.0, 0.0);
        if (prev != nullptr)
            direction = direction.Add(ScaledUnlessZero(GetCentre().Difference(prev->GetCentre()), kDirectionLength));
        // The last point of an open-distance task is oriented from its previous point alone.
        if (next != nullptr)
            direction = direction.Add(ScaledUnlessZero(GetCentre().Difference(next->GetCentre()), kDirectionLength));
    }
    InitZone(direction, 0.0, true, true);
}

void StartPoint::Init()
{
    const CtrlPoint* next = GetNext();
    const Vector direction = next != nullptr ? GetCentre().Difference(next->GetCentre()) : Vector(1.0, 1.0);
    // A start is oriented by the next point alone and is not linked to the point before it.
    InitZone(direction, 0.0, true, false);
    // Cleared before the test below, so that a point left without a zone does not keep the band of
    // an earlier Init.
    m_Band.reset();
    if (m_Zone == nullptr)
        return;
    // The band's sides: the zone with the tolerance taken off and added; a line's band is the
    // strip along the line itself.
    const auto side = [&](LineBandSide::Extent extent) -> std::unique_ptr<Sector> {
        if (GetZoneKind() == ZoneKind::kLine)
            return std::make_unique<LineBandSide>(GetCentre(), direction, m_Radius, m_Tolerance, extent);
        // With a tolerance of 25 the band is made of zones built with -25, 0 and 25.
        const double tolerance = extent == LineBandSide::Extent::kWide ? m_Tolerance : -m_Tolerance;
        return MakeZoneWith(tolerance, GetCentre(), direction, 0.0, true);
    };
    m_Band = std::make_unique<StartBand>(side(LineBandSide::Extent::kNarrow),
                                         MakeZoneWith(0.0, GetCentre(), direction, 0.0, true),
                                         side(LineBandSide::Extent::kWide));
}

bool StartPoint::IsExitStart() const
{
    return m_Zone != nullptr && m_Zone->IsExit();
}

GridRect StartPoint::GetBoundingRect(Framing framing) const
{
    // An exit start is otherwise framed by a fixed square around its centre, whatever its radius.
    // A point without a grid position goes to the base method, which returns an empty rectangle.
    if (framing == Framing::kWholeZone || !IsExitStart() || !HasGrid())
        return CtrlPoint::GetBoundingRect(framing);
    const auto m = static_cast<std::int64_t>(kRectMargin);
    return {GetGridX() - m, GetGridY() - m, GetGridX() + m, GetGridY() + m};
}

void EndPoint::Init()
{
    const CtrlPoint* p = PreviousElsewhere();
    const Vector direction = p != nullptr ? GetCentre().Difference(p->GetCentre()) : Vector(1.0, 1.0);
    // m_ESValue is the slope if the zone is a cone; starts, turnpoints and goals pass 0, which
    // leaves a cone without any inside. The previous zone is not linked to this one.
    InitZone(direction, m_ESValue, true, false);
}

void GoalPoint::Init()
{
    const CtrlPoint* p = PreviousElsewhere();
    const CtrlPoint* prev = GetPrev();
    Vector direction(1.0, 1.0);
    // After an exit cylinder the direction is reversed, running between the same two centres the
    // other way round.
    if (p != nullptr)
        direction = p->GetZoneKind() == ZoneKind::kExitCylinder ? p->GetCentre().Difference(GetCentre())
                                                                : GetCentre().Difference(p->GetCentre());
    // The flag, which only a line zone uses, is false when the point directly before has the same
    // key. The goal is linked to that point's zone, so a fix reaching the goal can also count
    // there.
    InitZone(direction, 0.0, prev == nullptr || m_Key != prev->m_Key, true);
}

LatLong GoalPoint::GetTargetLatLong() const
{
    // For a line the target is the route's touch point on it, not the centre, so m_Touch must be
    // set before this is asked.
    if (GetZoneKind() == ZoneKind::kLine || GetZoneKind() == ZoneKind::kGoalLine)
        return LatLong(TMGridRef::FromGrid(m_Touch[PilGoal]));
    return CtrlPoint::GetTargetLatLong();
}

void LaunchPoint::Init()
{
    // The kind given to SetZone is ignored here.
    m_Zone = std::make_unique<PointSector>(GetCentre());
}

void LandPoint::Init()
{
    // Always a plain cylinder, whatever the kind, though radius and tolerance still come from
    // SetZone.
    m_Zone = std::make_unique<Cylinder>(GetCentre(), m_Radius, m_Tolerance);
}

// --- Queries -----------------------------------------------------------------------------

std::string CtrlPoint::GetLabel(bool shortForm) const
{
    // A start named A12 reads "SS(A12)", or "SS" in short form. Points that are neither start, ES
    // nor goal give their name in both forms.
    const auto label = [this, shortForm](const char* tag) {
        return shortForm ? std::string(tag) : text::Format("%s(%s)", tag, m_Name);
    };
    if (IsStart())
        return label("SS");
    if (IsES())
        return label("ES");
    if (IsGoal())
        return label("Goal");
    return m_Name;
}

std::string CtrlPoint::GetExtraText() const
{
    // Seconds are dropped, so a close time of 18:30:45 is read back by ParseCloseTime as 18:30:00.
    return m_CloseTime.Format(",%d/%m/%y %H:%M");
}

GridRect CtrlPoint::GetBoundingRect(Framing) const
{
    if (!HasGrid())
        return {};
    const double radius = m_Zone != nullptr ? m_Zone->GetRadius() : m_Radius;
    // A radius of 400 gives a half side of 2400, a square of 4800 around the centre.
    const auto m = static_cast<std::int64_t>(std::llround(radius + kRectMargin));
    return {GetGridX() - m, GetGridY() - m, GetGridX() + m, GetGridY() + m};
}

LatLong CtrlPoint::GetTargetLatLong() const
{
    return m_Position;
}

double CtrlPoint::SignedDistance(const TrackPoint& fix, bool toEdge) const
{
    // Without a zone there is no edge to measure to, so the distance to the point is given even
    // when the edge was asked for.
    if (!toEdge || m_Zone == nullptr)
        return DistanceTo(&fix);
    const double d = m_Zone->EdgeDistance(fix.GetGridRef());
    // A pilot who has not started is that far from the start's edge on either side of it:
    // outside an exit start he still has to come back to it.
    return IsStart() ? std::fabs(d) : d;
}

double CtrlPoint::DistanceFromCentre(const TrackPoint& fix) const
{
    // Both places are known as latitude and longitude: nothing needs projecting back.
    return TMGridRef::GeodesicDistance(m_Position, fix.GetPosition());
}

CtrlPoint::Remains CtrlPoint::RemainingByCentre(double fromCentre) const
{
    // The stored remainders run from this point's centre onwards, so one distance serves both the
    // goal and the ES figure.
    return {fromCentre + m_CentreRemain[RteGoal], fromCentre + m_CentreRemain[RteES]};
}

double CtrlPoint::Remaining(const TrackPoint& fix, bool optimised, RouteVariant variant) const
{
    if (!optimised)
        return DistanceFromCentre(fix) + m_CentreRemain[variant];
    // The route continues from the touch point, so the fix is measured to that and not to the
    // centre.
    if (IsStart() || m_Zone == nullptr || !m_Zone->IsExit())
        return TMGridRef::GroundDistance(fix.GetGridRef(), m_Touch[variant]) + m_OptRemain[variant];
    // In an exit zone the pilot flies outwards, so what is left to the edge shrinks as he leaves
    // the centre: radius 5000, 1200 from the centre and 30000 beyond give 33800.
    return m_Zone->GetRadius() + m_OptRemain[variant] - DistanceFromCentre(fix);
}

bool CtrlPoint::CentreInPreviousZone() const
{
    const CtrlPoint* prev = GetPrev();
    if (prev == nullptr || prev->m_Zone == nullptr)
        return false;
    // The zone test takes a fix, so one is made at this centre; it carries the point's altitude
    // because a cone's answer depends on it.
    const TrackPoint centre(m_Position, 0, m_Alt, m_Time);
    return prev->m_Zone->IsReachedBy(&centre);
}

TrackMoment CtrlPoint::CrossingMoment(Sector::CrossingOf crossingOf, const TrackPoint& fix,
                                      AltitudeSource selector) const
{
    // A point without a zone has no edge to cross, so the fix's own time and altitude stand, with
    // no place.
    if (m_Zone == nullptr)
        return {fix.GetTime(), fix.GetAltitude(selector), std::nullopt};
    return m_Zone->MomentOf(crossingOf, fix, selector);
}

void CtrlPoint::Record(const TrackMoment& crossing, COleDateTime& time, int& altitude, std::optional<MetricGrid>& place)
{
    // An earlier place is only reported in the trace; the new moment replaces it all the same.
    if (place)
        Trace("Free");
    time = crossing.time;
    altitude = crossing.altitude;
    place = crossing.place;
}

void CtrlPoint::RecordEarlierCrossing(const TrackPoint& fix, AltitudeSource selector)
{
    Record(CrossingMoment(&Sector::CrossingEarlier, fix, selector), m_Check.m_EarlierTime, m_Check.m_EarlierAltitude,
           m_Check.m_EarlierCrossing);
    // A crossing may have no place, so this flag, not the place, tells that one was recorded.
    m_Check.m_EarlierRecorded = true;
}

void CtrlPoint::RecordLaterCrossing(const TrackPoint& fix, AltitudeSource selector)
{
    RecordLaterCrossing(CrossingMoment(&Sector::CrossingLater, fix, selector));
}

void CtrlPoint::RecordLaterCrossing(const TrackMoment& crossing)
{
    Record(crossing, m_Check.m_LaterTime, m_Check.m_LaterAltitude, m_Check.m_LaterCrossing);
    m_Check.m_LaterRecorded = true;
}

void CtrlPoint::RecordStart(const TrackMoment& start, bool first)
{
    // The newest start also stands as the later crossing until SettleStart chooses between the
    // first and the last.
    RecordLaterCrossing(start);
    if (first)
        m_Check.m_FirstStart = start;
    m_Check.m_LastStart = start;
}

void CtrlPoint::SettleStart()
{
    const CtrlPoint* next = GetNext();
    // Going on to achieve the next point makes the last start count; otherwise the first does.
    // With starts at 13:00, 13:20 and 13:40 that means 13:40 or 13:00. The next point must
    // therefore be checked before this runs.
    const std::optional<TrackMoment>& start =
        next != nullptr && next->m_Check.m_Achieved ? m_Check.m_LastStart : m_Check.m_FirstStart;
    // With no start recorded, the later crossing stays as it was.
    if (start)
        RecordLaterCrossing(*start);
}

void CtrlPoint::InitOptPoint(RouteVariant variant)
{
    // The centre is the first guess for the touch point, kept in m_InitTouch as well.
    m_Touch[variant] = m_InitTouch[variant] = GetCentre();
}

// --- Outputs -----------------------------------------------------------------------------

void CtrlPoint::Draw(Plotter* plotter)
{
    if (plotter == nullptr || !plotter->HasCanvas())
        return;
    Canvas& canvas = *plotter->GetCanvas();
    const Colour colour = m_Check.m_Achieved ? MakeColour(0x32, 0xFF, 0x32) : MakeColour(0xFF, 0x32, 0x32);
    {
        // Brush and pen last only for this block, so they are released before the tangents select
        // their own pens.
        const ScopedBrush brush(canvas, Brush::Solid(colour));
        const ScopedPen pen(canvas, Pen::Solid(colour, 1));
        if (m_Zone != nullptr)
            m_Zone->Draw(*plotter);
        // Marks are sized on the device and converted, so they look the same at any scale. The
        // conversion may give negative components, hence the absolute values below.
        const Vector mark = plotter->DeviceToMetric(CanvasSize{5, 5});
        const Vector arm = plotter->DeviceToMetric(CanvasSize{2, 2});
        const MetricGrid& touch = m_Touch[RteGoal];
        plotter->Ellipse(touch, std::abs(mark.x), std::abs(mark.y), false);
        plotter->TextAt(touch.x + std::abs(mark.x), touch.y - std::abs(mark.y), m_Name, false);
        const MetricGrid centre = GetCentre();
        plotter->MoveTo(centre.x - std::abs(arm.x), centre.y);
        plotter->LineTo(centre.x + std::abs(arm.x), centre.y);
        plotter->MoveTo(centre.x, centre.y - std::abs(arm.y));
        plotter->LineTo(centre.x, centre.y + std::abs(arm.y));
    }
    static constexpr Colour kTangentColours[4] = {MakeColour(100, 0, 0), MakeColour(0, 100, 0), MakeColour(0, 0, 100),
                                                  MakeColour(100, 100, 0)};
    // The second limit keeps the index within the four colours.
    for (int i = 0; i < m_TangentCount && i < 4; ++i) {
        const ScopedPen pen(canvas, Pen::Solid(kTangentColours[i], 1));
        const Line& tangent = m_Tangents[i];
        plotter->MoveTo(tangent.start);
        plotter->LineTo(tangent.end);
        const Vector mark = plotter->DeviceToMetric(CanvasSize{5, 5});
        plotter->Ellipse(tangent.end, std::abs(mark.x), std::abs(mark.y), false);
    }
}

void CtrlPoint::WriteKml(KmlDoc& doc, int altitude) const
{
    if (m_Zone == nullptr)
        return;
    std::string text2d;
    std::string text3d;
    // An altitude of 0 means none was given, and the point's own is used.
    m_Zone->AddKmlCircle(text2d, text3d, altitude != 0 ? altitude : m_Alt);

    AddKmlLine(doc.Cylinders2d(), m_Name, "#rtStyle", {.hidden = true}, text2d);
    AddKmlLine(doc.Cylinders3d(), m_Name, "#wpStyle", {.absolute = true}, text3d);
}

void CtrlPoint::AddKmlLine(const XmlNode& folder, std::string_view name, std::string_view style, KmlLine line,
                           std::string_view coordinates)
{
    const XmlNode placemark = folder.AddChild("Placemark");
    placemark.AddChild("name", name);
    placemark.AddChild("styleUrl", style);
    // KML shows a feature by default, so the element is written only to hide it.
    if (line.hidden)
        placemark.AddChild("visibility", "0");
    const XmlNode lineString = placemark.AddChild("LineString");
    lineString.AddChild("altitudeMode", line.absolute ? "absolute" : "clampToGround");
    // In KML, tessellate makes a line follow the terrain and applies to clamped lines, while
    // extrude draws walls down to the ground and needs an altitude.
    lineString.AddChild(line.absolute ? "extrude" : "tessellate", "1");
    lineString.AddChild("coordinates", coordinates);
}

void CtrlPoint::AppendLiveJson(std::string& text) const
{
    const LatLong touch(TMGridRef::FromGrid(m_Touch[RteGoal]));
    // The grid position converts to radians with latitude in y, and latitude is written first.
    text += text::Format("[\"%s\",\"%c\",[%0.6f,%0.6f],", text::JsonEscape(m_Name), GetTypeChar(),
                         touch.y * kDegreesPerRadian, touch.x * kDegreesPerRadian);
    if (m_Zone != nullptr)
        m_Zone->GetTaskText(text);
    // Every entry but the last ends in a comma, so entries must be appended in list order through
    // to the tail to form a valid array.
    text += GetNext() != nullptr ? "],\r\n" : "]\r\n";
}
