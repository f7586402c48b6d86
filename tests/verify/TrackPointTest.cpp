/*
 * Checks single fixes and what a fix works out from its neighbours: choice of altitude, live
 * input, time arithmetic, looking back along the track, copying and true altitude. Looking back
 * follows the links of a Trackpts list, so those tests build a short track with known speed and
 * climb and question a fix inside it. Times are stored in UTC, and a LocalTimeScope sets the
 * offset where local time is read or shown.
 */
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "TrackFixture.h"
#include "geodesy/TrueAltitude.h"
#include "verify/LocalTime.h"

namespace {

using TrackPointTest = TrackFixture;

// Counts from 0 and does not check the end, so the track must hold more than index fixes.
TrackPoint& Nth(Trackpts& track, int index)
{
    TrackPoint* p = track.GetHead();
    while (index-- > 0)
        p = p->GetNext();
    return *p;
}

}  // namespace

TEST_F(TrackPointTest, AltitudeSelectors)
{
    struct Case {
        int gps, baro, trueAlt;
        int expected[11];  // selectors 0 to 10
    };
    // Zero means no altitude, so the combined selectors move on to their next source. A barometric
    // 10000 is passed over in the same way, yet selector 2, which asks for it alone, still returns
    // it.
    const Case cases[] = {
        {1000, 950, 980, {0, 1000, 950, 1000, 950, 980, 980, 980, 980, 980, 0}},
        {1000, 950, 0, {0, 1000, 950, 1000, 950, 0, 1000, 950, 1000, 950, 0}},
        {0, 950, 0, {0, 0, 950, 950, 950, 0, 0, 950, 950, 950, 0}},
        {1000, 10000, 0, {0, 1000, 10000, 1000, 1000, 0, 1000, 10000, 1000, 1000, 0}},  // baro too high
        {1000, -50, 0, {0, 1000, -50, 1000, -50, 0, 1000, -50, 1000, -50, 0}},          // negative qualifies
        {1000, 0, 0, {0, 1000, 0, 1000, 1000, 0, 1000, 0, 1000, 1000, 0}},
    };
    for (const Case& c : cases) {
        // The constructor takes the barometric altitude before the GPS one, the reverse of the
        // fixture's Fix.
        TrackPoint fix(Place(0, 0), c.baro, c.gps, At(0));
        fix.m_TrueAltitude = c.trueAlt;
        fix.m_GroundAltitude = 200;
        // The stored values 0 to 9, and one out of range.
        for (int selector = 0; selector <= 10; ++selector)
            EXPECT_EQ(fix.GetAltitude(static_cast<AltitudeSource>(selector)), c.expected[selector])
                << "gps " << c.gps << " baro " << c.baro << " true " << c.trueAlt << " selector " << selector;
        // A missing GPS altitude is not treated apart: 0 over ground at 200 gives -200.
        EXPECT_EQ(fix.GetHeightAbove(AltitudeSource::kGps), c.gps - 200);
    }
}

TEST_F(TrackPointTest, LivePositionsAreBroughtIntoRange)
{
    struct Case {
        LiveFix in;
        int baro, ground, course, windSpeed, windDirection, pilotEvent;
    };
    const COleDateTime t = At(0);
    // Each kind of value has its own rule. Altitudes out of range become 0 (barometric 10001,
    // ground 9000 or -1), wind speed is held to 0 to 99, and angles wrap: 725 - 720 = 5 and -725 +
    // 1080 = 355. Event codes 1 and 3 change places.
    const Case cases[] = {
        {{t, 45, 6, 10001, 1000, 9000, 725, 150, -725, 1}, 0, 0, 5, 99, 355, 3},
        {{t, 45, 6, 10000, 1000, 8848, -1, -5, 360, 3}, 10000, 8848, 359, 0, 0, 1},
        {{t, 45, 6, 900, 1000, -1, 0, 50, 0, 0}, 900, 0, 0, 50, 0, 0},
        {{t, 45, 6, 900, 1000, 100, 0, 50, 0, 4}, 900, 100, 0, 50, 0, 0},   // unknown event codes
        {{t, 45, 6, 900, 1000, 100, 0, 50, 0, -2}, 900, 100, 0, 50, 0, 0},  // give no pilot event
    };
    for (const Case& c : cases) {
        const auto fix = TrackPoint::Create(c.in);
        EXPECT_EQ(fix->m_BaroAltitude, c.baro);
        EXPECT_EQ(fix->GetGPSAltitude(), 1000);
        EXPECT_EQ(fix->m_GroundAltitude, c.ground);
        EXPECT_EQ(fix->m_Course, c.course);
        EXPECT_EQ(fix->m_WindSpeed, c.windSpeed);
        EXPECT_EQ(fix->m_WindDirection, c.windDirection);
        EXPECT_EQ(fix->m_PilotEvent, c.pilotEvent) << c.in.event;
        EXPECT_NEAR(fix->GetPosition().ToDegrees().lat, 45.0, 1e-12);
        EXPECT_NEAR(fix->GetPosition().ToDegrees().lon, 6.0, 1e-12);
    }
}

TEST_F(TrackPointTest, TimeTextShowsTenthsInLocalTime)
{
    LocalTimeScope offset(COleDateTimeSpan(0, 2, 0, 0));
    TrackPoint fix(Place(0, 0), 0, 0, At(0));
    EXPECT_EQ(fix.GetTimeText(), "14:00:00");
    // A fraction adds one decimal, rounded half up, so 0.25 shows as .3; without a fraction there
    // is none.
    fix.m_Nanoseconds = 250000000;
    EXPECT_EQ(fix.GetTimeText(), "14:00:00.3");
    fix.m_Nanoseconds = 960000000;  // rounds up into the next second
    EXPECT_EQ(fix.GetTimeText(), "14:00:01.0");
}

TEST_F(TrackPointTest, TimeDifferencesWithFractions)
{
    TrackPoint a(Place(0, 0), 0, 0, At(0), 500000000);
    TrackPoint b(Place(0, 0), 0, 0, At(2), 0);
    // The sign depends on the method. SecondsSince is the argument's time minus the fix's own, and
    // SecondsUntil the negative of that. GetSecondsTo takes a fix and subtracts its time, while
    // GetSecondsToTime subtracts the fix's own time from the argument.
    EXPECT_DOUBLE_EQ(b.SecondsAfter(a), 1.5);
    EXPECT_DOUBLE_EQ(a.SecondsSince(b.GetTimeStamp()), 1.5);
    EXPECT_DOUBLE_EQ(a.SecondsUntil(b.GetTimeStamp()), -1.5);
    EXPECT_EQ(b.GetSecondsTo(a), 2);  // halves away from zero
    EXPECT_EQ(a.GetSecondsFrom(b.GetTimeStamp()), -2);
    EXPECT_EQ(a.GetSecondsToTime(b.GetTimeStamp()), 2);

    // The time of a fix is locked until it is marked as retimed.
    EXPECT_THROW(a.SetTime(At(5)), std::logic_error);
    a.m_Retimed = true;
    a.SetTime(At(5));
    EXPECT_EQ(a.GetTime(), At(5));
}

TEST_F(TrackPointTest, WholeSecondFixTimesDifferExactly)
{
    // Day fractions are not exact in a date: differences and the time of day must still come
    // out in whole seconds, late in a long day, across midnight and before the date epoch.
    for (const COleDateTime day : {COleDateTime(2016, 7, 3, 0, 0, 0), COleDateTime(2099, 12, 31, 0, 0, 0),
                                   COleDateTime(1899, 12, 29, 0, 0, 0)}) {
        // Before the epoch the day fraction of a date still counts forward: 06:00 on 29 December
        // 1899 is -1.25 and a day later is 0.25. Plain subtraction would make that 1.5 days.
        const TrackPoint first(Place(0, 0), 0, 1000, day + COleDateTimeSpan(0, 6, 0, 0));
        for (int seconds = 0; seconds <= 86400; seconds += 7) {
            const COleDateTime time = first.GetTime() + COleDateTimeSpan(0, 0, 0, seconds);
            const TrackPoint later(Place(0, 0), 0, 1000, time);
            ASSERT_EQ(later.SecondsAfter(first), seconds) << day.Format("%Y-%m-%d");
            ASSERT_EQ(first.SecondsSince(later.GetTimeStamp()), seconds);
        }
    }
}

TEST_F(TrackPointTest, LookingBackFromTheFirstFixFindsNothing)
{
    Trackpts track = Straight(1);
    const TrackPoint& first = *track.GetHead();
    // Each method has its own answer for no earlier fix: -1 for speed, time, distance and altitude
    // change, but 0 for climb rate and a full negative turn for bearings. Callers have to test for
    // the right one.
    EXPECT_EQ(first.GetGroundSpeed(0.1), -1.0);
    EXPECT_EQ(first.GetTimeBack(0.1), -1.0);
    EXPECT_EQ(first.GetDistanceBack(0.1), -1.0);
    EXPECT_EQ(first.GetClimbRate(AltitudeSource::kGps, 0.1), 0.0);
    EXPECT_EQ(first.GetAltitudeChange(AltitudeSource::kGps, 0.1), -1);
    EXPECT_EQ(first.GetBearingBack(0.1), -2 * std::numbers::pi);
    EXPECT_EQ(first.GetTurnBack(0.1), -2 * std::numbers::pi);
    EXPECT_EQ(first.GetAverageBack(5), -1.0);
    EXPECT_EQ(first.GetMinSpeedBack(5), -1.0);
    EXPECT_EQ(first.GetAltitudeAt(At(0), AltitudeSource::kGps), 0.0);
}

TEST_F(TrackPointTest, LookingBackAlongAStraightClimb)
{
    Trackpts track = Straight(5);                // 10 m/s north, 1 m/s up
    track.Append(Fix(100, 400, 50, 1050, 950));  // then 10 m east in 10 s
    const TrackPoint& last = *track.GetTail();
    const TrackPoint& fifth = Nth(track, 4);

    EXPECT_NEAR(fifth.GetGroundSpeed(0.1), 10.0, 1e-3);
    EXPECT_NEAR(fifth.GetClimbRate(AltitudeSource::kGps, 0.1), 1.0, 1e-12);
    EXPECT_NEAR(fifth.GetClimbRate(AltitudeSource::kBarometric, 0.1), 1.0, 1e-12);
    EXPECT_NEAR(fifth.GetBearingBack(0.1), 0.0, 1e-6);
    // The walk back ends at the first fix at least the given time earlier. With fixes 10 s apart,
    // 15 s reaches back 20 s and 25 s reaches 30 s, while 0.1 s means the previous fix.
    EXPECT_EQ(fifth.GetTimeBack(15), 20.0);
    EXPECT_NEAR(fifth.GetDistanceBack(15), 200.0, 1e-3);
    EXPECT_EQ(fifth.GetAltitudeChange(AltitudeSource::kGps, 25), 30);
    EXPECT_NEAR(last.GetBearingBack(0.1), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(last.GetTurnBack(0.1), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(last.GetGroundSpeed(0.1), 10.0, 1e-3);

    // Ground speeds back to the fix 20 s before the fifth: 10 (4th), 10 (3rd), -1 (2nd is
    // 10 m/s too; the first has none).
    EXPECT_NEAR(fifth.GetAverageBack(20), 10.0, 1e-3);
    // The first fix's -1 counts in the average: (10 + 10 + 10 - 1) / 4 = 7.25. The minimum below
    // leaves it out.
    EXPECT_NEAR(fifth.GetAverageBack(40), (10.0 * 3 - 1) / 4, 1e-3);
    EXPECT_NEAR(fifth.GetMinSpeedBack(40), 10.0, 1e-3);

    // Goes in as the whole distance from the head and comes back as what remains from the fix
    // reached.
    double distance = 400.0;
    TrackPoint* reached = fifth.WalkForwardFrom(track.GetHead(), 15, distance);
    EXPECT_EQ(reached, &Nth(track, 3));  // the first fix not more than 15 s before
    EXPECT_NEAR(distance, 100.0, 1e-3);  // three steps of 100 m taken off
    EXPECT_NEAR(fifth.SpeedFrom(*track.GetHead()), 10.0, 1e-3);
    EXPECT_NEAR(fifth.RateFrom(*track.GetHead(), AltitudeSource::kBarometric), 1.0, 1e-12);

    // The line through the previous fix continued to a local time.
    LocalTimeScope offset(COleDateTimeSpan(0, 1, 0, 0));
    // The argument is local time, so the added hour cancels the offset. From 1030 m at 30 s and
    // 1040 m at 40 s the line gives 1045 m at 45 s.
    EXPECT_NEAR(fifth.GetAltitudeAt(At(45) + COleDateTimeSpan(0, 1, 0, 0), AltitudeSource::kGps), 1045.0, 1e-6);
}

TEST_F(TrackPointTest, UsableNeighboursSkipIgnoredFixes)
{
    Trackpts track = Straight(5);
    // Deleted and source fixes are skipped; event and finish marks do not make a fix unusable, so
    // the fourth is still found.
    Nth(track, 1).m_Deleted = true;
    Nth(track, 2).m_Source = true;
    Nth(track, 3).m_Event = true;
    Nth(track, 3).m_Finish = true;
    EXPECT_EQ(Nth(track, 3).GetUsablePrev(), track.GetHead());
    EXPECT_EQ(track.GetHead()->GetUsableNext(), &Nth(track, 3));
    EXPECT_EQ(track.GetHead()->GetUsablePrev(), nullptr);
    EXPECT_TRUE(Nth(track, 4).FollowsFinish());
    EXPECT_FALSE(Nth(track, 3).FollowsFinish());
    EXPECT_TRUE(Nth(track, 1).IsIgnored());
}

TEST_F(TrackPointTest, CopyKeepsMarksAndStartsDerivedValuesAfresh)
{
    TrackPoint fix(Place(10, 20), 900, 1000, At(3), 7,
                   {.breakMark = true, .event = true, .finish = true, .deleted = true});
    fix.m_TrueAltitude = 990;
    fix.m_GroundAltitude = 300;
    fix.m_Course = 45;
    fix.m_WindSpeed = 12;
    fix.m_WindDirection = 270;
    fix.m_PilotEvent = 2;
    fix.m_Begin = fix.m_Retimed = fix.m_Infringement = true;
    fix.m_LaunchDistance = 5000;
    fix.m_Averages = std::make_unique<TrackPoint::Averages>();
    fix.m_Averages->gpsVario[2] = 1.5;
    const auto copy = fix.Copy();
    EXPECT_EQ(copy->GetGridXD(), fix.GetGridXD());
    EXPECT_EQ(copy->GetTimeStamp().nanoseconds, 7);
    EXPECT_EQ(copy->GetAltitude(AltitudeSource::kTrueOrBarometricOrGps), 990);
    EXPECT_EQ(copy->GetAltitude(AltitudeSource::kBarometric), 900);
    EXPECT_EQ(copy->m_GroundAltitude, 300);
    EXPECT_EQ(copy->m_Course + copy->m_WindSpeed + copy->m_WindDirection + copy->m_PilotEvent, 45 + 12 + 270 + 2);
    EXPECT_TRUE(copy->m_Break && copy->m_Event && copy->m_Finish && copy->m_Deleted);
    EXPECT_TRUE(copy->m_Begin && copy->m_Retimed && copy->m_Infringement);
    // Derived values return to their unset state, -1 and null, though the true altitude above is
    // kept.
    EXPECT_EQ(copy->m_LaunchDistance, -1.0);
    EXPECT_EQ(copy->m_Averages, nullptr);
}

TEST_F(TrackPointTest, TrueAltitudeWithinFiveHundredMetresOfTheReference)
{
    // One model serves all three fixes and keeps what it learned, so their order matters. After
    // the first sample, barometric 1200 without GPS gives about 1200. The last fix comes out some
    // 1000 m from its GPS altitude, beyond the 500 m allowed, which clears its true altitude and
    // marks the model failed.
    TrueAltitude model;
    TrackPoint first(Place(0, 0), 1000, 1000, At(60));
    first.ComputeTrueAltitude(model);
    EXPECT_EQ(first.m_TrueAltitude, 1000);  // the first sample makes the model exact
    EXPECT_FALSE(model.IsFailed());

    TrackPoint noGps(Place(0, 0), 1200, 0, At(70));
    noGps.ComputeTrueAltitude(model);
    EXPECT_NEAR(noGps.m_TrueAltitude, 1200, 5);

    TrackPoint far(Place(0, 0), 2000, 1000, At(80));
    far.ComputeTrueAltitude(model);
    EXPECT_EQ(far.m_TrueAltitude, 0);
    EXPECT_TRUE(model.IsFailed());
}
