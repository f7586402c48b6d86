#include <gtest/gtest.h>

#include "ValidationFixture.h"

namespace {

class GapFill : public ValidationFixture {
protected:
    // TP1 lies 2 km off the straight leg between two live positions 10 minutes apart.
    static TaskRows Rows()
    {
        return TaskRows()
            .Launch("LAU", 0, 0)
            .Start("SSS", 0, 0, 3000)
            .Turn("TP1", 10000, 0, 1000)
            .ES("ESS", 20000, 0, 1000)
            .Goal("GOA", 20000, 2000, 400);
    }
    static Flight Positions()
    {
        Flight f;
        f.m_AltSelector = AltitudeSource::kGps;
        for (const Way& w : {Way{0, 0, 3700, 1000}, Way{4000, 2000, 3800, 1000}, Way{8000, 2000, 4400, 1000},
                             Way{12000, 2000, 5000, 1600}, Way{20000, 0, 6000, 1600}, Way{20000, 2000, 6300, 1600}})
            Append(f, w);
        return f;
    }
};

TEST_F(GapFill, AFixOnTheZoneFillsAGapThePilotCouldHaveFlownThrough)
{
    auto task = Rows().Build(Task::kRace);
    ASSERT_NE(task, nullptr);
    task->m_LiveGlide = 40;
    task->m_LiveSpeed = 30;
    Flight f = Positions();
    EXPECT_TRUE(task->Validate(f, {.mode = Task::kLiveGaps}));
    EXPECT_EQ(f.GetCount(), 7);
    const TrackPoint* inserted = FixAt(f, 4400)->GetNext();
    ASSERT_TRUE(inserted->m_Retimed);
    EXPECT_FALSE(inserted->m_Anchor);
    EXPECT_NEAR(inserted->DistanceTo(task->GetFirst()->GetNext()->GetNext()), 1000.0, 15.0);
    // Inserted about 2.24 km along the 4.47 km detour; once the later position was examined it
    // was re-timed to its share of the path: half the gap and half the climb.
    EXPECT_NEAR(inserted->SecondsAfter(*FixAt(f, 4400)), 300.0, 1e-3);
    EXPECT_EQ(inserted->GetGPSAltitude(), 1300);

    // Too slow for the detour: nothing inserted, TP1 not reached.
    auto slow = Rows().Build(Task::kRace);
    slow->m_LiveGlide = slow->m_LiveSpeed = 20;
    Flight g = Positions();
    EXPECT_FALSE(slow->Validate(g, {.mode = Task::kLiveGaps}));
    EXPECT_EQ(g.GetCount(), 6);
    EXPECT_EQ(g.m_Reached, 1);  // the start; the launch counts as none
}

TEST_F(GapFill, InsertedFixesShareOutTimeAndAltitudeByPath)
{
    auto task = Rows().Build(Task::kRace);
    // A recorded fix 300 s and 3 km of path after the last recorded one, two inserted fixes
    // between them 1 km and 2 km along.
    Flight f;
    for (const Way& w : {Way{0, 0, 0, 1000}, Way{1000, 0, 1, 1000}, Way{2000, 0, 2, 1000}, Way{2000, 1000, 300, 1300}})
        Append(f, w);
    TrackPoint* first = f.GetHead()->GetNext();
    first->m_Retimed = first->GetNext()->m_Retimed = true;
    task->GetFirst()->GetNext()->RetimeSynthetic(f.GetTail());
    const TrackPoint* recorded = f.GetHead();
    EXPECT_NEAR(first->SecondsAfter(*recorded), 100.0, 1e-3);
    EXPECT_NEAR(first->GetNext()->SecondsAfter(*recorded), 200.0, 1e-3);
    EXPECT_EQ(first->GetGPSAltitude(), 1100);
    EXPECT_EQ(first->GetNext()->m_BaroAltitude, 1200);

    // An anchor ends the run and keeps its time: the fix after it shares the rest.
    first->m_Anchor = true;
    first->SetTime(At(50));
    task->GetFirst()->GetNext()->RetimeSynthetic(f.GetTail());
    EXPECT_NEAR(first->SecondsAfter(*recorded), 50.0, 1e-3);
    EXPECT_NEAR(first->GetNext()->SecondsAfter(*recorded), 175.0, 1e-3);
}

}  // namespace
