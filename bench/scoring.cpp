// Scoring on a real competition file of 150 registered pilots under three scoring methods (the
// default one computing the points, a women's and a team method reading them): the first task
// rescored in a competition of one task and of 40 (goal: under 50 ms on one core, and the task's
// cost not growing with the competition), and a competition of two events summed at both overall
// levels, every task scored on the way (goal: linear in the tasks). Validation of the tracks is
// not part of it. Items are the pilots scored.
#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "PreparedStatements.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/ScoredTasks.h"

namespace {

void RescoreTask(benchmark::State& state)
{
    BenchCompetition competition(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            benchmark::DoNotOptimize(scoring.ScoreTask(1, nullptr));
            scoring.ScoreTeams(1, nullptr);
        }
    }
    const int scored = competition.ScoredPilots(1);
    state.SetItemsProcessed(state.iterations() * scored);
    if (scored != BenchCompetition::kPilots)
        state.SkipWithError("not every pilot was scored");
}
BENCHMARK(RescoreTask)->ArgName("tasks")->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

// Two events of half the tasks each.
void SumBothOverallLevels(benchmark::State& state)
{
    const int tasks = static_cast<int>(state.range(0));
    BenchCompetition competition(tasks / 2, 2);
    CDBSumming summing(competition.db.get());
    summing.OpenOne(1);
    const PreparedStatements prepared(*competition.db);
    for (auto _ : state) {
        // One job sums every level: it scores each task once per method.
        ScoredTasks scorings;
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            for (int event : {1, 2, 0})
                benchmark::DoNotOptimize(summing.ScoreOverall(scoring, event, scorings));
        }
    }
    prepared.Report(state);
    state.SetItemsProcessed(state.iterations() * competition.ScoredOverallPilots());
    for (int task = 1; task <= tasks; ++task)
        if (competition.ScoredPilots(task) != BenchCompetition::kPilots) {
            state.SkipWithError("not every pilot was scored in every task");
            return;
        }
    if (competition.ScoredOverallPilots() != BenchCompetition::kPilots)
        state.SkipWithError("not every pilot has an overall total");
}
BENCHMARK(SumBothOverallLevels)->ArgName("tasks")->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
