// Publishing a competition: 150 pilots and 10 tasks, each task rescored under its three scoring
// methods and every task page written by the output job on one worker, then the event and the
// competition output: the results index, each method's standings summed from the task scores
// and its page, and the crib sheet. Goal: under 2 s on one core.
#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"

namespace {

constexpr int kTasks = 10;

// The results form's part, with nobody watching.
class SilentReport : public JobReport {
public:
    void JobStarted(int) override {}
    void SetProgress(int) override {}
    void SetStatus(int, const std::string&) override {}
    void AppendLog(const std::string&) override {}
    bool UploadRequested() override { return false; }
    void JobEnded(const std::vector<std::string>& warnings) override { failed = !warnings.empty(); }

    bool failed = false;
};

void BM_PublishCompetition(benchmark::State& state)
{
    BenchCompetition competition(kTasks);
    CompetitionFolder folder;
    folder.SetFromDatabasePath(competition.Path().string());
    CMutex scoringLock;
    SilentReport report;
    ResultJob job(report, nullptr);
    for (auto _ : state) {
        for (int task = 1; task <= kTasks; ++task) {
            OutputTask(job, std::make_unique<TaskOutput>(*competition.db, scoringLock, folder, task), 1);
            job.Wait();
        }
        for (int event : {1, 0}) {
            OutputOverall(job, std::make_unique<OverallOutput>(*competition.db, folder, 1, event));
            job.Wait();
        }
    }
    if (report.failed)
        state.SkipWithError("a page could not be written");
}
BENCHMARK(BM_PublishCompetition)->Unit(benchmark::kMillisecond);

}  // namespace
