/*
 * Checks the projection settings derived from a task's first turnpoint, and that the current
 * settings belong to one thread. A GridScope makes a LocalGrid current while it lives, and the
 * grid reference types convert with whichever grid is current. The last test therefore computes
 * its expected values one grid at a time, then repeats the conversions on two threads at once.
 */
#include "geodesy/LocalGrid.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "geodesy/Angles.h"
#include "geodesy/LLGridRef.h"
#include "geodesy/TMGridRef.h"
#include "geodesy/UTMGridRef.h"

TEST(LocalGrid, TaskGridIsCentredOnTheFirstTurnpoint)
{
    const LatLong first = LatLong::FromDegrees(6.5, 45.75);
    const LocalGrid g = LocalGrid::ForTask(first, false);
    EXPECT_DOUBLE_EQ(g.CentralMeridian(), first.x);
    EXPECT_DOUBLE_EQ(g.Scale(), 0.99998);
    EXPECT_FALSE(g.FaiSphere());
    EXPECT_EQ(g.Origin().x, first.x);
    // Radians per metre east and north at 45.75 N.
    EXPECT_NEAR(g.EastFactor() * 6378137.0 * std::cos(first.y), 1.0, 0.01);
    // Radians per metre times a radius in metres comes to about 1, and the 1 % leaves room for the
    // ellipsoid's varying curvature.
    EXPECT_NEAR(g.NorthFactor() * 6367000.0, 1.0, 0.01);
    // The text is compared exactly, so lon_0 must be in degrees with six decimals although
    // CentralMeridian returns radians.
    EXPECT_EQ(g.TMProjection().Definition(),
              "+proj=tmerc +algo=auto +ellps=WGS84 +lon_0=6.500000 +k=0.999980 +x_0=500000");
    EXPECT_EQ(LocalGrid::ForTask(first, true).TMProjection().Definition(),
              "+proj=tmerc +algo=auto +a=6371000 +b=6371000 +lon_0=6.500000 +k=0.999980 +x_0=500000");
}

TEST(LocalGrid, ScopeSetsTheGridForItsThreadAndRestoresIt)
{
    const auto outer = LocalGrid::Current();
    {
        GridScope scope(LocalGrid::ForTask(LatLong::FromDegrees(20.0, 10.0), false));
        EXPECT_DOUBLE_EQ(TMGridRef::GetCentralMeridian(), 20.0 * kRadiansPerDegree);
        UTMGridRef::SetZone(34);  // set-up inside a scope ends with it
        EXPECT_EQ(UTMGridRef::GetZone(), 34);
        // A new thread starts from the default meridian 0 and does not inherit the 20 degrees of
        // the scope that is open here.
        std::thread other([] { EXPECT_DOUBLE_EQ(TMGridRef::GetCentralMeridian(), 0.0); });
        other.join();
    }
    EXPECT_EQ(LocalGrid::Current(), outer);
    EXPECT_EQ(UTMGridRef::GetZone(), 30);
}

TEST(LocalGrid, TwoThreadsConvertWithTheirOwnGridsAtOnce)
{
    struct Job {
        std::shared_ptr<const LocalGrid> grid;
        LatLong position;
        TMGridRef expected;
        LLGridRef expectedPlane;
    };
    std::vector<Job> jobs;
    for (const auto& [lon, lat, fai] : {std::tuple{6.0, 45.0, false}, std::tuple{-120.0, -33.0, true}}) {
        Job job;
        job.grid = std::make_shared<const LocalGrid>(LocalGrid::ForTask(LatLong::FromDegrees(lon, lat), fai));
        job.position = LatLong::FromDegrees(lon + 0.3, lat + 0.2);
        // Closes at the end of each pass, before the next job installs its grid.
        GridScope scope(job.grid);
        job.expected = TMGridRef(job.position);
        job.expectedPlane = LLGridRef(job.position);
        jobs.push_back(job);
    }
    // Guards the test itself: the two jobs must give clearly different results.
    ASSERT_GT(std::fabs(jobs[0].expected.y - jobs[1].expected.y), 1e6);

    std::atomic<int> ready{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (const Job& job : jobs) {
        // Each thread gets its own copy of the job, since the loop variable moves on. The counters
        // are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, job] {
            GridScope scope(job.grid);
            ++ready;
            // Waits until both scopes are open, so that the conversions really overlap.
            while (ready < 2) {
            }
            for (int i = 0; i < 2000; ++i) {
                const TMGridRef g(job.position);
                const LatLong back(g);
                const LLGridRef plane(job.position);
                // The same grid and input must repeat to the last bit, while the inverse
                // conversion is allowed 1 mm.
                if (g.x != job.expected.x || g.y != job.expected.y || plane.x != job.expectedPlane.x ||
                    back.VectorFrom(job.position).Distance() > 0.001)
                    ++mismatches;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
}
