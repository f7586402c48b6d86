#pragma once
// Zone tests work on the grid of a task whose first turnpoint is 45 30'N 6 15'E; positions are
// given as metres east and north of that turnpoint.
#include <gtest/gtest.h>

#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"

class ZoneTest : public ::testing::Test {
protected:
    ZoneTest() : m_scope(LocalGrid::ForTask(Home(), false)), m_origin(Home()) {}

    static LatLong Home() { return LatLong::FromDegrees(6.25, 45.5); }
    // The grid point east and north of the first turnpoint.
    TMGridRef G(double east, double north) const { return TMGridRef(m_origin.x + east, m_origin.y + north); }
    const TMGridRef& Origin() const { return m_origin; }

private:
    GridScope m_scope;
    TMGridRef m_origin;
};

#define EXPECT_AT(point, grid)                   \
    do {                                         \
        EXPECT_NEAR((point).x, (grid).x, 1e-6); \
        EXPECT_NEAR((point).y, (grid).y, 1e-6); \
    } while (false)
