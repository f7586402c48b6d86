/*
 * Checks the canvas's coordinate mapping, drawing state and text measuring on a RecordingCanvas,
 * which keeps a list of drawing operations that the tests read back. The mapping tests set window
 * and viewport and convert points both ways. The others draw or measure and then compare the
 * recorded operations, the sizes or the state left behind.
 */
#include <gtest/gtest.h>

#include "platform/RecordingCanvas.h"

TEST(Canvas, AnisotropicMappingRoundTripsAndFlipsY)
{
    RecordingCanvas canvas;
    canvas.SetMapMode(MapMode::Anisotropic);
    canvas.SetWindowOrg(-100, 100);
    ASSERT_TRUE(canvas.SetWindowExt(200, -400));
    canvas.SetViewportOrg(10, 20);
    ASSERT_TRUE(canvas.SetViewportExt(400, 400));

    EXPECT_TRUE(canvas.IsYUp());
    // The scales are 400/200 = 2 across and 400/-400 = -1 down. So the window origin lands on the
    // viewport origin, and (100, -300) gives 200*2+10 = 410 and -400*-1+20 = 420.
    EXPECT_EQ(canvas.LogicalToDevice(CanvasPoint{-100, 100}), (CanvasPoint{10, 20}));
    EXPECT_EQ(canvas.LogicalToDevice(CanvasPoint{100, -300}), (CanvasPoint{410, 420}));
    EXPECT_EQ(canvas.DeviceToLogical(CanvasPoint{410, 420}), (CanvasPoint{100, -300}));
    // Sizes keep their sign and scale by the magnitude.
    EXPECT_EQ(canvas.LogicalToDevice(CanvasSize{10, 10}), (CanvasSize{20, 10}));
    EXPECT_EQ(canvas.DeviceToLogical(CanvasSize{-20, 10}), (CanvasSize{-10, 10}));
}

TEST(Canvas, IsotropicMappingShrinksTheLargerScale)
{
    RecordingCanvas canvas;
    canvas.SetMapMode(MapMode::Isotropic);
    canvas.SetWindowExt(1000, -1000);
    // The window extent has to be set first, as the viewport is fitted to it. The scales 0.8 and
    // 0.5 differ, so the smaller is used for both: 500 by 500. Below, 0.3 beats 0.9 and the height
    // keeps its sign: -300.
    canvas.SetViewportExt(800, 500);
    EXPECT_EQ(canvas.GetViewportExt(), (CanvasSize{500, 500}));
    canvas.SetViewportExt(300, -900);
    EXPECT_EQ(canvas.GetViewportExt(), (CanvasSize{300, -300}));
}

TEST(Canvas, TextModeAndZeroExtentsKeepTheMapping)
{
    RecordingCanvas canvas;
    canvas.SetWindowExt(10, 10);  // ignored in text mode
    canvas.SetViewportOrg(5, 5);
    EXPECT_EQ(canvas.LogicalToDevice(CanvasPoint{1, 2}), (CanvasPoint{6, 7}));
    // Extents can be set in this mode, so the refusals below are due to the zeros. One zero
    // rejects the whole pair: the valid 10 beside it is not taken either.
    canvas.SetMapMode(MapMode::Anisotropic);
    EXPECT_FALSE(canvas.SetWindowExt(0, 10));
    EXPECT_FALSE(canvas.SetViewportExt(10, 0));
    EXPECT_EQ(canvas.GetWindowExt(), (CanvasSize{1, 1}));
}

TEST(Canvas, SelectionReturnsThePreviousStateForRestoring)
{
    RecordingCanvas canvas;
    const Pen red = Pen::Solid(MakeColour(255, 0, 0), 3, PenUnits::Logical);
    {
        // The scoped objects put the former pen and brush back at the end of the block, so the
        // rectangle is drawn with the defaults.
        ScopedPen pen(canvas, red);
        ScopedBrush brush(canvas, Brush::Hollow());
        canvas.MoveTo({0, 0});
        canvas.LineTo({5, 5});
    }
    canvas.Rectangle({0, 0, 2, 2});

    // MoveTo records nothing; the two operations are the line and the rectangle.
    ASSERT_EQ(canvas.Ops().size(), 2u);
    EXPECT_EQ(canvas.Ops()[0].pen, red);
    EXPECT_TRUE(canvas.Ops()[0].brush.hollow);
    EXPECT_EQ(canvas.Ops()[1].pen, Pen{});
    EXPECT_FALSE(canvas.Ops()[1].brush.hollow);
    // The rectangle leaves the position where the line ended.
    EXPECT_EQ(canvas.GetCurrentPosition(), (CanvasPoint{5, 5}));
    EXPECT_EQ(RedOf(red.colour), 255);
    EXPECT_EQ(BlueOf(MakeColour(1, 2, 3)), 3);
}

TEST(Canvas, MultiLineTextGoesDownTheDeviceAndMeasuresEachLine)
{
    RecordingCanvas canvas;
    // At height 20 a character measures 10 across, so "abcd" is 40 wide and three lines are 60
    // high.
    ASSERT_TRUE(canvas.SelectFont(20));
    canvas.TextLines({10, 10}, "ab\r\ncd");
    const auto texts = canvas.OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].points[0], (CanvasPoint{10, 30}));  // y grows downwards in text mode

    // An empty line between breaks counts as a blank; one after the last break does not.
    EXPECT_EQ(canvas.GetTextLinesExtent("abcd\r\n\r\nab"), (CanvasSize{40, 60}));
    EXPECT_EQ(canvas.GetTextLinesExtent("ab\r\n"), (CanvasSize{20, 20}));
    EXPECT_EQ(canvas.GetTextLinesExtent(""), (CanvasSize{0, 0}));
    // Characters, not bytes: "°" is two bytes of UTF-8.
    EXPECT_EQ(canvas.GetTextExtent("5°"), (CanvasSize{20, 20}));
}

TEST(Canvas, FailedFontKeepsThePreviousOne)
{
    RecordingCanvas canvas;
    ASSERT_TRUE(canvas.SelectFont(30));
    canvas.FailFonts(true);
    EXPECT_FALSE(canvas.SelectFont(12));
    EXPECT_FALSE(canvas.SelectFont(0));
    // Neither the failed font nor the height of 0 has replaced the 30 chosen first.
    EXPECT_EQ(canvas.GetFontHeight(), 30);
}
