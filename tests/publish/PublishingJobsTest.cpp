// The results form's jobs one after the other on one job runner, as a competition is published:
// the standings' jobs take the task scorings of the task pages' jobs as done unless the file
// changed in between, and write the pages that jobs scoring every task afresh write.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchCompetition.h"
#include "JobRecorder.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"
#include "platform/Trace.h"
#include "support/PassedResults.h"
#include "support/SqliteTool.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 4;  // two events of two tasks
constexpr int kMethods = 3;

// Publishes every task's pages, calls between (for a change to the file), then the standings of
// events 1 and 2 and of the competition. One runner for every job, as the form has, or one per
// job. Returns the task scorings by task-scoring key; the standings jobs' warnings go to warnings.
std::map<int, int> Publish(SqliteDatabase& db, bool oneRunner, const std::function<void()>& between,
                           std::vector<std::string>* warnings = nullptr)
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
        EXPECT_TRUE(OutputTask(job, std::make_unique<TaskOutput>(db, scoringLock, folder, PassTask(db, task)), 2));
        job.Wait();
    }
    between();
    for (int event : {1, 2, 0}) {
        ResultJob& job = next();
        try {
            EXPECT_TRUE(
                OutputOverall(job, std::make_unique<OverallOutput>(db, folder, 1, PassEvent(db, event), KmzOptions{})));
        } catch (const DBException& e) {
            // Refused as it starts, on the window's thread, where the window says it.
            EXPECT_NE(warnings, nullptr) << e.what();
            if (warnings != nullptr)
                warnings->push_back(e.what());
            continue;
        }
        job.Wait();
        if (warnings != nullptr)
            warnings->insert(warnings->end(), report.warnings.begin(), report.warnings.end());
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

const char* const kResultChange = "update tblResult set resDistance=resDistance+3000, "
                                  "resDistStop=resDistStop+3000 where tasPk=3 and pilPk=2";

TEST(PublishingJobs, StandingsScoreAgainOnlyWhatChangedSinceTheTaskPagesAndMatchAFreshScoring)
{
    struct Case {
        const char* name;
        const char* change;  // between the task pages and the standings
        ChangeWriter writer;
        int scoringsEach;  // of each task under each method
    };
    const char* const resultChange = kResultChange;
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

// A backup put back over the open file between the task pages and the standings, copied or
// moved over it: the standings' jobs say so rather than rank the scorings of the file it replaced.
// The file moved in, opened again, gives the standings of a full rescoring. (A copy over the file
// leaves its write-ahead log, which belongs to the contents it replaced, to the next open.)
TEST(PublishingJobs, AFileReplacedOnDiskBetweenTheJobsIsSaidSoAndOpenedAgainScoresItAfresh)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved over it" : "copied over it");
        BenchCompetition competition(2, 2, 24);
        const fs::path path = competition.Path();
        const fs::path backup = path.parent_path() / "backup.aer";
        const fs::path freshPath = path.parent_path() / "fresh" / "fresh.aer";
        fs::create_directories(freshPath.parent_path());
        competition.db->Execute("vacuum into ?", {backup.string()});
        RunSqliteTool(backup, kResultChange);
        fs::copy_file(backup, freshPath);

        std::vector<std::string> warnings;
        Publish(
            *competition.db, true,
            [&] {
                if (moved)
                    fs::rename(backup, path);
                else
                    fs::copy_file(backup, path, fs::copy_options::overwrite_existing);
            },
            &warnings);
        ASSERT_FALSE(warnings.empty());
        EXPECT_NE(warnings.front().find("was replaced or removed on disk while it was open"), std::string::npos)
            << warnings.front();

        if (!moved)
            continue;
        competition.db.reset();
        competition.db = std::make_unique<SqliteDatabase>(path);
        Publish(*competition.db, true, [] {});
        SqliteDatabase fresh(freshPath);
        Publish(fresh, false, [] {});
        EXPECT_EQ(Pages(*competition.db), Pages(fresh));
    }
}

}  // namespace
