// Scoring on a real competition file of 150 registered pilots under three scoring methods (the
// default one computing the points, a women's and a team method reading them): one task
// rescored (goal: under 50 ms on one core), and a competition of two events of five tasks
// summed at both overall levels, every task scored on the way. Validation of the tracks is
// not part of it.
#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"

namespace {

void BM_RescoreTaskUnderThreeMethods(benchmark::State& state)
{
    BenchCompetition competition;
    for (auto _ : state) {
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            benchmark::DoNotOptimize(scoring.ScoreTask(1, nullptr));
            scoring.ScoreTeams(1, nullptr);
        }
    }
    if (competition.ScoredPoints(1) == 0)
        state.SkipWithError("no pilot scored");
}
BENCHMARK(BM_RescoreTaskUnderThreeMethods)->Unit(benchmark::kMillisecond);

void BM_SumBothOverallLevelsUnderThreeMethods(benchmark::State& state)
{
    BenchCompetition competition(5, 2);
    CDBSumming summing(competition.db.get());
    summing.OpenOne(1);
    for (auto _ : state) {
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            for (int event : {1, 2, 0})
                benchmark::DoNotOptimize(summing.ScoreOverall(scoring, event));
        }
    }
    if (competition.ScoredOveralls() == 0)
        state.SkipWithError("no overall total");
}
BENCHMARK(BM_SumBothOverallLevelsUnderThreeMethods)->Unit(benchmark::kMillisecond);

}  // namespace
