/*
 * Checks how fixes pass from an instrument driver into its track: the gate drops or counts bad
 * ones, storing repairs altitudes, and the finished flight is handed over. A fix is judged against
 * the last one stored, so the tests offer a fix first and add it if it was accepted. Limits,
 * filter switch and counters live in the intake reached through the driver, and the tests set and
 * read them there directly.
 */
#include "gps/TrackIntake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GpsTestDrivers.h"
#include "support/Degrees.h"

namespace {

// A fix at seconds after 12:00:00 on 1 June 2024, at degrees north and east.
IntakeFix Fix(double seconds, double north, double east, int baro = 1000, int gps = 1000)
{
    IntakeFix fix;
    fix.latitude = Radians(north);
    fix.longitude = Radians(east);
    fix.baroAltitude = baro;
    fix.gpsAltitude = gps;
    // Whole seconds and nanoseconds are kept apart: 14.5 becomes second 14 and 500000000 ns.
    // Rounding absorbs the binary error of the subtraction, which truncation could turn into one
    // nanosecond too few.
    const double whole = std::floor(seconds);
    fix.time = COleDateTime(2024, 6, 1, 12, 0, 0) + COleDateTimeSpan(0, 0, 0, static_cast<int>(whole));
    fix.nanoseconds = static_cast<int>(std::lround((seconds - whole) * 1e9));
    return fix;
}

// Offers each fix to the gate and adds those it accepts, as drivers do.
std::vector<bool> Offer(GPS& driver, const std::vector<IntakeFix>& fixes)
{
    std::vector<bool> accepted;
    for (const IntakeFix& fix : fixes) {
        accepted.push_back(driver.AcceptPoint(fix));
        if (accepted.back())
            driver.AddTrackPoint(fix);
    }
    return accepted;
}

class TrackIntakeTest : public testing::Test {
protected:
    TestDriver driver;
    TrackIntake& intake = driver.Intake();
};

}  // namespace

TEST_F(TrackIntakeTest, LimitsStartAtNoneSoAFileWithoutATaskKeepsEveryFix)
{
    EXPECT_EQ(intake.m_MaxJump, 0.0);
    EXPECT_EQ(intake.m_MaxSpeed, 0.0);
    EXPECT_EQ(intake.m_MaxClimb, 0.0);
    EXPECT_THAT(Offer(driver, {Fix(0, 45, 6), Fix(1, 46, 7, 9000), Fix(2, 45, 6)}),
                testing::ElementsAre(true, true, true));
    EXPECT_EQ(intake.m_RejectTotal, 0);
}

TEST_F(TrackIntakeTest, WithTheFilterOffImplausibleFixesAreCountedButKept)
{
    intake.m_MaxSpeed = 10;
    // 0.009 degrees of latitude is 1000 m flat: 1000 m/s.
    EXPECT_THAT(Offer(driver, {Fix(0, 45, 6), Fix(1, 45.009, 6)}), testing::ElementsAre(true, true));
    EXPECT_EQ(intake.m_RejectTotal, 1);
    EXPECT_EQ(intake.m_RejectRun, 1);
    EXPECT_EQ(intake.m_LongestRun, 1);
    EXPECT_EQ(driver.GetFlight().GetCount(), 2);
}

TEST_F(TrackIntakeTest, WithTheFilterOnRejectsRunUntilADriverGivesUp)
{
    intake.m_FilterOn = true;
    // An unset window would drop every fix before its speed could be counted against it, so the
    // end is moved past the last fix.
    intake.m_FilterEnd = COleDateTime(2024, 6, 2, 0, 0, 0);
    intake.m_MaxSpeed = 10;
    std::vector<IntakeFix> fixes{Fix(0, 45, 6)};
    // The one stored fix stays at second 0, so the speed falls as 1000/k; the last, 1000 m in 11
    // s, is still about 91 m/s against a limit of 10.
    for (int k = 1; k <= 11; ++k)
        fixes.push_back(Fix(k, 45.009, 6));
    const std::vector<bool> accepted = Offer(driver, fixes);
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(), true), 1);
    EXPECT_EQ(intake.m_LongestRun, 11);
    EXPECT_EQ(intake.m_RejectTotal, 11);
    EXPECT_TRUE(intake.TooManyRejects());
    try {
        driver.CheckRejects();
        ADD_FAILURE() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Too many bad track points");
    }
    // A plausible fix ends the run; the longest run stays.
    EXPECT_TRUE(driver.AcceptPoint(Fix(12, 45.0001, 6)));
    EXPECT_EQ(intake.m_RejectRun, 0);
    EXPECT_EQ(intake.m_LongestRun, 11);
}

TEST_F(TrackIntakeTest, PlausibilityAgainstTheLastFix)
{
    intake.m_MaxJump = 2000;
    intake.m_MaxSpeed = 100;
    intake.m_MaxClimb = 20;
    struct Case {
        const char* name;
        IntakeFix fix;
        bool plausible;
    };
    const IntakeFix last = Fix(10, 45, 6);
    // Stored without passing the gate. The cases below ask but store nothing, so all of them are
    // measured from this fix.
    driver.AddTrackPoint(last);
    // 0.01 degrees is 1111 m: over 20 s that is 56 m/s and passes, over 10 s it is 111 m/s and
    // fails. 0.02 degrees fails on distance alone, as 2222 m in 90 s is just 25 m/s. The climb
    // limit itself passes (200 m in 10 s), a descent counts as a climb does, and the GPS altitude
    // can fail a fix whose barometric one is steady. Fractions of a second must count, or the fix
    // at 10.5 would look like a repeated time.
    const Case cases[] = {
        {"same time", Fix(10, 45, 6), false},
        {"earlier", Fix(9, 45, 6), false},
        {"half a second on", Fix(10.5, 45, 6.0001), true},
        {"jump 1111 m in 20 s", Fix(30, 45, 6.01), true},
        {"jump over 2000 m", Fix(100, 45, 6.02), false},
        {"speed 111 m/s", Fix(20, 45, 6.01), false},
        {"climb 20 m/s", Fix(20, 45, 6, 1200, 1000), true},
        {"climb 21 m/s by GPS", Fix(20, 45, 6, 1000, 790), false},
        {"a tenth of a second: 11.1 m at 111 m/s", Fix(10.1, 45, 6.0001), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver.IsPlausiblePoint(c.fix), c.plausible) << c.name;
    // The jump counts degrees of longitude like latitude, without the latitude's correction.
    EXPECT_NEAR(TrackIntake::FlatJump(last, Fix(30, 45, 6.01)), 1111.11, 0.01);
    // The first fix of an empty track always passes.
    TestDriver empty;
    empty.Intake().m_MaxJump = 1;
    EXPECT_TRUE(empty.IsPlausiblePoint(Fix(0, 45, 6)));
}

TEST_F(TrackIntakeTest, TheWindowAndTheMinimumIntervalDropFixesWithoutCounting)
{
    driver.SetFlightLimits(1000, 50, 10, COleDateTime(2024, 6, 1, 12, 0, 10), COleDateTime(2024, 6, 1, 12, 0, 40),
                           COleDateTime(2024, 6, 1, 12, 1, 0));
    intake.m_FilterOn = true;
    intake.m_MinInterval = 5;
    // The first fix is 1 ms early; 14.5 comes 4.5 s after the fix at 10, while 15 is exactly 5 s
    // after it and passes. At 20 the jump is over 55 km. 60 lies on the last of the three times,
    // which is inclusive, and past 12:00:40, so that middle time doesn't close the window.
    EXPECT_THAT(Offer(driver, {Fix(9.999, 45, 6), Fix(10, 45, 6), Fix(14.5, 45, 6), Fix(15, 45, 6), Fix(20, 45.5, 6),
                               Fix(60, 45, 6), Fix(60.5, 45, 6)}),
                testing::ElementsAre(false, true, false, true, false, true, false));
    // Only the jump was counted; the window and the interval drop fixes silently.
    EXPECT_EQ(intake.m_RejectTotal, 1);
    EXPECT_EQ(driver.GetFlight().GetCount(), 3);
    // With the filter on and no window set, every fix is dropped.
    TestDriver unset;
    unset.Intake().m_FilterOn = true;
    EXPECT_FALSE(unset.AcceptPoint(Fix(0, 45, 6)));
    EXPECT_EQ(unset.Intake().m_RejectTotal, 0);
}

TEST_F(TrackIntakeTest, ImpossibleAltitudesTakeTheLastValueWhileFiltering)
{
    struct Case {
        int lastBaro, lastGps, baro, gps;
        int keptBaro, keptGps;
    };
    // A zero is replaced when the last value was 1500 or -20 but kept when it was 8, close to sea
    // level. 9001 is too high, 9000 is not, and a negative altitude such as -30 is kept.
    for (const Case& c :
         {Case{1500, 1500, 1500, 0, 1500, 1500}, Case{8, 8, 1500, 0, 1500, 0}, Case{1500, 1500, 9001, 9000, 1500, 9000},
          Case{1500, -20, 0, 0, 1500, -20}, Case{1500, 1500, -30, -30, -30, -30}}) {
        TestDriver fresh;
        fresh.Intake().m_FilterOn = true;
        fresh.AddTrackPoint(Fix(0, 45, 6, c.lastBaro, c.lastGps));
        const TrackPoint& kept = fresh.AddTrackPoint(Fix(1, 45, 6, c.baro, c.gps));
        EXPECT_EQ(kept.m_BaroAltitude, c.keptBaro) << c.baro;
        EXPECT_EQ(kept.GetGPSAltitude(), c.keptGps) << c.gps;
    }
    // With the filter off nothing is repaired.
    driver.AddTrackPoint(Fix(0, 45, 6, 1500, 1500));
    EXPECT_EQ(driver.AddTrackPoint(Fix(1, 45, 6, 9500, 0)).GetGPSAltitude(), 0);
}

TEST_F(TrackIntakeTest, WaypointIdsCarryTheAltitude)
{
    struct Case {
        const char* name;
        int altitude;
        const char* made;
    };
    // Three digits of tens of metres are appended, rounded down: 1234 gives 123 and 999 gives 099.
    // The name with a leading minus stays as it is.
    for (const Case& c :
         {Case{"ABC", 1234, "ABC123"}, Case{"ABC", 999, "ABC099"}, Case{"-LONG NAME", 500, "-LONG NAME"}}) {
        std::string name = c.name;
        GPS::MakeWaypointId(name, c.altitude);
        EXPECT_EQ(name, c.made);
    }
    std::string shortName = "AB";
    EXPECT_THROW(GPS::MakeWaypointId(shortName, 100), FileException);

    struct Parsed {
        const char* name;
        int altitude;
        const char* left;
    };
    // The way back: 123 gives 1230, so the last digit of the metres is lost. Digits and trailing
    // blanks are cut from the name; without an altitude the result is -1 and the name is
    // untouched.
    for (const Parsed& p : {Parsed{"ABC123  ", 1230, "ABC"}, Parsed{"ABC12X", -1, "ABC12X"},
                            Parsed{"-BC123", -1, "-BC123"}, Parsed{"ABCD", -1, "ABCD"}}) {
        std::string name = p.name;
        EXPECT_EQ(GPS::ParseWaypointAltitude(name), p.altitude) << p.name;
        EXPECT_EQ(name, p.left);
    }
}

TEST_F(TrackIntakeTest, TakeFlightHandsTheFixesOver)
{
    driver.AddTrackPoint(Fix(0, 45, 6));
    IntakeFix second = Fix(1.25, 45.5, 6.5, 1200, 1100);
    second.breakMark = true;
    const TrackPoint& added = driver.AddTrackPoint(second);
    EXPECT_NEAR(added.GetPosition().Lat(), Radians(45.5), 1e-12);
    EXPECT_NEAR(added.GetPosition().Lon(), Radians(6.5), 1e-12);
    EXPECT_EQ(added.m_Nanoseconds, 250000000);
    EXPECT_TRUE(added.m_Break);
    driver.AddWaypoint(0.1, 0.2, 300, {}, std::string(25, 'N'), std::string(120, 'D'));
    EXPECT_EQ(driver.m_Waypoints.back().name.size(), 20u);
    EXPECT_EQ(driver.m_Waypoints.back().description.size(), 100u);
    driver.m_GValid = true;
    const std::unique_ptr<Flight> flight = driver.TakeFlight();
    EXPECT_EQ(flight->GetCount(), 2);
    // The very point added earlier, not a copy: the reference taken before the flight changed
    // hands still holds.
    EXPECT_EQ(flight->GetTail(), &added);
    EXPECT_TRUE(flight->m_GValid);
    EXPECT_TRUE(driver.GetFlight().IsEmpty());
    // The next fix starts a new track: nothing to compare it with.
    driver.Intake().m_MaxJump = 1;
    // Were the old track still remembered, a limit of 1 m would refuse this fix, thousands of
    // kilometres away.
    EXPECT_TRUE(driver.IsPlausiblePoint(Fix(2, 10, 10)));
}
