/*
 * Draws a short synthetic flight through a plotter onto a recording canvas and checks the
 * operations the canvas stored. The fixture builds seven evenly spaced fixes, sets a view around
 * them and begins painting, so a test only marks fixes, calls one drawing method of the flight and
 * reads back lines, ellipses and texts. Expectations rest on the order of the recorded operations
 * as well as on colour and pen. The shared canvas keeps growing within a test, so a check for an
 * empty canvas has to come before the first real drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "TrackFixture.h"
#include "platform/RecordingCanvas.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"

namespace {

// The flight, plotter and canvas are built anew for each test, so marks set on fixes in one test
// can't reach another.
class FlightDrawingTest : public TrackFixture {
protected:
    FlightDrawingTest()
    {
        // Fix i lies at 10 * i seconds and 100 * i m north with GPS altitude 1000 + 10 * i, so fix
        // 6 is at 60 s, 600 m and 1060. The counts and altitude limits in the tests depend on
        // these numbers.
        for (int i = 0; i < 7; ++i)
            m_flight.Append(Fix(0, 100.0 * i, 10.0 * i, 1000 + 10 * i, 900 + 10 * i));
        const auto x = static_cast<std::int64_t>(m_origin.x);
        const auto y = static_cast<std::int64_t>(m_origin.y);
        // The view reaches 1000 to every side of the origin, which leaves room for the whole 600 m
        // track.
        m_plotter.SetView({x - 1000, y - 1000, x + 1000, y + 1000}, 0, 0, true);
        m_plotter.BeginPaint(m_canvas, MapMode::Isotropic);
    }
    // Hides the fixture's At, which turns seconds into a time; the tests therefore write
    // TrackFixture::At when they need a time. The index counts from the head and must stay within
    // 0..6 to give a fix.
    TrackPoint* At(int i) const
    {
        TrackPoint* fix = m_flight.GetHead();
        while (i-- > 0)
            fix = fix->GetNext();
        return fix;
    }
    std::vector<CanvasOp> Lines() const { return m_canvas->OpsOf(CanvasOp::Kind::Line); }

    Flight m_flight;
    Plotter m_plotter;
    // Created by its member initialiser, hence already there when the constructor body hands it to
    // BeginPaint.
    std::shared_ptr<RecordingCanvas> m_canvas = std::make_shared<RecordingCanvas>();
};

TEST_F(FlightDrawingTest, TrackColoursFollowEventsAndMarks)
{
    // Each fix gets a different mark, so that every segment takes another branch of the colouring
    // and can be told from its neighbours by pen.
    m_flight.m_BeginFix = At(1);
    At(1)->m_Begin = true;
    At(3)->m_Infringement = true;
    At(4)->m_Deleted = true;
    At(5)->m_Retimed = true;
    At(5)->m_Landing = true;
    At(2)->m_PilotEvent = 2;
    m_flight.DrawColouredTrack(m_plotter, TrackFixture::At(0), TrackColour::kAveragedSpeed, 3);

    const std::vector<CanvasOp> lines = Lines();
    // Fixes 1..6: grey up to the launch, ramp, red, a two-line cross, dotted, grey after landing.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].pen.colour, 13816530u);
    EXPECT_EQ(lines[0].pen.width, 3);
    EXPECT_NE(lines[1].pen.colour, 13816530u);
    EXPECT_EQ(lines[2].pen.colour, 255u);
    // 10526975 is 0xA0A0FF; with red in the low byte, as in the plain red 255 above, that is a
    // pale red.
    EXPECT_EQ(lines[3].pen.colour, 10526975u);
    EXPECT_EQ(lines[4].pen.colour, 10526975u);
    EXPECT_EQ(lines[5].pen.style, PenStyle::Dot);
    EXPECT_EQ(lines[5].pen.width, 1);
    EXPECT_EQ(lines[6].pen.colour, 13816530u);
    // Fix 5's segment starts at fix 3, the usable previous fix.
    EXPECT_EQ(lines[5].points[0], m_plotter.GridToLogical(At(3)->GetGridRef()));
    EXPECT_EQ(m_canvas->OpsOf(CanvasOp::Kind::Ellipse).size(), 1u);
    const std::vector<CanvasOp> texts = m_canvas->OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Level 2");
}

TEST_F(FlightDrawingTest, DataChartRowsLegendsAndMarks)
{
    const ChartRow rows[] = {{0, ChartKind::kGpsAltitude, 0, ChartStyle::kLine, 0},
                             {1, ChartKind::kTrackSpeed, 0, ChartStyle::kBar, 12345}};
    // A manual flight has no chart even though fixes are present, so the canvas must still be
    // empty after this call.
    m_flight.m_Manual = true;
    m_flight.DrawDataChart(m_plotter, TrackFixture::At(0), rows);
    EXPECT_TRUE(m_canvas->Ops().empty());

    m_flight.m_Manual = false;
    // The altitude limits are set by hand to those of the seven fixes, 1000 for fix 0 and 1060 for
    // fix 6.
    m_flight.m_GPSMin = 1000;
    m_flight.m_GPSMax = 1060;
    At(2)->m_Landing = true;
    // The finish comes one fix after the landing, which shows that the change of colour starts
    // after the finish and not at the landing.
    At(3)->m_Event = At(3)->m_Finish = true;
    m_flight.DrawDataChart(m_plotter, TrackFixture::At(0), rows);

    const std::vector<CanvasOp> texts = m_canvas->OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "GPS Altitude");
    // The second legend takes the colour given in its row, the same one the bars before the finish
    // are drawn with.
    EXPECT_EQ(texts[1].textColour, 12345u);
    int landing = 0, finish = 0, afterFinish = 0, bars = 0;
    for (const CanvasOp& op : Lines()) {
        // Each comparison adds 0 or 1. The landing mark must match in both colour and dotted
        // style.
        landing += op.pen.colour == 150 && op.pen.style == PenStyle::Dot;
        finish += op.pen.colour == 250;
        afterFinish += op.pen.colour == 16752800;
        bars += op.pen.colour == 12345;
    }
    EXPECT_EQ(landing, 2);  // across both bands
    EXPECT_EQ(finish, 2);
    EXPECT_EQ(bars, 4);         // fixes 0..3
    EXPECT_EQ(afterFinish, 6);  // fixes 4..6: a line and a bar each
}

TEST_F(FlightDrawingTest, DataChartStandsUprightAndLeavesTheTextColour)
{
    // The plotter's logical y grows upwards; bars rise from their base on screen.
    m_flight.m_GPSMin = 1000;
    m_flight.m_GPSMax = 1060;
    const Colour first = 111, second = 222;
    const ChartRow rows[] = {{0, ChartKind::kGpsAltitude, 0, ChartStyle::kBar, first},
                             {1, ChartKind::kGpsAltitude, 0, ChartStyle::kBar, second}};
    // SetTextColour returns the colour it replaces, so this call sets a known value and the one
    // after the chart reads back what the chart left behind.
    m_canvas->SetTextColour(0);
    m_flight.DrawDataChart(m_plotter, TrackFixture::At(0), rows);
    EXPECT_EQ(m_canvas->SetTextColour(0), 0u) << "the text drawn after the chart keeps its colour";

    // On the device y grows downwards: a larger value is lower on the screen, the reverse of the
    // plotter's logical y.
    const auto screenY = [&](CanvasPoint p) { return m_canvas->LogicalToDevice(p).y; };
    // Both extremes start at the far end of the int range so that the first bar replaces them.
    int firstBandLowest = std::numeric_limits<int>::min();
    int secondBandHighest = std::numeric_limits<int>::max();
    int bars = 0;
    for (const CanvasOp& op : Lines()) {
        if (op.pen.colour != first && op.pen.colour != second)
            continue;
        ++bars;
        const int base = screenY(op.points[0]), tip = screenY(op.points[1]);
        // Equality is allowed because fix 0 lies exactly at the minimum of 1000 and its bar can
        // have no height.
        EXPECT_GE(base, tip);
        if (op.pen.colour == first)
            firstBandLowest = std::max({firstBandLowest, base, tip});
        else
            secondBandHighest = std::min({secondBandHighest, base, tip});
    }
    // Seven fixes in each of two rows.
    EXPECT_EQ(bars, 14);
    EXPECT_LE(firstBandLowest, secondBandHighest);
    // The highest fix fills its band.
    const CanvasOp last = Lines().back();
    EXPECT_GT(screenY(last.points[0]) - screenY(last.points[1]), 100);
    // The legends stand at the top of their bands, the second below the first.
    const std::vector<CanvasOp> texts = m_canvas->OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_LT(screenY(texts[0].points[0]), screenY(texts[1].points[0]));
    EXPECT_LT(screenY(texts[0].points[0]), firstBandLowest);
}

TEST_F(FlightDrawingTest, EventLabelsInOrderClearOfEachOther)
{
    auto task = TaskRows()
                    .Launch("L", 0, 0)
                    .Start("S", 0, 0, 3000)
                    .Turn("A", 15000, 0, 1000)
                    .ES("E", 15000, 15000, 2000)
                    .Goal("G", 15000, 17000, 400)
                    .Build();
    ASSERT_NE(task, nullptr);
    // With the limit at 5 s, all six 10 s steps between the seven fixes count as gaps, hence six
    // gap labels.
    task->m_LiveMaxGap = 5;
    At(1)->m_Begin = true;
    At(5)->m_Landing = true;
    m_flight.m_BestFix = At(4);
    m_flight.m_Started = true;
    m_flight.m_SSTime = At(2)->GetTime();
    m_flight.m_HasGPS = true;
    m_flight.m_GPSMax = 1060;
    m_flight.ListEvents(m_plotter, *task, nullptr, EventLabels::kEventsAndGaps);

    // Texts and colours are gathered in step, so an index into one is valid for the other: 9 is
    // the start opening and 10 the pilot's own start.
    std::vector<std::string> texts;
    std::vector<Colour> colours;
    for (const CanvasOp& op : m_canvas->OpsOf(CanvasOp::Kind::Text)) {
        texts.push_back(op.text);
        colours.push_back(op.textColour);
    }
    // Fixes 10 s apart: every one is followed by a gap over 5 s.
    const std::vector<std::string> expected = {
        "Landed",         "Launch Decl",    "Gap of 10 secs", "Gap of 10 secs", "Gap of 10 secs", "Gap of 10 secs",
        "Gap of 10 secs", "Gap of 10 secs", "Best Position",  "Start Open",     "Started",        "Max GPS Alt: 1060"};
    // Compares the whole list, so a missing, additional or reordered label fails. The order is by
    // kind of event, not by time: the landing at fix 5 comes before the launch at fix 1.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(colours[9], 40960u);
    EXPECT_EQ(colours[10], 255u);
    // No two labels share a place.
    const std::vector<CanvasOp> ops = m_canvas->OpsOf(CanvasOp::Kind::Text);
    for (std::size_t i = 0; i < ops.size(); ++i)
        for (std::size_t j = i + 1; j < ops.size(); ++j)
            EXPECT_NE(ops[i].points[0], ops[j].points[0]) << texts[i] << " / " << texts[j];
}

}  // namespace
