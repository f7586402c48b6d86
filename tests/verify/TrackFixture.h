#pragma once
// Fixes and points placed in metres on a task grid centred at 45 N 6 E, at whole seconds
// after 12:00:00 UTC on 3 July 2016.
#include <gtest/gtest.h>

#include <memory>

#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "verify/Trackpts.h"

class TrackFixture : public ::testing::Test {
protected:
    GridScope m_grid{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false)};
    TMGridRef m_origin{LatLong::FromDegrees(6.0, 45.0)};

    static COleDateTime At(double seconds)
    {
        return COleDateTime(2016, 7, 3, 12, 0, 0) + COleDateTimeSpan(seconds / 86400.0);
    }
    // The place east and north metres from the grid's origin.
    LatLong Place(double east, double north) const { return LatLong(TMGridRef(m_origin.x + east, m_origin.y + north)); }
    std::unique_ptr<TrackPoint> Fix(double east, double north, double seconds, int gps, int baro = 0) const
    {
        return std::make_unique<TrackPoint>(Place(east, north), baro, gps, At(seconds));
    }
    // Fixes every 10 s, 100 m further north each time, climbing 10 m a fix from 1000 m.
    Trackpts Straight(int count) const
    {
        Trackpts track;
        for (int i = 0; i < count; ++i)
            track.Append(Fix(0, 100.0 * i, 10.0 * i, 1000 + 10 * i, 900 + 10 * i));
        return track;
    }
};
