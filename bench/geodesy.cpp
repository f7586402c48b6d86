// Conversions to and from the local grid and geodesic inverse problems, 100,000 at a time.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"

namespace {

constexpr int kCount = 100000;

// Fixes scattered over a task area of about 100 km around 45.5 N 6.5 E.
std::vector<LatLong> TaskFixes()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lon(6.0, 7.0), lat(45.0, 46.0);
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

}  // namespace
