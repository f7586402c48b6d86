// Validation of a 30,000-fix flight against a six-point task with 20 airspaces (circles and
// polygons with an arc side), with centre and with optimised distances; with 200, most of them
// far from the flight; and validated again, its analysis known.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/support/TaskRows.h"
#include "verify/Cylinder.h"
#include "verify/Flight.h"
#include "verify/PolySector.h"
#include "verify/Task.h"

namespace {

constexpr int kFixes = 30000;

struct Way {
    double east, north;
};

TMGridRef Grid(double east, double north)
{
    return TMGridRef(TaskRows::Place(east, north));
}

void AddAirspace(Task& task, int count)
{
    for (int i = 0; i < count / 2; ++i) {
        // Circles along the east of the course; polygons with an arc side to the west.
        const double north = -5000.0 + 3000.0 * i;
        task.m_Airspace.Append(
            std::make_unique<Airspace>("Circle", 7, 0, 3000,
                                       std::make_unique<Cylinder>(Grid(24000, north), 1500.0, 0.0,
                                                                  CylinderRules{.exit = true, .clearLeg = true})));
        auto shape = std::make_unique<PolySector>();
        shape->AddPoint(std::make_unique<PolyPoint>(Grid(-9000, north), Grid(-7000, north + 1000),
                                                    Grid(-9000, north + 2000), 2236.0, true));
        shape->AddPoint(std::make_unique<PolyPoint>(Grid(-12000, north + 2000)));
        shape->AddPoint(std::make_unique<PolyPoint>(Grid(-12000, north)));
        task.m_Airspace.Append(std::make_unique<Airspace>("Poly", 5, 0, 2000, std::move(shape)));
    }
}

// Two fixes a second: climbing at launch, then round the course to goal at an even speed.
Flight CourseFlight(const Task& task)
{
    const std::vector<Way> ways{{0, 0}, {0, 200}, {20000, 0}, {20000, 20000}, {0, 20000}, {0, 16000}};
    std::vector<double> legs;
    double total = 0.0;
    for (std::size_t i = 1; i < ways.size(); ++i)
        total += legs.emplace_back(std::hypot(ways[i].east - ways[i - 1].east, ways[i].north - ways[i - 1].north));
    Flight flight;
    flight.m_AltSelector = AltitudeSource::kGpsOrBarometric;
    const COleDateTime start = task.m_WindowOpen + COleDateTimeSpan(0, 0, 30, 0);
    std::size_t leg = 0;
    double done = 0.0;
    for (int i = 0; i < kFixes; ++i) {
        double along = total * i / (kFixes - 1);
        while (leg + 1 < legs.size() && along > done + legs[leg])
            done += legs[leg++];
        const double f = legs[leg] > 0 ? (along - done) / legs[leg] : 0.0;
        const Way& a = ways[leg];
        const Way& b = ways[leg + 1];
        const int altitude = 1500 + static_cast<int>(300.0 * std::sin(i / 300.0));
        flight.Append(std::make_unique<TrackPoint>(
            TaskRows::Place(a.east + f * (b.east - a.east), a.north + f * (b.north - a.north)), altitude - 20, altitude,
            start + COleDateTimeSpan(i / 2.0 / 86400.0)));
    }
    return flight;
}

void ValidateFlight(benchmark::State& state)
{
    const GridScope scope(LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false));
    // The start opens with the window: the pilot leaves the start cylinder before noon. The
    // start point takes its opening from the task when the task is built.
    auto race = TaskRows::NewTask(Task::kRace);
    race->m_StartOpen = race->m_WindowOpen;
    auto task = TaskRows()
                    .Launch("LAU", 0, 0)
                    .Start("SSS", 0, 0, 5000)
                    .Turn("TP1", 20000, 0, 1000)
                    .Turn("TP2", 20000, 20000, 1000)
                    .ES("ESS", 0, 20000, 2000)
                    .Goal("GOA", 0, 16000, 400)
                    .Build(std::move(race));
    AddAirspace(*task, static_cast<int>(state.range(1)));
    const bool cached = state.range(2) != 0;
    Flight flight = CourseFlight(*task);
    flight.m_Variant = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!cached) {
            // A flight validated for the first time: its analysis is not known yet.
            state.PauseTiming();
            flight = CourseFlight(*task);
            flight.m_Variant = static_cast<int>(state.range(0));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(task->Validate(flight));
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
    state.counters["goal"] = flight.m_ReachedGoal ? 1 : 0;
}
// The second validation of a flight (cached) beside the first; 200 airspaces beside 20.
BENCHMARK(ValidateFlight)
    ->Args({0, 20, 0})
    ->Args({0, 20, 1})
    ->Args({1, 20, 0})
    ->Args({0, 200, 0})
    ->ArgNames({"optimised", "airspaces", "cached"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
