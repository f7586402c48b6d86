// Scoring one task of 150 pilots in memory with a GAP formula version (GAP 1998, GAP 2007 and
// GAP 2017 PG, the last with lead-out points and their coefficients): the validities, difficulty and
// arrival ranks, then every pilot's parts. Reported in microseconds; task scoring as a whole
// (reading rows, storing points) has 50 ms for such a task.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "aerotally/scoring/FormulaFactory.h"

namespace {

constexpr int kPilots = 150;

struct Task {
    FormulaTotals totals;
    std::vector<FormulaRow> rows;
};

// A 90 km task: a third of the pilots in goal over an hour and a half, a few at ES short of goal,
// the rest landed out along the course.
Task MakeTask()
{
    std::mt19937 random(150);
    std::uniform_int_distribution<int> distance(2000, 89000), minutes(0, 90), type(0, 9);
    Task task;
    FormulaTotals& t = task.totals;
    t.tasDistance = 90000;
    t.tasESDistance = 89500;
    t.gapMinDist = 5000;
    t.gapNomDist = 45000;
    t.gapNomGoal = 30;
    t.gapNomTime = 90;
    t.gapUsage = PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kLeadOut | PointsUsage::kArrivalTime;
    t.minSecs = 999999;
    t.minSS = COleDateTime(2016, 7, 3, 12, 0, 0);
    t.minES = COleDateTime(2016, 7, 3, 13, 0, 0);
    t.tasSSDistance = 85000;
    t.maxLcDist = 85000;
    t.minLcTime = t.minSS;
    t.maxLcTime = COleDateTime(2016, 7, 3, 15, 0, 0);
    for (int key = 1; key <= kPilots; ++key) {
        FormulaRow row;
        row.pilPk = key;
        row.resRealType = key % 3 == 0 ? kGOAL : static_cast<ResultType>(type(random) % 6 == 0 ? kMISS : kLO);
        row.resDistance = row.resRealType == kGOAL ? 90000 : distance(random);
        row.resDistStop = row.resDistance;
        row.resDistSS = std::min(row.resDistance, t.tasSSDistance);
        row.resLeadOut = 1e8 + key * 1e6;
        row.resMinTime = t.minLcTime + COleDateTimeSpan(0, 0, minutes(random) % 30, 0);
        row.resMaxTime = row.resMinTime + COleDateTimeSpan(0, 1, 0, 0);
        if (row.resRealType >= kMISS) {
            row.resSSTime = COleDateTime(2016, 7, 3, 12, minutes(random) % 20, 0);
            row.resESTime = row.resSSTime + COleDateTimeSpan(0, 1, minutes(random), 0);
            t.sumES++;
            if (row.resRealType == kGOAL)
                t.minSecs = std::min(t.minSecs, static_cast<int>(row.SpeedSeconds()));
        }
        t.sumLO += row.resRealType != kGOAL;
        t.sumGOAL += row.resRealType == kGOAL;
        t.maxDist = std::max(t.maxDist, row.resDistance);
        t.sumDist += row.resDistance;
        task.rows.push_back(row);
    }
    return task;
}

// The formula id is the benchmark's argument.
void ScoreTaskOf150Pilots(benchmark::State& state)
{
    Task task = MakeTask();
    for (auto _ : state) {
        auto formula = MakeFormula(static_cast<int>(state.range(0)), task.totals, nullptr);
        formula->ComputeLeadingCoefficients(task.rows);
        benchmark::DoNotOptimize(formula->ScoreTask(0, task.rows));
        for (const FormulaRow& row : task.rows)
            formula->ScorePilot(row);
        formula->FinishTask();
        benchmark::DoNotOptimize(formula->GetBestScore());
    }
}
BENCHMARK(ScoreTaskOf150Pilots)->Arg(1)->Arg(5)->Arg(18)->Unit(benchmark::kMicrosecond);

}  // namespace
