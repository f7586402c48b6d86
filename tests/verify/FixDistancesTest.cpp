#include <gtest/gtest.h>

#include <vector>

#include "ValidationFixture.h"
#include "geodesy/TMGridRef.h"
#include "platform/Text.h"
#include "verify/FixDistances.h"

namespace {

using From = FixDistances::From;

class FixDistancesTest : public ValidationFixture {
protected:
    // Every fix measured twice (afresh, then remembered) both ways must give the geodesic's
    // own numbers.
    static void ExpectGeodesics(FixDistances& distances, const Flight& flight, const LatLong& target)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (const TrackPoint* f = flight.GetHead(); f != nullptr; f = f->GetNext()) {
                EXPECT_EQ(distances.Distance(*f, target, From::Target),
                          TMGridRef::GeodesicDistance(target, f->GetPosition()));
                EXPECT_EQ(distances.Distance(*f, target, From::Fix),
                          TMGridRef::GeodesicDistance(f->GetPosition(), target));
            }
    }
};

TEST_F(FixDistancesTest, AnswersAsTheGeodesicOnEitherEarthAndForManyTargets)
{
    const Flight flight = SixPointFlight();
    FixDistances distances;
    // More targets than are remembered at once, each met twice.
    std::vector<LatLong> targets;
    for (int i = 0; i < 10; ++i)
        targets.push_back(TaskRows::Place(3000.0 * i, 40000.0 - 5000.0 * i));
    for (const bool fai : {false, true}) {
        const GridScope earth(LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), fai));
        for (int round = 0; round < 2; ++round)
            for (const LatLong& target : targets)
                ExpectGeodesics(distances, flight, target);
    }
    // The two earths give different numbers: an answer of one would show on the other.
    const LatLong& last = flight.GetTail()->GetPosition();
    const double wgs84 = TMGridRef::GeodesicDistance(targets[0], last);
    const GridScope sphere(LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), true));
    EXPECT_GT(std::fabs(TMGridRef::GeodesicDistance(targets[0], last) - wgs84), 1.0);
}

TEST_F(FixDistancesTest, AddedMovedAndDeletedFixesAreMeasuredAfresh)
{
    const LatLong target = TaskRows::Place(20000, 20000);
    Flight flight = SixPointFlight();
    FixDistances distances;
    ExpectGeodesics(distances, flight, target);

    // A fix moved in place, one added before the rest (every later fix a place further on)
    // and one deleted.
    TrackPoint* middle = FixAt(flight, 5900);
    ASSERT_NE(middle, nullptr);
    TrackPoint* moved = static_cast<TrackPoint*>(flight.InsertAfter(
        std::make_unique<TrackPoint>(TaskRows::Place(20100, 300), 1500, 1500, middle->GetTime()), middle));
    flight.Remove(middle);
    flight.InsertAfter(std::make_unique<TrackPoint>(TaskRows::Place(-50, 10), 1500, 1500, At(1795)), nullptr);
    flight.Remove(flight.GetTail()->GetPrev());
    ExpectGeodesics(distances, flight, target);
    EXPECT_EQ(distances.Distance(*moved, target, From::Target),
              TMGridRef::GeodesicDistance(target, moved->GetPosition()));
}

TEST_F(FixDistancesTest, GridPlacesAreMeasuredWhereTheCurrentGridPutsThem)
{
    const Flight flight = SixPointFlight();
    const MetricGrid place(TMGridRef(TaskRows::Place(20000, 0)));
    FixDistances distances;
    for (int pass = 0; pass < 2; ++pass)
        for (const TrackPoint* f = flight.GetHead(); f != nullptr; f = f->GetNext())
            EXPECT_EQ(distances.DistanceToGridPlace(*f, place),
                      TMGridRef::GeodesicDistance(f->GetPosition(), LatLong(TMGridRef::FromGrid(place))));
    // The same grid numbers in a grid on another central meridian are another place.
    const GridScope other(LocalGrid::ForTask(LatLong::FromDegrees(7.0, 45.0), false));
    const TrackPoint& last = *flight.GetTail();
    const double there = TMGridRef::GeodesicDistance(last.GetPosition(), LatLong(TMGridRef::FromGrid(place)));
    EXPECT_EQ(distances.DistanceToGridPlace(last, place), there);
    EXPECT_GT(std::fabs(there - TMGridRef::GeodesicDistance(last.GetPosition(), TaskRows::Place(20000, 0))), 1000.0);
}

TEST_F(FixDistancesTest, ValidatingATwelvePointTaskAgainMeasuresNothingAfresh)
{
    // Eight turnpoints zigzagging north between launch and the end of the speed section: more
    // points, and with the route twice as many touches, than a fixed number of targets would hold.
    struct Case {
        const char* name;
        int variant;
        bool routePerFix;
    } cases[] = {{"centres", 0, false}, {"route per fix", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRows rows = LocalRows().Launch("LAU", 0, 0).Start("SSS", 0, 0, 5000);
        for (int i = 0; i < 8; ++i)
            rows.Turn(text::Format("TP%d", i + 1), i % 2 == 0 ? 12000 : 24000, 6000.0 * i, 1000);
        auto task = rows.ES("ESS", 0, 30000, 2000).Goal("GOA", 0, 26000, 400).Build();
        task->m_RoutePerFix = c.routePerFix;
        std::vector<Way> ways{{0, 0, 1800}, {0, 200, 3900}};
        for (int i = 0; i < 8; ++i)
            ways.push_back({i % 2 == 0 ? 12000.0 : 24000.0, 6000.0 * i, 5900.0 + 1500 * i});
        ways.push_back({0, 30000, 19000});
        ways.push_back({0, 26000, 19400});
        Flight flight = Fly(ways);
        flight.m_Variant = c.variant;
        task->Validate(flight);
        const std::size_t solved = flight.DistancesSolved();
        EXPECT_GT(solved, 1000u);
        EXPECT_TRUE(task->Validate(flight));
        EXPECT_EQ(flight.DistancesSolved(), solved);
    }
}

}  // namespace
