// The flight plot's hover search: the nearest fix or segment to the pointer on a flight of
// 30,000 fixes (a long flight at 1 s). Goal: under 2 ms per mouse move.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "aerotally/ui/flight/FlightHover.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "verify/Flight.h"

namespace {

constexpr int kFixes = 30000;

// A thermalling flight: circles of 150 m drifting east, one fix a second.
std::unique_ptr<Flight> LongFlight(const LocalGrid& grid)
{
    const GridScope scope(grid);
    auto flight = std::make_unique<Flight>();
    const COleDateTime start(2016, 7, 3, 11, 0, 0);
    for (int i = 0; i < kFixes; ++i) {
        const double angle = i * 0.2;
        const TMGridRef at(i * 2.0 + 150 * std::cos(angle), 150 * std::sin(angle));
        flight->Append(std::make_unique<TrackPoint>(LatLong(at), 1500, 1500, start + COleDateTimeSpan(i / 86400.0)));
    }
    return flight;
}

void BM_HoverSearch(benchmark::State& state)
{
    const LocalGrid grid = LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false);
    const GridScope scope(grid);
    const auto flight = LongFlight(grid);
    HoverItem hover;
    int move = 0;
    for (auto _ : state) {
        // The pointer sweeps along the track; 20 pixels are some 100 m at this zoom.
        const MetricGrid pointer((move++ % 600) * 100.0, 40.0);
        hover = FindHoverItem(*flight, pointer, 100.0, true, hover);
        benchmark::DoNotOptimize(hover);
    }
}
BENCHMARK(BM_HoverSearch)->Unit(benchmark::kMillisecond);

}  // namespace
