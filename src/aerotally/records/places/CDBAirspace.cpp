#include "aerotally/records/places/CDBAirspace.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "gps/GPS.h"
#include "platform/Trace.h"
#include "verify/Airspace.h"
#include "verify/Cylinder.h"
#include "verify/PolySector.h"

namespace {

constexpr std::array<std::string_view, CDBAirspace::kClassCount> kLabels = {
    "",       "Class A",    "Class B",    "Class C", "Class D", "Prohibited",
    "Danger", "Restricted", "No Gliders", "CTR",     "Wave Wnd"};

// Plane geometry of the boundary in grid metres.
struct Xy {
    double x = 0.0;
    double y = 0.0;
    Xy operator+(Xy o) const { return {x + o.x, y + o.y}; }
    Xy operator-(Xy o) const { return {x - o.x, y - o.y}; }
    Xy operator*(double f) const { return {x * f, y * f}; }
    double Cross(Xy o) const { return x * o.y - y * o.x; }
    double Length() const { return std::hypot(x, y); }
    Xy Unit() const
    {
        const double length = Length();
        return length > 0.0 ? Xy{x / length, y / length} : Xy{};
    }
};

Xy ToXy(const Position& p)
{
    return {p.x, p.y};
}

bool Inside(const PolySector& shape, Xy p)
{
    return shape.Contains(TMGridRef(p.x, p.y));
}

// The unit normal of the edge a -> b that points out of the shape; zero for an empty edge.
Xy OutwardNormal(const PolySector& shape, Xy a, Xy b)
{
    constexpr double kProbe = 10.0;
    const Xy along = (b - a).Unit();
    Xy normal{along.y, -along.x};
    if (Inside(shape, (a + b) * 0.5 + normal * kProbe))
        normal = normal * -1.0;
    return normal;
}

// Where the edges a->b and c->d, each shifted by its offset, meet. Parallel edges (a straight
// vertex) do not meet: the vertex then moves along the first edge's offset.
Xy ShiftedCorner(Xy a, Xy b, Xy offset1, Xy c, Xy d, Xy offset2)
{
    const Xy d1 = b - a;
    const Xy d2 = d - c;
    const double cross = d1.Cross(d2);
    if (std::fabs(cross) <= 1e-9 * d1.Length() * d2.Length() || d1.Length() == 0.0 || d2.Length() == 0.0)
        return b + (d1.Length() > 0.0 ? offset1 : offset2);
    const Xy a1 = a + offset1;
    const Xy c1 = c + offset2;
    const double t = (c1 - a1).Cross(d2) / cross;
    return a1 + d1 * t;
}

Semicircles ToStored(Xy p)
{
    return LatLong(TMGridRef(p.x, p.y)).ToSemicircles();
}

// The segment rows of one query, in airspace and then key order, read as they come: a
// recordset's move would ask the file whether anything changed, every row.
class SegmentRows {
public:
    // The segments of the airspaces the condition selects (on aspPk).
    SegmentRows(Database& database, std::string_view airspaces, const DBParams& params)
        : m_rows(database.Query(text::Format("select aspPk, assPk, assType, assRadius, assLat, assLon, assLat1, "
                                             "assLon1, assLat2, assLon2, assAngle1, assAngle2, assClockwise from "
                                             "tblAirspaceSeg where %s order by aspPk, assPk",
                                             airspaces),
                                params))
    {
        Next();
    }

    // Moves to the airspace's first segment, past those of airspaces before it; false when it
    // has none.
    bool SeekAirspace(int airspaceKey)
    {
        while (m_current && m_row.airspace < airspaceKey)
            Next();
        return m_current && m_row.airspace == airspaceKey;
    }
    // On the current row: the vertex, or the centre of a circle or arc, rounded to the precision.
    LatLong RoundedPosition(int precision) const { return Rounded(m_row.position, precision); }

    // The shape of the airspace's segments, from its first (SeekAirspace), in the calling
    // thread's grid: the polygon when any segment gives a polygon point, else the circle, else
    // null; it moves past them. Positions are rounded to the accuracy's waypoint precision.
    // pointRows, when given, receives the key of the row behind each polygon point, in order.
    std::unique_ptr<Sector> TakeShape(const CDBComp::Errors& accuracy, std::vector<int>* pointRows = nullptr)
    {
        const int airspaceKey = m_row.airspace;
        const int precision = accuracy.waypointPrecision;
        std::unique_ptr<PolySector> polygon;
        std::unique_ptr<Cylinder> circle;
        for (; m_current && m_row.airspace == airspaceKey; Next()) {
            if (m_row.type == CDBAirspSeg::kCircle) {
                if (circle)
                    Trace("Airspace %d: a second circle replaces the first\r\n", airspaceKey);
                circle = std::make_unique<Cylinder>(TMGridRef(RoundedPosition(precision)), m_row.radius, 0.0,
                                                    CylinderRules{.exit = true, .clearLeg = true});
                continue;
            }
            std::unique_ptr<PolyPoint> point = MakePolyPoint(precision);
            if (!point) {
                Trace("Airspace %d: segment %d of type %d gives no point\r\n", airspaceKey, m_row.key, m_row.type);
                continue;
            }
            if (!polygon)
                polygon = std::make_unique<PolySector>();
            polygon->AddPoint(std::move(point));
            if (pointRows != nullptr)
                pointRows->push_back(m_row.key);
        }
        if (polygon) {
            if (circle)
                Trace("Airspace %d: circle and polygon segments; the polygon is used\r\n", airspaceKey);
            return polygon;
        }
        return circle;
    }

private:
    // A row as stored: positions and bearings in semicircles, the radius in metres.
    struct Row {
        int airspace = 0;
        int key = 0;
        int type = 0;
        int radius = 0;
        Semicircles position;  // the vertex, or the centre of a circle or arc
        Semicircles start;     // the ends of an arc between two points
        Semicircles end;
        int angle1 = 0;
        int angle2 = 0;
        bool clockwise = false;
    };

    static LatLong Rounded(const Semicircles& position, int precision)
    {
        return LatLong(position).RoundMinutes(precision);
    }

    void Next()
    {
        m_current = m_rows->Next();
        if (!m_current)
            return;
        const auto at = [this](int column) { return static_cast<int>(m_rows->Get(column).AsInt()); };
        m_row = {.airspace = at(0),
                 .key = at(1),
                 .type = at(2),
                 .radius = at(3),
                 .position = {at(5), at(4)},
                 .start = {at(7), at(6)},
                 .end = {at(9), at(8)},
                 .angle1 = at(10),
                 .angle2 = at(11),
                 .clockwise = at(12) != 0};
    }

    // The polygon point of the current row (a vertex or an arc); null for a circle, an arc
    // without a radius or any other kind.
    std::unique_ptr<PolyPoint> MakePolyPoint(int precision) const
    {
        const LatLong centre = RoundedPosition(precision);
        switch (m_row.type) {
        case CDBAirspSeg::kVertex: return std::make_unique<PolyPoint>(centre);
        case CDBAirspSeg::kArcPoints:
            if (m_row.radius <= 0)
                return nullptr;
            return std::make_unique<PolyPoint>(Rounded(m_row.start, precision), centre, Rounded(m_row.end, precision),
                                               m_row.radius, m_row.clockwise);
        case CDBAirspSeg::kArcAngles: {
            if (m_row.radius <= 0)
                return nullptr;
            // Bearings are stored in semicircles, as positions are.
            const auto at = [&](int bearing) {
                return centre.Offset(Vector::Polar(m_row.radius, bearing / LatLong::kSemicirclesPerRadian));
            };
            return std::make_unique<PolyPoint>(at(m_row.angle1), centre, at(m_row.angle2), m_row.radius,
                                               m_row.clockwise);
        }
        default: return nullptr;
        }
    }

    std::unique_ptr<DBRows> m_rows;
    bool m_current = false;
    Row m_row;
};

}  // namespace

// ---- Airspace rows

CDBAirspace::CDBAirspace(Database* database) : CDBObject(database)
{
    SetFieldCount(6);
}

void CDBAirspace::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("aspPk", m_aspPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("aspName", m_aspName, 255);
    fx.Field("aspType", m_aspType);
    fx.Field("aspLower", m_aspLower);
    fx.Field("aspUpper", m_aspUpper);
}

void CDBAirspace::DeleteDependents(ExplorerLink*)
{
    GetDatabase()->Execute("delete from tblAirspaceSeg where aspPk=?", {m_aspPk});
}

std::string_view CDBAirspace::ClassLetter(int code)
{
    return Airspace::ClassText(code);
}

std::string_view CDBAirspace::ClassLabel(int code)
{
    return code >= 0 && code < kClassCount ? kLabels[static_cast<size_t>(code)] : std::string_view();
}

int CDBAirspace::ClassFromLetter(std::string_view letters)
{
    if (text::StartsWithNoCase(letters, "CTR"))
        return kCtr;
    if (letters.empty())
        return kNoClass;
    // Every letter counts: "G" is class G, which is not stored, and not "GP".
    for (int code = kClassA; code < kClassCount; ++code)
        if (text::StartsWithNoCase(letters, ClassLetter(code)))
            return code;
    return kNoClass;
}

std::string CDBAirspace::LoadEvent(AirspList& list, int eventKey)
{
    CDBComp comp(GetDatabase());
    comp.Open();
    const CDBComp::Errors accuracy = comp.IsEOF() ? CDBComp::Errors{} : comp.MakeErrors();
    comp.Close();

    // Every segment of the event in one query: the airspaces, in key order, each take their run.
    SegmentRows segments(*GetDatabase(), "aspPk in (select aspPk from tblAirspace where evtPk=?)", {eventKey});
    std::string skipped;
    SetFilter(text::Format("evtPk=%d", eventKey));
    SetSort("aspPk");
    for (Open(); !IsEOF(); MoveNext()) {
        // Segments of an airspace added after the segments were read have no airspace here.
        std::unique_ptr<Sector> shape = segments.SeekAirspace(m_aspPk) ? segments.TakeShape(accuracy) : nullptr;
        if (!shape) {
            const std::string warning =
                text::Format("Airspace '%s' has no usable shape and was skipped.\r\n", m_aspName);
            Trace("%s", warning);
            skipped += warning;
            continue;
        }
        list.Append(std::make_unique<Airspace>(m_aspName, m_aspType, m_aspLower, m_aspUpper, std::move(shape)));
    }
    Close();
    return skipped;
}

std::string CDBAirspace::PrepareUpload(GPS& driver, int eventKey)
{
    LoadEvent(driver.m_Airspace, eventKey);
    CDBEvent event(GetDatabase());
    event.OpenAt(eventKey);
    const std::string title = event.IsEOF() ? std::string() : event.GetOriginName(CDQOrigin::Field::Title);
    event.Close();
    return title;
}

void CDBAirspace::DeleteForEvent(int eventKey)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    database.Execute("delete from tblAirspaceSeg where aspPk in (select aspPk from tblAirspace where evtPk=?)",
                     {eventKey});
    database.Execute("delete from tblAirspace where evtPk=?", {eventKey});
    transaction.Commit();
}

void CDBAirspace::ExpandAll(int eventKey, int margin)
{
    CDBComp comp(GetDatabase());
    comp.Open();
    const CDBComp::Errors accuracy = comp.IsEOF() ? CDBComp::Errors{} : comp.MakeErrors();
    comp.Close();

    Database& database = *GetDatabase();
    Transaction transaction(database);
    SetFilter(text::Format("evtPk=%d", eventKey));
    SetSort("aspPk");
    for (Open(); !IsEOF(); MoveNext()) {
        SegmentRows segments(database, "aspPk=?", {m_aspPk});
        if (!segments.SeekAirspace(m_aspPk))
            continue;
        // Each airspace in a plane grid of its own.
        const GridScope scope(LocalGrid::ForTask(segments.RoundedPosition(accuracy.waypointPrecision), false));
        std::vector<int> rows;
        const std::unique_ptr<Sector> shape = segments.TakeShape(accuracy, &rows);
        const auto* polygon = dynamic_cast<const PolySector*>(shape.get());
        if (polygon == nullptr)
            continue;  // a circle stays as it is

        struct Change {
            int row;
            int type;
            int radius;
            Xy vertex, start, end;
        };
        std::vector<Change> changes;
        const PolyArea& area = polygon->GetArea();
        size_t index = 0;
        for (const PolyPoint* p = area.GetHead(); p != nullptr && index < rows.size(); p = p->GetNext(), ++index) {
            const PolyPoint* previous = p->GetPrev() != nullptr ? p->GetPrev() : area.GetTail();
            const PolyPoint* next = area.NextCyclic(p);
            const Xy a = ToXy(previous->GetGrid());
            const Xy b = ToXy(p->GetGridRef());
            const Xy c = ToXy(p->GetGrid());
            const Xy d = ToXy(next->GetGridRef());
            Change change{rows[index], p->IsArc() ? 0 : CDBAirspSeg::kVertex, 0, {}, {}, {}};
            if (!p->IsArc()) {
                const Xy offset1 = OutwardNormal(*polygon, a, b) * margin;
                const Xy offset2 = OutwardNormal(*polygon, c, d) * margin;
                change.vertex = ShiftedCorner(a, b, offset1, c, d, offset2);
            } else {
                // An arc bulging out grows by the margin, one cut in shrinks; its ends move radially.
                const Xy centre = ToXy(p->GetCentre());
                const Xy radial = (b - centre).Unit();
                const bool bulgesOut = !Inside(*polygon, b + radial * 10.0);
                const double radius = std::max(1.0, p->GetArcRadius() + (bulgesOut ? margin : -margin));
                change.radius = static_cast<int>(std::lround(radius - p->GetArcRadius()));
                change.start = centre + radial * radius;
                change.end = centre + (c - centre).Unit() * radius;
            }
            changes.push_back(change);
        }
        for (const Change& change : changes) {
            const auto type = database.QueryValue("select assType from tblAirspaceSeg where assPk=?", {change.row});
            const int rowType = type ? static_cast<int>(type->AsInt()) : 0;
            Trace("Doing seg type %d, r=%d\r\n", rowType, change.radius);
            if (rowType == CDBAirspSeg::kVertex) {
                const Semicircles v = ToStored(change.vertex);
                database.Execute("update tblAirspaceSeg set assLat=?, assLon=? where assPk=?",
                                 {v.lat, v.lon, change.row});
            } else if (rowType == CDBAirspSeg::kArcPoints) {
                const Semicircles s = ToStored(change.start);
                const Semicircles e = ToStored(change.end);
                database.Execute(
                    "update tblAirspaceSeg set assLat1=?, assLon1=?, assLat2=?, assLon2=?, assRadius=assRadius+? "
                    "where assPk=?",
                    {s.lat, s.lon, e.lat, e.lon, change.radius, change.row});
            } else if (rowType == CDBAirspSeg::kArcAngles) {
                database.Execute("update tblAirspaceSeg set assRadius=assRadius+? where assPk=?",
                                 {change.radius, change.row});
            }
        }
    }
    Close();
    transaction.Commit();
}

// ---- Segment rows

CDBAirspSeg::CDBAirspSeg(Database* database) : CDBObject(database)
{
    SetFieldCount(14);
}

void CDBAirspSeg::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("assPk", m_assPk);
    fx.Field("aspPk", m_aspPk);
    fx.Field("assIndex", m_assIndex);
    fx.Field("assType", m_assType);
    fx.Field("assRadius", m_assRadius);
    fx.Field("assLat", m_assLat);
    fx.Field("assLon", m_assLon);
    fx.Field("assLat1", m_assLat1);
    fx.Field("assLon1", m_assLon1);
    fx.Field("assLat2", m_assLat2);
    fx.Field("assLon2", m_assLon2);
    fx.Field("assAngle1", m_assAngle1);
    fx.Field("assAngle2", m_assAngle2);
    fx.Field("assClockwise", m_assClockwise);
}
