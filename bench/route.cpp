// Route optimisation of a 10-point race task: the task routes (goal and speed section) and the
// pilot routes from positions along the course, fresh and warm-started.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "verify/TaskBuilder.h"

namespace {

// Longitude comes first: 6 degrees east, 45 degrees north.
const LatLong kOrigin = LatLong::FromDegrees(6.0, 45.0);

// Turns an offset in metres from the origin into a geographic position: the origin is projected to
// the grid, the offset added there and the sum converted back.
LatLong Place(double east, double north)
{
    // Set up before the first conversion and alive until the returned position is built, so both
    // conversions happen under the same grid.
    const GridScope scope(LocalGrid::ForTask(kOrigin, false));
    const TMGridRef centre(kOrigin);
    return LatLong(TMGridRef(centre.x + east, centre.y + north));
}

// The role flags (takeOff, start, es, goal) keep their defaults; the caller sets them on the row
// after adding it.
TaskRow Row(const char* name, double east, double north, double radius, int type)
{
    TaskRow row;
    row.name = name;
    row.position = Place(east, north);
    row.altitude = 500;
    row.radius = radius;
    row.type = type;
    return row;
}

// Launch, exit start, six turnpoints of mixed sizes zig-zagging east, ES and goal.
std::unique_ptr<Task> TenPointRace()
{
    // The rows are in course order, which gives these indexes: LAU 0, SSS 1, TP1 to TP6 2 to 7,
    // ESS 8 and GOA 9. PilotRoute picks its point by such an index, so an inserted row shifts it.
    std::vector<TaskRow> rows;
    rows.push_back(Row("LAU", 0, 0, 400, 1));
    rows.back().takeOff = true;
    rows.push_back(Row("SSS", 0, 0, 5000, 1));
    rows.back().start = true;
    // Each entry is east, north and radius in metres. The names below and the loop's bound of 6
    // must keep the same length.
    const double turns[][3] = {{15000, 8000, 1000},  {28000, -6000, 3000}, {40000, 10000, 400},
                               {52000, -4000, 2000}, {60000, 12000, 1500}, {72000, 0, 5000}};
    const char* names[] = {"TP1", "TP2", "TP3", "TP4", "TP5", "TP6"};
    for (int i = 0; i < 6; ++i)
        rows.push_back(Row(names[i], turns[i][0], turns[i][1], turns[i][2], 1));
    rows.push_back(Row("ESS", 85000, 5000, 2000, 1));
    rows.back().es = true;
    rows.push_back(Row("GOA", 86000, 6000, 400, 1));
    rows.back().goal = true;

    auto task = std::make_unique<Task>();
    task->m_Type = Task::kRace;
    task->m_PerimeterDistances = true;
    return TaskBuilder::Build(std::move(task), rows, Errors{0, 0, 0, 0, 10}, false);
}

// Walks the linked points from the first, which is index 0. There is no bounds check, so the index
// must be below the number of points. The task keeps ownership of the point.
CtrlPoint* PointAt(const Task& task, int index)
{
    CtrlPoint* p = task.GetFirst();
    while (index-- > 0)
        p = p->GetNext();
    return p;
}

void TaskRoute(benchmark::State& state)
{
    auto task = TenPointRace();
    for (auto _ : state) {
        // Cleared on every pass, so that no pass finds the route already marked as optimised by
        // the one before.
        task->m_RouteOptimised = false;
        task->OptimiseRoute();
        task->ComputeDistances(RteGoal, true);
        benchmark::DoNotOptimize(task->GetGoalDistance(true));
    }
}
BENCHMARK(TaskRoute)->Unit(benchmark::kMicrosecond);

// A pilot between TP2 and TP3; warm: the previous pilot route is the start.
void PilotRoute(benchmark::State& state)
{
    auto task = TenPointRace();
    const bool warm = state.range(0) != 0;
    const bool quick = state.range(1) != 0;
    // Index 4 is TP3, 40 km east of the launch, the next point for the fixes generated below.
    CtrlPoint* open = PointAt(*task, 4);
    const MetricGrid base = task->GetFirst()->GetCentre();
    int step = 0;
    for (auto _ : state) {
        // A cold run clears the flag before every call. A warm run leaves it as the last call set
        // it, so its first pass has no earlier pilot route to start from.
        task->m_PilotOptimised = warm && task->m_PilotOptimised;
        // East cycles through 20 values from 30,000 to 31,900 m and north through 7 from 0 to 300
        // m, so a position repeats only after 140 steps. Step 23 gives 30,300 m east and 100 m
        // north.
        const MetricGrid fix(base.x + 30000 + (step % 20) * 100.0, base.y + (step % 7) * 50.0);
        ++step;
        task->OptimisePilot(fix, open, quick);
        benchmark::DoNotOptimize(task->GetFirst()->m_OptRemain[PilGoal]);
    }
}
// The pairs are warm, then quick; quick is measured only with a warm start.
BENCHMARK(PilotRoute)
    ->ArgNames({"warm", "quick"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
