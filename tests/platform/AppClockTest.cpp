/*
 * Checks the time AppClock reports, real or simulated. A TestClock put in place as the Clock
 * service for the length of a test supplies the real time, so it moves only when the test advances
 * it. The last test reads the clock while a second thread changes its setting.
 */
#include <cstdlib>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "platform/AppClock.h"
#include "platform/Clock.h"

namespace {

// A July date, so New York is on summer time, four hours behind UTC.
double At(int hour, int minute, int second = 0)
{
    return COleDateTime(2026, 7, 14, hour, minute, second).ToUnixTime();
}

// Runs the test in a time zone far from UTC, so local time and UTC cannot be confused.
class InZone {
public:
    explicit InZone(const char* zone)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ; the destructor does the same after restoring
        // it.
        tzset();
    }
    ~InZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

}  // namespace

TEST(AppClock, RealTimeIsUtcWhateverTheComputerZone)
{
    InZone zone("America/New_York");
    // The extra 0.75 s must not round the shown time up to 12:00:01.
    TestClock clock(At(12, 0, 0) + 0.75);
    ServiceScope<Clock> scope(clock);
    AppClock app;
    EXPECT_EQ(app.GetNow().Format("%H:%M:%S"), "12:00:00");
    // An event two hours ahead of UTC.
    EXPECT_EQ(app.GetLocalNow(COleDateTimeSpan(0, 2, 0, 0)).Format("%H:%M:%S"), "14:00:00");
    EXPECT_EQ(ComputerLocalTime().Format("%H:%M:%S"), "08:00:00");  // EDT in July
}

TEST(AppClock, SimulatedTimeRunsFromItsBaseAtTheFactor)
{
    TestClock clock(At(9, 30));
    ServiceScope<Clock> scope(clock);
    AppClock app;
    app.SetSimClock(At(10, 0), At(9, 0), 2.0);
    EXPECT_TRUE(app.IsSimulated());
    // Base plus elapsed time times factor: 10:00 + (9:30 - 9:00) * 2 = 11:00. A further minute
    // adds two.
    EXPECT_EQ(app.GetNow().Format("%H:%M:%S"), "11:00:00");
    clock.Advance(60);
    EXPECT_EQ(app.GetNow().Format("%H:%M:%S"), "11:02:00");
    app.SetSimClock(0, 0, 0);
    EXPECT_FALSE(app.IsSimulated());
    EXPECT_EQ(app.GetNow().Format("%H:%M:%S"), "09:31:00");
}

TEST(AppClock, SimulationTimesRoundHalfAwayFromZero)
{
    TestClock clock(0.0);
    ServiceScope<Clock> scope(clock);
    AppClock app;
    // With the clock and the start both at 0, GetNow gives the rounded base itself.
    app.SetSimClock(0.5, 0.0, 1.0);
    EXPECT_NEAR(app.GetNow().ToUnixTime(), 1.0, 1e-6);
    app.SetSimClock(-0.5, 0.0, 1.0);
    EXPECT_NEAR(app.GetNow().ToUnixTime(), -1.0, 1e-6);
}

TEST(AppClock, ReadersSeeOneSettingWhole)
{
    TestClock clock(At(9, 0));
    ServiceScope<Clock> scope(clock);
    AppClock app;
    // Two settings that both put the clock at 10:00 now; a reader mixing them would not.
    const double base1 = At(10, 0), start1 = At(9, 0);
    // 11:00 + (9:00 - 9:30) * 2 = 10:00. Mixed settings would give 11:00 or 9:00 instead.
    const double base2 = At(11, 0), start2 = At(9, 30);
    app.SetSimClock(base1, start1, 2.0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            if (i % 2 == 0)
                app.SetSimClock(base2, start2, 2.0);
            else
                app.SetSimClock(base1, start1, 2.0);
        }
        done = true;
    });
    int reads = 0;
    // Reads at least once, even if the writer finishes first.
    while (!done || reads == 0) {
        ASSERT_EQ(app.GetNow().Format("%H:%M:%S"), "10:00:00");
        ++reads;
    }
    writer.join();
}
