// Publishing a competition: 150 pilots and 10 or 20 tasks, each task rescored under its three
// scoring methods and every task page written by the output job on its worker, then the event
// and the competition output: the results index, each method's standings summed from the task
// scores and its page, and the crib sheet. The work runs on the job's thread, so the time is the
// real one and the CPU time the whole process's. Goal: 20 tasks under 2 s of CPU.
//
// And the memory a job leaves: each worker's connection caches the pages it reads, and the
// connections of ended workers stay for the next job's, their pages given back once the pool
// has stayed idle. Goal: two jobs of eight workers that each read the whole of a 70 MB
// competition file keep at most 100 MB beyond what the program held before them.
//
// And the results of a large competition: the pages of its 40 tasks of 600 pilots, a job of
// eight workers each, one after the other as the scorer runs them; its CPU time, and the memory
// kept once the pool has stayed idle (reported: the goal is checked by MemoryKeptAfterJobs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "BenchCompetition.h"
#include "PreparedStatements.h"
#include "ResidentMemory.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"
#include "platform/Text.h"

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
            OutputTask(job,
                       std::make_unique<TaskOutput>(*competition.db, scoringLock, folder,
                                                    *ResultsGate::Task(*competition.db, task).passed),
                       1);
            job.Wait();
        }
        for (int event : {1, 0}) {
            OutputOverall(job, std::make_unique<OverallOutput>(*competition.db, folder, 1,
                                                               *ResultsGate::Event(*competition.db, event).passed,
                                                               KmzOptions{}));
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

// Every worker reads every row of every table and every index: the most a worker's connection
// can cache.
class ReadWholeFile : public JobWork {
public:
    explicit ReadWholeFile(Database& database) : m_database(database) {}
    void RunWorker(ResultJob&, WorkerSlot) override
    {
        std::vector<std::string> scans;
        for (auto rows = m_database.Query("select type, name, tbl_name from sqlite_master where type in "
                                          "('table', 'index')");
             rows->Next();)
            scans.push_back(rows->Get(0).AsText() == "table" ? "select * from " + rows->Get(1).AsText()
                                                             : "select count(*) from " + rows->Get(2).AsText() +
                                                                   " indexed by " + rows->Get(1).AsText());
        for (const std::string& scan : scans)
            for (auto rows = m_database.Query(scan); rows->Next();)
                benchmark::DoNotOptimize(rows->Get(0));
    }

private:
    Database& m_database;
};

// Six events of 40 tasks and 600 pilots: about 70 MB.
BenchCompetition& LargeCompetition()
{
    static BenchCompetition competition(40, 6, 600);
    return competition;
}

enum class MemoryGoal { Check, ReportOnly };

// What the program keeps once the jobs have ended and their connections stayed idle, beyond
// what it held before them.
void ReportMemoryKept(benchmark::State& state, ResultJob& job, double before, MemoryGoal goal)
{
    constexpr double kMostKeptMegabytes = 100;
    job.WaitForRelease();
    const double after = ResidentMegabytesOnceIdle();
    const double fileMegabytes =
        static_cast<double>(std::filesystem::file_size(LargeCompetition().Path())) / (1024.0 * 1024.0);
    state.counters["fileMB"] = fileMegabytes;
    state.counters["beforeMB"] = before;
    state.counters["afterMB"] = after;
    state.counters["keptMB"] = after - before;
    if (goal == MemoryGoal::Check && after - before > kMostKeptMegabytes) {
        const std::string error =
            text::Format("the jobs on a %.0f MB file kept %.0f MB (%.0f MB before, %.0f MB after), more than %.0f MB",
                         fileMegabytes, after - before, before, after, kMostKeptMegabytes);
        state.SkipWithError(error.c_str());
    }
}

void MemoryKeptAfterJobs(benchmark::State& state)
{
    BenchCompetition& competition = LargeCompetition();
    SilentReport report;
    ResultJob job(report, nullptr);
    const double before = ResidentMegabytes();
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            job.Start(1, ResultJob::kMaxWorkers, std::make_unique<ReadWholeFile>(*competition.db));
            job.Wait();
        }
    }
    ReportMemoryKept(state, job, before, MemoryGoal::Check);
}
BENCHMARK(MemoryKeptAfterJobs)->Iterations(1)->Unit(benchmark::kMillisecond);

void PublishLargeCompetitionTasks(benchmark::State& state)
{
    constexpr int kTasks = 40;
    BenchCompetition& competition = LargeCompetition();
    CompetitionFolder folder;
    folder.SetFromDatabasePath(competition.Path().string());
    CMutex scoringLock;
    SilentReport report;
    ResultJob job(report, nullptr);
    const double before = ResidentMegabytes();
    for (auto _ : state)
        for (int task = 1; task <= kTasks; ++task) {
            OutputTask(job,
                       std::make_unique<TaskOutput>(*competition.db, scoringLock, folder,
                                                    *ResultsGate::Task(*competition.db, task).passed),
                       ResultJob::kMaxWorkers);
            job.Wait();
        }
    if (report.warned)
        state.SkipWithError("the job reported warnings");
    // The goal is MemoryKeptAfterJobs's: here the time is compared with revisions that keep more.
    ReportMemoryKept(state, job, before, MemoryGoal::ReportOnly);
}
BENCHMARK(PublishLargeCompetitionTasks)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
