// The document's workers as jobs of the document: their threads under leases, joined before the
// lease goes; the one stop of the jobs; the port monitor's hand-over; toggling a process.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "DocFixture.h"
#include "aerotally/doc/DocWorkers.h"
#include "platform/Prompt.h"

namespace {

class DocWorkersTest : public ::testing::Test, protected DocServices {
protected:
    DocWorkersTest() { jobs.SetStopSteps(3); }

    // Until the worker's thread has ended and told the main window.
    bool Ended(const FakeWorker& worker)
    {
        for (int wait = 0; wait < 1000; ++wait) {
            if (!worker.Running() && link.Size() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    DocJobs jobs;
    std::optional<DocWorkers> workers{std::in_place, jobs};
};

// Runs told on the worker's thread as its end is told to the main window.
class EndWatchingLink : public QueueLink {
public:
    explicit EndWatchingLink(std::function<void()> told) : m_told(std::move(told)) {}
    void PostWorkerFinished(std::string_view worker) override
    {
        m_told();
        QueueLink::PostWorkerFinished(worker);
    }

private:
    std::function<void()> m_told;
};

}  // namespace

// The end is told once the thread is marked ended, so the reap the message brings joins it and
// gives back its lease.
TEST_F(DocWorkersTest, AWorkersEndIsToldOnceItsThreadIsMarkedEnded)
{
    std::atomic<bool> runningWhenTold = true;
    EndWatchingLink watching([&] { runningWhenTold = jobs.AnyRunning(); });
    const ServiceScope<MainWindowLink> scope(watching);
    const auto sms = FakeWorker::Start(*workers, WorkerKind::SmsServer, "Waiting");
    sms->End();
    for (int wait = 0; wait < 1000 && watching.Size() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(watching.Size(), 1u);
    EXPECT_FALSE(runningWhenTold);
    workers->Reap();
    EXPECT_FALSE(jobs.Any());
}

// A worker's thread holds a lease while it runs; the lease goes once the thread is joined. A
// process that ended on its own keeps its slot (its form shows its final state) until cleared.
TEST_F(DocWorkersTest, AWorkersThreadRunsUnderALeaseGivenBackOnceJoined)
{
    const auto sms = FakeWorker::Start(*workers, WorkerKind::SmsServer, "Waiting");
    ASSERT_TRUE(sms->Running());
    EXPECT_TRUE(jobs.Any());
    EXPECT_TRUE(jobs.AnyRunning());

    sms->End();
    ASSERT_TRUE(Ended(*sms));
    workers->Reap();
    EXPECT_FALSE(jobs.Any());
    EXPECT_TRUE(workers->Exists(WorkerKind::SmsServer));
    workers->Clear();
    EXPECT_FALSE(workers->Exists(WorkerKind::SmsServer));
    EXPECT_EQ(sms->stops, 1);
}

// Once a stop of the jobs is asked nothing starts; the end of the stop lets it start again.
TEST_F(DocWorkersTest, NoWorkerStartsOnceAStopIsAsked)
{
    jobs.StopAll({});
    auto live = std::make_shared<FakeWorker>(*workers, WorkerKind::LiveTracker);
    workers->Attach(WorkerKind::LiveTracker, live);
    EXPECT_FALSE(live->RunOnNewThread());
    EXPECT_FALSE(jobs.Any());
    jobs.EndStop();
    EXPECT_TRUE(live->RunOnNewThread());
    EXPECT_TRUE(jobs.Any());
}

// The stop waits for the worker with an item in hand and names it when it is still running after
// the wait; the services that only wait are stopped only once the leave is sure, so a refused
// stop leaves them running and unnamed. The next stop ends them all.
TEST_F(DocWorkersTest, TheStopWaitsForEachWorkerAndNamesTheOneLeft)
{
    const auto sms = FakeWorker::Start(*workers, WorkerKind::SmsServer, "Cycle 3");
    const auto uploader = FakeWorker::Start(*workers, WorkerKind::Uploader);
    const auto monitor = FakeWorker::Start(*workers, WorkerKind::PortMonitor);
    const auto live = FakeWorker::Start(*workers, WorkerKind::LiveTracker, "Reading positions");
    live->Hold();
    EXPECT_TRUE(jobs.AnyItemInHand());
    EXPECT_EQ(jobs.ItemInHandList(), "- Live Tracking (Reading positions)\r\n");

    const DocJobs::StopOutcome outcome = jobs.StopAll({});
    EXPECT_EQ(outcome.left, std::vector<std::string>{"Live Tracking (Reading positions)"});
    EXPECT_TRUE(outcome.ended.empty());
    EXPECT_TRUE(sms->Running());
    EXPECT_TRUE(uploader->Running());
    EXPECT_TRUE(monitor->Running());
    EXPECT_TRUE(workers->Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(workers->Exists(WorkerKind::PortMonitor));
    EXPECT_TRUE(workers->Exists(WorkerKind::LiveTracker));
    jobs.EndStop();

    live->Release();
    ASSERT_TRUE(Ended(*live));
    const DocJobs::StopOutcome second = jobs.StopAll({});
    EXPECT_TRUE(second.Stopped());
    EXPECT_EQ(second.ended.size(), 4u);
    EXPECT_FALSE(sms->Running());
    EXPECT_FALSE(uploader->Running());
    EXPECT_FALSE(monitor->Running());
    EXPECT_FALSE(workers->Exists(WorkerKind::SmsServer));
    EXPECT_FALSE(workers->Exists(WorkerKind::PortMonitor));
    EXPECT_FALSE(jobs.Any());
}

// Services that only wait have no item in hand: nothing to ask about.
TEST_F(DocWorkersTest, AWaitingServiceHasNoItemInHand)
{
    FakeWorker::Start(*workers, WorkerKind::SmsServer, "Waiting");
    FakeWorker::Start(*workers, WorkerKind::Uploader);
    EXPECT_TRUE(jobs.AnyRunning());
    EXPECT_FALSE(jobs.AnyItemInHand());
    EXPECT_EQ(jobs.ItemInHandList(), "");
}

// The document's workers go only once their threads have ended: nothing of them runs on.
TEST_F(DocWorkersTest, TheWorkersGoOnlyOnceTheirThreadsHaveEnded)
{
    const auto monitor = FakeWorker::Start(*workers, WorkerKind::PortMonitor);
    const auto sms = FakeWorker::Start(*workers, WorkerKind::SmsServer);
    sms->Hold();
    const std::jthread release([sms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sms->Release();
    });
    workers.reset();
    EXPECT_FALSE(monitor->Running());
    EXPECT_FALSE(sms->Running());
    EXPECT_FALSE(jobs.Any());
}

TEST_F(DocWorkersTest, ANewPortMonitorStartsWhenTheOldOneHasEndedWithoutAWait)
{
    const auto first = FakeWorker::Start(*workers, WorkerKind::PortMonitor);
    first->Hold();
    const auto second = std::make_shared<FakeWorker>(*workers, WorkerKind::PortMonitor);
    workers->StartPortMonitor(second);
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(second->runs, 0);
    EXPECT_EQ(workers->Get(WorkerKind::PortMonitor), first);

    first->Release();
    ASSERT_TRUE(Ended(*first));
    ASSERT_TRUE(second->Running());
    EXPECT_EQ(workers->Get(WorkerKind::PortMonitor), second);

    // Leaving the form drops the one waiting too.
    second->Hold();
    const auto third = std::make_shared<FakeWorker>(*workers, WorkerKind::PortMonitor);
    workers->StartPortMonitor(third);
    workers->SignalPortMonitorStop();
    second->Release();
    EXPECT_TRUE(jobs.StopAll({}).Stopped());
    EXPECT_EQ(third->runs, 0);
    EXPECT_FALSE(workers->Exists(WorkerKind::PortMonitor));
}

// A monitor that could not start (a stop was asked) gives way to the next at once.
TEST_F(DocWorkersTest, AMonitorThatDidNotStartGivesWayAtOnce)
{
    jobs.StopAll({});
    FakeWorker::Start(*workers, WorkerKind::PortMonitor);
    jobs.EndStop();
    const auto next = FakeWorker::Start(*workers, WorkerKind::PortMonitor);
    EXPECT_TRUE(next->Running());
    EXPECT_EQ(workers->Get(WorkerKind::PortMonitor), next);
}

TEST_F(DocWorkersTest, StopAnimatorWarnsWhenItKeepsRunning)
{
    const auto animator = FakeWorker::Start(*workers, WorkerKind::Animator);
    animator->Hold();
    EXPECT_FALSE(workers->StopAnimator());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The animator was signalled to stop when still running."});
    animator->Release();
    ASSERT_TRUE(Ended(*animator));
    EXPECT_TRUE(workers->StopAnimator());
}

TEST_F(DocWorkersTest, StartTogglesAProcessWorker)
{
    std::shared_ptr<FakeWorker> made;
    const auto create = [&] { return made = std::make_shared<FakeWorker>(*workers, WorkerKind::SmsServer); };
    workers->Toggle(WorkerKind::SmsServer, create);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->runs, 1);
    EXPECT_EQ(workers->Get(WorkerKind::SmsServer), made);

    // A second Start pauses it; its thread ends and it keeps its slot.
    workers->Toggle(WorkerKind::SmsServer, create);
    EXPECT_FALSE(made->KeepRunning());
    ASSERT_TRUE(Ended(*made));
    workers->Reap();

    // It runs again on a new thread.
    const auto first = made;
    workers->Toggle(WorkerKind::SmsServer, create);
    EXPECT_EQ(made, first);
    EXPECT_EQ(made->runs, 2);
    EXPECT_TRUE(made->Running());
}
