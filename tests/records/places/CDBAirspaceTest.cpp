/*
 * Checks how airspace rows in a competition database become shapes, and how expansion, deletion
 * and upload treat them. The fixture writes the airspace and segment rows by SQL, placing points
 * by metre offsets from 46 N 6 E and storing them as semicircles. A test then runs CDBAirspace on
 * the same database and looks either at the list or driver it fills or at the changed rows, turned
 * back into distances in metres. Boundary points are inserted in the order in which the boundary
 * is walked, and rows are spread over events 1 and 2 so that work on the wrong event shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PlaceFiles.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "support/CompetitionFile.h"
#include "support/Degrees.h"
#include "verify/Airspace.h"
#include "verify/Cylinder.h"
#include "verify/PolySector.h"

namespace {

// A point metres east and north of 46 N 6 E, as stored semicircles "lat, lon".
std::string SemicirclesAt(double east, double north)
{
    // FromDegrees takes longitude first, so 6.0 is east and 46.0 is north.
    const LatLong origin = LatLong::FromDegrees(6.0, 46.0);
    // The grid has to be in place before the first TMGridRef is made, since the metre offsets are
    // added to coordinates of that grid.
    const GridScope scope(LocalGrid::ForTask(origin, false));
    const TMGridRef centre(origin);
    const Semicircles s = LatLong(TMGridRef(centre.x + east, centre.y + north)).ToSemicircles();
    return text::Format("%d, %d", s.lat, s.lon);
}

// Takes latitude first, as the columns are selected, while Semicircles is filled longitude first.
// Swapping the two here would still compile and would move every point read back.
LatLong Stored(long long lat, long long lon)
{
    return LatLong(Semicircles{static_cast<std::int32_t>(lon), static_cast<std::int32_t>(lat)});
}

// The fixture's helpers write rows directly, so what CDBAirspace reads does not depend on its own
// code for storing.
class AirspaceTest : public ::testing::Test {
protected:
    AirspaceTest()
    {
        // Segments refer to airspaces and airspaces to these two events. Ten decimals of a minute
        // keep loaded positions practically unrounded, so a test can compare metres; the rounding
        // test sets its own value.
        file.Exec("insert into tblEvent (evtPk) values (1), (2); update tblCompetition set comWptAcc=10;");
    }
    // The floor is derived from the key, so airspace 1 has floor 100 and a mixed-up row is
    // noticed. The name goes into the SQL text as it is and must not contain a single quote.
    void Airspace(int key, int event, const std::string& name, int type = 1)
    {
        file.Exec(text::Format("insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
                               "values (%d, %d, '%s', %d, %d, 99999);",
                               key, event, name, type, key * 100));
    }
    // Adds a plain boundary point, segment type 1. Call it in boundary order, because the key
    // given on insertion is what later orders the points.
    void Vertex(int airspace, double east, double north)
    {
        file.Exec(text::Format("insert into tblAirspaceSeg (aspPk, assType, assLat, assLon) values (%d, 1, %s);",
                               airspace, SemicirclesAt(east, north)));
    }
    // A square of 1 km sides centred on (cx, cy), clockwise or not.
    void Square(int airspace, double cx, double cy, bool clockwise)
    {
        const double corners[4][2] = {{-500, -500}, {-500, 500}, {500, 500}, {500, -500}};  // clockwise
        for (int i = 0; i < 4; ++i) {
            // Reading the same corners from the back reverses the direction: i = 0 gives corner 3,
            // the south-east one, and i = 3 gives the south-west one.
            const auto& c = corners[clockwise ? i : 3 - i];
            Vertex(airspace, cx + c[0], cy + c[1]);
        }
    }
    // Returns the warnings of the load as one text. The list belongs to the caller and can be
    // examined after the local CDBAirspace is gone.
    std::string Load(AirspList& list, int event = 1)
    {
        CDBAirspace airspace(file.db.get());
        return airspace.LoadEvent(list, event);
    }
    // Distances in metres from 46 N 6 E offset (cx, cy) to each stored vertex, in key order.
    std::vector<double> VertexDistances(int airspace, double cx, double cy)
    {
        const LatLong origin = LatLong::FromDegrees(6.0, 46.0);
        const GridScope scope(LocalGrid::ForTask(origin, false));
        const TMGridRef o(origin);
        const LatLong centre(TMGridRef(o.x + cx, o.y + cy));
        std::vector<double> out;
        // Only type 1 rows count here; arcs keep their points in other columns and are checked
        // separately.
        auto rows = file.db->Query(
            "select assLat, assLon from tblAirspaceSeg where aspPk=? and assType=1 order by assPk", {airspace});
        while (rows->Next())
            out.push_back(Stored(rows->Get(0).AsInt(), rows->Get(1).AsInt()).VectorFrom(centre).Distance());
        return out;
    }

    TestServices services;
    CompetitionFile file;
    // Keeps a grid around the common origin for the whole test, so that a TMGridRef made in a test
    // body can be compared with the loaded shapes.
    GridScope grid{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 46.0), false)};
};

// Seven airspaces go in and four come out: number 5 has an arc of radius 0, number 6 has no
// segments, and number 7 belongs to event 2. The first two must be named in the warnings.
TEST_F(AirspaceTest, ShapesFromEachSegmentKind)
{
    Airspace(1, 1, "Circle", 9);
    file.Exec(
        text::Format("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon) values (1, 2, 2000, %s);",
                     SemicirclesAt(0, 0)));
    Airspace(2, 1, "Square", 5);
    Square(2, 5000, 0, true);
    Airspace(3, 1, "Arc", 7);
    Vertex(3, -3000, 0);
    // An arc of type 4 is given by centre, start and end. Here it runs clockwise from 3000 m north
    // to 3000 m east, and the vertex before it lies 3000 m west.
    file.Exec(text::Format("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon, assLat1, assLon1, "
                           "assLat2, assLon2, assClockwise) values (3, 4, 3000, %s, %s, %s, 1);",
                           SemicirclesAt(0, 0), SemicirclesAt(0, 3000), SemicirclesAt(3000, 0)));
    Airspace(4, 1, "Bearings", 6);
    // An arc of type 3 is given by centre, radius and two bearings stored as semicircles, so 90
    // degrees is 2^30. No end points are stored, and they have to be calculated on loading.
    file.Exec(text::Format("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon, assAngle1, "
                           "assAngle2, assClockwise) values (4, 3, 3000, %s, 0, %lld, 1);",
                           SemicirclesAt(0, 0), DegreesToSemicircles(90.0)));
    Vertex(4, 0, 0);
    Airspace(5, 1, "Bad arc");
    file.Exec("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon) values (5, 3, 0, 0, 0);");
    Airspace(6, 1, "Empty");
    Airspace(7, 2, "Elsewhere");
    Vertex(7, 0, 0);

    AirspList list;
    const std::string warnings = Load(list);
    EXPECT_NE(warnings.find("'Bad arc'"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("'Empty'"), std::string::npos) << warnings;
    ASSERT_EQ(list.GetCount(), 4);

    // The leading colons are needed, because inside the fixture the plain name Airspace means the
    // helper method and not the type.
    const ::Airspace* a = list.GetHead();
    EXPECT_EQ(a->GetName(), "Circle");
    EXPECT_EQ(a->GetClass(), 9);
    EXPECT_EQ(a->GetFloor(), 100);
    EXPECT_EQ(a->GetCeiling(), 99999);
    const auto* circle = dynamic_cast<const Cylinder*>(a->GetShape());
    ASSERT_NE(circle, nullptr);
    EXPECT_DOUBLE_EQ(circle->GetNominalRadius(), 2000.0);

    a = a->GetNext();
    const auto* square = dynamic_cast<const PolySector*>(a->GetShape());
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->GetArea().GetCount(), 4);
    // The square is centred 5 km east of the origin, so its west side is still 4.5 km away from
    // the point tested.
    EXPECT_TRUE(square->Contains(TMGridRef(LatLong::FromDegrees(6.0, 46.0))) == false);

    a = a->GetNext();
    const auto* arc = dynamic_cast<const PolySector*>(a->GetShape());
    ASSERT_NE(arc, nullptr);
    // An arc counts as a single point of the outline, which makes two here: the vertex and the
    // arc.
    ASSERT_EQ(arc->GetArea().GetCount(), 2);
    const PolyPoint* arcPoint = arc->GetArea().GetHead()->GetNext();
    EXPECT_TRUE(arcPoint->IsArc());
    EXPECT_DOUBLE_EQ(arcPoint->GetArcRadius(), 3000.0);
    EXPECT_TRUE(arcPoint->IsClockwise());

    // The arc by bearings runs from north to east of its centre.
    a = a->GetNext();
    EXPECT_EQ(a->GetName(), "Bearings");
    const auto* bearings = dynamic_cast<const PolySector*>(a->GetShape());
    ASSERT_NE(bearings, nullptr);
    const PolyPoint* byAngles = bearings->GetArea().GetHead();
    ASSERT_TRUE(byAngles->IsArc());
    const TMGridRef centre(LatLong::FromDegrees(6.0, 46.0));
    // The grid reference of an arc point is where the arc starts and GetEnd where it finishes:
    // bearing 0 gives (0, 3000) and bearing 90 gives (3000, 0), within 20 m.
    EXPECT_NEAR(byAngles->GetGridRef().x - centre.x, 0.0, 20.0);
    EXPECT_NEAR(byAngles->GetGridRef().y - centre.y, 3000.0, 20.0);
    EXPECT_NEAR(byAngles->GetEnd().x - centre.x, 3000.0, 20.0);
    EXPECT_NEAR(byAngles->GetEnd().y - centre.y, 0.0, 20.0);
}

TEST_F(AirspaceTest, PositionsRoundToTheWaypointPrecision)
{
    Airspace(1, 1, "Point");
    const double lat = 46.0 + 12.34567 / 60.0;
    file.Exec(text::Format("insert into tblAirspaceSeg (aspPk, assType, assLat, assLon) values (1, 1, %lld, %lld);"
                           "insert into tblAirspaceSeg (aspPk, assType, assLat, assLon) values (1, 1, %lld, %lld);",
                           DegreesToSemicircles(lat), DegreesToSemicircles(6.0), DegreesToSemicircles(lat + 0.01),
                           DegreesToSemicircles(6.01)));
    // The stored semicircles stay the same and only the setting changes, so the rounding must
    // happen on loading: 12.34567 minutes becomes 12.346 with three decimals and stays as it is
    // with ten.
    for (const auto& [precision, minutes] : {std::pair{3, 12.346}, {10, 12.34567}}) {
        file.Exec(text::Format("update tblCompetition set comWptAcc=%d;", precision));
        AirspList list;
        Load(list);
        ASSERT_EQ(list.GetCount(), 1);
        const auto* polygon = dynamic_cast<const PolySector*>(list.GetHead()->GetShape());
        const LatLong loaded(polygon->GetArea().GetHead()->GetGridRef());
        // The tolerance of 1e-5 minutes is about 2 cm, wide enough for the way through the grid
        // and back but far below the 0.00033 minutes between the two expected values.
        EXPECT_NEAR(loaded.ToDegMin().lat.minutes, minutes, 1e-5) << precision;
    }
    // A semicircle is 180 / 2^31 degrees, so 2^29 is 45 degrees. The next line takes the lowest
    // 32-bit value, which is exactly -180.
    EXPECT_DOUBLE_EQ(Stored(1LL << 29, 0).ToDegrees().lat, 45.0);
    EXPECT_DOUBLE_EQ(Stored(0, -(1LL << 31)).ToDegrees().lon, -180.0);
}

TEST_F(AirspaceTest, ExpandMovesPolygonSidesOutward)
{
    // Clockwise and anticlockwise squares; the first with a vertex in the middle of a side,
    // where the two edges are parallel.
    Airspace(1, 1, "Clockwise");
    Vertex(1, -500, -500);
    Vertex(1, -500, 0);
    Vertex(1, -500, 500);
    Vertex(1, 500, 500);
    Vertex(1, 500, -500);
    Airspace(2, 1, "Anticlockwise");
    // The same outward move is expected for the other direction of turning. With the sign wrong
    // the corners would end at hypot(400, 400), about 566 m, instead of 849 m.
    Square(2, 10000, 0, false);
    Airspace(3, 1, "Circle");
    file.Exec(
        text::Format("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon) values (3, 2, 2000, %s);",
                     SemicirclesAt(-10000, 0)));
    Airspace(4, 2, "Other event");
    Square(4, 0, 10000, true);
    // Covers a circle of the expanded event and a polygon of another event. Neither may change, so
    // their rows are compared as text before and after.
    const std::string untouched = file.Text("select group_concat(assLat || ',' || assLon || ',' || assRadius, ';') "
                                            "from tblAirspaceSeg where aspPk in (3, 4)");

    CDBAirspace airspace(file.db.get());
    airspace.ExpandAll(1, 100);

    const double corner = std::hypot(500.0, 500.0);
    // Each side moves out by 100 m, so the half side grows from 500 to 600 m and a corner goes
    // from about 707 to 849 m from the centre.
    const double expanded = std::hypot(600.0, 600.0);
    const auto clockwise = VertexDistances(1, 0, 0);
    ASSERT_EQ(clockwise.size(), 5u);
    // Index 1 is left out, being the vertex in the middle of the west side, which has its own
    // expectation below.
    for (size_t i : {0u, 2u, 3u, 4u})
        EXPECT_NEAR(clockwise[i], expanded, 0.5) << i;
    EXPECT_NEAR(clockwise[1], 600.0, 0.5);  // the straight vertex moved 100 m out
    for (double d : VertexDistances(2, 10000, 0))
        EXPECT_NEAR(d, expanded, 0.5);
    EXPECT_GT(expanded, corner);
    EXPECT_EQ(file.Text("select group_concat(assLat || ',' || assLon || ',' || assRadius, ';') "
                        "from tblAirspaceSeg where aspPk in (3, 4)"),
              untouched);
}

TEST_F(AirspaceTest, ExpandGrowsArcsAroundTheirCentre)
{
    // A quarter disc: centre, then the arc from north to east.
    Airspace(1, 1, "Quarter");
    Vertex(1, 0, 0);
    file.Exec(text::Format("insert into tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon, assLat1, assLon1, "
                           "assLat2, assLon2, assClockwise) values (1, 4, 3000, %s, %s, %s, 1);",
                           SemicirclesAt(0, 0), SemicirclesAt(0, 3000), SemicirclesAt(3000, 0)));
    const std::string centre = file.Text("select assLat || ',' || assLon from tblAirspaceSeg where assType=4");
    CDBAirspace(file.db.get()).ExpandAll(1, 100);

    // The centre must stay put to the last semicircle; the growth shows only in the radius, 3000
    // to 3100, and in the two end points.
    EXPECT_EQ(file.Text("select assLat || ',' || assLon from tblAirspaceSeg where assType=4"), centre);
    EXPECT_EQ(file.Number("select assRadius from tblAirspaceSeg where assType=4"), 3100);
    const LatLong origin = LatLong::FromDegrees(6.0, 46.0);
    auto rows = file.db->Query("select assLat1, assLon1, assLat2, assLon2 from tblAirspaceSeg where assType=4");
    ASSERT_TRUE(rows->Next());
    const LatLong start = Stored(rows->Get(0).AsInt(), rows->Get(1).AsInt());
    const LatLong end = Stored(rows->Get(2).AsInt(), rows->Get(3).AsInt());
    // Checks only the distance from the centre, which must match the new radius, or the stored arc
    // would no longer pass through its own ends.
    EXPECT_NEAR(start.VectorFrom(origin).Distance(), 3100.0, 1.0);
    EXPECT_NEAR(end.VectorFrom(origin).Distance(), 3100.0, 1.0);
    // The corner at the centre moved out diagonally, away from the quarter disc.
    EXPECT_NEAR(VertexDistances(1, 0, 0)[0], std::hypot(100.0, 100.0), 0.5);
}

TEST_F(AirspaceTest, DeletionKeepsOtherEvents)
{
    Airspace(1, 1, "One");
    Vertex(1, 0, 0);
    Airspace(2, 2, "Two");
    Vertex(2, 0, 0);
    CDBAirspace airspace(file.db.get());
    // Event 3 has no airspaces, so nothing may be deleted, and certainly not everything.
    airspace.DeleteForEvent(3);
    EXPECT_EQ(file.Number("select count(*) from tblAirspaceSeg"), 2);
    airspace.DeleteForEvent(1);
    EXPECT_EQ(file.Text("select group_concat(aspPk) from tblAirspace"), "2");
    EXPECT_EQ(file.Text("select group_concat(aspPk) from tblAirspaceSeg"), "2");

    airspace.OpenOne(2);
    // Deleting a single open record must take its segments along too, just as deletion by event
    // does.
    ASSERT_TRUE(airspace.DeleteRecord(nullptr, false));
    EXPECT_EQ(file.Number("select count(*) from tblAirspaceSeg"), 0);
}

TEST_F(AirspaceTest, UploadTakesTheEventsAirspaceAndTitle)
{
    // The update has no condition, so both events get the same origin and the title alone cannot
    // tell them apart; the airspace name below does that.
    file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (5, 40, 'Valley'); update tblEvent set oriPk=5;");
    Airspace(1, 1, "One");
    Square(1, 0, 0, true);
    Airspace(2, 2, "Two");
    Square(2, 0, 0, true);
    UploadDriver driver;
    CDBAirspace airspace(file.db.get());
    CDBEvent event(file.db.get());
    event.OpenOne(1);
    const std::string title = event.GetOriginName(CDQOrigin::Field::Title);
    event.Close();
    // Without this check two empty titles would compare equal and the next expectation would prove
    // nothing.
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(airspace.PrepareUpload(driver, 1), title);
    ASSERT_EQ(driver.GetAirspaceCount(), 1);
    EXPECT_EQ(driver.m_Airspace.GetHead()->GetName(), "One");
}

TEST_F(AirspaceTest, ClassLettersAndLabelsAgree)
{
    // Starts at 1 because 0 is what ClassFromLetter returns for a text it does not know. The
    // labels must also match the database's own attribute table, so a new class has to be added in
    // both places.
    for (int code = 1; code < CDBAirspace::kClassCount; ++code) {
        EXPECT_EQ(CDBAirspace::ClassFromLetter(CDBAirspace::ClassLetter(code)), code) << code;
        EXPECT_EQ(file.Text(text::Format("select avaValue from tblAttrKeyValue where attPk=6 and avaNum=%d", code)),
                  CDBAirspace::ClassLabel(code))
            << code;
    }
    EXPECT_EQ(CDBAirspace::ClassLetter(CDBAirspace::kProhibited), "P");
    EXPECT_EQ(CDBAirspace::ClassLabel(CDBAirspace::kProhibited), "Prohibited");
    EXPECT_EQ(CDBAirspace::ClassLetter(CDBAirspace::kRestricted), "R");
    EXPECT_EQ(CDBAirspace::ClassLabel(CDBAirspace::kRestricted), "Restricted");
    EXPECT_EQ(CDBAirspace::ClassFromLetter("ctr"), CDBAirspace::kCtr);
    EXPECT_EQ(CDBAirspace::ClassFromLetter("E"), 0);
    EXPECT_EQ(CDBAirspace::ClassFromLetter("G"), 0);  // class G, not "GP"
    EXPECT_EQ(CDBAirspace::ClassFromLetter("gp"), CDBAirspace::kNoGliders);
    // A code outside the table gives a dash instead of an empty text.
    EXPECT_EQ(CDBAirspace::ClassLetter(42), "-");
}

}  // namespace
