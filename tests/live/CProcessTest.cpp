/*
 * Runs worker processes on their own threads and checks the states they pass through when started,
 * paused, continued, finished, aborted or closed with the document. Each process is given a script
 * that stands for one cycle. A Gate holds the thread inside a cycle: the test waits for reached,
 * acts while the thread is held, then sets open and waits for the thread to end. Reports go to an
 * observer where there is one, and otherwise over the link to the status bar.
 */
#include <chrono>
#include <thread>

#include "ProcessFixture.h"

namespace {

class ProcessLifecycle : public ProcessTest {
protected:
    std::shared_ptr<TestProcess> MakeProcess(WorkerKind kind, TestProcess::Script script,
                                             std::shared_ptr<ProcessObserver> observer = nullptr)
    {
        return std::make_shared<TestProcess>(doc, kind, std::move(observer), std::move(script));
    }
};

constexpr WorkerKind kSms = WorkerKind::SmsServer;

}  // namespace

TEST_F(ProcessLifecycle, PauseLetsTheCycleFinishAndContinueRunsTheSameProcess)
{
    // Declared before the process because the script refers to it; the thread has to be past the
    // gate before the test ends.
    Gate gate;
    auto observer = std::make_shared<RecordingObserver>(ProcessSettings{7, 3, 20});
    auto server = MakeServer(
        0,
        [&gate](auto& s) {
            s.Log("Checking SMS phone...", LogKind::Working);
            if (s.cycles == 1)
                gate.Pass();
            else
                s.EndRun(false);
        },
        observer);
    StartProcess(server);
    gate.reached.Wait();

    // The process exists already, so the factory is not needed and may return null: the call acts
    // as the button and asks for a pause. The state stays Running until the cycle in hand has
    // ended.
    doc.StartProcess(kSms, [] { return nullptr; });  // the Start button reads "Pause"
    EXPECT_EQ(server->State(), ProcessState::Running);
    gate.open.SetEvent();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 1);
    EXPECT_EQ(server->State(), ProcessState::Paused);
    // A paused process stays registered, which is what lets the next StartProcess continue the
    // same object with its cycle count.
    EXPECT_EQ(doc.Workers().Get(kSms), server);
    EXPECT_EQ(server->EventKey(), 7);
    EXPECT_EQ(server->Interval(), 20);
    EXPECT_EQ(server->StatusText(), "Checking SMS phone...");

    doc.StartProcess(kSms, [] { return nullptr; });  // "Continue"
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 2);
    // The script's EndRun(false) leaves the process paused; EndRun(true) would stop and free it.
    EXPECT_EQ(server->State(), ProcessState::Paused);

    doc.FreeProcess(kSms, true);  // Finish on a paused process
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(kSms));
}

TEST_F(ProcessLifecycle, ContinueBeforeThePausedCycleEndsKeepsOneThread)
{
    Gate gate;
    auto server = StartProcess(MakeServer(0, [&gate](auto& s) {
        if (s.cycles == 1)
            gate.Pass();
        else
            s.EndRun(false);
    }));
    gate.reached.Wait();
    doc.StartProcess(kSms, [] { return nullptr; });  // Pause
    // Takes the pause back before the thread has noticed it, so the running thread goes on and no
    // second one may be started.
    doc.StartProcess(kSms, [] { return nullptr; });  // Continue, while the cycle still runs
    gate.open.SetEvent();

    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 2);
    EXPECT_EQ(server->State(), ProcessState::Paused);
    // A second thread would report its own end on the link, so the test waits 200 ms for a message
    // that must not come.
    EXPECT_FALSE(WaitUntilFor(std::chrono::milliseconds(200), [this] { return link.Size() > 0; }));
}

// A cycle under way is an item in hand: the close asks (No keeps the server running); Yes lets
// the cycle end, and the thread frees the process before the file goes.
TEST_F(ProcessLifecycle, ClosingWhileACycleRunsAsksAndTheCycleEndsFirst)
{
    Gate gate;
    auto server = StartProcess(MakeServer(0, [&gate](auto& s) {
        s.Log("Checking SMS phone...", LogKind::Working);
        gate.Pass();
    }));
    gate.reached.Wait();
    EXPECT_TRUE(server->ItemInHand());

    EXPECT_FALSE(doc.StopThreads());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0],
              std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- SMS Server (Checking SMS phone...)\r\n");
    EXPECT_EQ(server->State(), ProcessState::Running);

    prompt.Answer(PromptAnswer::Yes);
    // StopThreads blocks this thread until the cycle ends, so the gate has to be opened from
    // another one. The jthread joins when it is destroyed, which happens before the gate goes.
    const std::jthread open([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        gate.open.SetEvent();
    });
    EXPECT_TRUE(doc.StopThreads());
    EXPECT_EQ(server->cycles, 1);
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(kSms));
    EXPECT_FALSE(doc.Jobs().Any());
}

// Between cycles the server only waits: it is stopped without a question.
TEST_F(ProcessLifecycle, ClosingBetweenCyclesStopsUnasked)
{
    // Held in its first countdown, past the cycle.
    class CountdownGate : public RecordingObserver {
    public:
        void ShowCountdown(int) override
        {
            // exchange returns the old value, so only the first countdown is held; later ones run
            // straight through.
            if (!std::exchange(passed, true))
                gate.Pass();
        }
        Gate gate;
        bool passed = false;
    };
    const auto observer = std::make_shared<CountdownGate>();
    auto server = StartProcess(MakeServer(
        20, [](auto&) {}, observer));
    observer->gate.reached.Wait();
    EXPECT_FALSE(server->ItemInHand());

    // The captured copy of the pointer keeps the observer, and the gate in it, alive until this
    // thread has opened it.
    const std::jthread open([observer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        observer->gate.open.SetEvent();
    });
    EXPECT_TRUE(doc.StopThreads());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(server->cycles, 1);
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(kSms));
}

TEST_F(ProcessLifecycle, PlainProcessSleepsItsIntervalInMillisecondsBetweenCycles)
{
    auto observer = std::make_shared<RecordingObserver>(ProcessSettings{0, 0, 250});
    auto animator = StartProcess(MakeProcess(
        WorkerKind::Animator,
        [](TestProcess& p) {
            if (p.cycles == 3)
                p.EndRun(true);
        },
        observer));
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(animator->cycles, 3);
    // Three cycles have two pauses between them: 2 times 250 ms is 0.5 s on the test clock.
    EXPECT_DOUBLE_EQ(clock.Steady(), 0.5);
    EXPECT_EQ(animator->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::Animator));
}

TEST_F(ProcessLifecycle, AbortedRunEndsWithoutACycleAndIsFreed)
{
    auto server = MakeServer(20, {});
    // Set before the start: the thread still runs and frees the process, but never reaches the
    // script, which is empty here.
    server->SetAbort();
    StartProcess(server);
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 0);
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(kSms));
}

TEST_F(ProcessLifecycle, WithoutAFormReportsGoToTheStatusBarUnderTheProcessTitle)
{
    const std::pair<WorkerKind, std::string> cases[] = {
        {WorkerKind::SmsServer, "SMS Server: Checking SMS phone..."},
        {WorkerKind::LiveTracker, "Live Tracking: Checking SMS phone..."},
        {WorkerKind::Animator, "Animation: Checking SMS phone..."},
    };
    for (const auto& [kind, expected] : cases) {
        auto process = MakeProcess(kind, {});
        process->Log("Checking SMS phone...", LogKind::Working);
        process->ShowCountdown(5);  // nothing without a form
        const auto message = link.Take();
        ASSERT_TRUE(message);
        EXPECT_EQ(std::get<QueueLink::StatusText>(*message).text, expected);
        // The link held only the log message, so the countdown posted nothing.
        EXPECT_FALSE(link.Take());
    }
}

TEST_F(ProcessLifecycle, IdleLogKeepsIdleAsTheStatusAndADetachedFormHearsNothing)
{
    auto observer = std::make_shared<RecordingObserver>();
    auto process = MakeProcess(kSms, {}, observer);
    process->Log("No messages", LogKind::Idle);
    EXPECT_EQ(process->StatusText(), "idle");

    // The form is detached before the state, progress and log calls, so its list must still hold
    // just the first entry. From here on the log goes to the status bar.
    process->DetachObserver(observer.get());
    process->SetState(ProcessState::Running);
    process->InitProgress(0, 10);
    process->Log("Checking SMS phone...", LogKind::Working);
    EXPECT_EQ(observer->Events(), std::vector<std::string>{"log 1 No messages"});
    EXPECT_EQ(process->StatusText(), "Checking SMS phone...");
    EXPECT_TRUE(link.Take());  // to the status bar instead
}
