// Validation of a 30,000-fix flight: against a six-point task with 20 airspaces (circles and
// polygons with an arc side), with centre and with optimised distances, and with 200, most of
// them far from the flight; against the six-point task with 20 and 200 airspaces the flight
// passes near and through; against a twelve-point task, where every point's distances must stay
// remembered; against a task of concentric cylinders, the large one entry or exit, by a pilot
// landed short; each validated the first time and again, its analysis known. Items are fixes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/support/TaskRows.h"
#include "platform/Text.h"
#include "verify/Cylinder.h"
#include "verify/Flight.h"
#include "verify/PolySector.h"
#include "verify/Task.h"

namespace {

constexpr int kFixes = 30000;

struct Way {
    double east, north;
};
// The centres the flight flies through, from launch to goal.
using Course = std::vector<Way>;

TMGridRef Grid(double east, double north)
{
    return TMGridRef(TaskRows::Place(east, north));
}

std::unique_ptr<Task> RaceTask(TaskRows& rows)
{
    // The start opens with the window: the pilot leaves the start cylinder before noon. The
    // start point takes its opening from the task when the task is built.
    auto race = TaskRows::NewTask(Task::kRace);
    race->m_StartOpen = race->m_WindowOpen;
    return rows.Build(std::move(race));
}

const Course kSixPointCourse{{0, 0}, {0, 200}, {20000, 0}, {20000, 20000}, {0, 20000}, {0, 16000}};

std::unique_ptr<Task> SixPointTask()
{
    TaskRows rows;
    rows.Launch("LAU", 0, 0)
        .Start("SSS", 0, 0, 5000)
        .Turn("TP1", 20000, 0, 1000)
        .Turn("TP2", 20000, 20000, 1000)
        .ES("ESS", 0, 20000, 2000)
        .Goal("GOA", 0, 16000, 400);
    return RaceTask(rows);
}

// Eight turnpoints zigzagging north, then back south to the end of the speed section and goal.
const Course kTwelvePointCourse{{0, 0},         {0, 200},       {12000, 0},     {24000, 6000},
                                {12000, 12000}, {24000, 18000}, {12000, 24000}, {24000, 30000},
                                {12000, 36000}, {0, 30000},     {0, 20000},     {0, 16000}};

std::unique_ptr<Task> TwelvePointTask()
{
    TaskRows rows;
    rows.Launch("LAU", 0, 0).Start("SSS", 0, 0, 5000);
    for (std::size_t i = 2; i + 2 < kTwelvePointCourse.size(); ++i)
        rows.Turn(text::Format("TP%d", static_cast<int>(i - 1)), kTwelvePointCourse[i].east,
                  kTwelvePointCourse[i].north, 1000);
    rows.ES("ESS", 0, 20000, 2000).Goal("GOA", 0, 16000, 400);
    return RaceTask(rows);
}

// A world-cup task round one centre: after TP1 a small cylinder, a 15 km one (entry or exit)
// and the small one again, then ES and goal. The pilot goes out of the large one and back to
// the centre, and lands short of ES: his distance is measured along pilot routes.
const Course kConcentricCourse{{0, 0}, {0, 200}, {20000, 0}, {40000, 0}, {55500, 0}, {40000, 0}, {52000, 0}};

std::unique_ptr<Task> ConcentricTask(bool exit)
{
    TaskRows rows;
    rows.Launch("LAU", 0, 0)
        .Start("SSS", 0, 0, 3000)
        .Turn("TP1", 20000, 0, 1000)
        .Turn("R15", 40000, 0, 200)
        .Turn("R15", 40000, 0, 15000, exit ? 2 : 1)
        .Turn("R15", 40000, 0, 200)
        .ES("ESS", 60000, 0, 2000)
        .Goal("GOA", 62000, 0, 400);
    auto task = RaceTask(rows);
    task->m_PerimeterDistances = true;
    return task;
}

// A circle the flight leaves (exit cylinder with the clear-leg rule).
std::unique_ptr<Airspace> CircleAirspace(double east, double north, double radius, int ceiling)
{
    return std::make_unique<Airspace>(
        "Circle", 7, 0, ceiling,
        std::make_unique<Cylinder>(Grid(east, north), radius, 0.0, CylinderRules{.exit = true, .clearLeg = true}));
}

// A polygon with an arc side around (east, north), reaching `reach` metres north and south of
// it and three times as far west to east.
std::unique_ptr<Airspace> ArcPolygonAirspace(double east, double north, double reach, int ceiling)
{
    const double k = reach / 1000.0;
    const double side = east + 1500 * k;  // of the arc
    auto shape = std::make_unique<PolySector>();
    shape->AddPoint(std::make_unique<PolyPoint>(Grid(side, north - 1000 * k), Grid(side + 2000 * k, north),
                                                Grid(side, north + 1000 * k), 2236.0 * k, true));
    shape->AddPoint(std::make_unique<PolyPoint>(Grid(side - 3000 * k, north + 1000 * k)));
    shape->AddPoint(std::make_unique<PolyPoint>(Grid(side - 3000 * k, north - 1000 * k)));
    return std::make_unique<Airspace>("Poly", 5, 0, ceiling, std::move(shape));
}

// Circles along the east of the six-point course; polygons with an arc side to the west, most
// of them far from it.
void AddAirspace(Task& task, int count)
{
    auto airspace = std::make_shared<AirspList>();
    for (int i = 0; i < count / 2; ++i) {
        const double north = -5000.0 + 3000.0 * i;
        airspace->Append(CircleAirspace(24000, north, 1500.0, 3000));
        airspace->Append(ArcPolygonAirspace(-10500, north + 1000, 1000, 2000));
    }
    task.m_Airspace = std::move(airspace);
}

double CourseLength(const Course& course)
{
    double total = 0.0;
    for (std::size_t i = 1; i < course.size(); ++i)
        total += std::hypot(course[i].east - course[i - 1].east, course[i].north - course[i - 1].north);
    return total;
}

// The place `along` metres along the course, and the unit vector of its leg.
std::pair<Way, Way> AlongCourse(const Course& course, double along)
{
    for (std::size_t i = 1; i < course.size(); ++i) {
        const Way& a = course[i - 1];
        const Way& b = course[i];
        const double leg = std::hypot(b.east - a.east, b.north - a.north);
        if (leg > 0 && (along <= leg || i + 1 == course.size())) {
            const Way direction{(b.east - a.east) / leg, (b.north - a.north) / leg};
            return {{a.east + along * direction.east, a.north + along * direction.north}, direction};
        }
        along -= leg;
    }
    return {course.back(), {0, 1}};
}

// Airspaces spread evenly along the course, every other one across the flight's line and the
// rest beside it, the line grazing their edge; circles and polygons by turns, half of them
// reaching above the flight.
void AddNearAirspace(Task& task, const Course& course, int count)
{
    const double spacing = CourseLength(course) / count;
    const double radius = std::clamp(0.4 * spacing, 300.0, 1500.0);
    auto airspace = std::make_shared<AirspList>();
    for (int i = 0; i < count; ++i) {
        const auto [place, direction] = AlongCourse(course, (i + 0.5) * spacing);
        const double aside = i % 2 == 0 ? 0.0 : 0.9 * radius;
        const double east = place.east + aside * direction.north;
        const double north = place.north - aside * direction.east;
        const int ceiling = i % 4 < 2 ? 3000 : 1000;
        if (i / 2 % 2 == 0)
            airspace->Append(CircleAirspace(east, north, radius, ceiling));
        else
            airspace->Append(ArcPolygonAirspace(east, north, radius, ceiling));
    }
    task.m_Airspace = std::move(airspace);
}

// Two fixes a second: climbing at launch, then along the course to goal at an even speed.
Flight CourseFlight(const Task& task, const Course& course, int variant)
{
    std::vector<double> legs;
    for (std::size_t i = 1; i < course.size(); ++i)
        legs.push_back(std::hypot(course[i].east - course[i - 1].east, course[i].north - course[i - 1].north));
    const double total = CourseLength(course);
    Flight flight;
    flight.m_AltSelector = AltitudeSource::kGpsOrBarometric;
    flight.m_Variant = variant;
    const COleDateTime start = task.m_WindowOpen + COleDateTimeSpan(0, 0, 30, 0);
    std::size_t leg = 0;
    double done = 0.0;
    for (int i = 0; i < kFixes; ++i) {
        double along = total * i / (kFixes - 1);
        while (leg + 1 < legs.size() && along > done + legs[leg])
            done += legs[leg++];
        const double f = legs[leg] > 0 ? (along - done) / legs[leg] : 0.0;
        const Way& a = course[leg];
        const Way& b = course[leg + 1];
        const int altitude = 1500 + static_cast<int>(300.0 * std::sin(i / 300.0));
        flight.Append(std::make_unique<TrackPoint>(
            TaskRows::Place(a.east + f * (b.east - a.east), a.north + f * (b.north - a.north)), altitude - 20, altitude,
            start + COleDateTimeSpan(i / 2.0 / 86400.0)));
    }
    return flight;
}

// Whether every airspace's rectangle holds a fix of the flight.
bool EveryAirspaceNear(const Task& task, const Flight& flight)
{
    for (const Airspace* a = task.m_Airspace->GetHead(); a != nullptr; a = a->GetNext()) {
        const GridRect& r = a->GetRect();
        bool near = false;
        for (const TrackPoint* fix = flight.GetHead(); fix != nullptr && !near; fix = fix->GetNext())
            near = fix->GetGridX() >= r.left && fix->GetGridX() <= r.right && fix->GetGridY() >= r.top &&
                   fix->GetGridY() <= r.bottom;
        if (!near)
            return false;
    }
    return true;
}

// Out of line, so that a profiler tells the validation apart from building its fixture.
[[gnu::noinline]] bool ValidateOnce(Task& task, Flight& flight)
{
    return task.Validate(flight);
}

// Validates the flight over and over; first validations start from a new copy of the track.
void Run(benchmark::State& state, Task& task, const Course& course, int variant, bool cached, bool toGoal = true)
{
    Flight flight = CourseFlight(task, course, variant);
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            flight = CourseFlight(task, course, variant);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(ValidateOnce(task, flight));
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
    if (flight.m_ReachedGoal != toGoal)
        state.SkipWithError(toGoal ? "the flight did not reach goal" : "the flight reached goal");
}

// The grid the tasks are laid out on.
LocalGrid TaskArea()
{
    return LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false);
}

void SixPointTaskWithAirspace(benchmark::State& state)
{
    const GridScope scope(TaskArea());
    auto task = SixPointTask();
    AddAirspace(*task, static_cast<int>(state.range(1)));
    Run(state, *task, kSixPointCourse, static_cast<int>(state.range(0)), state.range(2) != 0);
}

void NearAirspace(benchmark::State& state)
{
    const GridScope scope(TaskArea());
    auto task = SixPointTask();
    AddNearAirspace(*task, kSixPointCourse, static_cast<int>(state.range(0)));
    if (!EveryAirspaceNear(*task, CourseFlight(*task, kSixPointCourse, 0))) {
        state.SkipWithError("an airspace is away from the flight");
        return;
    }
    Run(state, *task, kSixPointCourse, 0, false);
    int infringed = 0;
    for (const Airspace* a = task->m_Airspace->GetHead(); a != nullptr; a = a->GetNext())
        infringed += task->IsInfringed(*a) ? 1 : 0;
    state.counters["infringed"] = infringed;
    if (infringed == 0)
        state.SkipWithError("no airspace was infringed");
}

void TwelvePoints(benchmark::State& state)
{
    const GridScope scope(TaskArea());
    auto task = TwelvePointTask();
    Run(state, *task, kTwelvePointCourse, 0, state.range(1) != 0);
}

void Concentric(benchmark::State& state)
{
    const GridScope scope(TaskArea());
    auto task = ConcentricTask(state.range(0) != 0);
    Run(state, *task, kConcentricCourse, 1, false, false);
}

// Several benchmarks under the one name, told apart by their arguments.
const bool registered = [] {
    benchmark::RegisterBenchmark("ValidateFlight", SixPointTaskWithAirspace)
        ->Args({0, 20, 0})
        ->Args({0, 20, 1})
        ->Args({1, 20, 0})
        ->Args({0, 200, 0})
        ->ArgNames({"optimised", "airspaces", "cached"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ValidateFlight", NearAirspace)
        ->ArgName("near_airspaces")
        ->Arg(20)
        ->Arg(200)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ValidateFlight", TwelvePoints)
        ->Args({12, 0})
        ->Args({12, 1})
        ->ArgNames({"turnpoints", "cached"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ValidateFlight", Concentric)
        ->ArgName("concentric_exit")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
