/*
 * Models a closed ring of straight edges and arcs and answers whether a position lies inside, how
 * far the ring extends, and how it is drawn or written for instruments and OpenAir. PolySector
 * passes this work to its PolyArea, which walks the ring and lets each PolyPoint do its share. An
 * item stands for its own arc, if it has one, plus the straight edge from GetGrid() to the next
 * item's position, so the order of the items is the shape. Both ends of an arc are put on its
 * circle when it is built, and the other methods rely on that.
 */
#include "verify/PolySector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "file/Stream.h"
#include "platform/Trace.h"
#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

namespace {

constexpr double kDensifyStep = zonemath::kPi / 12.0;  // 15 degrees

// The parameters t (0 at the line's start, 1 at its end) where the infinite line meets the
// circle; false when it misses or only touches it.
bool CircleRoots(const Line& line, const Position& centre, double radius, double& t1, double& t2)
{
    const double dx = line.DX(), dy = line.DY();
    const double fx = line.start.x - centre.x, fy = line.start.y - centre.y;
    const double a = dx * dx + dy * dy;
    if (a == 0.0)
        return false;
    // Putting the line into the circle's equation gives a*t*t + b*t + c = 0. From (-10, 0) to (10,
    // 0) around the origin with radius 5: a = 400, b = -400, c = 75, so w = 200, t1 = 0.75 and t2
    // = 0.25, the points x = 5 and x = -5. As a and w are positive, t1 is the larger, which
    // ArcIntersection relies on.
    const double b = 2.0 * (fx * dx + fy * dy);
    const double c = fx * fx + fy * fy - radius * radius;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant <= 0.0)
        return false;
    const double w = std::sqrt(discriminant);
    t1 = (-b + w) / (2.0 * a);
    t2 = (-b - w) / (2.0 * a);
    return true;
}

MetricGrid OnLine(const Line& line, double t)
{
    return MetricGrid(line.start.x + t * line.DX(), line.start.y + t * line.DY());
}

// The metre is added before rounding so that the whole-number rectangle still encloses the point:
// x = 100.4 gives left 99 and right 101.
void Widen(GridRect& r, const Position& p)
{
    r.left = std::min(r.left, zonemath::RoundHalfAway(p.x - 1.0));
    r.right = std::max(r.right, zonemath::RoundHalfAway(p.x + 1.0));
    r.top = std::min(r.top, zonemath::RoundHalfAway(p.y - 1.0));
    r.bottom = std::max(r.bottom, zonemath::RoundHalfAway(p.y + 1.0));
}

void WritePoint(Stream& stream, const Position& grid, const char* what, const char* ackWhat, const char* ackTrace)
{
    const LatLong ll = zonemath::GridToLatLong(grid);
    stream.WriteNmea(text::Format("$PFMCTP,%f,%f,", ll.Lat(), ll.Lon()), what);
    std::string answer;
    stream.GetUntil(answer, "\r\n", ackWhat);
    Trace(ackTrace, answer);
}

// Vertices carry no altitude or time of their own.
const COleDateTime kNoTime(36526.0);  // 1 January 2000

// The start of an arc moved radially onto its circle, as latitude and longitude.
LatLong ArcStart(const Position& start, const Position& centre, const Position& end, double radius)
{
    // Only the start's direction from the centre is kept: with radius 5000 a start given 4990 m
    // out moves 10 m outward. v2 serves the trace alone.
    const TMGridRef given(start);
    const TMGridRef c(centre);
    const TMGridRef givenEnd(end);
    const Vector v1 = zonemath::Between(c, given);
    const Vector v2 = zonemath::Between(c, givenEnd);
    Trace("LL=%0.0f,%0.0f CTR=%0.0f,%0.0f END=%0.0f,%0.0f V1=%0.5f,%0.0f V2=%0.5f,%0.0f\r\n", given.x, given.y, c.x,
          c.y, givenEnd.x, givenEnd.y, v1.Azimuth(), v1.Distance(), v2.Azimuth(), v2.Distance());
    return zonemath::GridToLatLong(zonemath::Offset(c, zonemath::ScaledTo(v1, radius)));
}

}  // namespace

PolyPoint::PolyPoint(const Position& position) : Point(LatLong(position), 0, kNoTime), m_Centre(m_Grid), m_End(m_Grid)
{
}

// The position is the projected start taken through latitude and longitude, so that both
// forms agree.
PolyPoint::PolyPoint(const Position& start, const Position& centre, const Position& end, double radius, bool clockwise)
    : Point(ArcStart(start, centre, end, radius), 0, kNoTime), m_Centre(TMGridRef(centre)), m_Radius(radius),
      m_Clockwise(clockwise), m_Arc(true)
{
    m_End = zonemath::Offset(m_Centre, zonemath::ScaledTo(zonemath::Between(m_Centre, TMGridRef(end)), radius));
    Trace("AR1=%0.0f,%0.0f AR2=%0.0f,%0.0f\r\n", m_Grid.x, m_Grid.y, m_End.x, m_End.y);
    Trace("LL=%0.0f,%0.0f\r\n", m_Grid.x, m_Grid.y);
}

MetricGrid PolyPoint::GetGrid() const
{
    return m_Arc ? m_End : MetricGrid(m_Grid);
}

// Compares directions from the centre and ignores the distance, so callers pass points that
// already lie on the circle.
bool PolyPoint::InSweep(const Position& p) const
{
    return zonemath::Between(m_Centre, p)
        .IsBetween(zonemath::Between(m_Centre, m_Grid), zonemath::Between(m_Centre, m_End), m_Clockwise);
}

int PolyPoint::CountArcCrossings(const Line& segment) const
{
    double t1 = 0.0, t2 = 0.0;
    if (!m_Arc || !CircleRoots(segment, m_Centre, m_Radius, t1, t2))
        return 0;
    int count = 0;
    for (const double t : {t1, t2}) {
        if (t >= 0.0 && t <= 1.0 && InSweep(OnLine(segment, t)))
            ++count;
    }
    return count;
}

MetricGrid PolyPoint::ArcIntersection(const Line& line, bool first) const
{
    double t1 = 0.0, t2 = 0.0;
    if (!m_Arc || !CircleRoots(line, m_Centre, m_Radius, t1, t2))
        return MetricGrid(0.0, 0.0);
    // t1 > t2: t1 lies further along the line; the first root is the one of larger easting.
    const bool forward = std::fabs(line.DX()) > 0.0 ? line.DX() > 0.0 : line.DY() > 0.0;
    // On a line running west the larger t lies further west, so the smaller root has the larger
    // easting.
    const double larger = forward ? t1 : t2;
    const double smaller = forward ? t2 : t1;
    return OnLine(line, first ? larger : smaller);
}

std::vector<MetricGrid> PolyPoint::Densify() const
{
    std::vector<MetricGrid> points;
    if (!m_Arc)
        return points;
    const Vector s = zonemath::Between(m_Centre, m_Grid);
    const Vector t = zonemath::Between(m_Centre, m_End);
    double sweep = m_Clockwise ? t.Azimuth() - s.Azimuth() : s.Azimuth() - t.Azimuth();
    // Clockwise from 350 to 20 degrees: 20 - 350 = -330, plus 360 is a sweep of 30. Equal start
    // and end directions give a full circle.
    if (sweep <= 0.0)
        sweep += zonemath::kTwoPi;
    constexpr double kEpsilon = 1e-9;
    const double index = s.Azimuth() / kDensifyStep;
    // Begins at the first multiple past the start; the epsilon keeps a start that lies on a
    // multiple from being repeated through rounding. Clockwise from 350 to 20 degrees, 360 and 375
    // are added, and 390 lies beyond the sweep.
    double theta = m_Clockwise ? (std::floor(index + kEpsilon) + 1.0) * kDensifyStep
                               : (std::ceil(index - kEpsilon) - 1.0) * kDensifyStep;
    const double step = m_Clockwise ? kDensifyStep : -kDensifyStep;
    while (std::fabs(theta - s.Azimuth()) < sweep - kEpsilon) {
        points.push_back(zonemath::Offset(m_Centre, Vector::Polar(s.Distance(), theta)));
        theta += step;
    }
    return points;
}

// Returns the number for the next sentence: a vertex uses one, an arc three. With write false
// nothing is sent but the numbers still advance, so a first pass can find the total that the
// sentences carry.
int PolyPoint::GetFlytecLine(Stream& stream, int total, int n, bool write) const
{
    auto line = [&](const std::string& sentence, const char* what) {
        if (!write)
            return;
        stream.WriteNmea(sentence, what);
        Trace("%s\r\n", sentence);
    };
    if (!m_Arc) {
        line(text::Format("$PBRCTRW,%03d,%03d,P,%s", total, n, m_Grid.NmeaText()), "NMEA Point Write");
        return n + 1;
    }
    const char sign = m_Clockwise ? '+' : '-';
    line(text::Format("$PBRCTRW,%03d,%03d,X,%s", total, n, m_Centre.NmeaText()), "NMEA Centre Write");
    line(text::Format("$PBRCTRW,%03d,%03d,T,%s,%c", total, n + 1, m_Grid.NmeaText(), sign), "NMEA ArcBegin Write");
    line(text::Format("$PBRCTRW,%03d,%03d,Z,%s,%c", total, n + 2, m_End.NmeaText(), sign), "NMEA ArcEnd Write");
    return n + 3;
}

bool PolyPoint::GetFlymasterLine(Stream& stream) const
{
    WritePoint(stream, m_Grid, "NMEA Seg Write", "NMEA Seg Ack read", "NMEA Seg Ack: %s\r\n");
    // The instrument joins its points with straight lines: send the arc's course as well.
    for (const MetricGrid& p : Densify())
        WritePoint(stream, p, "NMEA Arc Write", "NMEA Arc Ack read", "NMEA Arc Ack: %s\r\n");
    return true;
}

void PolyPoint::Draw(Plotter* plotter)
{
    if (plotter == nullptr)
        return;
    plotter->LineTo(m_Grid);
    if (!m_Arc)
        return;
    plotter->Arc(m_Centre, m_Radius, m_Radius, m_Grid, m_End,
                 m_Clockwise ? ArcDirection::Clockwise : ArcDirection::CounterClockwise);
    // The next item draws its edge from the pen, so the pen has to wait at the arc's end.
    plotter->MoveTo(m_End);
}

void PolyPoint::GetOpenAirText(Stream& stream, bool& clockwiseSet) const
{
    if (!m_Arc) {
        stream.WriteFormat("DP %s\r\n", m_Grid.OpenAirText());
        return;
    }
    // The direction is a variable of the block: state it whenever it changes.
    if (m_Clockwise != clockwiseSet) {
        stream.WriteString(m_Clockwise ? "V D=+\r\n" : "V D=-\r\n", "Write");
        clockwiseSet = m_Clockwise;
    }
    stream.WriteFormat("V X=%s\r\n", m_Centre.OpenAirText());
    stream.WriteFormat("DB %s,%s\r\n", m_Grid.OpenAirText(), m_End.OpenAirText());
}

const PolyPoint* PolyArea::NextCyclic(const PolyPoint* item) const
{
    return item->GetNext() != nullptr ? item->GetNext() : GetHead();
}

// Each crossing switches between outside and inside, so an odd count means inside; an empty ring
// contains nothing. Arcs are counted apart from the straight edges, one item at a time.
bool PolyArea::Contains(const Position& p) const
{
    const Line segment(MetricGrid(0.0, 0.0), p);
    int count = 0;
    for (const PolyPoint* item = GetHead(); item != nullptr; item = item->GetNext()) {
        if (Line::SegmentsCross(item->GetGrid(), NextCyclic(item)->GetGridRef(), segment.start, segment.end))
            ++count;
        count += item->CountArcCrossings(segment);
    }
    return count % 2 == 1;
}

void PolyArea::GetBoundingRect(GridRect& rect) const
{
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    // Inverted limits, so the first Widen replaces all four; an empty ring leaves them inverted.
    GridRect r{kMax, kMax, -kMax, -kMax};
    for (const PolyPoint* item = GetHead(); item != nullptr; item = item->GetNext()) {
        Widen(r, item->GetGridRef());
        if (!item->IsArc())
            continue;
        // The arc's bulge: its end and the compass points of the circle inside its sweep.
        Widen(r, item->GetEnd());
        // An arc of radius 1000 from 315 clockwise to 45 degrees ends 707 m north of the centre
        // but bulges to 1000 m; the compass point at 0 degrees adds that.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const MetricGrid p =
                zonemath::Offset(item->GetCentre(), Vector::Polar(item->GetArcRadius(), quarter * zonemath::kPi / 2.0));
            if (item->InSweep(p))
                Widen(r, p);
        }
    }
    rect = r;
}

void DrawLeaderLabel(Plotter& plotter, const Position& position, std::string_view label)
{
    const MetricGrid end = zonemath::Offset(position, plotter.DeviceToMetric(CanvasSize{20, 20}));
    plotter.MoveTo(position);
    plotter.LineTo(end);
    plotter.TextAt(end, label, false);
    plotter.MoveTo(position);
}

int PolyArea::WriteFlytec(Stream& stream, int total, int n, bool write) const
{
    for (const PolyPoint* item = GetHead(); item != nullptr; item = item->GetNext())
        n = item->GetFlytecLine(stream, total, n, write);
    return n;
}

bool PolyArea::WriteFlymaster(Stream& stream) const
{
    for (const PolyPoint* item = GetHead(); item != nullptr; item = item->GetNext())
        item->GetFlymasterLine(stream);
    return true;
}

void PolyArea::WriteOpenAir(Stream& stream) const
{
    // Carried from item to item: arcs running clockwise, counter-clockwise, counter-clockwise
    // write a single direction line, before the second.
    bool clockwise = true;  // the OpenAir default
    for (const PolyPoint* item = GetHead(); item != nullptr; item = item->GetNext())
        item->GetOpenAirText(stream, clockwise);
}

void PolyArea::Draw(Plotter* plotter)
{
    if (plotter == nullptr || GetTail() == nullptr)
        return;
    // Starting at the last item's end makes the first item's line the closing edge.
    plotter->MoveTo(GetTail()->GetGrid());
    PointList::Draw(plotter);
}

PolySector::PolySector() : PointSector(MetricGrid(0.0, 0.0)) {}

// Unlike the bare point, a polygon is not reached by a null fix.
bool PolySector::IsReachedBy(const TrackPoint* fix) const
{
    return fix != nullptr && !Contains(fix->GetGridRef());
}

void PolySector::Draw(Plotter& plotter) const
{
    m_Area.Draw(&plotter);
}

int PolySector::GetFlytecLine(Stream& stream, int total, int n, bool write) const
{
    return m_Area.WriteFlytec(stream, total, n, write);
}

bool PolySector::GetFlymasterLine(Stream& stream) const
{
    return m_Area.WriteFlymaster(stream);
}

void PolySector::GetOpenAirText(Stream& stream) const
{
    m_Area.WriteOpenAir(stream);
}
