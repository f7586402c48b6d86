#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "DocFixture.h"
#include "aerotally/doc/DocWorkers.h"
#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Prompt.h"

namespace {

class DocWorkersTest : public ::testing::Test, protected DocServices {
protected:
    DocWorkers workers;
};

}  // namespace

TEST_F(DocWorkersTest, NoWorkersStopsAtOnceAndClearsTheAction)
{
    EXPECT_TRUE(workers.StopAll(DeferredAction::OpenDatabase, "/x.aer"));
    EXPECT_FALSE(workers.Pending());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_DOUBLE_EQ(clock.Steady(), 0.0);
}

TEST_F(DocWorkersTest, WorkersThatStopInTimeAreFreed)
{
    auto sms = std::make_shared<FakeWorker>("Waiting", false);
    workers.Attach(WorkerKind::SmsServer, sms);
    EXPECT_TRUE(workers.StopAll(DeferredAction::CloseDocument, ""));
    EXPECT_FALSE(workers.Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(DocWorkersTest, RunningWorkersAreListedAfterTenWaitsAndTheActionStaysPending)
{
    auto sms = std::make_shared<FakeWorker>("Cycle 3");
    auto live = std::make_shared<FakeWorker>("Reading positions");
    auto animator = std::make_shared<FakeWorker>();
    auto uploader = std::make_shared<FakeWorker>();
    workers.Attach(WorkerKind::SmsServer, sms);
    workers.Attach(WorkerKind::LiveTracker, live);
    workers.Attach(WorkerKind::Animator, animator);
    workers.Attach(WorkerKind::Uploader, uploader);
    int cursorChanges = 0;

    EXPECT_FALSE(workers.StopAll(DeferredAction::OpenDatabase, "/comps/b.aer", [&](bool) { ++cursorChanges; }));

    EXPECT_DOUBLE_EQ(clock.Steady(), 1.0);  // ten waits of 100 ms
    EXPECT_EQ(cursorChanges, 2);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text,
              "The following threads have been signalled to stop, but are still running:\r\n"
              "- SMS Server (Cycle 3)\r\n- Live Tracking (Reading positions)\r\n- Animation\r\n- FTP Connection\r\n"
              "\r\nThis database can be closed once they have completed.");
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Warning);
    ASSERT_TRUE(workers.Pending());
    EXPECT_EQ(workers.Pending()->action, DeferredAction::OpenDatabase);
    EXPECT_EQ(workers.Pending()->text, "/comps/b.aer");
    EXPECT_EQ(sms->stops, 1);
    EXPECT_EQ(uploader->stops, 1);
}

TEST_F(DocWorkersTest, PendingActionWaitsForTheLastWorkerWhicheverItIs)
{
    auto live = std::make_shared<FakeWorker>("Cycle");
    auto uploader = std::make_shared<FakeWorker>();
    workers.Attach(WorkerKind::LiveTracker, live);
    workers.Attach(WorkerKind::Uploader, uploader);
    ASSERT_FALSE(workers.StopAll(DeferredAction::CloseDocument, ""));

    live->End();
    workers.ThreadEnded(WorkerKind::LiveTracker);
    EXPECT_FALSE(workers.TakePendingWhenIdle());  // the upload worker still runs

    uploader->End();
    workers.ThreadEnded(WorkerKind::Uploader);
    // Every worker reports its end to the main window, not only the port monitor.
    ASSERT_EQ(link.Size(), 2u);
    const auto pending = workers.TakePendingWhenIdle();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->action, DeferredAction::CloseDocument);
    EXPECT_FALSE(workers.TakePendingWhenIdle());
}

TEST_F(DocWorkersTest, PortMonitorIsNeitherWaitedForNorListedButHoldsTheAction)
{
    auto monitor = std::make_shared<FakeWorker>();
    workers.Attach(WorkerKind::PortMonitor, monitor);
    EXPECT_FALSE(workers.StopAll(DeferredAction::CloseProgram, ""));
    EXPECT_DOUBLE_EQ(clock.Steady(), 0.0);
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(monitor->stops, 1);
    workers.ThreadEnded(WorkerKind::PortMonitor);
    EXPECT_FALSE(workers.Exists(WorkerKind::PortMonitor));
    EXPECT_EQ(workers.TakePendingWhenIdle()->action, DeferredAction::CloseProgram);
}

TEST_F(DocWorkersTest, ANewPortMonitorStartsWhenTheOldOneHasEndedWithoutAWait)
{
    auto first = std::make_shared<FakeWorker>();
    auto second = std::make_shared<FakeWorker>();
    workers.StartPortMonitor(first);
    EXPECT_EQ(first->runs, 1);
    EXPECT_EQ(workers.Get(WorkerKind::PortMonitor), first);

    // The next form's monitor waits for the first to end; nobody sleeps meanwhile.
    workers.StartPortMonitor(second);
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(second->runs, 0);
    EXPECT_DOUBLE_EQ(clock.Steady(), 0.0);
    workers.ThreadEnded(WorkerKind::PortMonitor);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(workers.Get(WorkerKind::PortMonitor), second);

    // Leaving that form before its monitor started: it never starts.
    auto third = std::make_shared<FakeWorker>();
    workers.StartPortMonitor(third);
    workers.SignalPortMonitorStop();
    EXPECT_EQ(second->stops, 2);
    workers.ThreadEnded(WorkerKind::PortMonitor);
    EXPECT_EQ(third->runs, 0);
    EXPECT_FALSE(workers.Exists(WorkerKind::PortMonitor));
}

TEST_F(DocWorkersTest, AProcessThatEndedOnItsOwnStaysUntilTheNextStop)
{
    auto sms = std::make_shared<FakeWorker>("Finished", false);
    workers.Attach(WorkerKind::SmsServer, sms);
    workers.ThreadEnded(WorkerKind::SmsServer);
    EXPECT_TRUE(workers.Exists(WorkerKind::SmsServer));  // shows its final state in its form
    EXPECT_TRUE(workers.StopAll(DeferredAction::CloseDocument, ""));
    EXPECT_FALSE(workers.Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(DocWorkersTest, AWorkerThreadEndingDuringTheWaitIsNotListed)
{
    ServiceScope<Clock> real(Clock::Fallback());
    // A worker whose thread needs a moment after the stop signal.
    class ThreadWorker : public FakeWorker {
    public:
        explicit ThreadWorker(DocWorkers& owner) : m_owner(owner) {}
        void Start(std::shared_ptr<ThreadWorker> self)
        {
            m_thread = std::thread([self] {
                while (self->KeepRunning())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                self->End();
                self->m_owner.ThreadEnded(WorkerKind::Animator);
            });
        }
        void Join() { m_thread.join(); }

    private:
        DocWorkers& m_owner;
        std::thread m_thread;
    };
    auto animator = std::make_shared<ThreadWorker>(workers);
    workers.Attach(WorkerKind::Animator, animator);
    animator->Start(animator);

    EXPECT_TRUE(workers.StopAll(DeferredAction::CloseDocument, ""));
    EXPECT_TRUE(prompt.Texts().empty());
    animator->Join();
}

TEST_F(DocWorkersTest, StopAnimatorWarnsWhenItKeepsRunning)
{
    auto animator = std::make_shared<FakeWorker>();
    workers.Attach(WorkerKind::Animator, animator);
    EXPECT_FALSE(workers.StopAnimator());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The animator was signalled to stop when still running."});
    animator->End();
    workers.ThreadEnded(WorkerKind::Animator);
    EXPECT_TRUE(workers.StopAnimator());
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

TEST_F(DocWorkersTest, StartTogglesAProcessWorker)
{
    std::shared_ptr<FakeWorker> made;
    const auto create = [&] { return made = std::make_shared<FakeWorker>(); };
    workers.Toggle(WorkerKind::SmsServer, create);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->runs, 1);
    EXPECT_EQ(workers.Get(WorkerKind::SmsServer), made);

    // A second Start stops it; the worker's thread then ends on its own.
    workers.Toggle(WorkerKind::SmsServer, create);
    EXPECT_FALSE(made->KeepRunning());
    made->End();
    workers.ThreadEnded(WorkerKind::SmsServer);

    // A worker that ended keeps its state and runs again on a new thread.
    const auto first = made;
    workers.Toggle(WorkerKind::SmsServer, create);
    EXPECT_EQ(made, first);
    EXPECT_EQ(made->runs, 2);
}
