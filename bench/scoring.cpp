// Task scoring on a real competition file: one task of 150 registered pilots rescored under
// three scoring methods (the default one computing the points, a women's and a team method
// reading them). Validation of the tracks is not part of it. Goal: under 50 ms on one core.
#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "aerotally/scoring/CDBScoring.h"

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
}
BENCHMARK(BM_RescoreTaskUnderThreeMethods)->Unit(benchmark::kMillisecond);

}  // namespace
