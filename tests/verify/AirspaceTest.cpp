#include "verify/Airspace.h"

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
        EXPECT_EQ(airspace->IsClear(), !c.infringes);
    }
    // The flight's selector picks the altitude.
    auto airspace = Circle(0, 0, 500, 2500);
    EXPECT_FALSE(airspace->IsInfringedBy(Last(Track({{0, 0, 0, 1500, 3000}})), AltitudeSource::kBarometric));
}

TEST_F(AirspaceTest, PolygonsAndShapelessAirspace)
{
    auto triangle = Triangle();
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
    shape->AddPoint(std::make_unique<PolyPoint>(G(north.x, north.y), G(0, 0), G(-north.x, -north.y), 5000.0, true));
    Airspace half("Half", 3, 0, 3000, std::move(shape));
    EXPECT_TRUE(half.IsInfringedBy(Last(Track({{4500, 0, 0, 1500}})), AltitudeSource::kGps));
}

TEST_F(AirspaceTest, ListMarksEveryInfringedAirspace)
{
    AirspList list;
    EXPECT_FALSE(list.CheckFix(Last(Track({{0, 0, 0, 1500}})), AltitudeSource::kGps));
    list.Append(Circle(0, 0));
    list.Append(Circle(500, 0));
    list.Append(Circle(5000, 0));
    EXPECT_TRUE(list.CheckFix(Last(Track({{250, 0, 0, 1500}})), AltitudeSource::kGps));
    const Airspace* a = list.GetHead();
    EXPECT_FALSE(a->IsClear());
    EXPECT_FALSE(a->GetNext()->IsClear());
    EXPECT_TRUE(a->GetNext()->GetNext()->IsClear());
}

TEST_F(AirspaceTest, OpenAirText)
{
    MemoryStream empty;
    AirspList().WriteOpenAir(empty);
    EXPECT_EQ(empty.Device().Output(), "* Exported by Aerotally\r\n");

    AirspList list;
    list.Append(std::make_unique<Airspace>(
        "Whole\r\nAC A", 9, 0, 99999,
        std::make_unique<Cylinder>(Origin(), 1852.0, 0.0, CylinderRules{.exit = true, .clearLeg = true})));
    auto shape = std::make_unique<PolySector>();
    shape->AddPoint(std::make_unique<PolyPoint>(Home()));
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
    airspace->IsInfringedBy(Last(Track({{500, 500, 0, 1500}})), AltitudeSource::kGps);
    canvas->Clear();
    airspace->Draw(&plotter);
    EXPECT_EQ(canvas->Ops().back().pen.colour, MakeColour(255, 50, 50));
    EXPECT_EQ(canvas->GetPen(), before);
    // The outline closes: three edges from the last vertex round the ring.
    EXPECT_EQ(canvas->OpsOf(CanvasOp::Kind::Line).size(), 3u);
    plotter.EndPaint();
}

}  // namespace
