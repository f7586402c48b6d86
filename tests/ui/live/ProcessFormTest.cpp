/*
 * Exercises the server form against a real open competition file: captions and enabling for each
 * process state, the interval edit, the log list and the reports of a worker thread. Where a test
 * sets keys or an interval on the form, it does so before AttachProcess, which takes a process or
 * null. Worker reports go through the observer the form hands out and reach the controls only when
 * the Qt event loop runs, hence the waiting checks after a worker thread. The last test goes the
 * whole way, from a click through OnStart to a registered factory and back to the controls.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/live/ProcessForm.h"
#include "live/ScriptedProcess.h"
#include "platform/Mutex.h"
#include "ui/DocumentServices.h"

namespace {

class TestServerForm : public CServerForm {
public:
    // Column 2 is the message; the log list test reads its rows by that index.
    TestServerForm() { SetLogHeaders({"Time", "Phone", "Message"}); }
    void LoadControls() override {}
    void OnStart() override
    {
        ++starts;
        StartDocumentProcess(WorkerKind::SmsServer);
    }
    void OnFinish() override
    {
        ++finishes;
        FinishDocumentProcess(WorkerKind::SmsServer);
    }

    // Calls of OnStart and OnFinish, so that a test can tell a click that reached the form from
    // one that a disabled button dropped.
    int starts = 0;
    int finishes = 0;
};

class ProcessFormTest : public ::testing::Test, protected DocumentServices {
protected:
    void SetUp() override
    {
        CopyNewCompetitionFile((dir / "comp.aer").string());
        // A failure here returns before the form is made, and gtest then skips the test body, so
        // no test meets a null form.
        ASSERT_TRUE(doc.OnOpenDocument((dir / "comp.aer").string()));
        form = std::make_unique<TestServerForm>();
        form->show();
    }

    // Dereferences form on each call, so neither this nor the accessors below may be used after
    // form.reset().
    template <typename Widget> Widget& Control(const char* name) { return ChildOf<Widget>(*form, name); }
    QPushButton& Start() { return Control<QPushButton>("Start"); }
    QPushButton& Finish() { return Control<QPushButton>("Finish"); }
    CCtrlEdit& Interval() { return Control<CCtrlEdit>("Interval"); }
    CCtrlEdit& Log() { return Control<CCtrlEdit>("Log"); }
    QTreeWidget& LogList() { return Control<QTreeWidget>("LogList"); }
    std::shared_ptr<ScriptedServer> MakeServer()
    {
        return std::make_shared<ScriptedServer>(doc, WorkerKind::SmsServer, nullptr, ScriptedServer::Script{});
    }
    // Empties the edit first so that the text replaces what was there: "45" typed over "20" gives
    // 45. The form sees the steps between as well, first an empty edit, then "4", then "45".
    static void Type(CCtrlEdit& edit, const char* text)
    {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }

    // Declared before form and so destroyed after it: the scope still holds while the form is
    // taken down.
    ServiceScope<CAerotallyApp> appScope{app};
    std::unique_ptr<TestServerForm> form;
};

}  // namespace

TEST_F(ProcessFormTest, StatesSetTheCaptionAndTheEnabledControls)
{
    struct Case {
        ProcessState state;
        const char* caption;
        // Whether the Interval edit and the Start and Finish buttons are expected to be enabled.
        bool interval, start, finish;
    };
    // Finish is offered only in Paused, and the interval is locked in Running and Stopped. Stopped
    // must stay last, because the click after the loop needs Finish disabled.
    const Case cases[] = {
        {ProcessState::Idle, "Start", true, true, false},
        {ProcessState::Running, "Pause", false, true, false},
        {ProcessState::Paused, "Continue", true, true, true},
        {ProcessState::Stopped, "Start", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        form->SetState(c.state);
        EXPECT_EQ(Start().text().toStdString(), c.caption);
        EXPECT_EQ(Interval().isEnabled(), c.interval);
        EXPECT_EQ(Start().isEnabled(), c.start);
        EXPECT_EQ(Finish().isEnabled(), c.finish);
    }
    QTest::mouseClick(&Finish(), Qt::LeftButton);  // disabled after state 3
    EXPECT_EQ(form->finishes, 0);
}

TEST_F(ProcessFormTest, DetachedIntervalEnablesStartOnlyWhenPositive)
{
    form->SetInterval(20);
    form->AttachProcess(nullptr, "smsserve.log");
    EXPECT_EQ(Interval().GetText(), "20");
    EXPECT_TRUE(Start().isEnabled());

    // Text that is not a number counts as 0, just as "0" does, and disables Start. "45" must come
    // last: the settings check and the click below rely on it.
    for (const auto& [typed, interval, enabled] :
         {std::tuple{"0", 0, false}, std::tuple{"x", 0, false}, std::tuple{"45", 45, true}}) {
        Type(Interval(), typed);
        EXPECT_EQ(form->Interval(), interval) << typed;
        EXPECT_EQ(Start().isEnabled(), enabled) << typed;
    }
    EXPECT_EQ(form->Observer()->Settings().interval, 45);
    QTest::mouseClick(&Start(), Qt::LeftButton);
    EXPECT_EQ(form->starts, 1);
}

TEST_F(ProcessFormTest, AttachingShowsTheProcessStateAndIgnoresTypedIntervals)
{
    form->SetInterval(20);
    auto server = MakeServer();
    // Logged and set running before the form is attached, so the text, light and caption checked
    // below can only come from what the process itself holds.
    server->Log("Checking SMS phone...", LogKind::Working);
    server->SetRunning();

    form->AttachProcess(server, "smsserve.log");
    EXPECT_EQ(Log().GetText(), "Checking SMS phone...");
    EXPECT_EQ(form->Light(), LogKind::Working);
    EXPECT_EQ(Start().text(), "Pause");
    EXPECT_FALSE(Finish().isEnabled());

    server->SignalStop();
    form->AttachProcess(server, "smsserve.log");
    EXPECT_EQ(Start().text(), "Continue");
    EXPECT_TRUE(Finish().isEnabled());
    // The edit is enabled in Paused, so the keys do arrive, but with a process attached they do
    // not change the form's interval, which stays 20.
    Type(Interval(), "5");
    EXPECT_EQ(form->Interval(), 20);
    EXPECT_TRUE(Start().isEnabled());

    // A kind below 0 changes the text but keeps the light.
    form->ShowLog("Preparing live-tracking...", LogKind::Unchanged);
    EXPECT_EQ(Log().GetText(), "Preparing live-tracking...");
    EXPECT_EQ(form->Light(), LogKind::Working);
}

TEST_F(ProcessFormTest, LogListHoldsTheTailOfTheLogNewestFirst)
{
    // The same keys as in the LogLine calls below; the form finds its log by them and the file
    // name.
    form->SetKeys(3, 0);
    for (int i = 0; i < 3; ++i)
        doc.LogLine(3, 0, {"", "+44700", "message " + std::to_string(i)}, "smsserve.log", 0);
    auto server = MakeServer();
    form->AttachProcess(server, "smsserve.log");
    ASSERT_EQ(LogList().topLevelItemCount(), 3);
    // The log holds messages 0, 1, 2 in that order and the list turns them round, so item 0 is
    // message 2 and item 2 is message 0.
    EXPECT_EQ(LogList().topLevelItem(0)->text(2), "message 2");
    EXPECT_EQ(LogList().topLevelItem(2)->text(2), "message 0");
    EXPECT_GE(LogList().columnWidth(2), LogList().fontMetrics().horizontalAdvance("message 2"));

    // A row written while the form is shown goes on top, as it goes to the log of the form's event.
    server->Start();
    server->LogToDocument({"", "+44701", "message 3"}, "smsserve.log");
    QTRY_COMPARE(LogList().topLevelItemCount(), 4);
    EXPECT_EQ(LogList().topLevelItem(0)->text(2), "message 3");
    EXPECT_EQ(doc.ReadLog(3, 0, "smsserve.log").rows.size(), 4u);
}

TEST_F(ProcessFormTest, WorkerReportsArriveQueuedAndAreDroppedOnceTheFormIsGone)
{
    form->SetState(ProcessState::Running);
    form->AttachProcess(MakeServer(), "smsserve.log");
    // A shared copy, which keeps the observer alive for the posts made after the form is
    // destroyed.
    const std::shared_ptr<ProcessObserver> observer = form->Observer();
    std::thread([observer] {
        observer->ShowCountdown(42);
        observer->ShowLog("Processing SMS from: +44700", LogKind::Failure);
        observer->InitProgress(0, 10);
        observer->StepProgress(4);
    }).join();
    QTRY_COMPARE(Interval().GetText(), std::string("42"));
    QTRY_COMPARE(Log().GetText(), std::string("Processing SMS from: +44700"));
    EXPECT_EQ(form->Light(), LogKind::Failure);
    EXPECT_EQ(Control<QProgressBar>("Progress").value(), 4);

    // Queued before the form goes, and posted after: neither reaches it.
    std::thread([observer] { observer->ShowCountdown(7); }).join();
    // No event loop has run since the join, so the countdown of 7 is still queued when the form
    // goes.
    form.reset();
    std::thread([observer] {
        observer->ShowCountdown(8);
        observer->AddLogRow({"x"});
    }).join();
    // Runs the event loop with the form gone, so that a report still queued would be delivered
    // now. No check follows; the test passes by getting through this.
    QTest::qWait(20);
}

TEST_F(ProcessFormTest, StartPauseContinueAndFinishRunTheDocumentsProcess)
{
    ProcessFactories factories;
    const ServiceScope<ProcessFactories> factoriesScope(factories);
    // The script tells through inCycle that a cycle has begun and waits on cycleMayEnd, which lets
    // the test click Pause in mid-cycle. Both are captured by reference and used on the worker's
    // thread, so they must outlive the process.
    CEvent inCycle;
    CEvent cycleMayEnd;
    factories.Register(WorkerKind::SmsServer, [&](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
        return std::make_shared<ScriptedServer>(d, WorkerKind::SmsServer, std::move(observer), [&](auto& s) {
            inCycle.SetEvent();
            cycleMayEnd.Wait();
            // The second cycle ends the run by itself, and false leaves the process Paused, not
            // Stopped, as checked below.
            if (s.cycles == 2)
                s.EndRun(false);
        });
    });
    form->SetKeys(3, 0);
    form->SetInterval(20);
    form->AttachProcess(nullptr, "smsserve.log");

    QTest::mouseClick(&Start(), Qt::LeftButton);
    QTRY_COMPARE(Start().text(), QString("Pause"));
    const auto process = std::dynamic_pointer_cast<ScriptedServer>(ProcessFactories::Find(WorkerKind::SmsServer, doc));
    ASSERT_TRUE(process);
    EXPECT_EQ(process->EventKey(), 3);
    EXPECT_EQ(process->Interval(), 20);
    ASSERT_TRUE(inCycle.Wait(20000));
    Type(Interval(), "7");  // attached: the countdown's, not the form's
    EXPECT_EQ(form->Interval(), 20);

    QTest::mouseClick(&Start(), Qt::LeftButton);  // Pause: the cycle finishes first
    cycleMayEnd.SetEvent();
    QTRY_COMPARE(Start().text(), QString("Continue"));
    EXPECT_TRUE(Finish().isEnabled());

    QTest::mouseClick(&Start(), Qt::LeftButton);  // Continue: the second cycle pauses it again
    QTRY_COMPARE(process->cycles.load(), 2);
    QTRY_VERIFY(process->State() == ProcessState::Paused);
    // The process is Paused before the form has heard of it. Without this wait the click below
    // could meet a Finish button still disabled and be lost.
    QTRY_VERIFY(Finish().isEnabled());

    QTest::mouseClick(&Finish(), Qt::LeftButton);
    QTRY_VERIFY(!ProcessFactories::Find(WorkerKind::SmsServer, doc));
    QTRY_VERIFY(!Start().isEnabled());
    // The test's own pointer keeps the process alive once Find no longer returns it, so its last
    // state can still be read.
    EXPECT_EQ(process->State(), ProcessState::Stopped);
}
