/*
 * Feeds single fixes to a flight's race evaluation and checks the distances, best position,
 * lead-out sum and goal estimate that it accumulates. UpdateDistances is tried alone first, then
 * UpdateRace, which carries state from one call to the next, so fixes have to be passed in time
 * order. Tasks come from small builders with round distances, which lets the expected values be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RouteFixture.h"
#include "TrackFixture.h"
#include "file/MemoryStream.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

class FlightRaceTest : public TrackFixture {
protected:
    // Appends and returns the new tail, ready to be passed to UpdateRace. The GPS and barometric
    // altitudes differ, 1500 and 1400, so that output shows which one was used.
    TrackPoint* Add(double east, double north, double seconds)
    {
        m_flight.Append(Fix(east, north, seconds, 1500, 1400));
        return m_flight.GetTail();
    }
    static CtrlPoint* Point(const Task& task, int index) { return routefixture::PointAt(task, index); }

    Flight m_flight;
};

TEST_F(FlightRaceTest, RemainingDistancesThroughCentresOrThePilotRoute)
{
    struct Case {
        int variant;
        double goalRemain;
    };
    // The same fix is measured twice: variant 0 through the centres, variant 1 along the pilot's
    // optimised route, which is 1820.02 m shorter.
    for (const Case c : {Case{0, 22360.68}, Case{1, 20540.66}}) {
        auto task = routefixture::Triangle();
        task->m_PerimeterDistances = c.variant != 0;
        Flight flight;
        flight.m_Variant = c.variant;
        flight.Append(Fix(0, -300, 0, 1000));
        flight.Append(Fix(0, 0, 10, 1000));
        TrackPoint& fix = *flight.GetTail();
        flight.UpdateDistances(*task, fix, *Point(*task, 1), false);
        EXPECT_NEAR(flight.m_GoalRemain, c.goalRemain, 1.0) << c.variant;
        EXPECT_EQ(flight.m_ESRemain, -1.0);
        EXPECT_EQ(fix.m_GoalDistance, flight.m_GoalRemain);
        EXPECT_EQ(fix.m_ESDistance, -1.0);
        // 300 m is the distance between the flight's two fixes.
        EXPECT_NEAR(fix.m_LaunchDistance, 300, 0.01);
        if (c.variant != 0) {
            EXPECT_EQ(flight.m_RoutePoint, Point(*task, 1));
            EXPECT_TRUE(task->m_PilotOptimised);
        }
    }
}

TEST_F(FlightRaceTest, BestPositionFollowsTheMode)
{
    for (const bool mode : {false, true}) {
        auto task = TaskRows().Launch("L", 0, 0).Turn("A", 10000, 0, 1000).Goal("G", 20000, 0, 1000).Build(Task::kOpen);
        Flight flight;
        flight.m_BestPositionMode = mode;
        flight.Append(Fix(0, 0, 0, 1000));
        flight.Append(Fix(5000, 0, 100, 1000));
        // The pilot turns back, from 5 km along the course to 2 km, so the second of the two fixes
        // examined is the worse one.
        flight.Append(Fix(2000, 0, 200, 1000));
        CtrlPoint& a = *Point(*task, 1);
        flight.UpdateRace(*task, *flight.GetTail()->GetPrev(), a, false, nullptr);
        flight.UpdateRace(*task, *flight.GetTail(), a, false, nullptr);
        // Without the mode the last fix examined is the best, though farther from goal.
        EXPECT_EQ(flight.m_BestFix, mode ? flight.GetTail()->GetPrev() : flight.GetTail()) << mode;
        EXPECT_EQ(flight.m_LastFix, flight.GetTail());
        EXPECT_EQ(flight.m_ProgressPoint, &a);
    }
}

TEST_F(FlightRaceTest, LeadOutEstimateCsvAndProfiles)
{
    auto task = routefixture::Race();
    ASSERT_NE(task, nullptr);
    // Elapsed times count from here: the fix at 600 s appears in the CSV row as 12:10:00 and 600.
    task->m_ReferenceTime = At(0);
    // Centre to centre less the exit start's and ES's radii, on the ground.
    ASSERT_NEAR(task->GetESDistance(false), 25000, 1.0);
    CtrlPoint& a = *Point(*task, 2);
    m_flight.m_Started = true;
    // With an exponent of 1 the lead-out sum is simply distance times time, which can be checked
    // by hand.
    m_flight.m_LeadExponent = 1.0;
    MemoryStream csv;
    // One entry per metre of distance to goal, so the valid indexes are 0 to 29999.
    std::vector<int> profile1(30000), profile2(30000);
    const Flight::RaceOutput output{&csv, profile1, profile2};

    // Behind the start: 33 and 32 km to ES, more than the section itself. Grid metres; the
    // distances are measured on the ground, 2e-5 longer near the grid's centre.
    const auto near = [](double value, double expected) { return std::fabs(value / expected - 1.0) < 3e-5; };
    m_flight.UpdateRace(*task, *Add(-5000, 0, 0), a, true, &output);
    // The first fix has no interval before it and adds nothing; the sum leaves its initial -1 for
    // 0.
    EXPECT_EQ(m_flight.m_LeadOut, 0.0);
    m_flight.UpdateRace(*task, *Add(-4000, 0, 100), a, true, &output);
    EXPECT_EQ(m_flight.m_Estimate, 999999.0);  // no progress to divide by
    EXPECT_EQ(m_flight.m_EstimateFix, nullptr);
    // Each interval counts with the distance at its beginning: 33000 m held for 100 s.
    EXPECT_PRED2(near, m_flight.m_LeadOut, 33000.0 * 100);
    // Empties the buffer so that the later comparison sees one row only.
    csv.Device().TakeOutput();

    TrackPoint* ahead = Add(5000, 0, 600);
    m_flight.UpdateRace(*task, *ahead, a, true, &output);
    EXPECT_PRED2(near, m_flight.m_ESRemain, 23000);
    // Progress is 25000 - 23000 = 2000 m, so the estimate is 623 * 25000 / 2000 = 7787.5.
    EXPECT_PRED2(near, m_flight.m_Estimate, (23 + 600) * 25000.0 / 2000);
    EXPECT_EQ(m_flight.m_EstimateFix, ahead);
    // The second interval adds the 32000 m of the previous fix times 500 s, 3.3 million + 16
    // million = 19.3 million in all.
    EXPECT_PRED2(near, m_flight.m_LeadOut, 33000.0 * 100 + 32000.0 * 500);
    EXPECT_EQ(m_flight.m_LeadFix, ahead);
    EXPECT_EQ(csv.Device().TakeOutput(), "A-1,12:10:00,600,5.000,27.000,2.000,23.000,1400,1500\r\n");
    // The index is the 27.000 km of the CSV row in metres, and the stored value is the barometric
    // 1400, not the GPS 1500.
    EXPECT_EQ(profile1[27000], 1400);
    EXPECT_EQ(profile2[27000], 1400);

    // Beyond the profiles' length nothing is written.
    m_flight.UpdateRace(*task, *Add(-30000, 0, 700), a, true, &output);
    // Confirms that the distance used as index really lies past the 30000 entries; otherwise the
    // call above would not have reached the limit.
    EXPECT_GT(m_flight.m_GoalRemain, 30000);
}

}  // namespace
