// The results form's jobs one after the other on one job runner, as a competition is published:
// the standings' jobs take the task scorings of the task pages' jobs as done unless the file
// changed in between, and write the pages that jobs scoring every task afresh write.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "BenchCompetition.h"
#include "JobRecorder.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"
#include "platform/Trace.h"
#include "support/SqliteTool.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 4;  // two events of two tasks
constexpr int kMethods = 3;

// Publishes every task's pages, calls between (for a change to the file), then the standings of
// events 1 and 2 and of the competition. One runner for every job, as the form has, or one per
// job. Returns the task scorings by task-scoring key.
std::map<int, int> Publish(SqliteDatabase& db, bool oneRunner, const std::function<void()>& between)
{
    std::map<int, int> scorings;
    const trace::Sink previous = trace::SetSink([&scorings](std::string_view line) {
        int task = 0;
        int method = 0;
        if (std::sscanf(std::string(line).c_str(), "Score Task #%d, Scorer #%d", &task, &method) == 2)
            ++scorings[task * 1000 + method];
    });
    CompetitionFolder folder;
    folder.SetFromDatabasePath(db.GetPath().string());
    CMutex scoringLock;
    JobRecorder report;
    auto runner = std::make_unique<ResultJob>(report, nullptr);
    const auto next = [&]() -> ResultJob& {
        if (!oneRunner)
            runner = std::make_unique<ResultJob>(report, nullptr);
        return *runner;
    };
    for (int task = 1; task <= kTasks; ++task) {
        ResultJob& job = next();
        EXPECT_TRUE(OutputTask(job, std::make_unique<TaskOutput>(db, scoringLock, folder, task), 2));
        job.Wait();
    }
    between();
    for (int event : {1, 2, 0}) {
        ResultJob& job = next();
        EXPECT_TRUE(OutputOverall(job, std::make_unique<OverallOutput>(db, folder, 1, event, KmzOptions{})));
        job.Wait();
    }
    trace::SetSink(previous);
    return scorings;
}

// The task and standings pages of every method, by name in the results folder.
std::map<std::string, std::string> Pages(const SqliteDatabase& db)
{
    CompetitionFolder folder;
    folder.SetFromDatabasePath(db.GetPath().string());
    std::map<std::string, std::string> pages;
    const auto add = [&](int event, int task, int method) {
        const std::string path = folder.GetHtmlPath(event, task, method, ".htm");
        pages[fs::path(path).filename().string()] = ReadFileBytes(path);
    };
    for (int method = 1; method <= kMethods; ++method) {
        for (int task = 1; task <= kTasks; ++task)
            add((task + 1) / 2, task, method);
        for (int event : {1, 2, 0})
            add(event, 0, method);
    }
    return pages;
}

// Who changes the file between the task pages and the standings.
enum class ChangeWriter { TestThread, OtherObject, OtherProcess };

void WriteChange(ChangeWriter writer, SqliteDatabase& database, const std::string& sql)
{
    switch (writer) {
    case ChangeWriter::TestThread: database.Execute(sql); break;
    case ChangeWriter::OtherObject: SqliteDatabase(database.GetPath()).Execute(sql); break;
    case ChangeWriter::OtherProcess: RunSqliteTool(database.GetPath(), sql); break;
    }
}

TEST(PublishingJobs, StandingsScoreAgainOnlyWhatChangedSinceTheTaskPagesAndMatchAFreshScoring)
{
    struct Case {
        const char* name;
        const char* change;  // between the task pages and the standings
        ChangeWriter writer;
        int scoringsEach;  // of each task under each method
    };
    const char* const resultChange = "update tblResult set resDistance=resDistance+3000, "
                                     "resDistStop=resDistStop+3000 where tasPk=3 and pilPk=2";
    for (const Case& c :
         {Case{"nothing changed", "", ChangeWriter::TestThread, 1},
          Case{"a result changed on the test's thread", resultChange, ChangeWriter::TestThread, 2},
          Case{"a result changed through another object of the file", resultChange, ChangeWriter::OtherObject, 2},
          Case{"a result changed by another process", resultChange, ChangeWriter::OtherProcess, 2}}) {
        SCOPED_TRACE(c.name);
        BenchCompetition competition(2, 2, 24);
        SqliteDatabase& db = *competition.db;
        const fs::path copyPath = competition.Path().parent_path() / "copy" / "fresh.aer";
        fs::create_directories(copyPath.parent_path());
        db.Execute("vacuum into ?", {copyPath.string()});
        const auto change = [&c](SqliteDatabase& database) {
            return [&c, &database] {
                if (*c.change != '\0')
                    WriteChange(c.writer, database, c.change);
            };
        };

        const std::map<int, int> scorings = Publish(db, true, change(db));
        SqliteDatabase copy(copyPath);
        Publish(copy, false, change(copy));

        std::map<int, int> expected;
        for (int task = 1; task <= kTasks; ++task)
            for (int method = 1; method <= kMethods; ++method)
                expected[task * 1000 + method] = c.scoringsEach;
        EXPECT_EQ(scorings, expected);
        const std::map<std::string, std::string> pages = Pages(db);
        EXPECT_EQ(pages.size(), static_cast<size_t>(kMethods * (kTasks + 3)));
        EXPECT_EQ(pages, Pages(copy));
        EXPECT_EQ(competition.ScoredOverallPilots(), 24);
    }
}

}  // namespace
