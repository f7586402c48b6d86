// The output of a task's pages as a job: every scoring method rescored and written by the
// worker whose turn it is, the log and status lines, and pages that cannot be written.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "JobRecorder.h"
#include "TaskPageFixture.h"
#include "aerotally/publish/TaskOutput.h"
#include "support/DBLogCapture.h"
#include "support/PassedResults.h"
#include "verify/Task.h"

class TaskOutputTest : public TaskPageFixture {
protected:
    TaskOutputTest() { folder.SetFromDatabasePath(file.Path().string()); }

    void Output(int workers)
    {
        ASSERT_TRUE(
            OutputTask(job, std::make_unique<TaskOutput>(*db, scoringLock, folder, PassTask(*db, kTask)), workers));
        job.Wait();
    }
    std::string Page(int method) const { return folder.GetHtmlPath(kEvent, kTask, method, ".htm"); }

    CompetitionFolder folder;
    CMutex scoringLock;
    JobRecorder report;
    ResultJob job{report, nullptr};
};

TEST_F(TaskOutputTest, ThreeMethodsOnTwoWorkers)
{
    Output(2);
    EXPECT_EQ(report.range, 6);
    EXPECT_EQ(report.progress.back(), 6);
    EXPECT_EQ(job.ProducedFiles().size(), 3u);
    for (int method : {1, 2, 3}) {
        const std::string page = ReadFile(Page(method));
        EXPECT_TRUE(page.ends_with("</body>\r\n</html>\r\n")) << method;
        EXPECT_EQ(report.LogStarting("Wrote task " + Page(method) + " in ").size(), 1u) << method;
    }
    EXPECT_NE(ReadFile(Page(1)).find("<h3>Task T1 (Open) Tue 09-Dec-25</h3>"), std::string::npos);
    EXPECT_NE(ReadFile(Page(2)).find("<h3>Task T1 (Nations) Tue 09-Dec-25</h3>"), std::string::npos);

    // Worker 0 scored methods 1 and 3, worker 1 method 2.
    const auto scored = [&](int worker) {
        std::vector<std::string> lines;
        for (const std::string& line : report.status[worker])
            if (line.starts_with("Scoring "))
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(scored(0), (std::vector<std::string>{"Scoring T1 (Open)", "Scoring T1 (Sexes)"}));
    EXPECT_EQ(scored(1), std::vector<std::string>{"Scoring T1 (Nations)"});
    EXPECT_TRUE(report.status[1].back().starts_with("Finished in "));
}

TEST_F(TaskOutputTest, PageThatFailsMidWayIsLoggedAndTheNextMethodIsWritten)
{
    std::filesystem::create_directories(std::filesystem::path(Page(1)).parent_path());
    std::filesystem::create_symlink("/dev/full", Page(1));
    Output(1);
    EXPECT_EQ(report.LogStarting("Couldn't write task "),
              std::vector<std::string>{"Couldn't write task " + Page(1) + "\r\n"});
    EXPECT_EQ(report.LogStarting("Wrote task ").size(), 2u);
    EXPECT_EQ(job.ProducedFiles(), (std::vector<std::string>{Page(2), Page(3)}));
    // The disk was full for it: the end of the job names it.
    EXPECT_EQ(report.warnings, std::vector<std::string>{"Couldn't write these pages:\r\n" + Page(1)});
}

TEST_F(TaskOutputTest, FileThatCannotBeCreatedIsAWarningShownAtTheEnd)
{
    std::filesystem::create_directories(Page(2));  // a folder where the page goes
    Output(3);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"Couldn't create output file: " + Page(2),
                                                         "Couldn't write these pages:\r\n" + Page(2)}));
    EXPECT_EQ(report.LogStarting("Couldn't write task ").size(), 1u);
}

// A race or elapsed-time task whose flights were never verified has no distance: its pages
// would show 0.0 km and scores from it. The job says so and writes nothing; a task of another
// type has no distance to store.
TEST_F(TaskOutputTest, ATaskWhoseDistanceWasNeverComputedWritesNoPage)
{
    const std::string refused = "Task T1 has no task distance yet: its flights have not been verified against its "
                                "turnpoints, and its pages would show 0.0 km and wrong scores.\r\n\r\nImport its "
                                "tracks, or reverify them (Reverify Tracks), then output the results again. No "
                                "page was written.";
    for (const int type : {Task::kRace, Task::kElapsed}) {
        SCOPED_TRACE(type);
        services.prompt.Clear();
        Exec("update tblTask set tasTaskType=%d, tasDistance=0", type);
        Output(2);
        EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{refused});
        EXPECT_EQ(report.ended, type);
        EXPECT_TRUE(job.ProducedFiles().empty());
        EXPECT_FALSE(std::filesystem::exists(Page(1)));
    }
    services.prompt.Clear();
    Exec("update tblTask set tasTaskType=%d", Task::kOpen);
    Output(2);
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_EQ(job.ProducedFiles().size(), 3u);
}

TEST_F(TaskOutputTest, TaskWithoutTurnpointsStartsNoWorkerButEndsTheJob)
{
    Exec("delete from tblTaskTurnpoint");
    Output(2);
    EXPECT_EQ(report.range, 0);
    EXPECT_EQ(report.ended, 1);
    EXPECT_TRUE(report.LogStarting("Wrote task ").empty());
    EXPECT_FALSE(std::filesystem::exists(Page(1)));
}

// Scoring goes on, but the scorer reads why the task gives nothing: in the job's log and in the
// program log, once per method.
TEST_F(TaskOutputTest, ATaskThatScoresNoPointsSaysWhyInTheJobsLogAndTheProgramLog)
{
    DBLogCapture programLog;
    Exec("update tblResult set resRealType=1, resLiveType=1");  // nobody flew
    Exec("update tblTask set tasName='Task 7'");                // a name that is a title already
    Output(2);
    const std::string account = "This task will score no points because:-\r\n- the launch validity is zero.\r\n- "
                                "the distance validity is zero.\r\n- the time validity is zero.\r\n";
    for (const char* method : {"Open", "Nations", "Sexes"}) {
        const std::string line = text::Format("Task 7 (%s): %s", method, account);
        EXPECT_EQ(report.LogStarting(line), std::vector<std::string>{line}) << method;
        EXPECT_THAT(programLog.Lines(), testing::Contains(line)) << method;
    }
    EXPECT_EQ(job.ProducedFiles().size(), 3u);
}

TEST(TaskOutputHeading, NamesTheTaskOnce)
{
    const COleDateTime day(2019, 9, 7, 0, 0, 0);
    const std::pair<const char*, const char*> cases[] = {
        {"T1", "Task T1 (Open) Sat 07-Sep-19"},
        {"Task 7", "Task 7 (Open) Sat 07-Sep-19"},
        {"task", "task (Open) Sat 07-Sep-19"},
        {"Taskforce", "Task Taskforce (Open) Sat 07-Sep-19"},
    };
    for (const auto& [name, heading] : cases)
        EXPECT_EQ(TaskOutput::Heading(name, "Open", day), heading) << name;
}
