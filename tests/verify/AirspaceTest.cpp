/*
 * Checks when a fix infringes an airspace, how a check marks the airspaces of a list over a track,
 * and what export and drawing produce. Airspaces are built in metres around home, and the last fix
 * of a short track is the one judged. An airspace only answers for one fix; the marks live in
 * AirspaceCheck, so several checks can share one list. The restricted search is compared, fix by
 * fix, with a plain walk through the list.
 */
#include "verify/Airspace.h"

#include <cmath>
#include <memory>

#include "ZoneFixture.h"
#include "file/MemoryStream.h"
#include "platform/RecordingCanvas.h"
#include "verify/Cylinder.h"
#include "verify/PolySector.h"

namespace {

class AirspaceTest : public ZoneTest {
protected:
    // A circle of radius 1000 m around (east, north), as the airspace loader makes it.
    std::unique_ptr<Airspace> Circle(double east, double north, int floor = 0, int ceiling = 3000)
    {
        return std::make_unique<Airspace>(
            "Circle", 7, floor, ceiling,
            std::make_unique<Cylinder>(G(east, north), 1000.0, 0.0, CylinderRules{.exit = true, .clearLeg = true}));
    }
    // A right triangle with its corner at home, legs of 2000 m north and east.
    std::unique_ptr<Airspace> Triangle()
    {
        auto shape = std::make_unique<PolySector>();
        shape->AddPoint(std::make_unique<PolyPoint>(G(0, 0)));
        shape->AddPoint(std::make_unique<PolyPoint>(G(0, 2000)));
        shape->AddPoint(std::make_unique<PolyPoint>(G(2000, 0)));
        return std::make_unique<Airspace>("Triangle", 5, 0, 3000, std::move(shape));
    }
};

TEST_F(AirspaceTest, InfringementRules)
{
    struct Case {
        const char* name;
        Trackpts track;
        bool infringes;
    };
    // A row holds east, north, seconds and altitude, then optionally the barometric altitude and
    // the deleted mark. Floor and ceiling are exclusive: 500 is clear, 501 infringes. The fix must
    // lie in the bounding rectangle, 1000 m each way, before its leg counts, so the leg through
    // the centre that ends 3000 m east is clear. In the last case a leg from the deleted fix would
    // pass about 400 m from the centre, while the one from (900, 950) stays outside the circle.
    const Case cases[] = {
        {"inside", Track({{0, 0, 0, 1500}}), true},
        {"at the floor", Track({{0, 0, 0, 500}}), false},
        {"one metre above the floor", Track({{0, 0, 0, 501}}), true},
        {"at the ceiling", Track({{0, 0, 0, 2500}}), false},
        {"altitude 0", Track({{0, 0, 0, 0}}), false},
        {"outside the circle, in the rectangle", Track({{900, 900, 0, 1500}}), false},
        {"leg through the circle, in the rectangle", Track({{-3000, 900, 0, 1500}, {900, 900, 10, 1500}}), true},
        {"leg through the circle, beyond the rectangle", Track({{-3000, 0, 0, 1500}, {3000, 0, 10, 1500}}), false},
        {"deleted fix inside", Track({{0, 0, 0, 1500, 0, true}}), false},
        {"leg from a deleted fix", Track({{900, 950, 0, 1500}, {-900, 0, 5, 1500, 0, true}, {900, 900, 10, 1500}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto airspace = Circle(0, 0, 500, 2500);
        EXPECT_EQ(airspace->IsInfringedBy(Last(c.track), AltitudeSource::kGps), c.infringes);
    }
    // The flight's selector picks the altitude.
    auto airspace = Circle(0, 0, 500, 2500);
    // The same fix reads 1500 m by GPS, within the band, but 3000 m by barometer, above the 2500 m
    // ceiling.
    EXPECT_FALSE(airspace->IsInfringedBy(Last(Track({{0, 0, 0, 1500, 3000}})), AltitudeSource::kBarometric));
}

TEST_F(AirspaceTest, PolygonsAndShapelessAirspace)
{
    auto triangle = Triangle();
    // The sloping side runs where east plus north is 2000 m: 1800 + 1800 lies beyond it, 500 + 500
    // inside.
    EXPECT_FALSE(
        triangle->IsInfringedBy(Last(Track({{1800, 1800, 0, 1500}})), AltitudeSource::kGps));  // in the rectangle only
    EXPECT_TRUE(triangle->IsInfringedBy(Last(Track({{500, 500, 0, 1500}})), AltitudeSource::kGps));
    Airspace none("None", 1, 0, 99999, nullptr);
    EXPECT_FALSE(none.IsInfringedBy(Last(Track({{0, 0, 0, 1500}})), AltitudeSource::kGps));
    EXPECT_EQ(none.GetRect(), GridRect{});
}

TEST_F(AirspaceTest, ArcBulgeLiesInsideTheRectangle)
{
    // A half disc bulging east of its chord: a fix in the bulge infringes.
    auto shape = std::make_unique<PolySector>();
    const Vector north = Vector::Polar(5000, 0.0);
    // The arc runs clockwise about home from 5000 m north to 5000 m south. Both ends have east 0,
    // so a rectangle taken from them alone would have no width and would shut out the fix at 4500
    // m east.
    shape->AddPoint(std::make_unique<PolyPoint>(G(north.x, north.y), G(0, 0), G(-north.x, -north.y), 5000.0, true));
    Airspace half("Half", 3, 0, 3000, std::move(shape));
    EXPECT_TRUE(half.IsInfringedBy(Last(Track({{4500, 0, 0, 1500}})), AltitudeSource::kGps));
}

TEST_F(AirspaceTest, CheckNotesEveryInfringedAirspaceAndForgetsThemOnReset)
{
    AirspList list;
    AirspaceCheck check;
    EXPECT_FALSE(check.CheckFix(list, Last(Track({{0, 0, 0, 1500}})), AltitudeSource::kGps));
    list.Append(Circle(0, 0));
    list.Append(Circle(500, 0));
    list.Append(Circle(5000, 0));
    // The fix is 250 m from the first two centres and 4750 m from the third. The check must go on
    // after its first hit, or the second circle would stay unmarked.
    EXPECT_TRUE(check.CheckFix(list, Last(Track({{250, 0, 0, 1500}})), AltitudeSource::kGps));
    const Airspace* a = list.GetHead();
    EXPECT_TRUE(check.IsInfringed(*a));
    EXPECT_TRUE(check.IsInfringed(*a->GetNext()));
    EXPECT_FALSE(check.IsInfringed(*a->GetNext()->GetNext()));
    // Another flight's check of the same list starts clear, and so does this one once reset.
    EXPECT_FALSE(AirspaceCheck().IsInfringed(*a));
    check.Reset();
    EXPECT_FALSE(check.IsInfringed(*a));
}

// A restricted list finds airspaces by the cells of a grid over the area: every fix must meet
// the same airspaces, with the same marks, as the whole list met in turn. The track wanders
// through and beside circles, arc-sided polygons, shapeless and overlapping airspaces, some
// reaching below it, and beyond the area on both sides.
TEST_F(AirspaceTest, RestrictedListMarksWhatTheWholeListMarks)
{
    // Circles and polygons alternate over ten columns 700 m apart and six rows 900 m apart. Every
    // third has its ceiling at 1200 m, while the track flies at 1000 to 1899 m, so altitude
    // decides as well as position.
    const auto fill = [this](AirspList& list) {
        for (int i = 0; i < 60; ++i) {
            const double east = (i % 10) * 700.0, north = (i / 10) * 900.0;
            const int ceiling = i % 3 == 0 ? 1200 : 3000;
            if (i % 2 == 0) {
                list.Append(std::make_unique<Airspace>(
                    "Circle", 7, 0, ceiling,
                    std::make_unique<Cylinder>(G(east, north), 250.0 + 40 * (i % 7), 0.0,
                                               CylinderRules{.exit = true, .clearLeg = true})));
            } else {
                // The radius of 447.2 m is the hypotenuse of 400 and 200, the distance from the
                // arc's centre to both its ends. The arc reaches 47 m west of its chord and so
                // cuts into the polygon's east side.
                auto shape = std::make_unique<PolySector>();
                shape->AddPoint(std::make_unique<PolyPoint>(G(east, north - 200), G(east + 400, north),
                                                            G(east, north + 200), 447.2, true));
                shape->AddPoint(std::make_unique<PolyPoint>(G(east - 600, north + 200)));
                shape->AddPoint(std::make_unique<PolyPoint>(G(east - 600, north - 200)));
                list.Append(std::make_unique<Airspace>("Poly", 5, 0, ceiling, std::move(shape)));
            }
        }
        list.Append(std::make_unique<Airspace>("None", 1, 0, 99999, nullptr));
        list.Append(Circle(3000, 2500));  // over much of the area
    };
    AirspList list;
    fill(list);
    AirspaceCheck whole, restricted;
    // A zigzag with a fix every 20 m, from west of the airspaces to east of them.
    Trackpts track;
    for (int i = 0; i < 2000; ++i) {
        // East grows from -1500 to 8495 m while north swings between -300 and 5300 m, so the track
        // leaves the area to the west, east and north.
        const double east = -1500.0 + i * 5.0;
        const double north = 2500.0 + 2800.0 * std::sin(i / 150.0);
        track.Append(std::make_unique<TrackPoint>(LatLong(G(east, north)), 0, 1000 + (i * 7) % 900, At(i)));
    }
    const auto x = static_cast<std::int64_t>(Origin().x), y = static_cast<std::int64_t>(Origin().y);
    const GridRect area{x - 1000, y - 500, x + 7000, y + 5000};
    const AirspaceCheck::Restriction restriction(restricted, list, area);
    int infringing = 0;
    for (const TrackPoint* fix = static_cast<TrackPoint*>(track.GetHead()); fix != nullptr; fix = fix->GetNext()) {
        // Only the airspaces reaching into the area count under the restriction.
        bool expected = false;
        for (const Airspace* a = list.GetHead(); a != nullptr; a = a->GetNext()) {
            const GridRect& r = a->GetRect();
            if (r.right >= area.left && r.left <= area.right && r.bottom >= area.top && r.top <= area.bottom)
                expected = a->IsInfringedBy(*fix, AltitudeSource::kGps) || expected;
        }
        whole.CheckFix(list, *fix, AltitudeSource::kGps);
        ASSERT_EQ(restricted.CheckFix(list, *fix, AltitudeSource::kGps), expected) << SecondsOf(fix->GetTime());
        infringing += expected ? 1 : 0;
    }
    // Agreement would prove little if no fix infringed, or if every airspace ended up marked, so
    // both counts need a minimum.
    EXPECT_GT(infringing, 100);
    int clear = 0;
    for (const Airspace* a = list.GetHead(); a != nullptr; a = a->GetNext()) {
        // The marks can be compared although one check is restricted, because the shapes all lie
        // within the area: the southernmost circle reaches 490 m south, the area 500 m.
        EXPECT_EQ(restricted.IsInfringed(*a), whole.IsInfringed(*a)) << a->GetName() << " at " << a->GetRect().left;
        clear += whole.IsInfringed(*a) ? 0 : 1;
    }
    EXPECT_GT(clear, 5);
}

TEST_F(AirspaceTest, OpenAirText)
{
    MemoryStream empty;
    AirspList().WriteOpenAir(empty);
    EXPECT_EQ(empty.Device().Output(), "* Exported by Aerotally\r\n");

    AirspList list;
    // A line break in a name would start a new record, here a false AC line, so the export drops
    // it and AN WholeAC A stays one line. Ceiling 99999 is written as UNLIM, and 1852 m is one
    // nautical mile, DC 1.0000.
    list.Append(std::make_unique<Airspace>(
        "Whole\r\nAC A", 9, 0, 99999,
        std::make_unique<Cylinder>(Origin(), 1852.0, 0.0, CylinderRules{.exit = true, .clearLeg = true})));
    auto shape = std::make_unique<PolySector>();
    shape->AddPoint(std::make_unique<PolyPoint>(Home()));
    // Heights go out in feet, rounded to the nearest: 1000 m is 3280.8 ft and gives 3281, and the
    // 500 m below is 1640.4 and gives 1640.
    list.Append(std::make_unique<Airspace>("Band", 42, 1000, 2000, std::move(shape)));
    list.Append(std::make_unique<Airspace>("Empty", 0, 0, 500, nullptr));
    MemoryStream stream;
    list.WriteOpenAir(stream);
    EXPECT_EQ(stream.Device().Output(), "* Exported by Aerotally\r\n"
                                        "\r\nAC CTR\r\nAN WholeAC A\r\nAL SFC\r\nAH UNLIM\r\n"
                                        "V X=45:30:00 N 006:15:00 E\r\nDC 1.0000\r\n"
                                        "\r\nAC -\r\nAN Band\r\nAL 3281 FT\r\nAH 6562 FT\r\n"
                                        "DP 45:30:00 N 006:15:00 E\r\n"
                                        "\r\nAC -\r\nAN Empty\r\nAL SFC\r\nAH 1640 FT\r\n");
}

TEST_F(AirspaceTest, DrawnGreenUntilInfringedThenRed)
{
    Plotter plotter;
    auto canvas = std::make_shared<RecordingCanvas>(CanvasRect{0, 0, 800, 600});
    const TMGridRef o = Origin();
    plotter.SetView({static_cast<std::int64_t>(o.x) - 3000, static_cast<std::int64_t>(o.y) - 3000,
                     static_cast<std::int64_t>(o.x) + 3000, static_cast<std::int64_t>(o.y) + 3000},
                    0, 0, true);
    plotter.BeginPaint(canvas, MapMode::Isotropic);
    auto airspace = Triangle();
    const Pen before = canvas->GetPen();
    airspace->Draw(&plotter);
    ASSERT_FALSE(canvas->Ops().empty());
    EXPECT_EQ(canvas->Ops().back().pen.colour, MakeColour(50, 255, 50));
    // Clearing drops the green outline's operations, so the three lines counted below belong to
    // the red one alone.
    canvas->Clear();
    airspace->Draw(&plotter, true);
    EXPECT_EQ(canvas->Ops().back().pen.colour, MakeColour(255, 50, 50));
    EXPECT_EQ(canvas->GetPen(), before);
    // The outline closes: three edges from the last vertex round the ring.
    EXPECT_EQ(canvas->OpsOf(CanvasOp::Kind::Line).size(), 3u);
    plotter.EndPaint();
}

}  // namespace
