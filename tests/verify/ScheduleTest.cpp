/*
 * Tests how flights are merged into time slots and replayed. AddFlight moves a track's fixes into
 * the schedule, SetPilotCount makes room for the markers, and Rewind or Seek chooses the slot that
 * the next Step or PlayNext shows. A step moves the markers of pilots with a fix in that slot, and
 * PaintMarkers draws from the markers, so the order of these calls decides the results.
 */
#include <gtest/gtest.h>

#include "TrackFixture.h"
#include "platform/RecordingCanvas.h"
#include "verify/Plotter.h"
#include "verify/Schedule.h"

namespace {

class ScheduleTest : public TrackFixture {
protected:
    // Fixes at the given seconds after 12:00, 100 m apart.
    Trackpts Track(std::initializer_list<double> seconds, double east = 0.0) const
    {
        Trackpts track;
        // Raised before each fix is made, so the first one lies at 100 m north, not at 0.
        double north = 0.0;
        for (const double s : seconds)
            track.Append(Fix(east, north += 100.0, s, 1000));
        return track;
    }
    static std::vector<int> SlotSizes(const Schedule& schedule)
    {
        std::vector<int> sizes;
        for (const TimeSlot* s = schedule.GetFirst(); s != nullptr; s = s->GetNext()) {
            int n = 0;
            for (const SchedPoint* p = s->GetFirstPoint(); p != nullptr; p = p->GetNext())
                ++n;
            sizes.push_back(n);
        }
        return sizes;
    }
};

TEST_F(ScheduleTest, TracksMergeIntoSlotsOfOneInstant)
{
    Schedule schedule;
    Trackpts a = Track({0, 10, 20, 30});
    Trackpts b = Track({5, 10, 30, 40}, 500);
    schedule.AddFlight(a, 0, 7);
    schedule.AddFlight(b, 1, 8);
    schedule.SetPilotCount(2);
    EXPECT_TRUE(a.IsEmpty());
    // The slots are 0, 5, 10, 20, 30 and 40 s; both tracks have a fix at 10 and at 30, hence the
    // two twos.
    EXPECT_EQ(SlotSizes(schedule), (std::vector<int>{1, 1, 2, 1, 2, 1}));
    const TimeSlot* ten = schedule.GetFirst()->GetNext()->GetNext();
    EXPECT_EQ(ten->GetFirstPoint()->m_Pilot, 1);  // the most recently added first
    EXPECT_EQ(ten->GetFirstPoint()->m_Fix->m_ReplayTag, 8);
    EXPECT_EQ(schedule.GetLast()->GetTime(), Point::ToLocalTime(At(40)));

    // Stepped from the start the markers follow the tracks; the delays are track seconds.
    schedule.Rewind();
    // Shows the slot at 0 s and returns the wait until the one at 5 s: 5 track seconds times 1000.
    EXPECT_EQ(schedule.PlayNext(1000), 5000);
    EXPECT_EQ(schedule.GetMarker(0)->GetTime(), At(0));
    EXPECT_EQ(schedule.GetMarker(1), nullptr);
    EXPECT_EQ(schedule.PlayNext(1000), 5000);
    EXPECT_EQ(schedule.GetMarker(1)->GetTime(), At(5));
    // -1 once the last slot is shown.
    int shown = 2;
    // The increment also runs after the call that returns -1, so the last slot is counted: 2 shown
    // before the loop and 4 in it make 6.
    for (long long delay = 0; delay >= 0; ++shown)
        delay = schedule.PlayNext(1000);
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(schedule.GetMarker(0)->GetTime(), At(30));
    EXPECT_EQ(schedule.GetMarker(1)->GetTime(), At(40));
    EXPECT_FALSE(schedule.Step());
}

TEST_F(ScheduleTest, SeekClearsTheMarkersAndStartsAtTheSlot)
{
    Schedule schedule;
    Trackpts a = Track({0, 10, 20, 30});
    Trackpts b = Track({0, 25}, 500);
    schedule.AddFlight(a, 0, 0);
    schedule.AddFlight(b, 1, 0);
    schedule.SetPilotCount(2);
    schedule.Rewind();
    schedule.Step();
    Plotter plotter;
    schedule.Seek(Point::ToLocalTime(At(22)), &plotter);
    // No slot lies at 22 s, so the next later one is taken.
    EXPECT_EQ(plotter.GetStartTime(), Point::ToLocalTime(At(25)));
    EXPECT_TRUE(schedule.Step());
    // Pilot 0's fix at 20 s lies before the new start and is not carried over; his next one is at
    // 30 s.
    EXPECT_EQ(schedule.GetMarker(0), nullptr);
    EXPECT_EQ(schedule.GetMarker(1)->GetTime(), At(25));
    EXPECT_EQ(schedule.GetDelayToNext(1), 5);
}

TEST_F(ScheduleTest, MarkersStayAfterALandingAndIgnoreUnknownPilots)
{
    Schedule schedule;
    Trackpts a = Track({0, 10, 20});
    // The fix at 10 s ends pilot 0's flight, so the one at 20 s must not move his marker.
    a.GetHead()->GetNext()->m_Event = a.GetHead()->GetNext()->m_Finish = true;
    Trackpts b = Track({0, 10}, 500);
    schedule.AddFlight(a, 0, 0);
    schedule.AddFlight(b, 5, 0);  // beyond the marker array
    schedule.SetPilotCount(1);
    EXPECT_THROW(schedule.AddFlight(b, -1, 0), std::out_of_range);
    schedule.Rewind();
    while (schedule.Step()) {
    }
    EXPECT_EQ(schedule.GetMarker(0)->GetTime(), At(10));
    EXPECT_EQ(schedule.GetMarker(5), nullptr);

    // The canvas owner paints the one shown marker as an outline circle.
    auto canvas = std::make_shared<RecordingCanvas>();
    Plotter plotter;
    plotter.SetView({-1000, -1000, 1000, 1000}, 100, 0, true);
    plotter.BeginPaint(canvas, MapMode::Isotropic);
    // Drops anything drawn while painting began, so that the operations checked below come from
    // PaintMarkers alone.
    canvas->Clear();
    schedule.PaintMarkers(plotter);
    EXPECT_FALSE(canvas->Ops().empty());
    canvas->Clear();
    schedule.Rewind();
    schedule.PaintMarkers(plotter);
    EXPECT_TRUE(canvas->Ops().empty());
}

TEST_F(ScheduleTest, AnEmptyScheduleDoesNothing)
{
    Schedule schedule;
    Plotter plotter;
    schedule.Seek(COleDateTime(2016, 7, 3, 12, 0, 0), &plotter);
    schedule.Rewind();
    EXPECT_FALSE(schedule.Step());
    // With no slots the end value -1 comes at once, while the plain delay is 0.
    EXPECT_EQ(schedule.PlayNext(10), -1);
    EXPECT_EQ(schedule.GetDelayToNext(10), 0);
    EXPECT_EQ(schedule.GetMarker(0), nullptr);
    schedule.PaintMarkers(plotter);
}

}  // namespace
