#pragma once
// Zone tests work on the grid of a task whose first turnpoint is 45 30'N 6 15'E; positions are
// given as metres east and north of that turnpoint.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "verify/Trackpts.h"

// One fix of a test track: place, seconds after 12:00, GPS and barometric altitude.
struct FixAt {
    double east = 0.0;
    double north = 0.0;
    double seconds = 0.0;
    int gps = 1000;
    int baro = 0;
    bool deleted = false;
};

class ZoneTest : public ::testing::Test {
protected:
    ZoneTest() : m_scope(LocalGrid::ForTask(Home(), false)), m_origin(Home()) {}

    static LatLong Home() { return LatLong::FromDegrees(6.25, 45.5); }
    // The grid point east and north of the first turnpoint.
    TMGridRef G(double east, double north) const { return TMGridRef(m_origin.x + east, m_origin.y + north); }
    const TMGridRef& Origin() const { return m_origin; }

    static COleDateTime At(double seconds)
    {
        return COleDateTime(2016, 7, 3, 12, 0, 0) + COleDateTimeSpan(seconds / 86400.0);
    }
    static double SecondsOf(const COleDateTime& t) { return (t - At(0)).GetTotalSeconds(); }
    // A track of the fixes in order; fixes marked deleted are ignored by verification.
    Trackpts Track(std::initializer_list<FixAt> fixes) const
    {
        Trackpts track;
        for (const FixAt& f : fixes) {
            auto fix = std::make_unique<TrackPoint>(LatLong(G(f.east, f.north)), f.baro, f.gps, At(f.seconds));
            fix->m_Deleted = f.deleted;
            track.Append(std::move(fix));
        }
        return track;
    }
    static const TrackPoint& Last(const Trackpts& track) { return *static_cast<TrackPoint*>(track.GetTail()); }

private:
    GridScope m_scope;
    TMGridRef m_origin;
};

#define EXPECT_AT(point, grid)                                                                                         \
    do {                                                                                                               \
        EXPECT_NEAR((point).x, (grid).x, 1e-6);                                                                        \
        EXPECT_NEAR((point).y, (grid).y, 1e-6);                                                                        \
    } while (false)
