#include "verify/Cylinder.h"

#include <algorithm>
#include <cmath>

#include "file/KmlDoc.h"
#include "file/Stream.h"
#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"
#include "platform/Canvas.h"
#include "platform/Trace.h"
#include "verify/Plotter.h"
#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

namespace {

constexpr double kInsideMargin = 0.01;  // metres
constexpr double kBoxMargin = 0.001;    // metres

}  // namespace

Cylinder::Cylinder(const Position& centre, double radius, double tolerance, CylinderRules rules)
    : m_Centre(centre), m_Radius(radius), m_Effective(rules.exit ? radius - tolerance : radius + tolerance),
      m_Exit(rules.exit), m_ClearLeg(rules.clearLeg), m_MinAltitude(rules.minAltitude)
{
}

double Cylinder::EdgeDistance(const Position& fix) const
{
    const double d = zonemath::DistanceBetween(m_Centre, fix) - m_Effective;
    return m_Exit ? -d : d;
}

int Cylinder::GetFlytecLine(Stream& stream, int total, int n, bool write) const
{
    if (write) {
        stream.WriteNmea(text::Format("$PBRCTRW,%03d,%03d,C,%s,%05d", total, n, m_Centre.NmeaText(),
                                      zonemath::RoundHalfAway(m_Effective)),
                         "NMEA Cyl Write");
    }
    return n + 1;
}

bool Cylinder::GetFlymasterLine(Stream& stream) const
{
    const LatLong ll = zonemath::GridToLatLong(m_Centre);
    stream.WriteNmea(text::Format("$PFMCTC,%f,%f,%f,", ll.Lat(), ll.Lon(), m_Effective / 1000.0), "NMEA Cyl Write");
    std::string answer;
    stream.GetUntil(answer, "\r\n", "NMEA Cyl Ack read");
    Trace("NMEA Cyl Ack: %s\r\n", answer);
    return true;
}

void Cylinder::GetOpenAirText(Stream& stream) const
{
    stream.WriteFormat("V X=%s\r\n", m_Centre.OpenAirText());
    stream.WriteFormat("DC %0.4f\r\n", m_Effective / 1852.0);
}

void Cylinder::GetTaskText(std::string& text) const
{
    text += text::Format("[\"cy\",[%s],%0.0f]", zonemath::DegreesText(m_Centre), m_Radius);
}

void Cylinder::AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const
{
    KmlDoc::AddCircle(TMGridRef::FromGrid(m_Centre), m_Effective, text2d, text3d, altitude);
}

bool Cylinder::Encloses(const Sector& other) const
{
    return other.IsEnclosedBy(*this);
}

bool Cylinder::IsEnclosedBy(const Cylinder& cylinder) const
{
    return cylinder.EnclosesCircle(m_Centre, m_Effective);
}

bool Cylinder::EnclosesCircle(const Position& centre, double radius) const
{
    return m_Effective >= zonemath::DistanceBetween(m_Centre, centre) + radius;
}

bool Cylinder::Contains(const Position& position) const
{
    const std::partial_ordering d = zonemath::CompareDistance(m_Centre, position, m_Effective);
    return m_Exit ? d >= 0 : d <= 0;
}

bool Cylinder::LegCutsCircle(const Position& centre, double radius, const Position& end, const Vector& leg)
{
    const Vector u = zonemath::Between(centre, end);
    const double alpha = u.AngleTo(leg);
    if (alpha > zonemath::kPi / 2.0)
        return false;  // the closest point lies beyond the end
    if (u.Distance() * std::cos(alpha) >= leg.Distance())
        return false;  // ... or before the start
    return radius >= u.Distance() * std::sin(alpha);
}

bool Cylinder::LegCuts(const Position& end, const Vector& leg) const
{
    return LegCutsCircle(m_Centre, m_Effective, end, leg);
}

bool Cylinder::LegEnters(const Position& a, const Position& b) const
{
    // A leg with an end well inside the circle enters it too, however short; touch points on
    // the nominal circle are no such end.
    const auto inside = [this](const Position& p) {
        return zonemath::DistanceBetween(m_Centre, p) < m_Radius - kInsideMargin;
    };
    return !m_Exit && (inside(a) || inside(b) || LegCuts(b, zonemath::Between(a, b)));
}

bool Cylinder::LegEntersFrom(const TrackPoint& fix, const Vector& leg) const
{
    return !m_Exit && LegCuts(fix.GetGridRef(), leg);
}

bool Cylinder::LegBoxMisses(const Position& a, const Position& b) const
{
    // Every point of the leg lies in its box: a box farther from the centre than the radius
    // on either axis keeps the leg out of the circle, found without a root or an angle. The
    // margin leaves legs that graze the circle to the exact test.
    const double reach = m_Effective + kBoxMargin;
    return m_Centre.x + reach < std::min(a.x, b.x) || m_Centre.x - reach > std::max(a.x, b.x) ||
           m_Centre.y + reach < std::min(a.y, b.y) || m_Centre.y - reach > std::max(a.y, b.y);
}

bool Cylinder::LegClearOfEdge(const Position& a, const Position& b) const
{
    if (LegBoxMisses(a, b))
        return true;
    const double inner = m_Effective - kInsideMargin;
    const auto within = [this, squared = inner * inner](const Position& p) {
        const double dx = p.x - m_Centre.x, dy = p.y - m_Centre.y;
        return dx * dx + dy * dy < squared;
    };
    return inner > 0.0 && within(a) && within(b);
}

bool Cylinder::IsReachedClear(const TrackPoint& fix) const
{
    if (!Contains(fix.GetGridRef()))
        return false;
    const TrackPoint* previous = fix.GetUsablePrev();
    // A leg whose box keeps away from the circle is clear of it without the angles.
    return previous == nullptr || LegBoxMisses(previous->GetGridRef(), fix.GetGridRef()) ||
           !LegCuts(fix.GetGridRef(), zonemath::Between(previous->GetGridRef(), fix.GetGridRef()));
}

bool Cylinder::IsReachedBy(const TrackPoint* fix) const
{
    if (fix == nullptr)
        return false;
    if (m_ClearLeg)
        return IsReachedClear(*fix);
    const bool highEnough = m_MinAltitude <= 0 || fix->GetAltitude(AltitudeSource::kGpsOrBarometric) >= m_MinAltitude;
    if (highEnough && Contains(fix->GetGridRef()))
        return true;
    const TrackPoint* previous = fix->GetUsablePrev();
    if (previous == nullptr || m_Exit || LegBoxMisses(previous->GetGridRef(), fix->GetGridRef()))
        return false;
    return LegEntersFrom(*fix, zonemath::Between(previous->GetGridRef(), fix->GetGridRef()));
}

std::optional<MetricGrid> Cylinder::Crossing(const TrackPoint& fix, bool fromPrevious, COleDateTime& time,
                                             int& altitude, AltitudeSource selector) const
{
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr)
        return std::nullopt;
    const TrackPoint& a = fromPrevious ? *previous : fix;
    const TrackPoint& b = fromPrevious ? fix : *previous;
    time = a.GetTime();
    altitude = a.GetAltitude(selector);
    return InterpolateCrossing(a, b, time, altitude, selector);
}

std::optional<MetricGrid> Cylinder::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                    AltitudeSource selector) const
{
    // For both kinds the previous fix has not reached the zone: the walk starts there, so that
    // an exit cylinder, too, gives the crossing rather than the first fix outside.
    return Crossing(fix, true, time, altitude, selector);
}

std::optional<MetricGrid> Cylinder::CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                  AltitudeSource selector) const
{
    return Crossing(fix, false, time, altitude, selector);
}

std::optional<MetricGrid> Cylinder::CrossingOut(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                AltitudeSource selector) const
{
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr || !IsLeftBy(&fix))
        return std::nullopt;
    // By the positions alone: a leg out of an entry cylinder also "reaches" it when it passes
    // nearer the centre than its start, which would give the fix's own time.
    const LegCrossing crossing = CrossCircle(fix.GetGridRef(), previous->GetGridRef(), m_Centre, m_Effective);
    time = fix.GetTime();
    altitude = fix.GetAltitude(selector);
    AdvanceAlong(fix, *previous, crossing.fraction, time, altitude, selector);
    return crossing.point;
}

std::optional<MetricGrid> Cylinder::InterpolateCrossing(const TrackPoint& a, const TrackPoint& b, COleDateTime& time,
                                                        int& altitude, AltitudeSource selector) const
{
    if (IsReachedBy(&a))
        return MetricGrid(a.GetGridRef());
    if (!IsReachedBy(&b))
        return MetricGrid(b.GetGridRef());
    const LegCrossing crossing = CrossCircle(a.GetGridRef(), b.GetGridRef(), m_Centre, m_Effective);
    AdvanceAlong(a, b, crossing.fraction, time, altitude, selector);
    return crossing.point;
}

void Cylinder::GetBoundingRect(GridRect& rect) const
{
    const double reach = m_Effective + 1.0;
    rect.left = zonemath::RoundHalfAway(m_Centre.x - reach);
    rect.right = zonemath::RoundHalfAway(m_Centre.x + reach);
    rect.top = zonemath::RoundHalfAway(m_Centre.y - reach);
    rect.bottom = zonemath::RoundHalfAway(m_Centre.y + reach);
}

void Cylinder::Draw(Plotter& plotter) const
{
    if (Canvas* canvas = plotter.GetCanvas()) {
        ScopedPen dotted(*canvas, Pen::Dotted(zonemath::kNominalColour));
        plotter.Ellipse(m_Centre, m_Radius, m_Radius, false);
    }
    plotter.Ellipse(m_Centre, m_Effective, m_Effective, false);
}

LegCrossing Cylinder::CrossCircle(const Position& a, const Position& b, const Position& centre, double radius)
{
    const Vector ab = zonemath::Between(a, b);
    const Vector ac = zonemath::Between(a, centre);
    if (ab.Distance() == 0.0)
        return {MetricGrid(a), 0.0};
    const double alpha = ab.AngleTo(ac);
    const double h = std::sin(alpha) * ac.Distance();
    const double f = std::cos(alpha) * ac.Distance();
    const double g = std::sqrt(std::max(radius * radius - h * h, 0.0));
    // From outside the first edge point is where the leg enters, from inside where it leaves.
    const double t = ac.Distance() > radius ? f - g : f + g;
    const double fraction = std::clamp(t / ab.Distance(), 0.0, 1.0);
    return {zonemath::Offset(a, ab.Scale(fraction)), fraction};
}

MetricGrid Cylinder::GetTouchPoint(const Position& p1, const Position& p2) const
{
    if (std::fabs(p2.x - p1.x) < 0.0005 && std::fabs(p2.y - p1.y) < 0.0005)
        return MetricGrid(p1);
    // The line p1 + t (p2 - p1) meets the nominal circle at t1 <= t2.
    const Vector leg = zonemath::Between(p1, p2);
    const Vector fromCentre = zonemath::Between(m_Centre, p1);
    const double q = leg.x * leg.x + leg.y * leg.y;
    const double half = (fromCentre.x * leg.x + fromCentre.y * leg.y) / q;
    const double discriminant =
        half * half - (fromCentre.x * fromCentre.x + fromCentre.y * fromCentre.y - m_Radius * m_Radius) / q;
    if (discriminant < 0.0)
        return MetricGrid(p2);
    const double w = std::sqrt(discriminant);
    const double t1 = -half - w, t2 = -half + w;
    const auto at = [&](double t) { return zonemath::Offset(p1, leg.Scale(t)); };
    const auto onLeg = [](double t) { return t >= 0.0 && t <= 1.0; };
    // A leg through an entry cylinder touches it where it enters, one through an exit
    // cylinder where it leaves; a leg wholly inside an entry cylinder where it begins.
    if (!m_Exit && onLeg(t1))
        return at(t1);
    if (onLeg(t2))
        return at(t2);
    if (onLeg(t1))
        return at(t1);
    if (!m_Exit && t1 < 0.0 && t2 > 1.0)
        return MetricGrid(p1);
    // The line meets the circle off the leg: the meeting nearer the leg.
    return std::fabs(t1 - 0.5) < std::fabs(t2 - 0.5) ? at(t1) : at(t2);
}

MetricGrid Cylinder::EdgePointToward(const Position& p) const
{
    return zonemath::Offset(m_Centre, zonemath::ScaledTo(zonemath::Between(m_Centre, p), m_Radius));
}

MetricGrid Cylinder::NearestPoint(const Position& p, double) const
{
    return EdgePointToward(p);
}

MetricGrid Cylinder::BisectorPoint(const Position& a, const Position& b, int weight, bool outward) const
{
    const Vector p = zonemath::ScaledTo(zonemath::Between(a, m_Centre), weight + 100.0);
    const Vector q = zonemath::ScaledTo(zonemath::Between(b, m_Centre), 100.0);
    const Vector s = zonemath::ScaledTo(p.Add(q), m_Radius);
    return outward ? zonemath::Offset(m_Centre, s) : MetricGrid(m_Centre.x - s.x, m_Centre.y - s.y);
}

MetricGrid Cylinder::BisectCrossing(const Position& a, const Position& b, const Position& start, double precision)
{
    if (m_Radius <= 0.0)
        return m_Centre;
    double gain = -2.0;
    if (!m_Exit) {
        const double dmin = std::min(zonemath::DistanceBetween(m_Centre, a), zonemath::DistanceBetween(m_Centre, b));
        gain = (2.0 / zonemath::kPi) * std::atan((dmin - m_Radius) / m_Radius);
    }
    int budget = 50;
    double previousError = -1.0;
    MetricGrid p(start);
    for (;;) {
        Vector u = zonemath::Between(m_Centre, p);
        if (u.Distance() == 0.0) {
            // The radial direction is lost at the centre: only the exhaustive search can answer.
            Trace("##################### COORDS IN CENTRE ##################### (bail=%d)\r\n", budget);
            return SearchTouchPoint(a, b, precision);
        }
        // At the touch point of an entry cylinder the directions toward both neighbours are
        // symmetric about the outward radius; an exit cylinder takes them the other way round.
        const Vector va = zonemath::ScaledTo(m_Exit ? zonemath::Between(a, p) : zonemath::Between(p, a), 1000.0);
        const Vector vb = zonemath::ScaledTo(m_Exit ? zonemath::Between(b, p) : zonemath::Between(p, b), 1000.0);
        const Vector m = va.Add(vb);
        double beta = va.MeanAzimuth(vb);
        if (std::fabs(beta - m.Azimuth()) > 0.0001) {
            Trace("##################### BISECT FAILED ##################### %0.3f != %0.3f\r\n", beta, m.Azimuth());
            beta = m.Azimuth();
        }
        const double delta = zonemath::FoldAngle(beta - u.Azimuth());
        const double error = std::fabs(delta);
        if (previousError > 0.0 && error > previousError) {
            m_Diverged = true;
            return SearchTouchPoint(a, b, precision);
        }
        previousError = error;
        if (--budget < 0 || precision > error)
            return p;
        u.Rotate(delta * gain);
        p = zonemath::Offset(m_Centre, u);
    }
}

MetricGrid Cylinder::SearchTouchPoint(const Position& a, const Position& b, double precision) const
{
    // A precision of 0 or less would refine for ever.
    const double limit = std::max(precision, 1e-9);
    double bestSum = 1e99;
    double best = 0.0;
    auto scan = [&](double from, double to, double step) {
        const long steps = static_cast<long>(std::floor((to - from) / step + 1e-9));
        for (long i = 0; i <= steps; ++i) {
            const double theta = from + i * step;
            const MetricGrid p(m_Centre.x + m_Radius * std::sin(theta), m_Centre.y + m_Radius * std::cos(theta));
            const double sum = zonemath::DistanceBetween(a, p) + zonemath::DistanceBetween(b, p);
            if (sum < bestSum) {
                bestSum = sum;
                best = theta;
            }
        }
    };
    double step = zonemath::kTwoPi / 100.0;
    scan(0.0, zonemath::kTwoPi, step);
    while (step >= limit) {
        const double centre = best;
        scan(centre - step, centre + step, step / 10.0);
        step /= 10.0;
    }
    return MetricGrid(m_Centre.x + m_Radius * std::sin(best), m_Centre.y + m_Radius * std::cos(best));
}

Line Cylinder::TangentLine(const Position& p, double rho, bool fromTangent, bool side) const
{
    const Vector m = zonemath::Between(m_Centre, p);
    // From inside the circle there is no tangent: take the edge point toward the position.
    const double ratio = m.Distance() > 0.0 ? std::clamp(rho / m.Distance(), -1.0, 1.0) : 1.0;
    const double gamma = std::acos(ratio);
    Vector toTangent = zonemath::ScaledTo(m, rho);
    toTangent.Rotate(side ? gamma : -gamma);
    const MetricGrid t = zonemath::Offset(m_Centre, toTangent);
    return fromTangent ? Line(t, p) : Line(p, t);
}

Line Cylinder::TangentFrom(const Position& p, bool fromTangent, bool side) const
{
    return TangentLine(p, m_Effective, fromTangent, side);
}

Line Cylinder::TangentWith(const Cylinder& other, bool inner, bool fromThis, bool side) const
{
    if (other.m_Effective > m_Effective)
        return other.TangentWith(*this, inner, !fromThis, !side);
    const double rho = inner ? m_Effective + other.m_Effective : m_Effective - other.m_Effective;
    // The direction of the tangent points is taken from the rotated centre line itself, so that
    // equal radii (rho 0) still give the outer tangents their sides.
    const Vector centres = zonemath::Between(m_Centre, other.m_Centre);
    const double ratio = centres.Distance() > 0.0 ? std::clamp(rho / centres.Distance(), -1.0, 1.0) : 1.0;
    Vector direction = zonemath::ScaledTo(centres, 1.0);
    direction.Rotate(side ? std::acos(ratio) : -std::acos(ratio));
    const MetricGrid here = zonemath::Offset(m_Centre, direction.Scale(m_Effective));
    const MetricGrid there =
        zonemath::Offset(other.m_Centre, direction.Scale(inner ? -other.m_Effective : other.m_Effective));
    return fromThis ? Line(here, there) : Line(there, here);
}

int Cylinder::TangentsFrom(const Position& p, TangentLines& lines) const
{
    lines[0] = TangentFrom(p, true, true);
    lines[1] = TangentFrom(p, true, false);
    return 2;
}

int Cylinder::TangentsToCylinder(const Cylinder& other, TangentLines& lines) const
{
    lines[0] = TangentWith(other, false, true, true);
    lines[1] = TangentWith(other, false, true, false);
    lines[2] = TangentWith(other, true, true, true);
    lines[3] = TangentWith(other, true, true, false);
    return 4;
}

int Cylinder::TangentsTo(const Sector& other, TangentLines& lines) const
{
    return other.TangentsToCylinder(*this, lines);
}
