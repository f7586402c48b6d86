/*
 * Checks how a plotter turns grid metres into integer logical units, maps those to canvas pixels
 * and draws shapes through them. SetView picks a power-of-two scale and an origin, and BeginPaint
 * then sets up the canvas with them, so the view has to come first. The drawing tests paint on a
 * recording canvas and read back the operations it stored. Logical y grows northwards while device
 * y grows downwards, which is why signs flip between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/RecordingCanvas.h"
#include "verify/Plotter.h"

namespace {

using Kind = CanvasOp::Kind;

// A plotter showing the square 0..1000 m with 100 m margins (16 logical units a metre) on an
// 800 x 650 pixel canvas.
struct PaintedPlotter {
    Plotter plotter;
    std::shared_ptr<RecordingCanvas> canvas = std::make_shared<RecordingCanvas>(CanvasRect{0, 0, 800, 650});

    explicit PaintedPlotter(MapMode mode = MapMode::Isotropic)
    {
        // Has to precede BeginPaint, which leaves the plotter without a canvas when no view is
        // set.
        plotter.SetView({0, 0, 1000, 1000}, 100, 0, true);
        plotter.BeginPaint(canvas, mode);
    }
    std::vector<CanvasOp> Lines() const { return canvas->OpsOf(Kind::Line); }
};

}  // namespace

TEST(Plotter, ScaleIsTheLargestPowerOfTwoThatFits)
{
    struct Case {
        GridRect world;
        int a, b;
        bool store;
        std::int64_t numerator, denominator;
    };
    // Each expected scale is the last doubling that fits: 1200 m x 32 would be 38400, too wide,
    // while 1000 m x 32 = 32000 still passes. In the fourth case 8200 m x 2 = 16400 fits and x 4 =
    // 32800 does not.
    const Case cases[] = {
        {{0, 0, 1000, 1000}, 100, 0, true, 16, 1},    // 1200 x 16 = 19200
        {{0, 0, 200000, 1000}, 100, 0, true, 1, 8},   // 200200 / 8 = 25025
        {{0, 0, 1000, 1000}, 100, 0, false, 32, 1},   // margins ignored: 1000 x 32
        {{0, 0, 1000, 3000}, 100, 5000, true, 2, 1},  // height 3000 + 5000 + 200
        {{0, 0, 600000, 1000}, 100, 0, true, 1, 32},  // beyond 524 km: no 32-bit overflow
        {{-4000000000LL, 0, 4000000000LL, 10}, 0, 0, true, 1, 262144},
    };
    for (const Case& c : cases) {
        Plotter plotter;
        plotter.SetView(c.world, c.a, c.b, c.store);
        EXPECT_EQ(plotter.GetNumerator(), c.numerator) << c.world.right << " x " << c.world.bottom;
        EXPECT_EQ(plotter.GetDenominator(), c.denominator) << c.world.right << " x " << c.world.bottom;
        const CanvasRect& d = plotter.GetDeviceRect();
        EXPECT_LE(d.Width(), Plotter::kLogicalLimit);
        EXPECT_LE(d.Height(), Plotter::kLogicalLimit);
        EXPECT_GT(d.Width(), 0);
    }
}

TEST(Plotter, ViewCentresTheWorldOnLogicalZero)
{
    Plotter plotter;
    plotter.SetView({0, 0, 1000, 1000}, 100, 50, true);
    EXPECT_EQ(plotter.GetOriginX(), 500);
    EXPECT_EQ(plotter.GetOriginY(), 500);
    // The extra 50 m goes on the low-y side and leaves the origin at the centre of the world: (500
    // + 100 + 50) x 16 = 10400 below zero, but (500 + 100) x 16 = 9600 above it.
    EXPECT_EQ(plotter.GetDeviceRect(), (CanvasRect{-9600, -10400, 9600, 9600}));
    EXPECT_EQ(plotter.GridToLogical(500.9, 1000.0), (CanvasPoint{14, 8000}));
    // -0.1 m x 16 is -1.6, which truncation makes -1 where rounding down would give -2.
    EXPECT_EQ(plotter.GridToLogicalX(499.9), -1);  // truncated toward zero
    EXPECT_DOUBLE_EQ(plotter.LogicalToGridX(8), 500.5);
    EXPECT_DOUBLE_EQ(plotter.LogicalToMetres(-32), -2.0);

    // A wild fix cannot overflow the logical coordinates.
    EXPECT_GT(plotter.GridToLogicalX(1e300), 1000000);
    // Converting an infinity or a NaN to an integer is undefined in C++, so such values must be
    // limited first; a NaN becomes 0.
    EXPECT_LT(plotter.GridToLogicalY(-std::numeric_limits<double>::infinity()), -1000000);
    EXPECT_EQ(plotter.GridToLogicalX(std::numeric_limits<double>::quiet_NaN()), 0);

    // With the last argument false this view is temporary: the 1000 m square stays stored, and
    // Rescale works from it, giving 1200 x 16 again.
    plotter.SetView({0, 0, 200000, 200000}, 0, 0, false);
    plotter.Rescale(100, 0);  // back to the stored rectangle
    EXPECT_EQ(plotter.GetNumerator(), 16);
}

TEST(Plotter, BeginPaintWithoutViewDoesNothing)
{
    Plotter plotter;
    auto canvas = std::make_shared<RecordingCanvas>();
    plotter.BeginPaint(canvas, MapMode::Isotropic);
    EXPECT_FALSE(plotter.HasCanvas());
    // The map mode is still the canvas's initial one, so the refused call changed nothing on it.
    EXPECT_EQ(canvas->GetMapMode(), MapMode::Text);
    plotter.EllipseAt({0, 0}, 10, 10, false);  // no canvas: nothing drawn, no crash
    EXPECT_TRUE(canvas->Ops().empty());
}

TEST(Plotter, BeginPaintMapsNorthUpCentredInTheWindow)
{
    PaintedPlotter p;
    const RecordingCanvas& c = *p.canvas;
    ASSERT_TRUE(p.plotter.HasCanvas());
    // Isotropic: 19200 logical units on 600 pixels both ways, centred in 800 x 650.
    EXPECT_EQ(c.LogicalToDevice(CanvasPoint{-9600, 9600}), (CanvasPoint{100, 50}));   // north-west
    EXPECT_EQ(c.LogicalToDevice(CanvasPoint{9600, -9600}), (CanvasPoint{700, 650}));  // south-east
    EXPECT_EQ(c.LogicalToDevice(CanvasPoint{0, 0}), (CanvasPoint{400, 350}));
    // A pixel is 19200 / 600 = 32 logical units, and 13 x 32 = 416.
    EXPECT_EQ(c.GetFontHeight(), 416);  // 13 pixels
    EXPECT_EQ(c.GetBackgroundMode(), BackgroundMode::Transparent);
    EXPECT_EQ(p.plotter.DeviceToLogical(CanvasPoint{400, 350}), (CanvasPoint{0, 0}));
    // Mouse positions and sizes in metres: 2 m a pixel, north up.
    const MetricGrid centre = p.plotter.DeviceToGrid({400, 350});
    EXPECT_DOUBLE_EQ(centre.x, 500.0);
    // Ten pixels up the screen is 20 m further north, so y rises from 500 to 520.
    EXPECT_DOUBLE_EQ(p.plotter.DeviceToGrid({400, 340}).y, 520.0);
    EXPECT_DOUBLE_EQ(p.plotter.DeviceToMetric(CanvasSize{50, 50}).Distance(), std::hypot(100.0, 100.0));
    EXPECT_EQ(p.plotter.GridToDevice(MetricGrid(600, 500)), (CanvasPoint{450, 350}));
    EXPECT_EQ(p.plotter.VectorToDevice(Vector(100, -100)), (CanvasSize{50, -50}));
    EXPECT_DOUBLE_EQ(p.plotter.TextExtentVector("ab").DY(), 26.0);  // 416 logical units

    // Here the axes scale independently, so the south-east corner of the view lands on the corner
    // of the canvas instead of keeping the square's shape.
    PaintedPlotter stretched(MapMode::Anisotropic);
    EXPECT_EQ(stretched.canvas->LogicalToDevice(CanvasPoint{9600, -9600}), (CanvasPoint{800, 650}));

    // A canvas that cannot create the font keeps its default one, and painting still starts.
    auto noFonts = std::make_shared<RecordingCanvas>();
    noFonts->FailFonts(true);
    p.plotter.BeginPaint(noFonts, MapMode::Isotropic);
    EXPECT_EQ(noFonts->GetFontHeight(), RecordingCanvas::kDefaultFontHeight);
}

TEST(Plotter, OutlineEllipseIsAClosedFullTurn)
{
    for (int radius : {100, 10000}) {  // about 36 and 360 steps on screen
        PaintedPlotter p;
        // Turns a radius in pixels into logical units, because the number of steps depends on the
        // size on screen.
        const int logical = radius * 32;  // 32 logical units a pixel
        p.plotter.EllipseAt({0, 0}, logical, logical, false);
        const auto lines = p.Lines();
        ASSERT_FALSE(lines.empty());
        // It starts and ends at the box's corner direction (south-west of the centre).
        EXPECT_NEAR(lines.front().points[0].x, -logical * std::sqrt(0.5), 2.0);
        EXPECT_NEAR(lines.front().points[0].y, -logical * std::sqrt(0.5), 2.0);
        EXPECT_EQ(lines.front().points[0], lines.back().points[1]) << radius;
        // The step angle is 100 / sqrt(radius in pixels) degrees: 10 degrees for 100 pixels, 1
        // degree for 10000. Larger circles thus get more segments and still look round.
        const double steps = 360.0 / (100.0 / std::sqrt(radius));
        EXPECT_NEAR(static_cast<double>(lines.size()), steps, 3.0) << radius;
        for (const CanvasOp& op : lines)
            EXPECT_NEAR(std::hypot(op.points[1].x, op.points[1].y), logical, logical * 0.01);
    }
}

TEST(Plotter, ArcRunsClockwiseOnScreenOrTheOtherWay)
{
    PaintedPlotter p;
    const CanvasRect box{-3200, -3200, 3200, 3200};
    const CanvasPoint north{0, 3200}, east{3200, 0};

    // The north-east quarter has x and y at or above zero throughout, so one segment going the
    // wrong way round would show up.
    p.plotter.ArcAt(box, north, east, ArcDirection::Clockwise);  // the north-east quarter
    auto lines = p.Lines();
    EXPECT_EQ(lines.front().points[0], north);
    EXPECT_EQ(lines.back().points[1], east);
    for (const CanvasOp& op : lines)
        EXPECT_TRUE(op.points[1].x >= 0 && op.points[1].y >= 0);

    p.canvas->Clear();
    // Against the clock the two ends swap roles: the segments still step clockwise on screen, but
    // from the second point to the first, covering the other three quarters.
    p.plotter.ArcAt(box, north, east, ArcDirection::CounterClockwise);  // from east through south and west
    lines = p.Lines();
    EXPECT_EQ(lines.front().points[0], east);
    EXPECT_EQ(lines.back().points[1], north);
    bool west = false;
    for (const CanvasOp& op : lines)
        west = west || op.points[1].x < -3000;
    EXPECT_TRUE(west);

    p.canvas->Clear();
    // Equal ends leave no sweep to measure, and this must be taken as a whole turn, not as an
    // empty arc.
    p.plotter.ArcAt(box, east, east, ArcDirection::CounterClockwise);  // same start and end: full circle
    lines = p.Lines();
    EXPECT_EQ(lines.front().points[0], lines.back().points[1]);
    EXPECT_GT(lines.size(), 30u);

    p.canvas->Clear();
    // This call takes metres: centre, radii, start and end. The radius of 100 m becomes 1600
    // units, and the pie reaches the canvas as one operation with box corners, start and end.
    p.plotter.Arc(500, 500, 100, 100, 500, 600, 600, 500, ArcDirection::Clockwise, Plotter::ArcShape::Pie);
    const auto pies = p.canvas->OpsOf(Kind::Pie);
    ASSERT_EQ(pies.size(), 1u);
    EXPECT_EQ(pies[0].arcDirection, ArcDirection::Clockwise);
    EXPECT_EQ(pies[0].points, (std::vector<CanvasPoint>{{-1600, -1600}, {1600, 1600}, {0, 1600}, {1600, 0}}));
}

TEST(Plotter, RectanglesCrossesAndPolylines)
{
    PaintedPlotter p;
    p.plotter.Rectangle(500, 500, 501, 502, false);
    // Collects the end point of each side; the last one equals the first side's start, so the
    // outline is closed.
    std::vector<CanvasPoint> path;
    for (const CanvasOp& op : p.Lines())
        path.push_back(op.points[1]);
    EXPECT_EQ(path, (std::vector<CanvasPoint>{{0, 32}, {16, 32}, {16, 0}, {0, 0}}));
    EXPECT_EQ(p.Lines().front().points[0], (CanvasPoint{0, 0}));

    p.canvas->Clear();
    p.plotter.Rectangle(500, 500, 501, 502, true);
    // The sizes are half-widths in metres: 1 and 2 m reach 16 and 32 units either way from the
    // centre, joined by two diagonals.
    p.plotter.Cross(500, 500, 1, 2);
    ASSERT_EQ(p.canvas->OpsOf(Kind::Rectangle).size(), 1u);
    const auto lines = p.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<CanvasPoint>{{-16, -32}, {16, 32}}));
    EXPECT_EQ(lines[1].points, (std::vector<CanvasPoint>{{-16, 32}, {16, -32}}));

    const CanvasPoint tri[] = {{0, 0}, {10, 0}, {0, 10}};
    p.plotter.Polyline(tri, true);
    p.plotter.Polyline(tri, false);
    EXPECT_EQ(p.canvas->OpsOf(Kind::Polygon).size(), 1u);
    EXPECT_EQ(p.canvas->OpsOf(Kind::Polyline).size(), 1u);
}

TEST(Plotter, TextLinesGoDownOneFontHeightEach)
{
    PaintedPlotter p;
    p.plotter.TextAtPoint({100, 1000}, "Launch\r\nGoal", true);
    const auto texts = p.canvas->OpsOf(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Launch");
    EXPECT_EQ(texts[1].points[0], (CanvasPoint{100, 1000 - 416}));
    EXPECT_EQ(texts[0].backgroundMode, BackgroundMode::Opaque);
    EXPECT_EQ(p.canvas->GetBackgroundMode(), BackgroundMode::Transparent);  // restored

    // The width is that of the longest line, six characters of 208 units, and the height is two
    // lines of 416.
    EXPECT_EQ(p.plotter.TextExtent("Launch\r\nGoal"), (CanvasSize{6 * 208, 2 * 416}));
}
