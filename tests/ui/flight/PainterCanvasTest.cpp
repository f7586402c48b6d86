/*
 * Draws small figures through a PainterCanvas onto a 100 by 100 image and then reads single pixels
 * back to check where the colour went. The fixture owns the image, and each Paint call wraps it in
 * a new painter and canvas, so canvas settings end with the call while the pixels stay. Checks on
 * pixels therefore follow the Paint call, and they favour points just inside and just outside an
 * expected edge.
 */
#include "aerotally/ui/flight/PainterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/UiTestApp.h"

namespace {

constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kBlack = MakeColour(0, 0, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

class PainterCanvasTest : public ::testing::Test {
protected:
    PainterCanvasTest() : image(100, 100, QImage::Format_RGB32)
    {
        TestApp();
        // A new QImage holds undefined pixels, so the white checks depend on this fill.
        image.fill(Qt::white);
    }
    // Paints with a fresh canvas over the image.
    template <typename F> void Paint(F&& draw)
    {
        // Declared before the canvas, so the canvas is destroyed first and the painter has
        // finished with the image when Paint returns.
        QPainter painter(&image);
        PainterCanvas canvas(painter, QRect(0, 0, 100, 100));
        draw(canvas);
    }
    bool IsWhite(int x, int y) const { return image.pixelColor(x, y) == QColor(Qt::white); }
    QColor At(int x, int y) const { return image.pixelColor(x, y); }

    QImage image;
};

}  // namespace

TEST_F(PainterCanvasTest, MapsLogicalUnitsWithYUp)
{
    Paint([](Canvas& canvas) {
        canvas.SetMapMode(MapMode::Anisotropic);
        // The negative extent flips y: device y = 100 - logical y, so 10 and 30 become 90 and 70.
        // The right and bottom edges are exclusive, which leaves columns 10 to 29.
        canvas.SetWindowExt(100, -100);
        canvas.SetViewportExt(100, 100);
        canvas.SetViewportOrg(0, 100);
        canvas.SelectPen(Pen::None());
        canvas.SelectBrush(Brush::Solid(kRed));
        canvas.Rectangle({10, 10, 30, 30});  // logical y up: device rows 70 to 89
    });
    EXPECT_EQ(At(10, 89), QColor(Qt::red));
    EXPECT_EQ(At(29, 70), QColor(Qt::red));
    EXPECT_TRUE(IsWhite(9, 80));
    EXPECT_TRUE(IsWhite(30, 80));
    EXPECT_TRUE(IsWhite(20, 69));
    EXPECT_TRUE(IsWhite(20, 90));
}

TEST_F(PainterCanvasTest, LinesWithSolidAndDottedPens)
{
    Paint([](Canvas& canvas) {
        canvas.SelectPen(Pen::Solid(kBlack));
        canvas.MoveTo({0, 20});
        canvas.LineTo({99, 20});
        canvas.SelectPen(Pen::Dotted(kBlack));
        canvas.MoveTo({0, 60});
        canvas.LineTo({99, 60});
        canvas.SelectPen(Pen::Solid(kBlue, 5, PenUnits::Device));
        const CanvasPoint path[] = {{10, 80}, {90, 80}};
        canvas.Polyline(path);
    });
    int solid = 0, dotted = 0;
    for (int x = 0; x < 99; ++x) {
        solid += At(x, 20) == QColor(Qt::black);
        dotted += At(x, 60) == QColor(Qt::black);
    }
    // Of the 99 columns counted, one may be missing; column 99, where the line ends, is not
    // counted at all.
    EXPECT_GE(solid, 98);
    EXPECT_GT(dotted, 10);
    EXPECT_LT(dotted, 80);
    // Centred on row 80, the width covers rows 78 to 82.
    EXPECT_EQ(At(50, 78), QColor(Qt::blue));  // five pixels wide
    EXPECT_EQ(At(50, 82), QColor(Qt::blue));
    EXPECT_TRUE(IsWhite(50, 84));
}

TEST_F(PainterCanvasTest, PieFollowsTheArcDirection)
{
    // From the ray east to the ray north: a quarter counter-clockwise, three quarters clockwise.
    for (const ArcDirection direction : {ArcDirection::CounterClockwise, ArcDirection::Clockwise}) {
        // Without this, red from the first direction would still show in the second pass.
        image.fill(Qt::white);
        Paint([direction](Canvas& canvas) {
            canvas.SetArcDirection(direction);
            canvas.SelectPen(Pen::None());
            canvas.SelectBrush(Brush::Solid(kRed));
            canvas.Pie({0, 0, 100, 100}, {100, 50}, {50, 0});
        });
        const bool quarter = direction == ArcDirection::CounterClockwise;
        // (70, 30) lies in the upper right quarter, which only the counter-clockwise pie fills;
        // the next two points lie only in the clockwise one.
        EXPECT_EQ(IsWhite(70, 30), !quarter);
        EXPECT_EQ(IsWhite(30, 70), quarter);
        EXPECT_EQ(IsWhite(30, 30), quarter);
    }
}

TEST_F(PainterCanvasTest, ClipKeepsDrawingInside)
{
    Paint([](Canvas& canvas) {
        canvas.SetClip(CanvasRect{20, 20, 40, 40});
        canvas.SelectPen(Pen::None());
        canvas.SelectBrush(Brush::Solid(kRed));
        canvas.Rectangle({0, 0, 100, 100});
    });
    EXPECT_EQ(At(30, 30), QColor(Qt::red));
    EXPECT_TRUE(IsWhite(10, 10));
    // Inside the rectangle but right of the clip, so only the clip can keep it white.
    EXPECT_TRUE(IsWhite(45, 30));
}

TEST_F(PainterCanvasTest, TextOnAnOpaqueBackground)
{
    CanvasSize extent, lines, empty;
    int height = 0;
    Paint([&](Canvas& canvas) {
        // A failure here leaves only the lambda; the checks after Paint still run.
        ASSERT_TRUE(canvas.SelectFont(14));
        height = canvas.GetFontHeight();
        extent = canvas.GetTextExtent("Goal");
        lines = canvas.GetTextLinesExtent("Goal\r\nGoal");
        empty = canvas.GetTextExtent("");
        canvas.SetBackgroundColour(kBlue);
        canvas.SetTextColour(kRed);
        canvas.TextOut({5, 5}, "Goal");
    });
    EXPECT_EQ(height, 14);
    EXPECT_GT(extent.cx, 10);
    EXPECT_GT(extent.cy, 10);
    EXPECT_EQ(lines.cy, 2 * extent.cy);
    EXPECT_EQ(empty, (CanvasSize{0, 0}));
    // The cell's background shows at its top-left corner, nothing outside it.
    EXPECT_EQ(At(5, 5), QColor(Qt::blue));
    EXPECT_TRUE(IsWhite(4, 5));
    EXPECT_TRUE(IsWhite(5 + extent.cx + 1, 6));
}
