/*
 * Flies synthetic tracks, one fix a second, and checks what Flight::DetectLanding makes of them:
 * the landing, the reserve fix, extremes of climb and altitude, and the state of flying. The
 * fixture keeps a running time, place and altitude that its helpers advance, so the order of calls
 * shapes the track, and a second flight in one test needs Restart first. Other tests count the
 * analysis walks to see when an earlier analysis is reused, and check that averages and true
 * altitudes, worked out on demand, agree with the last walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "TrackFixture.h"
#include "verify/Flight.h"
#include "verify/PointList.h"

namespace {

// Launch altitude of the task and the altitude at which the tracks begin, in metres; the two have
// to match for a flight to end at launch height.
constexpr int kGround = 500;

class FlightAnalysisTest : public TrackFixture {
protected:
    // The analysis takes the launch altitude from the task, so one point at the take-off is
    // enough.
    FlightAnalysisTest() { m_task.Append(std::make_unique<Point>(Place(0, 0), kGround, At(0))); }

    // One fix a second for the seconds given, moving north at speed and climbing at climb
    // (m/s). Standing fixes jitter by a fraction of a metre as a resting GPS does.
    void Run(Flight& flight, int seconds, double speed, double climb, bool jitter = false)
    {
        for (int i = 0; i < seconds; ++i) {
            // Time moves on before the fix is added, so the first fix of a track is at second 1,
            // not 0. Tests that compare seconds after the head with m_time add 1 for this.
            m_time += 1;
            m_north += speed;
            m_altitude += climb;
            // Steps through 0, 0.4 and 0.8 m east in turn, which is repeatable, unlike random
            // noise.
            const double east = jitter ? (m_step % 3) * 0.4 : 0.0;
            ++m_step;
            // Only the fix gets the rounded altitude. The running value keeps its fraction, or a
            // climb of 0.955 m/s would add up to a whole metre each second.
            const int gps = static_cast<int>(std::lround(m_altitude));
            flight.Append(Fix(east, m_north, m_time, gps, gps - 50));
        }
    }
    // Standing at take-off, a climbing flight and a descent back to the ground.
    void FlyOut(Flight& flight)
    {
        // Take-off at 60 s, the top of 800 m at 210 s and the ground again at 360 s, 3 km further
        // north.
        Run(flight, 60, 0, 0, true);
        Run(flight, 150, 10, 2);
        Run(flight, 150, 10, -2);
    }
    // The next flight starts at take-off at time 0 again.
    void Restart()
    {
        // m_step runs on, which only shifts where the jitter begins.
        m_time = m_north = 0;
        m_altitude = kGround;
    }
    // Slowing down to a stop.
    void Stop(Flight& flight)
    {
        for (double speed : {6.0, 3.0, 1.0, 0.5})
            Run(flight, 1, speed, 0);
    }

    // Tests may replace its point to launch from another altitude.
    PointList m_task;
    double m_time = 0;
    double m_north = 0;
    double m_altitude = kGround;
    int m_step = 0;
};

TEST_F(FlightAnalysisTest, FindsTheLandingAfterTheFlight)
{
    Flight flight;
    FlyOut(flight);
    // 360 s, the moment the descent reaches the ground, before the slowing down.
    const double touchdown = m_time;
    Stop(flight);
    Run(flight, 120, 0, 0, true);
    flight.DetectLanding(m_task, flight.GetHead(), false);

    ASSERT_NE(flight.m_LandingFix, nullptr);
    EXPECT_TRUE(flight.m_LandingFix->m_Landing);
    EXPECT_TRUE(flight.m_Flying);
    EXPECT_FALSE(flight.m_NotLanded);
    EXPECT_EQ(flight.m_ReserveFix, nullptr);
    // Brings the seconds since the first fix, itself at second 1, onto the scale of m_time. The
    // landing may lie between 358 and 370 s.
    const double at = flight.m_LandingFix->SecondsAfter(*flight.GetHead()) + 1;
    EXPECT_GE(at, touchdown - 2);
    EXPECT_LE(at, touchdown + 10);
    EXPECT_NEAR(flight.m_MaxLift, 2.0, 0.1);
    // Sink is kept as a positive number: descending at 2 m/s gives 2.0, not -2.0.
    EXPECT_NEAR(flight.m_MaxSink, 2.0, 0.1);
    // Centred windows: 10 m/s over every window in the middle of the flight, once asked for.
    const TrackPoint* mid = flight.FindAtOrBefore(At(200));
    // The analysis fills only the values the landing search needs; the chart averages stay
    // unallocated until PrepareAverages is called.
    EXPECT_EQ(mid->m_Averages, nullptr);
    EXPECT_NEAR(mid->m_LandingValues.progress30s, 10.0, 0.01);
    flight.PrepareAverages();
    ASSERT_NE(mid->m_Averages, nullptr);
    for (int w = 0; w < TrackPoint::kWindows; ++w) {
        EXPECT_NEAR(mid->m_Averages->groundProgress[w], 10.0, 0.01) << w;
        EXPECT_NEAR(mid->m_Averages->trackSpeed[w], 10.0, 0.01) << w;
    }
    EXPECT_TRUE(flight.m_HasBaro);
    EXPECT_EQ(flight.m_GPSMin, kGround);
    // 150 s of climb at 2 m/s add 300 m.
    EXPECT_EQ(flight.m_GPSMax, kGround + 300);
}

TEST_F(FlightAnalysisTest, UnchangedFixesReuseTheAnalysisUntilOneChanges)
{
    // Each entry changes the track in one way that must make the earlier analysis invalid,
    // including edits made directly to a fix without going through the list.
    const struct {
        const char* what;
        std::function<void(Flight&)> change;
    } changes[] = {
        {"a fix added", [this](Flight& flight) { Run(flight, 1, 0, 0); }},
        {"a fix moved",
         [this](Flight& flight) {
             TrackPoint* fix = flight.GetTail()->GetPrev();
             // The replacement goes in first because the old fix marks the place; it has the same
             // time and lies 30 m to the east.
             flight.InsertAfter(Fix(30, m_north, m_time - 1, kGround, kGround - 50), fix);
             flight.Remove(fix);
         }},
        {"a fix deleted", [](Flight& flight) { flight.Remove(flight.GetTail()); }},
        {"a fix marked deleted", [](Flight& flight) { flight.GetTail()->m_Deleted = true; }},
        {"an altitude edited", [](Flight& flight) { flight.GetTail()->SetGPSAltitude(kGround + 1); }},
        {"the landing unmarked", [](Flight& flight) { flight.m_LandingFix->m_Landing = false; }},
    };
    for (const auto& c : changes) {
        Restart();
        Flight flight;
        FlyOut(flight);
        Stop(flight);
        Run(flight, 120, 0, 0, true);
        flight.DetectLanding(m_task, flight.GetHead(), false);
        const TrackPoint* landing = flight.m_LandingFix;
        // Has to hold before going on, since the last change writes through m_LandingFix.
        ASSERT_NE(landing, nullptr);

        // As a validation does: the statistics go, the analysis brings them back.
        flight.ResetStatistics();
        // Cleared by hand so that the check below can pass only if the second call puts the
        // landing back.
        flight.m_LandingFix = nullptr;
        flight.DetectLanding(m_task, flight.GetHead(), false);
        // Still one walk: the second call restored the landing and the statistics without going
        // over the fixes again.
        EXPECT_EQ(flight.AnalysisWalks(), 1) << c.what;
        EXPECT_EQ(flight.m_LandingFix, landing) << c.what;
        EXPECT_EQ(flight.m_GPSMax, kGround + 300) << c.what;
        EXPECT_FALSE(flight.m_NotLanded) << c.what;

        c.change(flight);
        flight.DetectLanding(m_task, flight.GetHead(), false);
        // Exactly one more walk, caused by the change alone.
        EXPECT_EQ(flight.AnalysisWalks(), 2) << c.what;
        EXPECT_NE(flight.m_LandingFix, nullptr) << c.what;
    }

    // Another start or another launch altitude is another analysis.
    Restart();
    Flight flight;
    FlyOut(flight);
    flight.DetectLanding(m_task, flight.GetHead(), false);
    flight.DetectLanding(m_task, flight.GetHead()->GetNext(), false);
    EXPECT_EQ(flight.AnalysisWalks(), 2);
    PointList higher;
    higher.Append(std::make_unique<Point>(Place(0, 0), kGround + 100, At(0)));
    // Starts at the same fix as the call before, so only the launch altitude differs and accounts
    // for the third walk.
    flight.DetectLanding(higher, flight.GetHead()->GetNext(), false);
    EXPECT_EQ(flight.AnalysisWalks(), 3);
}

TEST_F(FlightAnalysisTest, ChartAveragesFollowTheLastWalk)
{
    Flight flight;
    FlyOut(flight);
    flight.DetectLanding(m_task, flight.GetHead(), false);
    // Second 120 is in the middle of the climb, 60 s from either end, so the windows around it see
    // a steady 2 m/s.
    TrackPoint* mid = flight.FindAtOrBefore(At(120));
    flight.PrepareAverages();
    // Every altitude is known by then: the true vario follows the climb as the others do.
    ASSERT_TRUE(flight.GetTrueAltitudes().known);
    for (const AltitudeSource selector : {AltitudeSource::kGps, AltitudeSource::kBarometric})
        EXPECT_NEAR(mid->GetVario(selector, 3), 2.0, 0.01) << static_cast<int>(selector);
    // The chart value is in tenths of m/s: 2 m/s is drawn as 20.
    EXPECT_NEAR(mid->ChartValue(ChartKind::kTrueVario, 4, At(0), 0, 0, false), 20.0, 0.5);

    // Level flight from then on: a new walk, and the averages asked for again follow it.
    for (TrackPoint* fix = mid; fix != nullptr; fix = fix->GetNext()) {
        // The fix at second 120 jumps from 620 to 800 m and the rest of the track stays there; the
        // barometric altitude keeps its 50 m below GPS.
        fix->SetGPSAltitude(kGround + 300);
        fix->m_BaroAltitude = kGround + 250;
    }
    flight.DetectLanding(m_task, flight.GetHead(), false);
    EXPECT_EQ(flight.AnalysisWalks(), 2);
    flight.PrepareAverages();
    // Two fixes after the jump the window no longer reaches it, so equal altitudes give exactly 0.
    // Averages left from the first walk would still show the climb.
    EXPECT_EQ(mid->GetNext()->GetNext()->GetVario(AltitudeSource::kGps, 0), 0.0);
}

TEST_F(FlightAnalysisTest, AnalysingAgainGivesTheTrueAltitudesOfOneAnalysis)
{
    // A climb of 300 m spans far more than the model's pressure band: its fit moves p0 and T0.
    Flight flight;
    FlyOut(flight);
    // Reads the stored values directly, so looking at them does not itself start the fit.
    const auto trueAltitudes = [&flight] {
        std::vector<int> values;
        for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
            values.push_back(fix->m_TrueAltitude);
        return values;
    };
    flight.DetectLanding(m_task, flight.GetHead(), false);
    // Fitted when asked, not by the analysis of a flight validated by GPS altitude.
    EXPECT_EQ(trueAltitudes(), std::vector<int>(trueAltitudes().size(), 0));
    ASSERT_TRUE(flight.GetTrueAltitudes().known);
    const std::vector<int> first = trueAltitudes();
    EXPECT_GT(*std::max_element(first.begin(), first.end()), kGround + 200);
    // A copy, so the later fit cannot change what it is compared with.
    const TrueAltitude model = flight.GetTrueAltitudes().model;
    // 288.15 K is the sea-level temperature of the standard atmosphere. Had the fit not moved away
    // from it, the comparison below could not tell a fresh start from one carried on.
    ASSERT_NE(model.SeaLevelTemperature(), 288.15);

    // Another launch altitude walks the same fixes again: the fit starts afresh, and values
    // left from before do not count.
    for (TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
        fix->m_TrueAltitude = 0;
    PointList higher;
    higher.Append(std::make_unique<Point>(Place(0, 0), kGround + 100, At(0)));
    // With this source the analysis needs true altitudes itself, so DetectLanding has to fit them
    // without anyone calling GetTrueAltitudes.
    flight.m_AltSelector = AltitudeSource::kTrueOrGps;
    flight.DetectLanding(higher, flight.GetHead(), false);
    ASSERT_EQ(flight.AnalysisWalks(), 2);
    // Validation by true altitude reads them right after the analysis.
    EXPECT_EQ(trueAltitudes(), first);
    // Exact equality is intended: the same fixes in the same order must give the same bits, while
    // a fit continued from the first would drift.
    EXPECT_EQ(flight.GetTrueAltitudes().model.SeaLevelPressure(), model.SeaLevelPressure());
    EXPECT_EQ(flight.GetTrueAltitudes().model.GetMeanCorrection(), model.GetMeanCorrection());
    // So does an analysis that reuses the last one.
    for (TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
        fix->m_TrueAltitude = 0;
    flight.ResetStatistics();
    flight.DetectLanding(higher, flight.GetHead(), false);
    // Emptying the true altitudes does not count as a changed fix, so no new walk takes place, yet
    // the values are back afterwards.
    EXPECT_EQ(flight.AnalysisWalks(), 2);
    EXPECT_EQ(trueAltitudes(), first);
}

TEST_F(FlightAnalysisTest, NoLandingWithoutFlightOrDuration)
{
    Flight shortTrack;
    // Twenty seconds are too short for a landing or a maximum lift, although the track climbs at 1
    // m/s. The speeds of the fixes are worked out all the same.
    Run(shortTrack, 20, 10, 1);
    shortTrack.DetectLanding(m_task, shortTrack.GetHead(), false);
    EXPECT_EQ(shortTrack.m_LandingFix, nullptr);
    EXPECT_EQ(shortTrack.m_MaxLift, -999999.0);
    EXPECT_NEAR(shortTrack.GetTail()->GetPrev()->m_LandingValues.progress3s, 10.0, 0.01);

    Flight standing;
    // Long enough this time, but the jitter of a resting receiver must not pass for flying.
    Run(standing, 300, 0, 0, true);
    standing.DetectLanding(m_task, standing.GetHead(), false);
    EXPECT_FALSE(standing.m_Flying);
    EXPECT_EQ(standing.m_LandingFix, nullptr);
    EXPECT_TRUE(standing.m_NotLanded);
}

TEST_F(FlightAnalysisTest, DeclaredLandingSuppressesDetection)
{
    Flight flight;
    FlyOut(flight);
    Stop(flight);
    Run(flight, 120, 0, 0, true);
    // With a finish fix set no landing is searched for, although the track holds a clear one, and
    // the pilot does not count as still flying.
    flight.m_FinishFix = flight.GetTail();
    flight.DetectLanding(m_task, flight.GetHead(), false);
    EXPECT_EQ(flight.m_LandingFix, nullptr);
    EXPECT_FALSE(flight.m_NotLanded);
}

TEST_F(FlightAnalysisTest, HighTakeOffStillFindsTheLanding)
{
    // Replaces the point added by the constructor. Launch and pilot both start at 3000 m, so
    // flying and landing must be judged relative to the launch, not by a fixed altitude.
    m_task.RemoveAll();
    m_task.Append(std::make_unique<Point>(Place(0, 0), 3000, At(0)));
    m_altitude = 3000;
    Flight flight;
    FlyOut(flight);
    Stop(flight);
    Run(flight, 120, 0, 0, true);
    flight.DetectLanding(m_task, flight.GetHead(), false);
    EXPECT_NE(flight.m_LandingFix, nullptr);
}

TEST_F(FlightAnalysisTest, RenewedFlyingCountsWithinTenMinutes)
{
    struct Case {
        int restSeconds;
        bool notLanded;
    };
    // After a rest of 300 s the new flight begins inside the ten minutes and the pilot counts as
    // not landed; after 600 s it comes too late to matter. The landing fix itself stays in both
    // cases.
    for (const Case c : {Case{300, true}, Case{600, false}}) {
        Restart();
        Flight flight;
        FlyOut(flight);
        Stop(flight);
        Run(flight, c.restSeconds, 0, 0, true);
        Run(flight, 120, 10, 0);
        flight.DetectLanding(m_task, flight.GetHead(), false);
        EXPECT_NE(flight.m_LandingFix, nullptr) << c.restSeconds;
        EXPECT_EQ(flight.m_NotLanded, c.notLanded) << c.restSeconds;
    }
}

TEST_F(FlightAnalysisTest, SteepDescentBeforeTheLandingIsAReserve)
{
    struct Case {
        double rate;
        bool reserve;
    };
    for (const Case c : {Case{3.5, true}, Case{2.5, false}}) {
        Restart();
        // Chosen so that the descent ends exactly on the ground: 25 s at the steep rate and 8 s at
        // 1 m/s. For 3.5 m/s the top is 500 + 8 + 87.5 = 595.5 m.
        const double top = kGround + 8 + 25 * c.rate;
        Flight flight;
        Run(flight, 60, 0, 0, true);
        Run(flight, 100, 12, (top - kGround) / 100);
        const double descentStart = m_time;
        // Straight down without forward speed; the two rates, 3.5 and 2.5 m/s, lie on either side
        // of what counts as a reserve.
        Run(flight, 25, 0, -c.rate);
        Run(flight, 8, 0, -1);
        Run(flight, 120, 0, 0, true);
        flight.DetectLanding(m_task, flight.GetHead(), false);
        ASSERT_NE(flight.m_LandingFix, nullptr) << c.rate;
        EXPECT_FALSE(flight.m_NotLanded);
        EXPECT_EQ(flight.m_ReserveFix != nullptr, c.reserve) << c.rate;
        if (c.reserve) {
            EXPECT_TRUE(flight.m_ReserveFix->m_Reserve);
            // The reserve is marked where the steep descent begins, at 160 s, not where it ends.
            EXPECT_NEAR(flight.m_ReserveFix->SecondsAfter(*flight.GetHead()) + 1, descentStart, 3);
        }
    }
}

TEST_F(FlightAnalysisTest, LiveModeWaitsForThirtySecondsOfFixes)
{
    Flight flight;
    FlyOut(flight);
    Stop(flight);
    // With the four seconds of slowing down only 24 fixes follow the touchdown, too few to decide
    // in live mode.
    Run(flight, 20, 0, 0, true);
    flight.DetectLanding(m_task, flight.GetHead(), true);
    EXPECT_EQ(flight.m_LandingFix, nullptr);
    EXPECT_TRUE(flight.m_TrackEnded);
    EXPECT_TRUE(flight.m_Flying);
    // Fits the fixes received so far, so that the rest has to be added to a fit already begun.
    ASSERT_TRUE(flight.GetTrueAltitudes().known);

    Run(flight, 40, 0, 0, true);
    // No start fix means going on from where the last call stopped, with the 40 new fixes.
    flight.DetectLanding(m_task, nullptr, true);
    ASSERT_NE(flight.m_LandingFix, nullptr);
    EXPECT_FALSE(flight.m_NotLanded);
    EXPECT_FALSE(flight.m_TrackEnded);
    // Values of the fixes fed later are in place too.
    flight.PrepareAverages();
    // The pilot is at rest by now, so the speed above 0 comes from the jitter alone.
    EXPECT_GT(flight.GetTail()->GetPrev()->m_Averages->trackSpeed[2], 0.0);
    // The true-altitude fit went on where it stopped: as one fit over the whole track.
    const auto trueAltitudes = [&flight] {
        std::vector<int> values;
        for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
            values.push_back(fix->m_TrueAltitude);
        return values;
    };
    const std::vector<int> batched = trueAltitudes();
    EXPECT_NE(batched.back(), 0);
    const double correction = flight.GetTrueAltitudes().model.GetMeanCorrection();
    // Naming the head starts over and takes the whole track in one go; altitudes and correction
    // must equal those gathered in two batches.
    flight.DetectLanding(m_task, flight.GetHead(), true);
    flight.GetTrueAltitudes();
    EXPECT_EQ(trueAltitudes(), batched);
    EXPECT_EQ(flight.GetTrueAltitudes().model.GetMeanCorrection(), correction);
}

}  // namespace
