/*
 * Drives the registered makers of background processes by the two routes that start them: a form's
 * start-or-toggle call, and the launcher, which acts when a competition opens. The makers keep a
 * pointer to the ScriptedServer they return, so a test can inspect the very object held in the
 * document's slot.
 */
#include "ProcessFixture.h"

namespace {

class ProcessFactoriesTest : public ProcessTest {
protected:
    ProcessFactories factories;
    // Declared after factories, so it is destroyed before the object it refers to.
    ServiceScope<ProcessFactories> factoriesScope{factories};
};

}  // namespace

TEST_F(ProcessFactoriesTest, AKindWithoutAMakerIsReportedAsNotAvailable)
{
    auto observer = std::make_shared<RecordingObserver>();
    EXPECT_FALSE(factories.StartOrToggle(WorkerKind::LiveTracker, doc, observer));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Live Tracking is not available."});
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::LiveTracker));

    ProcessLauncher launcher;
    EXPECT_EQ(launcher.Launch(WorkerKind::SmsServer, doc), nullptr);
}

TEST_F(ProcessFactoriesTest, FormStartsTogglesAndFinishesTheRegisteredProcess)
{
    Gate gate;
    std::shared_ptr<ScriptedServer> made;
    factories.Register(WorkerKind::LiveTracker, [&](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
        // Only the first cycle stops at the gate, which keeps the process running while the test
        // looks it up and pauses it.
        made = std::make_shared<ScriptedServer>(d, WorkerKind::LiveTracker, std::move(observer), [&gate](auto& s) {
            if (s.cycles == 1)
                gate.Pass();
        });
        return made;
    });
    // The 2 comes back as the event key and the 60 as the interval.
    auto observer = std::make_shared<RecordingObserver>(ProcessSettings{2, 5, 60});

    ASSERT_TRUE(factories.StartOrToggle(WorkerKind::LiveTracker, doc, observer));
    gate.reached.Wait();
    EXPECT_EQ(ProcessFactories::Find(WorkerKind::LiveTracker, doc), made);
    EXPECT_EQ(made->EventKey(), 2);
    EXPECT_EQ(made->Interval(), 60);

    // The same call on a running kind pauses it. The cycle is still held here, so the thread can
    // end only once the gate opens.
    ASSERT_TRUE(factories.StartOrToggle(WorkerKind::LiveTracker, doc, observer));  // pause
    gate.open.SetEvent();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(made->State(), ProcessState::Paused);

    ProcessFactories::Finish(WorkerKind::LiveTracker, doc);
    EXPECT_FALSE(ProcessFactories::Find(WorkerKind::LiveTracker, doc));
}

TEST_F(ProcessFactoriesTest, TheLauncherStartsTheSmsServerWhenACompetitionOpens)
{
    std::shared_ptr<ScriptedServer> made;
    factories.Register(WorkerKind::SmsServer, [&](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
        // Neither phone nor folder enabled: the server ends itself at its first cycle.
        made = std::make_shared<ScriptedServer>(d, WorkerKind::SmsServer, std::move(observer),
                                                [](auto& s) { s.EndRun(true); });
        return made;
    });
    ProcessLauncher launcher;
    // SetUp has already opened a competition without this launcher, so only the open below starts
    // a server.
    ServiceScope<WorkerLauncher> launcherScope(launcher);

    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("second.aer")));
    ASSERT_TRUE(WaitForThreadEnd());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->cycles, 1);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
}
