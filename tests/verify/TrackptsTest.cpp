/*
 * Checks how a track files, copies, finds and interpolates fixes by time. The tracks are short,
 * with fixes 10 s apart, and GPS altitudes serve as labels that show which fixes are present and
 * in what order.
 */
#include "TrackFixture.h"

namespace {

using TrackptsTest = TrackFixture;

std::vector<int> Altitudes(const Trackpts& track)
{
    std::vector<int> out;
    for (const TrackPoint* p = track.GetHead(); p != nullptr; p = p->GetNext())
        out.push_back(p->GetGPSAltitude());
    return out;
}

}  // namespace

TEST_F(TrackptsTest, InsertByTimeFilesFixesAndMarksEqualTimes)
{
    Trackpts track = Straight(3);  // at 0, 10 and 20 s
    // A fix at a time already taken is not added: the one in the track stays, with its altitude of
    // 1010, and gets the event mark instead.
    track.InsertByTime(Fix(0, 0, 10, 5));
    EXPECT_EQ(track.GetCount(), 3);
    EXPECT_TRUE(track.GetHead()->GetNext()->m_Event);
    track.InsertByTime(Fix(0, 0, 15, 5));
    track.InsertByTime(Fix(0, 0, -5, 1));
    track.InsertByTime(Fix(0, 0, 99, 9));
    EXPECT_EQ(Altitudes(track), (std::vector<int>{1, 1000, 1010, 5, 1020, 9}));
    EXPECT_FALSE(track.GetTail()->m_Event);
}

TEST_F(TrackptsTest, AddTrackCopiesFixesAtLeastTheGapApart)
{
    Trackpts other = Straight(6);  // every 10 s
    Trackpts all, sparse;
    all.AddTrack(other, 0);
    sparse.AddTrack(other, 15);
    EXPECT_EQ(all.GetCount(), 6);
    // The gap is counted from the other track's first fix, which is itself left out: 20 s and 40 s
    // qualify, 50 s is only 10 s after the last copy.
    EXPECT_EQ(Altitudes(sparse), (std::vector<int>{1020, 1040}));
    EXPECT_EQ(other.GetCount(), 6);
}

TEST_F(TrackptsTest, FindingFixesByTime)
{
    Trackpts track = Straight(3);  // at 0, 10 and 20 s
    EXPECT_EQ(track.FindAtOrBefore(At(-1)), nullptr);
    EXPECT_EQ(track.FindAtOrBefore(At(15))->GetGPSAltitude(), 1010);
    EXPECT_EQ(track.FindAtOrBefore(At(10))->GetGPSAltitude(), 1010);
    EXPECT_EQ(track.FindFixAt(At(-1)), track.GetHead());
    // FindFixAt wants a fix strictly later than the time, so the tail's own time finds nothing,
    // whereas FindAtOrBefore accepts an equal time.
    EXPECT_EQ(track.FindFixAt(At(20)), nullptr);
    EXPECT_EQ(track.FindFixAt(At(15))->GetGPSAltitude(), 1020);
    EXPECT_EQ(track.FindAtOrBefore(At(15), track.GetHead()), track.GetHead());  // walks back only
    EXPECT_TRUE(Trackpts().FindFixAt(At(0)) == nullptr);
}

TEST_F(TrackptsTest, InterpolatingBetweenFixes)
{
    Trackpts track;
    auto a = Fix(0, 0, 0, 100, 50);
    a->m_GroundAltitude = 10;
    a->m_WindSpeed = 3;
    a->m_Event = a->m_Finish = true;
    auto b = Fix(100, 100, 10, 201, 61);
    b->m_GroundAltitude = 21;
    b->m_WindSpeed = 4;
    b->m_WindDirection = 90;
    track.Append(std::move(a));
    track.Append(std::move(b));

    const auto mid = track.InterpolateAt(At(5));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->GetGPSAltitude(), 151);  // 150.5 rounded away from zero
    EXPECT_EQ(mid->m_BaroAltitude, 56);     // 55.5
    EXPECT_EQ(mid->m_GroundAltitude, 16);   // 15.5
    EXPECT_EQ(mid->m_WindSpeed, 4);         // 3.5
    // Taken from the next fix, not averaged: halfway between 0 and 90 would be 45.
    EXPECT_EQ(mid->m_WindDirection, 90);
    EXPECT_EQ(mid->m_Course, 45);  // the next fix's bearing back
    EXPECT_NEAR(mid->GetGridXD(), track.GetHead()->GetGridXD() + 50, 0.01);
    EXPECT_NEAR(mid->GetGridYD(), track.GetHead()->GetGridYD() + 50, 0.01);
    EXPECT_EQ(mid->GetTime(), At(5));
    // Marks belong to recorded fixes, so a point between two does not inherit them; an exact hit
    // below is a copy and does.
    EXPECT_FALSE(mid->m_Event || mid->m_Finish);

    // There is no extrapolation: before the head the result is null, after the tail it is the
    // tail's copy.
    EXPECT_EQ(track.InterpolateAt(At(-1)), nullptr);
    const auto exact = track.InterpolateAt(At(0));
    EXPECT_TRUE(exact->m_Finish);                                   // a copy of the fix at that time
    EXPECT_EQ(track.InterpolateAt(At(60))->GetGPSAltitude(), 201);  // a copy of the tail

    // Bearings west of north give courses below 360, not negative ones.
    const auto back = track.GetTail()->InterpolateTo(*track.GetHead(), {At(5), 0});
    EXPECT_EQ(back->m_Course, 0);  // the head has no fix before it
    Trackpts west;
    west.Append(Fix(0, 0, 0, 0));
    west.Append(Fix(-100, 0, 10, 0));
    EXPECT_EQ(west.InterpolateAt(At(5))->m_Course, 270);
}
