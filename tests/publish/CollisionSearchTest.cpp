// The per-second nearest-pilot tables of the explorer's collision file, on hand-made tracks
// whose distances are known.
#include <gtest/gtest.h>

#include "aerotally/publish/CollisionSearch.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"

namespace {

// A fix east and north metres of the origin at the given second after 12:00:00.
struct GridFix {
    int second;
    double east, north;
    int altitude;
    bool declaredLanding = false;
};

class CollisionTableTest : public ::testing::Test {
protected:
    static Flight Track(const std::vector<GridFix>& fixes)
    {
        Flight flight;
        for (const GridFix& f : fixes)
            flight.Append(
                std::make_unique<TrackPoint>(TaskRows::Place(f.east, f.north), 0, f.altitude,
                                             TaskRows::At(12, 0) + COleDateTimeSpan(0, 0, 0, f.second), 0,
                                             FixMarks{.event = f.declaredLanding, .finish = f.declaredLanding}));
        return flight;
    }

    // The grid the fixes are placed on, for the calling thread.
    GridScope scope{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false)};
};

TEST_F(CollisionTableTest, EachSecondKeepsTheStrictlyNearestPilotMetFirst)
{
    // Second 2 has no fix and second 3 a fix at altitude 0: neither has a line.
    CollisionTable table(Track({{0, 0, 0, 1000}, {1, 0, 0, 1000}, {3, 0, 0, 0}, {4, 0, 0, 1000}}));
    table.AddPilot(11, Track({{0, 100, 0, 1000}, {1, 100, 0, 1000}, {4, 300, 0, 1000}}));
    // As near in second 0 but met later: number 11 stays. Nearer in second 1 with the climb.
    table.AddPilot(12, Track({{0, 0, 100, 1000}, {1, 0, 36, 1077}}));
    table.AddPilot(13, Track({{4, 0, 200, 1000}}));
    EXPECT_EQ(table.Text(), "0,11,100\r\n1,12,85\r\n4,13,200\r\n");
}

TEST_F(CollisionTableTest, FixesOutsideTheTenHoursAndAfterADeclaredLandingArePassedOver)
{
    CollisionTable table(Track({{0, 0, 0, 1000}, {10, 0, 0, 1000}, {CollisionTable::kSlots - 1, 0, 0, 1000}}));
    // Before the first fix and eleven hours after it: passed over.
    table.AddPilot(21, Track({{-5, 0, 0, 1000}, {0, 50, 0, 1000}, {11 * 3600, 0, 0, 1000}}));
    // The second recording after a declared landing does not count.
    table.AddPilot(22, Track({{10, 400, 0, 1000, true}, {CollisionTable::kSlots - 1, 1, 0, 1000}}));
    EXPECT_EQ(table.Text(), "0,21,50\r\n10,22,400\r\n35999,0,999999999\r\n");
}

TEST_F(CollisionTableTest, WithoutOtherPilotsEveryFlownSecondIsFarFromEveryone)
{
    const CollisionTable table(Track({{0, 0, 0, 900}, {2, 10, 0, 905}}));
    EXPECT_EQ(table.Text(), "0,0,999999999\r\n2,0,999999999\r\n");
    EXPECT_EQ(CollisionSearch::FileName("/comp/alps", 7), "/comp/alps/0007_prox.csv");
}

}  // namespace
