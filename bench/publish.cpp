// Publishing a competition: 150 pilots and 10 or 20 tasks, each task rescored under its three
// scoring methods and every task page written by the output job on its worker, then the event
// and the competition output: the results index, each method's standings summed from the task
// scores and its page, and the crib sheet. The work runs on the job's thread, so the time is the
// real one and the CPU time the whole process's. Goal: 20 tasks under 2 s of CPU.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "BenchCompetition.h"
#include "PreparedStatements.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"

namespace {

// The results form's part, with nobody watching.
class SilentReport : public JobReport {
public:
    void JobStarted(int) override {}
    void SetProgress(int) override {}
    void SetStatus(int, const std::string&) override {}
    void AppendLog(const std::string&) override {}
    bool UploadRequested() override { return false; }
    void JobEnded(const std::vector<std::string>& warnings) override { warned = warned || !warnings.empty(); }

    bool warned = false;
};

// Whether the page lists a pilot: a competition number cell followed by the name cell.
bool ListsPilot(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    static const std::regex pilotRow("<td class=c>[0-9]{4}</td><td>");
    return std::regex_search(page, pilotRow);
}

// The methods every task page is written for.
constexpr int kMethods[] = {1, 2, 3};

void PublishCompetition(benchmark::State& state)
{
    const int tasks = static_cast<int>(state.range(0));
    BenchCompetition competition(tasks);
    CompetitionFolder folder;
    folder.SetFromDatabasePath(competition.Path().string());
    CMutex scoringLock;
    SilentReport report;
    ResultJob job(report, nullptr);
    const PreparedStatements prepared(*competition.db);
    for (auto _ : state) {
        for (int task = 1; task <= tasks; ++task) {
            OutputTask(job, std::make_unique<TaskOutput>(*competition.db, scoringLock, folder, task), 1);
            job.Wait();
        }
        for (int event : {1, 0}) {
            OutputOverall(job, std::make_unique<OverallOutput>(*competition.db, folder, 1, event, KmzOptions{}));
            job.Wait();
        }
    }
    prepared.Report(state);
    if (report.warned)
        state.SkipWithError("the job reported warnings");
    for (int task = 1; task <= tasks; ++task) {
        if (competition.ScoredPilots(task) != BenchCompetition::kPilots) {
            state.SkipWithError("not every pilot was scored");
            return;
        }
        for (int method : kMethods)
            if (!ListsPilot(folder.GetHtmlPath(1, task, method, ".htm"))) {
                state.SkipWithError("a task page lists no pilot");
                return;
            }
    }
}
BENCHMARK(PublishCompetition)
    ->ArgName("tasks")
    ->Arg(10)
    ->Arg(20)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
