/*
 * Tests the control points of a task, from launch to goal and landing, and the zones built round
 * them. SetZone stores a zone's kind and sizes; Init then builds the zone, and for a turnpoint it
 * looks at the neighbours, so the tests fill the list first and call Init on the points
 * afterwards. Remaining distances, crossings, drawing, JSON and KML are then checked on points
 * prepared that way. Places are given in metres on a local grid that is set up before the points
 * are made.
 */
#include "verify/CtrlPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "file/KmlDoc.h"
#include "platform/RecordingCanvas.h"
#include "support/TaskRows.h"
#include "verify/Cone.h"
#include "verify/Cylinder.h"
#include "verify/FaiSector.h"
#include "verify/LineSector.h"
#include "verify/PointSector.h"
#include "verify/TrackPoint.h"

namespace {

class CtrlPointTest : public ::testing::Test {
protected:
    // As a member, the grid is in place before each test body starts and until after it ends.
    // FromDegrees takes longitude first: this is 45 north, 6 east.
    GridScope m_grid{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false)};

    static TrackPoint FixAt(double east, double north, int altitude = 1000)
    {
        return TrackPoint(TaskRows::Place(east, north), 0, altitude, TaskRows::At(12, 30));
    }
    template <typename Kind> static std::unique_ptr<Kind> PointAt(double east, double north, int kind, double radius)
    {
        // The point gets an altitude of 500 m, hours from 11:00 to 18:00 and zone settings, but no
        // Init: it is not in a list yet, and its zone may depend on its neighbours.
        auto p = std::make_unique<Kind>(TaskRows::Place(east, north), 500, TaskRows::At(11, 0), TaskRows::At(18, 0));
        p->SetZone(static_cast<ZoneKind>(kind), radius, 0, 0, 0, 0);
        return p;
    }
};

}  // namespace

TEST_F(CtrlPointTest, DefaultPointAndLaunchZone)
{
    LaunchPoint launch;
    EXPECT_EQ(launch.m_Radius, 400.0);
    EXPECT_EQ(launch.m_Kind, 0);
    EXPECT_FALSE(launch.HasZone());
    for (const ZoneKind kind : {ZoneKind::kNone, ZoneKind::kExitCylinder, ZoneKind::kGoalLine}) {
        launch.SetZone(kind, 1000, 0, 0, 0, 0);
        launch.Init();
        EXPECT_NE(dynamic_cast<PointSector*>(&launch.GetZone()), nullptr) << static_cast<int>(kind);
    }
}

TEST_F(CtrlPointTest, ToleranceLeavesTheAbsoluteAccuracyOutOfEntryCylinders)
{
    // Degradation of 10 m per 100 km over the 20 km radius gives 2 m, added to the fixed 5 m.
    // Entry cylinders, kinds 1 and 9, stop at 7 m; the other kinds listed add the absolute 30 m
    // and reach 37 m.
    const struct {
        int kind;
        double tolerance;
    } cases[] = {{1, 5 + 2}, {9, 5 + 2}, {2, 5 + 2 + 30}, {3, 5 + 2 + 30}, {6, 5 + 2 + 30}};
    for (const auto& c : cases) {
        TurnPoint p;
        p.SetZone(static_cast<ZoneKind>(c.kind), 20000, 30, 5, 0.7, 10);  // degradation: 10 m per 100 km
        EXPECT_DOUBLE_EQ(p.m_Tolerance, c.tolerance) << c.kind;
        EXPECT_EQ(p.m_Correlation, 0.7);
    }
}

TEST_F(CtrlPointTest, KindsLabelsAndTypeCharacters)
{
    const auto named = [](std::unique_ptr<CtrlPoint> p, const char* name) {
        p->SetNames(name, "");
        return p;
    };
    const COleDateTime t;
    const struct {
        std::unique_ptr<CtrlPoint> point;
        const char* shortLabel;
        const char* label;
        char type;
    } cases[] = {
        {named(std::make_unique<LaunchPoint>(LatLong(), 0, t, t, true), "L1"), "SS", "SS(L1)", 'd'},
        {named(std::make_unique<LaunchPoint>(LatLong(), 0, t, t, false), "L2"), "L2", "L2", 'd'},
        {named(std::make_unique<StartPoint>(), "S"), "SS", "SS(S)", 's'},
        {named(std::make_unique<EndPoint>(), "E"), "ES", "ES(E)", 'e'},
        {named(std::make_unique<GoalPoint>(), "G"), "Goal", "Goal(G)", 'g'},
        {named(std::make_unique<PreTurnpt>(), "P"), "P", "P", 't'},
        {named(std::make_unique<PostTurnpt>(), "Q"), "Q", "Q", 't'},
        {named(std::make_unique<LandPoint>(), "A"), "A", "A", 'a'},
    };
    // A point with a role shows the role alone in the short label and adds its name in brackets in
    // the long one; a point without a role shows its name in both. The launch's last argument
    // decides whether it has the SS role, while its type character stays d.
    for (const auto& c : cases) {
        EXPECT_EQ(c.point->GetLabel(true), c.shortLabel);
        EXPECT_EQ(c.point->GetLabel(false), c.label);
        EXPECT_EQ(c.point->GetTypeChar(), c.type);
    }

    // The last argument makes one point both ES and goal. IsGoal still answers no for it, so a
    // caller looking for any goal must ask IsESAndGoal too. An ES value of 0.0 counts as none.
    const EndPoint esGoal(LatLong(), 0, t, t, 0.0, true);
    EXPECT_TRUE(esGoal.IsESAndGoal());
    EXPECT_FALSE(esGoal.IsGoal());
    EXPECT_FALSE(esGoal.HasESValue());
    EXPECT_TRUE(EndPoint(LatLong(), 0, t, t, 1.2, false).HasESValue());
}

TEST_F(CtrlPointTest, NamesOverTheirLimitsAreRefused)
{
    TurnPoint p;
    ASSERT_TRUE(p.SetNames("A01", "Church"));
    EXPECT_FALSE(p.SetNames(std::string(20, 'N'), ""));
    // The name B would fit, but the description does not, and the call changes neither unless both
    // do: the name is still A01.
    EXPECT_FALSE(p.SetNames("B", std::string(100, 'D')));
    EXPECT_EQ(p.GetName(), "A01");
    EXPECT_EQ(p.GetDescription(), "Church");
}

TEST_F(CtrlPointTest, MakeZoneBuildsTheZoneOfEachKind)
{
    TurnPoint p;
    const Vector north(0, 1);
    // The stored kinds, and one out of range.
    const auto zoneOf = [&](int kind) {
        p.SetZone(static_cast<ZoneKind>(kind), 1000, 0, 0, 0, 0);
        return p.MakeZone(p.GetCentre(), north, 0.5, true);
    };
    // The cast to a reference throws if the zone is not a Cylinder, which fails the test. The
    // temporary zone lives until the whole expression is done, so IsExit still has an object to
    // read.
    const auto exitOf = [&](int kind) { return dynamic_cast<Cylinder&>(*zoneOf(kind)).IsExit(); };
    EXPECT_FALSE(exitOf(1));
    EXPECT_TRUE(exitOf(2));
    EXPECT_TRUE(dynamic_cast<Cylinder&>(*zoneOf(3)).HasClearLegRule());
    EXPECT_NE(dynamic_cast<FaiSector*>(zoneOf(4).get()), nullptr);
    EXPECT_NE(dynamic_cast<BeerSector*>(zoneOf(5).get()), nullptr);
    EXPECT_NE(dynamic_cast<LineSector*>(zoneOf(6).get()), nullptr);
    EXPECT_NE(dynamic_cast<GoalSector*>(zoneOf(7).get()), nullptr);
    EXPECT_NE(dynamic_cast<Cone*>(zoneOf(8).get()), nullptr);
    // Kind 0 and a number past the kinds built above give a null pointer, so a caller has to test
    // the result.
    EXPECT_EQ(zoneOf(0), nullptr);
    EXPECT_EQ(zoneOf(9), nullptr);
}

TEST_F(CtrlPointTest, TurnpointZonesFaceOutOfTheTurnAndFromThePreviousPointAtTheEnd)
{
    // An FAI sector's first boundary lies 45 degrees anticlockwise of its axis.
    const auto firstBoundary = [](const CtrlPoint& p) {
        return dynamic_cast<const FaiSector&>(p.GetZone()).GetFirstLine().vector.Azimuth();
    };
    Waypts list;
    list.Append(PointAt<LaunchPoint>(0, -10000, 1, 400));
    auto* turn = static_cast<CtrlPoint*>(list.Append(PointAt<TurnPoint>(0, 0, 4, 1000)));
    for (Point* p = list.GetFirstPoint(); p != nullptr; p = p->GetNext())
        p->Init();
    // The last point of an open-distance task: axis away from the previous point (north).
    EXPECT_NEAR(firstBoundary(*turn), -std::numbers::pi / 4, 1e-6);

    list.Append(PointAt<GoalPoint>(10000, 0, 1, 400));
    // Init runs again to rebuild the zone with the new neighbour in view. The way back points
    // south and the way on east, so the outward bisector has azimuth -45 degrees, and the first
    // boundary, 45 degrees before it, -90.
    turn->Init();
    // Outward bisector of the legs from the south and to the east: north-west.
    EXPECT_NEAR(firstBoundary(*turn), -std::numbers::pi / 2, 1e-6);
}

TEST_F(CtrlPointTest, RemainingDistancesThroughEntryAndExitZones)
{
    Waypts list;
    auto* entry = static_cast<CtrlPoint*>(list.Append(PointAt<TurnPoint>(0, 0, 1, 1000)));
    auto* exitPoint = static_cast<CtrlPoint*>(list.Append(PointAt<TurnPoint>(0, 10000, 2, 1000)));
    list.Append(PointAt<GoalPoint>(0, 20000, 1, 400));
    for (Point* p = list.GetFirstPoint(); p != nullptr; p = p->GetNext())
        p->Init();
    // These results are set by hand so that each sum has known terms: a touch point 1000 m north
    // of the centre, 5000 m left from there, and 6000 m left from the centre.
    for (CtrlPoint* p : {entry, exitPoint}) {
        p->m_Touch[RteGoal] = p->GetCentre().Offset(Vector(0, 1000));
        p->m_OptRemain[RteGoal] = 5000;
        p->m_CentreRemain[RteGoal] = 6000;
    }
    // Lengths on the ground, a little longer than on the grid near its centre.
    const double ground = 0.1;
    const TrackPoint south = FixAt(0, -2000);
    // With true the way goes by the touch point: from 2000 m south to 1000 m north is 3000 m, plus
    // 5000. With false it goes by the centre: 2000 m plus 6000.
    EXPECT_NEAR(entry->RemainingToGoal(south, true), 3000 + 5000, ground);
    EXPECT_NEAR(entry->RemainingToGoal(south, false), 2000 + 6000, ground);
    // Inside an exit cylinder: what is left to its edge, then the rest of the route.
    const TrackPoint inside = FixAt(0, 10300);
    // The fix is 300 m north of the centre and so 700 m short of the touch point, which gives 700
    // + 5000.
    EXPECT_NEAR(exitPoint->RemainingToGoal(inside, true), 1000 + 5000 - 300, ground);
    EXPECT_NEAR(exitPoint->RemainingToGoal(inside, false), 300 + 6000, ground);
    EXPECT_NEAR(exitPoint->SignedDistance(inside, false), 300, 1e-3);
    EXPECT_NEAR(exitPoint->m_Touch[RteGoal].Difference(inside.GetGridRef()).Distance(), 700, 1e-3);
    exitPoint->m_Touch[PilES] = exitPoint->GetCentre().Offset(Vector(0, -1000));
    EXPECT_NEAR(exitPoint->m_Touch[PilES].Difference(inside.GetGridRef()).Distance(), 1300, 1e-3);
}

TEST_F(CtrlPointTest, CrossingsFallBackToTheFix)
{
    Waypts list;
    list.Append(PointAt<LaunchPoint>(0, 0, 1, 400));
    auto* turn = static_cast<CtrlPoint*>(list.Append(PointAt<TurnPoint>(0, 10000, 1, 1000)));
    list.Append(PointAt<GoalPoint>(0, 20000, 1, 400));
    for (Point* p = list.GetFirstPoint(); p != nullptr; p = p->GetNext())
        p->Init();
    const TrackPoint alone = FixAt(0, 10000, 1234);  // no previous fix: no leg to cross
    // With no leg to place the crossing on, the fix's own time and its altitude of 1234 m are
    // recorded.
    turn->RecordEarlierCrossing(alone, AltitudeSource::kGps);
    EXPECT_EQ(turn->m_Check.m_EarlierTime, alone.GetTime());
    EXPECT_EQ(turn->m_Check.m_EarlierAltitude, 1234);
    turn->m_Check.m_Achieved = true;
    turn->ResetCheck();
    EXPECT_FALSE(turn->m_Check.m_Achieved);
}

TEST_F(CtrlPointTest, BoundingRectangles)
{
    auto start = PointAt<StartPoint>(0, 0, 2, 3000);
    start->Init();
    const GridRect wide = start->GetBoundingRect(Framing::kWholeZone);
    // The frame leaves 2000 m on each side of the zone, 10000 m in all. Framed by its centre, the
    // exit start drops its 3000 m radius and is 4000 m wide.
    EXPECT_EQ(wide.Width(), 2 * (3000 + 2000));
    EXPECT_EQ(start->GetBoundingRect(Framing::kExitStartByCentre).Width(), 2 * 2000);
}

TEST_F(CtrlPointTest, LiveJsonAndKmlOfTheZones)
{
    Waypts list;
    list.Append(PointAt<LaunchPoint>(0, 0, 1, 400));
    auto* goal = static_cast<CtrlPoint*>(list.Append(PointAt<GoalPoint>(0, 10000, 1, 400)));
    auto* launch = static_cast<CtrlPoint*>(list.GetFirstPoint());
    launch->SetNames("Say \"hi\"", "");
    goal->SetNames("G", "");
    for (Point* p = list.GetFirstPoint(); p != nullptr; p = p->GetNext()) {
        p->Init();
        static_cast<CtrlPoint*>(p)->InitOptPoint(RteGoal);
    }
    std::string json;
    launch->AppendLiveJson(json);
    // Searching backwards from position 0 makes this a starts-with test. Quotes in the name are
    // escaped, and latitude comes before longitude.
    EXPECT_EQ(json.rfind("[\"Say \\\"hi\\\"\",\"d\",[45.000000,6.000000],", 0), 0u) << json;
    EXPECT_TRUE(json.ends_with("],\r\n"));
    json.clear();
    goal->AppendLiveJson(json);
    // The goal's seed: on its circle toward the launch, 9600 m north.
    EXPECT_TRUE(json.starts_with("[\"G\",\"g\",[45.0863")) << json;
    // The goal is the last point, so its row ends without the comma that separates the launch's
    // row from the next; a trailing comma would not be valid JSON.
    EXPECT_TRUE(json.ends_with("]\r\n"));
    EXPECT_FALSE(json.ends_with("],\r\n"));

    KmlDoc doc;
    doc.InitTask("Task");
    // One call adds the zone twice: a flat outline clamped to the ground, and an extruded one for
    // the 3D view.
    goal->WriteKml(doc, 0);
    const XmlNode flat = doc.Cylinders2d().FirstChild("Placemark");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat.FirstChild("name").Text(), "G");
    EXPECT_EQ(flat.FirstChild("styleUrl").Text(), "#rtStyle");
    EXPECT_EQ(flat.FirstChild("LineString").FirstChild("altitudeMode").Text(), "clampToGround");
    EXPECT_FALSE(flat.FirstChild("LineString").FirstChild("coordinates").Text().empty());
    const XmlNode solid = doc.Cylinders3d().FirstChild("Placemark");
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid.FirstChild("styleUrl").Text(), "#wpStyle");
    EXPECT_EQ(solid.FirstChild("LineString").FirstChild("extrude").Text(), "1");
}

TEST_F(CtrlPointTest, DrawingColoursFollowTheAchievement)
{
    Waypts list;
    list.Append(PointAt<LaunchPoint>(0, 0, 1, 400));
    auto* goal = static_cast<CtrlPoint*>(list.Append(PointAt<GoalPoint>(0, 10000, 1, 400)));
    for (Point* p = list.GetFirstPoint(); p != nullptr; p = p->GetNext())
        p->Init();
    goal->InitOptPoint(RteGoal);
    auto canvas = std::make_shared<RecordingCanvas>();
    Plotter plotter;
    plotter.SetView(goal->GetBoundingRect(), 0, 0, true);
    plotter.BeginPaint(canvas, MapMode::Isotropic);
    const Pen before = canvas->GetPen();
    // Each call drops the recorded operations first, so the last line found belongs to the draw
    // just made. Draw looks at m_Achieved each time, so setting the flag is enough to change the
    // colour.
    const auto lineColour = [&] {
        canvas->Clear();
        goal->Draw(&plotter);
        return canvas->OpsOf(CanvasOp::Kind::Line).back().pen.colour;
    };
    EXPECT_EQ(lineColour(), MakeColour(0xFF, 0x32, 0x32));
    goal->m_Check.m_Achieved = true;
    EXPECT_EQ(lineColour(), MakeColour(0x32, 0xFF, 0x32));
    EXPECT_EQ(canvas->GetPen(), before);
}

TEST(CtrlPointFile, ControlPointsSurviveThePointFile)
{
    // This test does not use the fixture, so it sets up the grid itself, for both the writing and
    // the reading.
    const GridScope grid(LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false));
    Waypts list;
    const COleDateTime open = TaskRows::At(11, 0);
    const COleDateTime close = TaskRows::At(18, 30);
    list.Append(std::make_unique<LaunchPoint>(TaskRows::Place(0, 0), 500, open, close, false));
    list.Append(std::make_unique<TurnPoint>(TaskRows::Place(1000, 0), 600, open, close));
    list.Append(std::make_unique<PostTurnpt>(TaskRows::Place(2000, 0), 700, open, close));
    list.Append(std::make_unique<GoalPoint>(TaskRows::Place(3000, 0), 800, open, close));
    Waypts back;
    std::string error;
    ASSERT_TRUE(back.FromText(list.ToText(), &error)) << error;
    // One character per point shows that kinds and order survive. The PostTurnpt comes back as t,
    // just like the turnpoint before it.
    std::string kinds;
    for (const Point* p = back.GetFirstPoint(); p != nullptr; p = p->GetNext())
        kinds += p->GetTypeChar();
    EXPECT_EQ(kinds, "dttg");
    EXPECT_EQ(static_cast<const CtrlPoint*>(back.GetLastPoint())->GetCloseTime(), close);
    EXPECT_EQ(back.GetLastPoint()->GetAlt(), 800);

    Waypts bad;
    // Neither 31 February nor 25:00 exists, and one such time makes the whole text fail.
    EXPECT_FALSE(bad.FromText("03/07/2016\ng,45,6,0,03/07/2016 11:00:00,31/02/16 25:00\n", &error));
}
