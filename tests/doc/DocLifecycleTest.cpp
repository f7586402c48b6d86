// Workers of the open competition against opening and closing, and the table check on open.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "DocFixture.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/doc/WorkerLauncher.h"

namespace {

class Launcher : public WorkerLauncher {
public:
    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) override
    {
        launched.push_back(kind);
        if (kind != WorkerKind::SmsServer)
            return nullptr;
        sms = std::make_shared<FakeWorker>(doc.Workers(), kind, "Waiting for messages");
        return sms;
    }
    std::vector<WorkerKind> launched;
    std::shared_ptr<FakeWorker> sms;
};

class DocWorkerTest : public DocTest {
protected:
    DocWorkerTest() { doc.Jobs().SetStopSteps(3); }

    Launcher launcher;
    ServiceScope<WorkerLauncher> launcherScope{launcher};
    RecordingListener listener;
};

const std::string kInHand = std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- SMS Server (Waiting for messages)\r\n";

}  // namespace

TEST_F(DocWorkerTest, OpenStartsTheSmsServerAndTheUploadWorker)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("a.aer")));
    EXPECT_EQ(launcher.launched, (std::vector<WorkerKind>{WorkerKind::SmsServer, WorkerKind::Uploader}));
    ASSERT_TRUE(doc.Workers().Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(launcher.sms->Running());
}

// A server that only waits is stopped without a question, for each way of leaving the file; the
// next competition has its own.
TEST_F(DocWorkerTest, AWaitingServerIsStoppedUnasked)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("a.aer")));
    const auto first = launcher.sms;
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("b.aer")));
    EXPECT_FALSE(first->Running());
    EXPECT_NE(launcher.sms, first);
    EXPECT_TRUE(launcher.sms->Running());
    EXPECT_TRUE(doc.CreateCompetition(PathOf("new.aer")));
    EXPECT_TRUE(doc.OnCloseDocument());
    EXPECT_TRUE(doc.StopThreads());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_FALSE(doc.Workers().AnyExists());
}

// With a message in hand the close asks; No, the default, keeps the file and the server; Yes
// lets the server finish the message, then the file goes.
TEST_F(DocWorkerTest, AServerWithAMessageInHandIsAskedAboutAndFinishesIt)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("a.aer")));
    doc.SetListener(&listener);
    const auto sms = launcher.sms;
    sms->Hold();
    EXPECT_FALSE(doc.OnCloseDocument());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, kInHand);
    EXPECT_EQ(prompt.Messages()[0].buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_TRUE(sms->KeepRunning());
    // A close answered No leaves the forms alone.
    EXPECT_TRUE(listener.calls.empty());

    prompt.Answer(PromptAnswer::Yes);
    const std::jthread finish([sms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sms->Release();
    });
    EXPECT_TRUE(doc.OnCloseDocument());
    EXPECT_FALSE(sms->Running());
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"SelectProgramNode", "DocumentClosed"}));
}

// A server that does not end within the bound is named and the file stays; nothing is left
// pending: its end later closes nothing, and the next close goes through.
TEST_F(DocWorkerTest, AServerThatDoesNotEndIsNamedAndTheFileStays)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("a.aer")));
    const std::string b = MakeCompetition("b.aer");
    const auto sms = launcher.sms;
    sms->Hold();
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(doc.OnOpenDocument(b));
    EXPECT_EQ(doc.GetPathName(), PathOf("a.aer"));
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1], std::string(CAerotallyDoc::kJobNotStopped) +
                                     "\r\n- SMS Server (Waiting for messages)\r\n" +
                                     std::string(CAerotallyDoc::kJobReportsLater));

    sms->Release();
    for (int wait = 0; wait < 1000 && sms->Running(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    doc.OnWorkerFinished();
    EXPECT_EQ(doc.GetPathName(), PathOf("a.aer"));
    EXPECT_TRUE(doc.OnOpenDocument(b));
    EXPECT_EQ(doc.GetPathName(), b);
}

// A close whose job with an item in hand ended at the stop, but whose waiting server then overran
// the bound, is refused naming the server; once the server has ended and left its slot it runs
// again (a new one), for the file stays open.
TEST_F(DocWorkerTest, AServerAStopRefusedHadStoppedRunsAgainOnceItEnds)
{
    class EndsAtTheStop : public DocJob {
    public:
        std::string JobName() const override { return "Output Results"; }
        void StopJob() override { running = false; }
        bool JobRunning() const override { return running; }
        void ReleaseDocument() override { lease.reset(); }
        std::atomic<bool> running = true;
        std::optional<DocJobs::Lease> lease;
    } job;
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("a.aer")));
    job.lease = doc.Jobs().Take(job);
    const auto sms = launcher.sms;
    sms->Linger();
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(doc.OnCloseDocument());
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1], std::string(CAerotallyDoc::kJobNotStopped) +
                                     "\r\n- SMS Server (Waiting for messages)\r\n" +
                                     std::string(CAerotallyDoc::kJobReportsLater) + "\r\n\r\n" +
                                     std::string(CAerotallyDoc::kJobsEnded) + "\r\n- Output Results");
    EXPECT_TRUE(doc.IsOpen());

    sms->Release();
    for (int wait = 0; wait < 1000 && doc.Workers().Exists(WorkerKind::SmsServer); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(doc.Workers().ThreadRunning(WorkerKind::SmsServer));
    // Its thread has ended, but has not yet left the slot, as the window hears of another end.
    doc.Workers().Attach(WorkerKind::SmsServer, sms);
    doc.OnWorkerFinished();
    EXPECT_EQ(launcher.sms, sms);
    // Leaving it, the thread tells the window.
    doc.Workers().Detach(WorkerKind::SmsServer, sms);
    doc.OnWorkerFinished();
    ASSERT_NE(launcher.sms, sms);
    EXPECT_TRUE(launcher.sms->Running());
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::SmsServer));
}

namespace {

// Rebuilds the task-scoring table by the rule it follows; the other tables as the test says.
class Repairs : public TableRepairs {
public:
    bool CanFix(DerivedTable table) const override { return table != DerivedTable::Points; }
    bool Fix(DerivedTable table, Database&) override
    {
        fixed.push_back(table);
        if (table != DerivedTable::TaskScoring)
            return otherResult;
        RunSql(path, "insert into tblTaskScoring (tscPk, tasPk, scrPk) "
                     "select 1000 * scrPk + tasPk, tasPk, scrPk from tblTask, tblScoring");
        return true;
    }
    std::string path;
    bool otherResult = true;
    std::vector<DerivedTable> fixed;
};

const std::string kTaskScoringQuestion =
    "The task-scoring table doesn't match the tasks and scoring methods.\r\nDo you want to try and fix it?";
const std::string kPointsReport = "The points table doesn't match the task results.\r\n\r\n"
                                  "The queries 'chkBasic' and 'chkCounts' in the DB file will give more information.";
const std::string kOverallsQuestion =
    "The overalls table doesn't match the events and scoring/summing methods.\r\nDo you want to try and fix it?";

}  // namespace

class TableCheckTest : public DocTest {
protected:
    void SetUp() override
    {
        path = MakeCompetition("a.aer");
        repairs.path = path;
        ASSERT_TRUE(doc.OnOpenDocument(path));
    }
    std::string path;
    Repairs repairs;
    ServiceScope<TableRepairs> repairsScope{repairs};
};

TEST_F(TableCheckTest, MissingTaskScoringRowsAreRepairedWhenTheScorerAgrees)
{
    RunSql(path, "insert into tblEvent (evtPk) values (3); insert into tblTask (tasPk, evtPk) values (7, 3)");
    prompt.Answer(PromptAnswer::Yes);
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(doc.CheckTables());
    // The task-scoring rows come last: they are built from the others.
    EXPECT_EQ(prompt.Texts().back(), kTaskScoringQuestion);
    EXPECT_EQ(repairs.fixed.back(), DerivedTable::TaskScoring);
    EXPECT_EQ(QueryInt(path, "select count(*) from tblTaskScoring"), 1);

    prompt.Clear();
    repairs.fixed.clear();
    prompt.Answer(PromptAnswer::No);
    RunSql(path, "insert into tblTask (tasPk, evtPk) values (8, 3)");
    EXPECT_TRUE(doc.CheckTables());  // declined: nothing repaired, nothing failed
    EXPECT_TRUE(repairs.fixed.empty());
}

TEST_F(TableCheckTest, ATableWithoutRebuildIsReportedWithoutAnOfferAndAFailedRepairStopsLaterOnes)
{
    // One result without its points row; one pilot registered in an event without overall rows.
    RunSql(path, "insert into tblEvent (evtPk) values (3); insert into tblTask (tasPk, evtPk) values (7, 3);"
                 "insert into tblTaskScoring (tscPk, tasPk, scrPk) values (1007, 7, 1);"
                 "insert into tblPilot (pilPk) values (5); insert into tblGPS (gpsPk, pilPk, evtPk) values (1, 5, 3);"
                 "insert into tblResult (resPk, tasPk, pilPk) values (1, 7, 5)");
    repairs.otherResult = false;
    for (int i = 0; i < 4; ++i)
        prompt.Answer(PromptAnswer::Yes);

    EXPECT_FALSE(doc.CheckTables());

    // The tables come in the order they are rebuilt from each other: the overalls first.
    const auto texts = prompt.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], kOverallsQuestion);
    EXPECT_EQ(texts[2], kPointsReport);
    EXPECT_EQ(prompt.Messages()[2].buttons, PromptButtons::Ok);
    // The overalls repair failed first; the event-scoring repair was not tried after it.
    EXPECT_EQ(repairs.fixed, std::vector<DerivedTable>{DerivedTable::Overalls});
}

TEST_F(TableCheckTest, WholePointScoresAreOfferedTheMillipointUpgrade)
{
    RunSql(path,
           "insert into tblTask (tasPk, evtPk) values (7, 3);"
           "insert into tblTaskScoring (tscPk, tasPk, scrPk, tscMaxAvail, tscMaxScore) values (1007, 7, 1, 1000, 950)");
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(doc.CheckTables());
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Cached scores need to be upgraded to millipoints.\r\nDo you want to upgrade?"});
    EXPECT_EQ(QueryInt(path, "select tscMaxScore from tblTaskScoring"), 950000);

    // Already in millipoints: no question.
    prompt.Clear();
    EXPECT_TRUE(doc.CheckTables());
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TableCheckTest, OriginsOfPilotsAreMarkedCommonAtOpen)
{
    const long long origin = QueryInt(path, "select oriPk from tblOrigin o join tblNation n on n.natPk = o.natPk "
                                            "where natCommon = 0 and oriPk > 0 limit 1");
    ASSERT_GT(origin, 0);
    RunSql(path, "insert into tblPilot (pilPk, oriPk) values (5, " + std::to_string(origin) + ")");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(QueryInt(path, "select oriCommon from qryOrigin where oriPk = " + std::to_string(origin)), 1);
}

TEST_F(TableCheckTest, ScoringIndexesAnOlderFileLacksAreMadeAtOpen)
{
    RunSql(path, "drop index tblPoints_resPk; drop index tblPointsUse_ptsPk");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(QueryInt(path, "select count(*) from sqlite_master where type='index' and "
                             "name in ('tblPoints_resPk', 'tblPointsUse_ptsPk')"),
              2);
}

// Every flight verified reads its event's airspace segments by airspace: a file made before
// that index gets it when opened.
TEST_F(TableCheckTest, AnOlderFileFindsAirspaceSegmentsByIndexOnceOpened)
{
    RunSql(path, "drop index if exists tblAirspaceSeg_aspPk");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const auto plan = doc.GetDatabase()->Query("explain query plan select assPk from tblAirspaceSeg where aspPk=1");
    ASSERT_TRUE(plan->Next());
    const std::string step = plan->Get(3).AsText();
    EXPECT_TRUE(step.starts_with("SEARCH tblAirspaceSeg USING")) << step;
}

// A service the document starts while a stop is asked gets no thread and is not kept in its slot,
// so it starts once the stop is lifted.
TEST_F(DocWorkerTest, AServiceRefusedDuringAStopIsNotKeptInItsSlot)
{
    doc.Jobs().StopAll({});
    doc.StartSmsServer();
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
    EXPECT_FALSE(doc.Jobs().Any());

    doc.Jobs().EndStop();
    doc.StartSmsServer();
    ASSERT_TRUE(doc.Workers().Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(launcher.sms->Running());
}
