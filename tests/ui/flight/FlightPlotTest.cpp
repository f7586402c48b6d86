/*
 * Exercises the flight plot inside the real frame: what it loads for each mode, how it frames the
 * map or chart, what it paints, how the pointer picks fixes, and what its menu commands change. A
 * test stores pilots and tracks in the database, calls Show with a key and a mode, and then reads
 * the plot, the status bar, the profile or the database. Showing a single flight also verifies it
 * and writes the outcome to its row, so even plain display tests touch the database. Tracks of a
 * whole task are read in the background and have to be waited for. The last tests call the text
 * functions directly, under a grid scope they set up themselves.
 */
#include "aerotally/ui/flight/FlightPlot.h"

#include <QClipboard>
#include <QMenu>
#include <QRubberBand>

#include <array>
#include <thread>

#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/doc/AdminLock.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/flight/FlightEdits.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "gps/IGCFile.h"
#include "platform/RecordingCanvas.h"
#include "support/TaskRows.h"
#include "ui/FlightFixture.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// The mode sits in the bits from 28 up and leaves the lower ones for a key: kWaypointsMode | 12
// asks for turnpoint 12, kChartMode | 0 for chart view 0. The largest, 7 << 28, still fits a
// positive 32-bit int.
constexpr int kWaypointsMode = 1 << 28;
constexpr int kChartMode = 2 << 28;
constexpr int kLandingMode = 4 << 28;
constexpr int kLiveMode = 5 << 28;
constexpr int kFinalTracksMode = 6 << 28;
constexpr int kVersionMode = 7 << 28;

class FlightPlotTest : public FlightFixture {
protected:
    CFlightPlot* Show(int key, int extra)
    {
        // What key means depends on the mode: a result, a version, or the task for all tracks. In
        // waypoints mode a key of 0 shows the task named in the low bits of extra, without a
        // flight.
        frame.ShowMainView(&Explorer(), nullptr, {"CFlightPlot", [] { return new CFlightPlot; }}, key, extra);
        auto* plot = Shown<CFlightPlot>();
        if (plot != nullptr) {
            // Pending events are handled and the plot painted at once, so that positions asked for
            // afterwards belong to the plot as it is shown. Null is returned when the main view is
            // no flight plot.
            QApplication::processEvents();
            plot->repaint();
        }
        return plot;
    }
    static QPoint DeviceOf(const CFlightPlot& plot, const TrackPoint& fix)
    {
        // The pixel holds for the present scale and framing, so it has to be asked for again after
        // a zoom or another showing.
        const CanvasPoint p = plot.GetPlotter().GridToDevice(fix.GetGridRef());
        return {p.x, p.y};
    }
    static TrackPoint* FixAt(const CFlightPlot& plot, int index)
    {
        // Needs a loaded flight and an index below its fix count. Tests look the fix up again
        // after each edit, since an edit can insert or remove fixes.
        TrackPoint* fix = plot.GetFlight(0)->GetHead();
        for (int i = 0; i < index; ++i)
            fix = fix->GetNext();
        return fix;
    }
    static void MoveTo(CFlightPlot& plot, QPoint at) { QTest::mouseMove(&plot, at); }
    std::string Status() const { return frame.StatusText().toStdString(); }
};

TEST_F(FlightPlotTest, TheTasksWaypointsShowTheTaskFramedWithItsDistances)
{
    AddPilot(1);
    CFlightPlot* plot = Show(0, kWaypointsMode | kTask);
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->VerifyTask(), nullptr);
    EXPECT_EQ(plot->FlightCount(), 0);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with these words.
    EXPECT_EQ(plot->InfoText().rfind("Task Day", 0), 0u) << plot->InfoText();
    EXPECT_NE(plot->InfoText().find("Dist: "), std::string::npos);
    EXPECT_NE(plot->InfoText().find("SS: "), std::string::npos);
    // Framed on the zones: the start's 5 km and the goal's far side lie inside.
    const GridRect world = plot->GetPlotter().GetWorldRect();
    const GridRect zones = plot->VerifyTask()->GetBoundingRect(Framing::kExitStartByCentre);
    EXPECT_EQ(world, zones);
    // A task shown without a flight leaves the pilot's result as it was.
    EXPECT_EQ(Number("select resRealType from tblResult where resPk=1"), 0);
}

TEST_F(FlightPlotTest, AFlightIsVerifiedIntoItsResultAtEveryShowingButReadOnce)
{
    AddPilot(1);
    FlyCourse(1);
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1);
    EXPECT_EQ(Number("select resRealType from tblResult where resPk=1"), 9) << plot->InfoText();
    const std::string first = plot->InfoText();
    EXPECT_NE(first.find("GOAL!"), std::string::npos) << first;
    EXPECT_NE(first.find("Altitude: Baro+GPS"), std::string::npos) << first;
    // Kept to compare addresses at the second showing; the fix count is kept to tell the live
    // track from this one.
    const Flight* read = plot->GetFlight(0);
    const auto fixes = read->GetCount();

    // Shown again: the same flight object, verified and written again, the label as long.
    Db().ExecuteScript("update tblResult set resRealType=0 where resPk=1");
    // The result type was just set to 0, so the 9 read below can only come from this second
    // showing, while the unchanged address shows that the flight was not loaded anew.
    ASSERT_EQ(Show(1, kWaypointsMode), plot);
    EXPECT_EQ(plot->GetFlight(0), read);
    EXPECT_EQ(Number("select resRealType from tblResult where resPk=1"), 9);
    EXPECT_EQ(plot->InfoText(), first);

    // The live track is another file.
    StoreTrack(1, Fly(Along({{0, 0}, {5000, 0}}, 1000)), true);
    Show(1, kLiveMode);
    ASSERT_EQ(plot->FlightCount(), 1);
    // The live track has 6 fixes, from 0 to 5000 m in steps of 1000 m, fewer than the full course.
    EXPECT_NE(plot->GetFlight(0)->GetCount(), fixes);
}

TEST_F(FlightPlotTest, InfoTextsOfResultsWithoutTracksAndOfComparisons)
{
    AddPilot(1);
    AddPilot(2);
    FlyCourse(1);
    StoreTrack(2, Fly(Along({{0, 0}, {20000, 0}}, 1000)));
    // A result typed by hand has no track to show.
    Db().ExecuteScript("update tblResult set resRealType=2, resFlags=64 where resPk=2");
    CFlightPlot* plot = Show(2, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    // Pilot 2 does have a track stored; the state of the result keeps it from being loaded.
    EXPECT_EQ(plot->FlightCount(), 0);
    EXPECT_EQ(plot->InfoText(), "0002. P Pilot2,   DID NOT FLY");

    // A comparison with a result of another task is dropped.
    Db().ExecuteScript("insert into tblTask (tasPk, evtPk, gapPk, tasName) values (2, 1, 1, 'Other');"
                       "insert into tblResult (resPk, pilPk, tasPk) values (50, 2, 2);");
    // Result 50 belongs to task 2. The choice is removed from the explorer itself and not merely
    // ignored by the plot.
    Explorer().SetComparison(explorer::TrackComparison::OtherResult(50));
    Show(1, kWaypointsMode);
    EXPECT_EQ(Explorer().Comparison(), explorer::TrackComparison());
    EXPECT_EQ(plot->ComparisonFlight(), nullptr);

    // With the download: the same pilot's final track, and what the result holds.
    Explorer().SetComparison(explorer::TrackComparison::OwnDownload());
    StoreTrack(1, Fly(Along({{0, 0}, {5000, 0}}, 1000)), true);
    // The comparison must be chosen before Show. The live track becomes flight 0 and the pilot's
    // final track the comparison flight.
    Show(1, kLiveMode);
    ASSERT_NE(plot->ComparisonFlight(), nullptr);
    EXPECT_NE(plot->InfoText().find("   Actual: GOAL, "), std::string::npos) << plot->InfoText();
    Explorer().SetComparison({});
}

TEST_F(FlightPlotTest, OneTurnpointShowsItsTimesFramedOnItsZone)
{
    AddPilot(1);
    FlyCourse(1);
    CFlightPlot* plot = Show(1, kWaypointsMode | 12);
    // Number 12 in the low bits is the key of TP1. The flight starts at 12:05:00 with a fix every
    // 20 s, so fix 19 comes 380 s later, at 12:11:20.
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->SelectedPoint(), nullptr);
    EXPECT_EQ(plot->SelectedPoint()->m_Name, "TP1");
    // TP1 is reached 1 km before its centre, by fix 19 at 12:11:20; a turnpoint closes with
    // the window.
    EXPECT_NE(plot->InfoText().find(", Closed: 13:00:00\r\nEntered: 12:11:20 at "), std::string::npos)
        << plot->InfoText();
    // The frame is the turnpoint's own zone, not the task's.
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), plot->SelectedPoint()->GetBoundingRect());

    // A key that names no turnpoint of the task shows the whole task.
    Show(1, kWaypointsMode | 99);
    EXPECT_EQ(plot->SelectedPoint(), nullptr);
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), plot->VerifyTask()->GetBoundingRect(Framing::kExitStartByCentre));
}

TEST_F(FlightPlotTest, AVersionIsVerifiedIntoItsOwnRowNotTheResult)
{
    AddPilot(1);
    // The track goes 20 km east, 20 km north and 1 km further, enough to reach goal. The 7 is the
    // key of the version row, while the pilot's result has key 1.
    StoreVersion(7, Fly(Along({{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}}, 1000)));

    CFlightPlot* plot = Show(7, kVersionMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1) << plot->InfoText();
    // The outcome 9 lands in the version's row and the result keeps its 0, so looking at an old
    // version cannot change the standings.
    EXPECT_EQ(Number("select verType from tblVersion where verPk=7"), 9);
    EXPECT_EQ(Number("select resRealType from tblResult where resPk=1"), 0);
}

TEST_F(FlightPlotTest, LandingAndChartFramings)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {3000, 0}}, 1000)));
    CFlightPlot* plot = Show(1, kLandingMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1);
    // Without landing marks the last fix is framed.
    const TrackPoint* last = plot->GetFlight(0)->GetTail();
    // Makes sure that the fallback is what gets tested: with no landing marked, the frame is a 500
    // m square centred on the last fix.
    ASSERT_FALSE(last->m_Landing);
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), (GridRect{last->GetGridX() - 250, last->GetGridY() - 250,
                                                           last->GetGridX() + 250, last->GetGridY() + 250}));

    // A chart spans its flight: 4 fixes 20 s apart, and 300 s on each side.
    Show(1, kChartMode | 0);
    // The horizontal axis is in seconds from the first fix. Four fixes end at 60 s, which gives
    // -300 to 360.
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), (GridRect{-300, 0, 60 + 300, 10000}));
}

TEST_F(FlightPlotTest, AChartWithoutFixesSpansTheTasksWindow)
{
    AddPilot(1);
    // Every fix lies before the window, so none is read.
    StoreTrack(1, Fly({{0, 0}, {1000, 0}}, 9 * 3600));
    CFlightPlot* plot = Show(1, kChartMode);
    ASSERT_NE(plot, nullptr);
    // A flight whose fixes were all left out still counts as a flight, but has no times to span.
    ASSERT_EQ(plot->FlightCount(), 1);
    // The task's two-hour window stands in for them: 7200 s and 300 s on each side give -300 to
    // 7500.
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), (GridRect{-300, 0, 2 * 3600 + 300, 10000}));
}

TEST_F(FlightPlotTest, PaintsTheTaskOneWideTrackAndTheLabel)
{
    AddPilot(1);
    FlyCourse(1);
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    // The recording canvas keeps each drawing call with its pen, text and points, so the checks
    // need no pixels.
    auto canvas = std::make_shared<RecordingCanvas>(CanvasRect{0, 0, 600, 500});
    plot->PaintOn(canvas);
    bool wideTrack = false;
    // One flight is drawn with a pen 2 wide; a single such line is enough here.
    for (const CanvasOp& op : canvas->OpsOf(CanvasOp::Kind::Line))
        wideTrack = wideTrack || op.pen.width == 2;
    EXPECT_TRUE(wideTrack);
    // The whole task: every control point with its name.
    std::string names;
    for (const CanvasOp& op : canvas->OpsOf(CanvasOp::Kind::Text))
        names += op.text + " ";
    for (const CourseTurnpoint& t : kRaceCourse)
        EXPECT_NE(names.find(t.name), std::string::npos) << t.name;
    // The label's first line at device (2, 2), on an opaque background.
    const std::string firstLine = plot->InfoText().substr(0, plot->InfoText().find("\r\n"));
    bool labelled = false;
    for (const CanvasOp& op : canvas->OpsOf(CanvasOp::Kind::Text)) {
        // Names, distances and further label lines are text calls too, so everything but the
        // label's first line is passed over.
        if (op.text != firstLine)
            continue;
        labelled = true;
        // The point is recorded in logical units and has to be converted before it is compared
        // with pixels; the tolerance of 1 takes up rounding.
        const CanvasPoint at = canvas->LogicalToDevice(op.points.front());
        EXPECT_NEAR(at.x, 2, 1);
        EXPECT_NEAR(at.y, 2, 1);
        EXPECT_EQ(op.backgroundMode, BackgroundMode::Opaque);
    }
    EXPECT_TRUE(labelled) << firstLine;
}

TEST_F(FlightPlotTest, TheChartsTracesArePaintedInTheirColours)
{
    AddPilot(1);
    FlyCourse(1);
    // One altitude trace in red as a line, one speed trace in blue.
    profile.WriteInt("View0", "NumUsed", 2);
    // Stored attribute numbers are used here: Trace0 is 4, the GPS altitude, and Trace1 is 1, the
    // speed. The entries are written before the plot is shown.
    profile.WriteInt("View0", "Trace0", 4);
    profile.WriteInt("View0", "Colour0", 1);
    profile.WriteInt("View0", "Style0", 3);
    profile.WriteInt("View0", "Trace1", 1);
    profile.WriteInt("View0", "Colour1", 3);
    profile.WriteInt("View0", "Style1", 3);
    CFlightPlot* plot = Show(1, kChartMode);
    ASSERT_NE(plot, nullptr);
    // Renders the widget itself, unlike the recording canvas, so the colours that really reach the
    // screen can be counted.
    const QImage image = plot->grab().toImage();
    int red = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for each pixel of exactly this red. More than 50 of them rules out a few
            // stray points.
            red += c == QColor(238, 0, 0);
            blue += c == QColor(0, 0, 255);
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
}

// ---- All tracks ------------------------------------------------------------------------------

class AllTracksTest : public FlightPlotTest {
protected:
    void Register(int pilots)
    {
        for (int pilot = 1; pilot <= pilots; ++pilot) {
            AddPilot(pilot);
            // Each pilot flies 10 m further than the one before, from 4010 m for pilot 1 to 6500 m
            // for pilot 250.
            StoreTrack(pilot, Fly(Along({{0, 0}, {4000.0 + pilot * 10, 0}}, 2000)));
        }
        // None of these flights has been shown and verified, so type and distance are set directly
        // before the points rows are made.
        Db().ExecuteScript("update tblResult set resRealType=4, resDistance=4000");
        MakePointsRows();
    }
};

TEST_F(AllTracksTest, EveryFlownPilotIsDrawnBeyondTheOldTableSize)
{
    Register(250);
    CFlightPlot* plot = Show(kTask, kFinalTracksMode);
    ASSERT_NE(plot, nullptr);
    // The tracks arrive from a background reader. Waiting for a count above 0 as well keeps the
    // wait from ending before the reader has delivered. The minute allows for 250 files.
    ASSERT_TRUE(WaitFor([&] { return !plot->IsReadingTracks() && plot->FlightCount() > 0; }, 60000));
    EXPECT_EQ(plot->FlightCount(), 250);
    EXPECT_EQ(plot->InfoText(), "All Flights");
}

TEST_F(AllTracksTest, TheWindowKeepsHandlingEventsWhileRowZerosLockIsHeld)
{
    Register(3);
    // Holding this lock stops the reader at its first row, which keeps the test in the middle of
    // the reading for as long as it likes.
    HeldLock download(doc.Locks().dnl[0]);
    CFlightPlot* plot = Show(kTask, kFinalTracksMode);
    ASSERT_NE(plot, nullptr);
    // Events are handled: a queued call runs while the reader waits.
    bool ran = false;
    // A queued call runs only when the event loop gets to it. If the interface thread were waiting
    // for the lock itself, ran would stay false.
    QMetaObject::invokeMethod(
        plot, [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(WaitFor([&] { return ran; }));
    EXPECT_TRUE(plot->IsReadingTracks());
    // Nothing is shown from a reading still under way; the three flights appear after the release.
    EXPECT_EQ(plot->FlightCount(), 0);
    download.Release();
    EXPECT_TRUE(WaitFor([&] { return plot->FlightCount() == 3; }));
}

// The reader is a job of the document that has nothing in hand: leaving the file stops it
// without a question and waits for its thread before the file goes.
TEST_F(AllTracksTest, LeavingTheFileStopsTheReaderUnasked)
{
    Register(3);
    HeldLock download(doc.Locks().dnl[0]);
    CFlightPlot* plot = Show(kTask, kFinalTracksMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(plot->IsReadingTracks());
    // The lock is still held here, so the reader has to give up its wait for the lock or this call
    // would not come back.
    EXPECT_TRUE(doc.StopThreads());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_FALSE(plot->IsReadingTracks());
    EXPECT_FALSE(doc.Jobs().Any());
    // Frees the lock and leaves 100 ms for a reader that had survived to deliver its flights. The
    // count of 0 shows that none did.
    download.Release();
    QTest::qWait(100);
    EXPECT_EQ(plot->FlightCount(), 0);
}

// ---- Hover and zoom --------------------------------------------------------------------------

TEST_F(FlightPlotTest, TheMarkFollowsThePointerFromFixToFix)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1);
    for (int i = 0; i < 3; ++i) {
        // Fixes lie 5 km apart, far enough for each to have its own pixel, so the fix itself is
        // found and not the segment beside it.
        MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, i)));
        EXPECT_EQ(plot->Hover().fix, FixAt(*plot, i)) << i;
        EXPECT_FALSE(plot->Hover().segment);
        EXPECT_NE(plot->HoverText().find("Dist to Goal: "), std::string::npos) << plot->HoverText();
    }
    // Far from every fix the last one stays marked; the status bar follows the pointer.
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 2)) + QPoint(0, 150));
    // The mark does not go away when the pointer leaves; it changes when another fix or segment is
    // found.
    EXPECT_EQ(plot->Hover().fix, FixAt(*plot, 2));
    EXPECT_EQ(Status().rfind("GEO: ", 0), 0u) << Status();
    EXPECT_NE(Status().find(",  TM: "), std::string::npos);
}

TEST_F(FlightPlotTest, ADeletedFixIsHoveredButNeverTheSegmentEndingAtIt)
{
    AddPilot(1);
    // Uneven steps, so that the segment past a deleted fix has its middle away from it.
    StoreTrack(1, Fly({{0, 0}, {5000, 0}, {10000, 0}, {20000, 0}}));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    const QPoint a = DeviceOf(*plot, *FixAt(*plot, 1));
    const QPoint b = DeviceOf(*plot, *FixAt(*plot, 2));
    // This is at 7.5 km, halfway between fixes 1 and 2. Once fix 2 is deleted, a segment from fix
    // 1 to fix 3 has its middle at 12.5 km, out of reach of this pixel.
    const QPoint middle = (a + b) / 2;
    MoveTo(*plot, middle);
    // A segment is named by the fix it ends at, so between fixes 1 and 2 the hover holds fix 2
    // with the segment flag set.
    EXPECT_EQ(plot->Hover().fix, FixAt(*plot, 2));
    EXPECT_TRUE(plot->Hover().segment);
    EXPECT_EQ(plot->HoverText().rfind("Elapsed: 20.0 secs\r\nBearing: ", 0), 0u) << plot->HoverText();

    FixAt(*plot, 2)->m_Deleted = true;
    // Moves to another fix first. Otherwise the mark left over from the earlier move to the middle
    // could be mistaken for a new find.
    MoveTo(*plot, a);
    MoveTo(*plot, middle);
    EXPECT_FALSE(plot->Hover().segment);
    MoveTo(*plot, b);
    EXPECT_EQ(plot->Hover().fix, FixAt(*plot, 2));
}

TEST_F(FlightPlotTest, BesideAComparisonFlightNoSegmentAndTheComparisonFixMarked)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    StoreTrack(1, Fly(Along({{0, 1000}, {20000, 1000}}, 5000)), true);
    Explorer().SetComparison(explorer::TrackComparison::OwnDownload());
    CFlightPlot* plot = Show(1, kLiveMode);
    // Cleared straight after the showing: the plot has loaded its comparison flight by then and
    // keeps it, as the check below confirms.
    Explorer().SetComparison({});
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->ComparisonFlight(), nullptr);
    // Halfway between two fixes a single flight would give a segment; beside a comparison flight
    // it gives none.
    MoveTo(*plot, (DeviceOf(*plot, *FixAt(*plot, 1)) + DeviceOf(*plot, *FixAt(*plot, 2))) / 2);
    EXPECT_FALSE(plot->Hover().segment);
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 3)));
    ASSERT_EQ(plot->Hover().fix, FixAt(*plot, 3));
    ASSERT_NE(plot->ComparisonFix(), nullptr);
    // The partner fix is found by time. The two tracks run 1 km apart, and both have their fix 3
    // at the same moment.
    EXPECT_EQ(plot->ComparisonFix()->GetTime(), FixAt(*plot, 3)->GetTime());
    EXPECT_EQ(plot->HoverText().rfind("This\r\nBaro Alt: ", 0), 0u) << plot->HoverText();
}

TEST_F(FlightPlotTest, DragZoomsAndDoubleClickGoesBackToTheFullExtent)
{
    AddPilot(1);
    AddPilot(2);
    FlyCourse(1);
    FlyCourse(2);
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    const GridRect full = plot->GetPlotter().GetWorldRect();
    // Pixels for each grid unit, as a fraction held by the plotter; a larger value means zoomed
    // in.
    const auto scale = [&] { return plot->GetPlotter().GetNumerator() * 1.0 / plot->GetPlotter().GetDenominator(); };
    const double fullScale = scale();

    frame.ShowStatusText("before");
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that the move carries the left button as held down, which is what makes it
    // a drag. No button changes state in the move itself, hence NoButton as the first of the two.
    QMouseEvent drag(QEvent::MouseMove, QPointF(200, 180), plot->mapToGlobal(QPointF(200, 180)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &drag);
    EXPECT_TRUE(plot->findChild<QRubberBand*>()->isVisible());
    // While dragging, the pointer's position is not written to the status bar.
    EXPECT_EQ(Status(), "before");
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(200, 180));
    EXPECT_GT(scale(), fullScale);
    // Zooming changes the scale and keeps the full extent, so a double click can return to exactly
    // the first scale.
    EXPECT_EQ(plot->GetPlotter().GetWorldRect(), full);

    // A click without moving both ways does not zoom.
    const double zoomed = scale();
    // Press and release at one point span no rectangle, so there is nothing to zoom to.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(scale(), zoomed);

    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(scale(), fullScale);
}

TEST_F(AllTracksTest, SeveralFlightsGiveOnlyTheRubberBand)
{
    Register(2);
    CFlightPlot* plot = Show(kTask, kFinalTracksMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(WaitFor([&] { return plot->FlightCount() == 2; }));
    // Paints once with the flights that have just arrived, before a pixel position is taken from
    // the plotter.
    plot->repaint();
    frame.ShowStatusText("before");
    MoveTo(*plot, DeviceOf(*plot, *plot->GetFlight(0)->GetHead()));
    // With more than one flight loaded no fix is picked, even with the pointer right on one, and
    // the status bar is left alone.
    EXPECT_EQ(plot->Hover().fix, nullptr);
    EXPECT_EQ(Status(), "before");
}

TEST_F(FlightPlotTest, TheChartCursorShowsTheTracesUntilTheLastFix)
{
    AddPilot(1);
    FlyCourse(1);
    profile.WriteInt("View0", "NumUsed", 1);
    profile.WriteInt("View0", "Trace0", 4);
    CFlightPlot* plot = Show(1, kChartMode);
    ASSERT_NE(plot, nullptr);
    // The left edge of the chart lies before the first fix, since the chart begins 300 s earlier.
    // The text there already gives the first fix, 12:05:00.
    MoveTo(*plot, QPoint(0, 100));
    EXPECT_EQ(plot->ChartCursor(), 0);
    EXPECT_EQ(plot->HoverText(), "Time: 12:05:00  G Alt: 1500 m");
    EXPECT_EQ(Status(), "Time: 12:05:00  G Alt: 1500 m");
}

// ---- Texts -----------------------------------------------------------------------------------

// ---- Menus and point edits

// The item with that text, in the menu or one of its submenus.
QAction* Item(const QMenu& menu, const QString& text)
{
    // Searches depth first and returns the first item whose text matches exactly, or null when
    // there is none. The tests also use null to show that a command is not offered.
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu() != nullptr)
            if (QAction* inner = Item(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Runs the command of the hovered item's menu.
void RunItem(CFlightPlot& plot, const QString& text)
{
    // A new menu is made for each command, because its items and their ticks depend on the
    // settings and the hovered fix at that moment. It has to live until the action has run.
    const auto menu = plot.MakeContextMenu();
    QAction* action = Item(*menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    action->trigger();
}

TEST_F(FlightPlotTest, TheDisplayMenuShowsTheSettingsAndChangesThem)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    const auto menu = plot->MakeContextMenu();
    EXPECT_TRUE(Item(*menu, "Speed")->isChecked());
    EXPECT_FALSE(Item(*menu, "Time")->isChecked());
    EXPECT_TRUE(Item(*menu, "d°mm'ss.ss\"")->isChecked());
    EXPECT_TRUE(Item(*menu, "Show OS Gridref")->isChecked());
    EXPECT_TRUE(Item(*menu, "True Altitude")->isChecked());
    EXPECT_FALSE(Item(*menu, "Baro Altitude")->isChecked());
    // The pointer is over no segment, and the command is not in the menu.
    EXPECT_EQ(Item(*menu, "Copy Data"), nullptr);

    // Gives -1 for an entry never written, so a stored 0, which means switched off, can be told
    // from an unset one.
    const auto setting = [&](const char* entry) { return profile.GetInt("Plot", entry, -1); };
    RunItem(*plot, "Altitude");
    EXPECT_EQ(setting("TrkColour"), 7);
    // The same lat/long format chosen again turns the lat/long part off, a third time on.
    for (const int expected : {2, 0, 2}) {
        RunItem(*plot, "d°mm.mmmm'");
        EXPECT_EQ(setting("ShowGEO"), expected);
    }
    RunItem(*plot, "Show UTM");
    EXPECT_EQ(setting("ShowUTM"), 0);
    RunItem(*plot, "Baro Altitude");
    EXPECT_EQ(setting("Annotate"), 5);
    // The menu made at the start keeps its old ticks; a fresh one shows the new setting.
    EXPECT_TRUE(Item(*plot->MakeContextMenu(), "Baro Altitude")->isChecked());
}

TEST_F(FlightPlotTest, AnEditPassesTheAdminGateIsStoredAsAVersionAndVerifiedAgain)
{
    AddPilot(1);
    FlyCourse(1);
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    // With a password set, an edit has to ask for it. The test supplies none, so the first attempt
    // is refused and must leave both the flight and the version table untouched.
    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("", "Tower42"));
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 5)));
    const auto menu = plot->MakeContextMenu();
    for (const char* item : {"Started Here", "Landed Here", "Delete Point", "Move Point", "Measure", "Measure To..."})
        EXPECT_TRUE(Item(*menu, item)->isEnabled()) << item;

    // Nobody gives the password: nothing changes.
    RunItem(*plot, "Landed Here");
    EXPECT_FALSE(FixAt(*plot, 5)->m_Finish);
    EXPECT_EQ(Number("select count(*) from tblVersion"), 0);

    // With the password empty again, the same command passes the gate.
    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("Tower42", ""));
    // A planted value that no verification is expected to leave: if it is gone after the edit, the
    // result was written again.
    Db().ExecuteScript("update tblResult set resRealType=77 where resPk=1");
    RunItem(*plot, "Landed Here");
    EXPECT_EQ(Number("select count(*) from tblVersion where resPk=1"), 1);
    EXPECT_NE(Number("select resRealType from tblResult where resPk=1"), 77);
    // The flight shown is the one stored, with its declaration.
    ASSERT_EQ(plot->FlightCount(), 1);
    EXPECT_TRUE(fixedit::IsDeclaredLanding(*FixAt(*plot, 5)));
    EXPECT_EQ(plot->GetFlight(0)->m_FinishFix, FixAt(*plot, 5));

    // The edit has loaded and framed the flight again, so the pointer is set on the fix anew
    // before the menu is made.
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 5)));
    const auto declared = plot->MakeContextMenu();
    // A declared landing can be taken back, while the other edits on that fix stay closed until it
    // is.
    EXPECT_TRUE(Item(*declared, "Landed Here")->isChecked());
    EXPECT_FALSE(Item(*declared, "Started Here")->isEnabled());
    EXPECT_FALSE(Item(*declared, "Delete Point")->isEnabled());
}

TEST_F(FlightPlotTest, AMoveEndsAtTheNextButtonUpAndMovingTheFixAgainRestoresIt)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    const QPoint at = DeviceOf(*plot, *FixAt(*plot, 2));
    MoveTo(*plot, at);
    RunItem(*plot, "Move Point");
    // The command only arms the move. The place comes from the next release of a button over the
    // plot.
    EXPECT_TRUE(plot->IsEditPending());
    EXPECT_EQ(plot->cursor().shape(), Qt::CrossCursor);
    // While the move waits the mark stays on its fix.
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 1)));
    EXPECT_EQ(plot->Hover().fix, FixAt(*plot, 2));

    // Taken before the release, because the flight shown afterwards is the edited one.
    const std::int64_t before = FixAt(*plot, 2)->GetGridY();
    // Screen rows grow downwards and grid values upwards, so 40 pixels up adds to Y. At some 20 m
    // a pixel that is about 800 m, well over the 500 checked below.
    QTest::mouseRelease(plot, Qt::LeftButton, {}, at - QPoint(0, 40));
    EXPECT_FALSE(plot->IsEditPending());
    EXPECT_NE(plot->cursor().shape(), Qt::CrossCursor);
    ASSERT_EQ(plot->GetFlight(0)->GetCount(), 6);
    EXPECT_TRUE(fixedit::IsMovedAway(*FixAt(*plot, 2)));
    EXPECT_TRUE(fixedit::IsInsertedCopy(*FixAt(*plot, 3)));
    EXPECT_GT(FixAt(*plot, 3)->GetGridY(), before + 500);
    EXPECT_EQ(FixAt(*plot, 3)->GetTime(), FixAt(*plot, 2)->GetTime());
    EXPECT_EQ(Number("select count(*) from tblVersion where resPk=1"), 1);

    // The original fix stays where it was recorded and is found there, not at the place it was
    // moved to.
    MoveTo(*plot, at);
    EXPECT_TRUE(Item(*plot->MakeContextMenu(), "Move Point")->isChecked());
    RunItem(*plot, "Move Point");
    // On a moved fix the command undoes the move at once and waits for no button. It is stored
    // like any other edit, as a second version.
    EXPECT_FALSE(plot->IsEditPending());
    ASSERT_EQ(plot->GetFlight(0)->GetCount(), 5);
    EXPECT_FALSE(FixAt(*plot, 2)->m_Event);
    EXPECT_EQ(Number("select count(*) from tblVersion where resPk=1"), 2) << ::testing::PrintToString(prompt.Texts());
}

TEST_F(FlightPlotTest, OnAVersionTheEditsAreGreyed)
{
    AddPilot(1);
    StoreVersion(7, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(7, kVersionMode);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->FlightCount(), 1);
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 1)));
    const auto menu = plot->MakeContextMenu();
    for (const char* item : {"Started Here", "Landed Here", "Delete Point", "Move Point"})
        EXPECT_FALSE(Item(*menu, item)->isEnabled()) << item;
    // Measuring changes nothing in the track, so it stays open on a version.
    EXPECT_TRUE(Item(*menu, "Measure")->isEnabled());
}

TEST_F(FlightPlotTest, CopyDataPutsTheSegmentsStepOnTheClipboard)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    MoveTo(*plot, (DeviceOf(*plot, *FixAt(*plot, 1)) + DeviceOf(*plot, *FixAt(*plot, 2))) / 2);
    ASSERT_TRUE(plot->Hover().segment);
    const auto menu = plot->MakeContextMenu();
    // Over a segment the menu is just this one command, without the display settings or the edits.
    ASSERT_EQ(menu->actions().size(), 1);
    // Emptied first, so that the text found afterwards must come from the command.
    QGuiApplication::clipboard()->clear();
    menu->actions().front()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), plot->HoverText());
    EXPECT_EQ(plot->HoverText().rfind("Elapsed: 20.0 secs", 0), 0u);
}

struct ChosenTurnpoint : ChoicePrompt {
    // A negative index means that the user cancelled the choice.
    int index = -1;
    std::string asked;
    int Choose(std::string_view text, const std::vector<std::string>&) override
    {
        asked = text;
        return index;
    }
};

TEST_F(FlightPlotTest, MeasuresFromAFixToThePointerAndToATurnpoint)
{
    AddPilot(1);
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 5000)));
    CFlightPlot* plot = Show(1, kWaypointsMode);
    ASSERT_NE(plot, nullptr);
    MoveTo(*plot, DeviceOf(*plot, *FixAt(*plot, 0)));
    RunItem(*plot, "Measure");
    EXPECT_TRUE(plot->IsEditPending());
    // Any button ends a pending measurement: here the right one does, over the last fix 20 km to
    // the east.
    QTest::mouseRelease(plot, Qt::RightButton, {}, DeviceOf(*plot, *FixAt(*plot, 4)));
    EXPECT_FALSE(plot->IsEditPending());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Information);
    const auto figure = [&](std::size_t message, const std::string& label) {
        // The at call throws when there is no such message, so a missing measurement cannot pass
        // unnoticed.
        const std::string text = prompt.Texts().at(message);
        const auto at = text.find(label);
        return at == std::string::npos ? NAN : std::stod(text.substr(at + label.size()));
    };
    // A pixel is some 20 m here.
    EXPECT_NEAR(figure(0, "Distance (Planar): "), 20000, 60) << prompt.Texts()[0];
    // The end point is a pixel and not the fix itself, which is why this bearing and the distance
    // above have wide tolerances.
    EXPECT_NEAR(figure(0, "Bearing: "), 90, 0.5);

    // To the turnpoint 20 km east with its 1 km cylinder; cancelled, nothing is measured.
    ChosenTurnpoint chooser;
    ServiceScope<ChoicePrompt> chooserScope{chooser};
    // The chooser still answers -1 here, so the question is asked and no second message follows.
    RunItem(*plot, "Measure To...");
    EXPECT_EQ(chooser.asked, "Choose a waypoint from the list.");
    EXPECT_EQ(prompt.Messages().size(), 1u);
    // Entry 2 is the turnpoint 20 km east. Its exact position is used, so the distance now agrees
    // within 2 m instead of 60 m.
    chooser.index = 2;
    RunItem(*plot, "Measure To...");
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_NEAR(figure(1, "Distance (Planar): "), 20000, 2) << prompt.Texts()[1];
    // The distance to the cylinder is the distance to its centre less the radius of 1000 m, once
    // on each earth model.
    EXPECT_NEAR(figure(1, "To Radius (WGS84): "), figure(1, "Distance (WGS84): ") - 1000, 0.01);
    EXPECT_NEAR(figure(1, "To Radius (Sphere): "), figure(1, "Distance (Sphere): ") - 1000, 0.01);
    EXPECT_FALSE(std::isnan(figure(1, "To Adjusted (Sphere): ")));
}

TEST(FlightHoverText, PositionsShowTheChosenPartsAndOsOnlyInItsWindow)
{
    const auto at = [](double lon, double lat) {
        // Returns the place together with a grid laid around it, because a grid reference can be
        // made from the place only while such a grid is in force.
        const LatLong place = LatLong::FromDegrees(lon, lat);
        return std::make_pair(LocalGrid::ForTask(place, false), place);
    };
    {
        const auto [grid, place] = at(6.0, 45.0);
        // Has to come before the grid reference below, which is computed in the grid of this
        // scope.
        const GridScope scope(grid);
        const TMGridRef p(place);
        const std::string all = FormatPosition(p, ",  ", PositionFormat{});
        EXPECT_EQ(all.rfind("GEO: N45", 0), 0u) << all;
        EXPECT_NE(all.find(",  UTM: "), std::string::npos);
        EXPECT_NE(all.find(",  TM: "), std::string::npos);
        // At 6 degrees east, 45 north the OS part is left out, even in the next check, which asks
        // for it together with TM.
        EXPECT_EQ(all.find("OS: "), std::string::npos);
        EXPECT_EQ(FormatPosition(p, "|", PositionFormat{0, false, true, true}),
                  text::Format("TM: %6.1f, %7.1f", p.x, p.y));
    }
    {
        const auto [grid, place] = at(-1.5, 52.0);
        const GridScope scope(grid);
        const std::string text = FormatPosition(TMGridRef(place), "|", PositionFormat{0, false, false, true});
        // The OS part brings its separator along even when it is the only part, so the text begins
        // with the bar.
        EXPECT_EQ(text.rfind("|OS: ", 0), 0u) << text;
    }
}

TEST(FlightHoverText, CoincidentFixesAreListedAsRuns)
{
    const GridScope scope(LocalGrid::ForTask(TaskRows::Place(0, 0), false));
    // Fixes 0, 1, 2 and 4, 5 at one place, 3 and 6 elsewhere.
    const Flight flight = Fly({{0, 0}, {0, 0}, {0, 0}, {500, 0}, {0, 0}, {0, 0}, {900, 0}, {0, 0}});
    // Fixes are 20 s apart from 12:05:00. The run holding the fix itself gives just its end, fix 2
    // at 12:05:40; fixes 4 and 5 give a range and fix 7, alone, a single time.
    EXPECT_EQ(CoincidentRuns(*flight.GetHead()), "-12:05:40\r\n          12:06:20-12:06:40\r\n          12:07:20");
    // The search looks forward only: the last fix shares its place with six earlier ones and still
    // lists none.
    EXPECT_EQ(CoincidentRuns(*flight.GetTail()), "");
}

TEST(FlightHoverText, TheChartCursorBeyondTheLastFixIsAnError)
{
    // Laid before the flight is built, since its positions are given in metres on this grid.
    const GridScope scope(LocalGrid::ForTask(TaskRows::Place(0, 0), false));
    const Flight flight = Fly({{0, 0}, {100, 0}});
    const ChartRow rows[] = {
        {0, ChartKind::kGpsAltitude, 0}, {0, ChartKind::kLogGpsVario, 0}, {0, ChartKind::kNone, 0}};
    // The log vario trace shows the plain one; a row without a trace adds nothing.
    EXPECT_EQ(ChartCursorText(flight, TaskRows::At(12, 5, 10), rows, TaskRows::At(11, 0)),
              "Time: 12:05:10  G Alt: 1510 m  G Var: 0.5 m/s");
    // The second and last fix is at 12:05:20, so this cursor is one second past the flight and has
    // no values to show.
    EXPECT_EQ(ChartCursorText(flight, TaskRows::At(12, 5, 21), rows, TaskRows::At(11, 0)), "ERROR");
}

}  // namespace
