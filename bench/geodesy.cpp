// Conversions to and from the local grid, geodesic inverse problems and the ground distances of
// validation (from a prepared turnpoint to fixes within a task's reach, where the short way
// answers), 100,000 at a time.
#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "geodesy/Geodesic.h"
#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"

namespace {

constexpr int kCount = 100000;

// Fixes scattered over a square of the given half side in degrees around 45.5 N 6.5 E: a task
// area of about 100 km at half a degree.
std::vector<LatLong> TaskFixes(double halfSide = 0.5)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lon(6.5 - halfSide, 6.5 + halfSide), lat(45.5 - halfSide, 45.5 + halfSide);
    std::vector<LatLong> fixes;
    fixes.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        fixes.push_back(LatLong::FromDegrees(lon(random), lat(random)));
    return fixes;
}

void ToAndFromLocalGrid(benchmark::State& state)
{
    const std::vector<LatLong> fixes = TaskFixes();
    GridScope scope(LocalGrid::ForTask(fixes.front(), false));
    for (auto _ : state) {
        for (const LatLong& p : fixes) {
            const TMGridRef g(p);
            const LatLong back(g);
            benchmark::DoNotOptimize(back.x);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(ToAndFromLocalGrid)->Unit(benchmark::kMillisecond);

void GeodesicInverse(benchmark::State& state)
{
    const std::vector<LatLong> fixes = TaskFixes();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const Vector v = fixes[i].VectorFrom(fixes[(i + 1) % kCount]);
            benchmark::DoNotOptimize(v.Distance());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(GeodesicInverse)->Unit(benchmark::kMillisecond);

// As validation measures a fix's distance to a control point: the point prepared once, each fix
// on its own, all within the short way's reach.
void GeodesicDistanceFromPoint(benchmark::State& state)
{
    const LatLong centre = LatLong::FromDegrees(6.5, 45.5);
    const std::vector<LatLong> fixes = TaskFixes(0.25);
    if (std::ranges::any_of(fixes, [&](const LatLong& p) { return centre.VectorFrom(p).Distance() >= kShortChord; })) {
        state.SkipWithError("a fix is beyond the short way");
        return;
    }
    const GeodPlace point(centre.Lat(), centre.Lon());
    for (auto _ : state) {
        for (const LatLong& p : fixes)
            benchmark::DoNotOptimize(GeodDistance(point, GeodPlace(p.Lat(), p.Lon())));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(GeodesicDistanceFromPoint)->Unit(benchmark::kMillisecond);

}  // namespace
