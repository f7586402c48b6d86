// The document's workers of each kind against leaving the file through the window: closing it,
// opening another, creating a new one and quitting, while the worker waits between items, in the
// middle of one, or finishing it while the question is up. Each worker is a server on a thread
// of the document's workers whose item ends in a write to the open file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/ui/window/MainFrame.h"
#include "live/ScriptedProcess.h"
#include "ui/DocumentServices.h"
#include "ui/LeavingTheFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kWrites[] = "select coalesce(max(comSqlActive), 0) from tblCompetition";

// Where the worker is when the user leaves: waiting for its next item, in the middle of one, or
// finishing it while the question is up.
enum class Moment { Waiting, Middle, End };

// Holds the worker's item until released, and its wait between items until it is stopped.
class ItemGate : public ProcessObserver {
public:
    ProcessSettings Settings() const override { return {}; }
    void ShowLog(const std::string&, LogKind) override {}
    void SetState(ProcessState) override {}
    void InitProgress(int, int) override {}
    void SetProgress(int) override {}
    void StepProgress(int) override {}
    void FillProgress() override {}
    void AddLogRow(const std::vector<std::string>&) override {}
    // The wait between items: until a stop, which it looks for every few milliseconds.
    void ShowCountdown(int) override
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        while (!m_changed.wait_for(lock, 5ms, [this] { return m_process != nullptr && !m_process->KeepRunning(); })) {
        }
    }

    void Watch(const CProcess* process)
    {
        const std::lock_guard lock(m_mutex);
        m_process = process;
    }
    void Hold() { m_held = true; }
    // In the item: until released.
    void InItem()
    {
        std::unique_lock lock(m_mutex);
        m_inItem = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    bool AwaitItem() { return Await(m_inItem); }
    bool AwaitWaiting() { return Await(m_waiting); }

private:
    bool Await(const bool& flag)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&flag] { return flag; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const CProcess* m_process = nullptr;
    bool m_held = false;
    bool m_inItem = false;
    bool m_waiting = false;
};

// A job with an item in hand that does not end within the stop's bound.
class StuckJob : public DocJob {
public:
    std::string JobName() const override { return "Stuck"; }
    void StopJob() override {}
    bool JobRunning() const override { return running; }
    void ReleaseDocument() override {}
    std::atomic<bool> running = true;
};

// Records the services the document makes anew, making none.
class RecordingLauncher : public WorkerLauncher {
public:
    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc&) override
    {
        launched.push_back(kind);
        return nullptr;
    }
    std::vector<WorkerKind> launched;
};

class WorkersAndTheWindowTest : public ::testing::TestWithParam<std::tuple<WorkerKind, Leave, Moment>>,
                                protected DocumentServices {
protected:
    WorkersAndTheWindowTest()
    {
        doc.SetListener(&frame);
        CopyNewCompetitionFile(dir / "comp.aer");
        CopyNewCompetitionFile(dir / "other.aer");
        path = (dir / "comp.aer").string();
        EXPECT_TRUE(frame.OpenNamedDatabase(path));
        frame.show();
        before = QueryInt(path, kWrites);
    }
    ~WorkersAndTheWindowTest() override
    {
        gate->Release();
        doc.SetListener(nullptr);
    }

    // The worker of the kind, in its slot, its first item held when asked.
    std::shared_ptr<ScriptedServer> Start(WorkerKind kind, bool hold)
    {
        if (hold)
            gate->Hold();
        auto server =
            std::make_shared<ScriptedServer>(doc, kind, std::shared_ptr<ProcessObserver>(gate), [this](auto&) {
                gate->InItem();
                doc.GetDatabase()->ExecuteScript(
                    "update tblCompetition set comSqlActive = coalesce(comSqlActive, 0) + 1");
            });
        server->Start();
        gate->Watch(server.get());
        if (kind == WorkerKind::PortMonitor) {
            doc.Workers().StartPortMonitor(server);
        } else {
            doc.Workers().Attach(kind, server);
            server->RunOnNewThread();
        }
        return server;
    }
    // The kind's service with its item in hand beside a job that does not end: a leave answered
    // Yes is refused once the stop's steps are spent. The launcher records the services made anew.
    struct RefusedMidItem {
        RecordingLauncher launcher;
        std::optional<ServiceScope<WorkerLauncher>> launcherScope;
        std::shared_ptr<ScriptedServer> server;
        StuckJob stuck;
        std::optional<DocJobs::Lease> lease;
        ~RefusedMidItem()
        {
            stuck.running = false;
            lease.reset();
        }
    };
    void HoldItemBesideAStuckJob(RefusedMidItem& held, WorkerKind kind, int stopSteps)
    {
        held.launcherScope.emplace(held.launcher);
        held.server = Start(kind, true);
        ASSERT_TRUE(gate->AwaitItem());
        held.lease = doc.Jobs().Take(held.stuck);
        ASSERT_TRUE(held.lease);
        doc.Jobs().SetStopSteps(stopSteps);
        prompt.Answer(PromptAnswer::Yes);
    }
    bool Do(Leave leave) { return LeaveTheFile(frame, dir.Path(), leave); }
    std::string Question(WorkerKind kind) const
    {
        return std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- " + std::string(WorkerName(kind)) + "\r\n";
    }

    CMainFrame frame{link};
    std::shared_ptr<ItemGate> gate = std::make_shared<ItemGate>();
    std::string path;
    long long before = 0;
};

}  // namespace

// A worker waiting for its next item is stopped without a question; one in the middle of an
// item is asked about (No, the default, keeps the file and the worker), and with Yes finishes it
// in the file it was started for; one finishing its item while asked takes the question down.
// The file is left only once the worker's thread has ended; nothing reaches the other file.
TEST_P(WorkersAndTheWindowTest, LeavingStopsTheWorkerAfterTheItemInHand)
{
    const auto [kind, leave, moment] = GetParam();
    const auto server = Start(kind, moment != Moment::Waiting);
    if (moment == Moment::Waiting) {
        ASSERT_TRUE(gate->AwaitWaiting());
        EXPECT_TRUE(Do(leave));
        EXPECT_TRUE(prompt.Texts().empty());
    } else {
        ASSERT_TRUE(gate->AwaitItem());
        EXPECT_FALSE(Do(leave));
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{Question(kind)});
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_TRUE(frame.isVisible());
        EXPECT_TRUE(server->KeepRunning());

        std::jthread later;
        if (moment == Moment::End) {
            prompt.WhileShown([&](std::string_view text) {
                if (text != Question(kind))
                    return;
                gate->Release();
                EXPECT_TRUE(QTest::qWaitFor([&] { return !server->ItemInHand(); }, 10000));
            });
        } else {
            prompt.Answer(PromptAnswer::Yes);
            later = std::jthread([this] {
                std::this_thread::sleep_for(300ms);
                gate->Release();
            });
        }
        EXPECT_TRUE(Do(leave));
        prompt.WhileShown({});
        if (moment == Moment::End) {
            EXPECT_EQ(prompt.Withdrawn(), std::vector<std::string>{Question(kind)});
        }
    }
    EXPECT_TRUE(LeftTheFile(doc, frame, dir.Path(), leave));
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_FALSE(doc.Workers().Exists(kind));
    EXPECT_EQ(QueryInt(path, kWrites), before + 1);
    EXPECT_EQ(QueryInt((dir / "other.aer").string(), kWrites), before);
    if (fs::exists(dir / "next.aer")) {
        EXPECT_EQ(QueryInt((dir / "next.aer").string(), kWrites), before);
    }
}

// A leave refused because another job did not end leaves the file as it was: the worker that
// only waited keeps its slot and goes on.
TEST_P(WorkersAndTheWindowTest, RefusedLeaveKeepsTheWaitingWorker)
{
    const auto [kind, leave, moment] = GetParam();
    if (moment != Moment::Waiting)
        GTEST_SKIP() << "only a waiting worker is kept unasked";
    const auto server = Start(kind, false);
    ASSERT_TRUE(gate->AwaitWaiting());
    StuckJob stuck;
    std::optional<DocJobs::Lease> lease = doc.Jobs().Take(stuck);
    ASSERT_TRUE(lease);
    doc.Jobs().SetStopSteps(2);
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(Do(leave));
    EXPECT_EQ(doc.GetPathName(), path);
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_NE(prompt.Texts().back().find("- Stuck"), std::string::npos) << prompt.Texts().back();
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->KeepRunning());
    EXPECT_TRUE(doc.Workers().Exists(kind));
    EXPECT_FALSE(doc.Jobs().StopAsked());
    stuck.running = false;
    lease.reset();
}

// A service stopped in the middle of its item by a leave then refused (another job did not end)
// is made anew once its item is done, as the file had it. The port monitor is its form's.
TEST_P(WorkersAndTheWindowTest, RefusedLeaveRunsTheServiceItStoppedMidItemAgain)
{
    const auto [kind, leave, moment] = GetParam();
    if (moment != Moment::Middle || kind == WorkerKind::PortMonitor)
        GTEST_SKIP() << "a service stopped with an item in hand, made again by the document";
    RefusedMidItem held;
    ASSERT_NO_FATAL_FAILURE(HoldItemBesideAStuckJob(held, kind, 3));
    std::jthread later([this] {
        std::this_thread::sleep_for(100ms);
        gate->Release();
    });
    EXPECT_FALSE(Do(leave));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !held.launcher.launched.empty(); }, 5000))
        << "the service the refused leave stopped does not run again";
    EXPECT_EQ(held.launcher.launched, std::vector<WorkerKind>{kind});
    EXPECT_EQ(QueryInt(path, kWrites), before + 1);
}

// A service whose run ended on its own while the question was up was not stopped by the leave:
// the leave refused, it is not made anew.
TEST_P(WorkersAndTheWindowTest, RefusedLeaveLeavesAServiceThatEndedOnItsOwn)
{
    const auto [kind, leave, moment] = GetParam();
    if (moment != Moment::Middle || kind == WorkerKind::PortMonitor)
        GTEST_SKIP() << "a service with an item in hand, made again by the document";
    RefusedMidItem held;
    ASSERT_NO_FATAL_FAILURE(HoldItemBesideAStuckJob(held, kind, 2));
    prompt.WhileShown([&](std::string_view text) {
        if (!text.starts_with(CAerotallyDoc::kJobRunning))
            return;
        held.server->EndRun(false);
        gate->Release();
        for (int wait = 0; wait < 400 && doc.Workers().ThreadRunning(kind); ++wait)
            std::this_thread::sleep_for(5ms);
    });
    EXPECT_FALSE(Do(leave));
    prompt.WhileShown({});
    QTest::qWait(500);
    EXPECT_TRUE(held.launcher.launched.empty()) << "a service that ended on its own was made anew";
}

INSTANTIATE_TEST_SUITE_P(Each, WorkersAndTheWindowTest,
                         testing::Combine(testing::Values(WorkerKind::SmsServer, WorkerKind::LiveTracker,
                                                          WorkerKind::PortMonitor, WorkerKind::Uploader),
                                          testing::Values(Leave::Close, Leave::OpenAnother, Leave::CreateNew,
                                                          Leave::Quit),
                                          testing::Values(Moment::Waiting, Moment::Middle, Moment::End)));
