// The live-tracking form in the main window over a real competition file: the node's task and
// pilot, the duplicate-tracker refusal, the document's server that outlives the form, the
// explorer's start request and the read-outs posted by the server's worker.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <mutex>
#include <thread>

#include "DocumentServices.h"
#include "ExplorerCompetition.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/CtrlEdit.h"
#include "aerotally/ui/LeftView.h"
#include "aerotally/ui/LiveTrackForm.h"
#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/RegisterForms.h"
#include "live/ScriptedProcess.h"

namespace {

// Drives the live tracking form through its widgets while a scripted server stands behind it. The
// constructor writes and opens the competition file and registers a factory that notes the
// settings of each server it makes, so a test can tell whether, how often and with what a server
// was started. Tests show the live node, press buttons and then poll, because the server runs on a
// worker and its effects reach the window through the event loop.
class LiveTrackFormTest : public ::testing::Test, protected DocumentServices {
protected:
    LiveTrackFormTest()
    {
        CreateCompetitionFile(Path());
        // The sample interval of 30 is what the form shows for a whole task; a single pilot gets 1
        // instead.
        RunSql(Path(), kExplorerCompetitionSql + "UPDATE tblCompetition SET comTrkSample=30;");
        // Each server made runs its cycles a little apart.
        factories.Register(WorkerKind::LiveTracker, [this](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
            {
                std::lock_guard lock(mutex);
                // Noted before the observer is handed over to the server below.
                made.push_back(observer->Settings());
            }
            return std::make_shared<ScriptedServer>(d, WorkerKind::LiveTracker, std::move(observer), [](auto&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        });
        RegisterForms(frame);
        doc.SetListener(&frame);
        EXPECT_TRUE(frame.OpenNamedDatabase(Path()));
        // Drops whatever opening the file reported, so that a test can count its own messages from
        // zero.
        prompt.Clear();
    }
    ~LiveTrackFormTest() override
    {
        // Members go only after this body, so the server is ended and waited for while the window,
        // the mutex and the list still exist.
        ProcessFactories::Finish(WorkerKind::LiveTracker, doc);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Server(); }, 20000));
        doc.SetListener(nullptr);
    }

    std::string Path() const { return (dir / "alps.aer").string(); }
    CLeftView& Explorer() { return *frame.GetExplorer(); }
    bool ShowLiveNode(int taskKey) { return Explorer().SelectNode(Explorer().Finder().FindLiveTrackingNode(taskKey)); }
    // Shows a form that may always be left.
    void Leave()
    {
        ASSERT_TRUE(Explorer().SelectNode(Explorer().Model().Find(explorer::ItemData(explorer::kProgramLeaderBoards, 0))));
    }
    CLiveTrackForm& Form()
    {
        // Looked up at each call, since showing the node again makes a new form; a live node must
        // be shown first.
        auto* form = dynamic_cast<CLiveTrackForm*>(frame.GetMainPane());
        EXPECT_NE(form, nullptr);
        return *form;
    }
    template <typename Widget>
    Widget& Control(const char* name)
    {
        auto* widget = Form().findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QPushButton& Start() { return Control<QPushButton>("Start"); }
    std::string Edit(const char* name) { return Control<CCtrlEdit>(name).GetText(); }
    // Empty when the document has no live tracker, which the tests read as never started or ended.
    std::shared_ptr<CProcess> Server() { return ProcessFactories::Find(WorkerKind::LiveTracker, doc); }
    size_t Made()
    {
        std::lock_guard lock(mutex);
        return made.size();
    }

    ProcessFactories factories;
    // Declared after the factories it refers to and before the window, which is therefore
    // destroyed while both scopes still stand.
    ServiceScope<ProcessFactories> factoriesScope{factories};
    ServiceScope<CAerotallyApp> appScope{app};
    CMainFrame frame{link};
    std::mutex mutex;
    std::vector<ProcessSettings> made;
};

// Results 31 and 32 share serial 42, so Start must answer with one message and never reach the
// factory.
TEST_F(LiveTrackFormTest, SharedTrackerSerialsAreShownAndNothingStarts)
{
    RunSql(Path(), "UPDATE tblResult SET resTracker=42 WHERE resPk IN (31, 32)");
    ASSERT_TRUE(ShowLiveNode(3));
    QTest::mouseClick(&Start(), Qt::LeftButton);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(prompt.Texts()[0].rfind("Duplicate trackers in tblResult", 0), 0u) << prompt.Texts()[0];
    EXPECT_EQ(Made(), 0u);
    EXPECT_FALSE(Server());
}

TEST_F(LiveTrackFormTest, NodeGivesTheIntervalTheTitleAndWhatTheServerStartsWith)
{
    struct Case {
        int pilot;
        const char* interval;
        bool reset;
    };
    // Pilot 0 stands for the whole task and gives no title; pilot 2 is Bob Cole, named in the
    // log's title.
    for (const Case& c : {Case{0, "30", false}, Case{2, "1", true}}) {
        SCOPED_TRACE(c.pilot);
        // Without leaving, the second round would select the node already shown, and no new form
        // would take up the pending pilot.
        Leave();
        Explorer().SetPendingLivePilot(c.pilot);
        ASSERT_TRUE(ShowLiveNode(1));
        EXPECT_EQ(Edit("Interval"), c.interval);
        const bool titled = Edit("Log").rfind("Live Tracking for pilot: ", 0) == 0;
        EXPECT_EQ(titled, c.pilot != 0) << Edit("Log");
        if (c.pilot != 0) {
            EXPECT_NE(Edit("Log").find("Bob Cole"), std::string::npos) << Edit("Log");
        }

        Control<QCheckBox>("Reset").setChecked(c.reset);
        QTest::mouseClick(&Start(), Qt::LeftButton);
        QTRY_COMPARE(Start().text(), QString("Pause"));
        EXPECT_FALSE(Control<QCheckBox>("Reset").isEnabled());
        ASSERT_EQ(Made(), 1u);
        const ProcessSettings settings = made.back();
        EXPECT_EQ(settings.eventKey, 1);
        EXPECT_EQ(settings.taskKey, 1);
        EXPECT_EQ(settings.pilotKey, c.pilot);
        EXPECT_EQ(settings.reset, c.reset);
        EXPECT_EQ(Server()->Interval(), std::stoi(c.interval));

        QTest::mouseClick(&Control<QPushButton>("Finish"), Qt::LeftButton);  // disabled while running
        QTest::mouseClick(&Start(), Qt::LeftButton);
        // Continue shows that the server is paused, the state in which Finish is enabled and ends
        // it.
        QTRY_COMPARE(Start().text(), QString("Continue"));
        QTest::mouseClick(&Control<QPushButton>("Finish"), Qt::LeftButton);
        QTRY_VERIFY(!Server());
        EXPECT_TRUE(Control<QCheckBox>("Reset").isEnabled());
        // Emptied so that the second round counts one server again.
        made.clear();
    }
}

TEST_F(LiveTrackFormTest, LeavingKeepsTheServerAndShowingTheNodeAgainReattachesIt)
{
    ASSERT_TRUE(ShowLiveNode(1));
    QTest::mouseClick(&Start(), Qt::LeftButton);
    const auto server = std::dynamic_pointer_cast<ScriptedServer>(Server());
    ASSERT_TRUE(server);
    auto& list = Control<QTreeWidget>("LogList");
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.headerItem()->text(8), "Status");
    // The alignment also carries vertical flags, which the mask removes before the comparison.
    EXPECT_EQ(list.headerItem()->textAlignment(4) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    Leave();
    // Left at 7 cycles, for example, the server must reach 10, which proves that it works on
    // without a form.
    const int cycles = server->cycles;
    QTRY_VERIFY(server->cycles > cycles + 2);
    EXPECT_TRUE(server->KeepRunning());
    // What the server reports without a form goes to the task's log alone.
    doc.LogLine(1, 1, {"", "09:00:00", "", "", "", "", "Anna", "", "Flying"}, "livetrk.log", 0);

    ASSERT_TRUE(ShowLiveNode(1));  // a new form
    auto& again = Control<QTreeWidget>("LogList");
    ASSERT_EQ(again.topLevelItemCount(), 1);  // from "livetrk.log"
    // Fields keep their positions as columns: index 1 is the time, 6 the name and 8 the status.
    EXPECT_EQ(again.topLevelItem(0)->text(6), "Anna");
    EXPECT_EQ(again.topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(Start().text(), "Pause");
    EXPECT_EQ(Server(), server);
}

TEST_F(LiveTrackFormTest, ExplorersStartRequestStartsTheServerOnce)
{
    RunSql(Path(), "UPDATE tblTask SET tasLiveId='T9' WHERE tasPk=3");
    ASSERT_EQ(Explorer().StartLiveTracking(), "Live tracking started for Final (ID=T9).");
    QTRY_VERIFY(Server());
    EXPECT_FALSE(Explorer().IsLiveStarted());
    QTRY_COMPARE(Start().text(), QString("Pause"));

    // A second request while it runs leaves it running.
    Leave();
    ASSERT_FALSE(Explorer().StartLiveTracking().empty());
    // The flag falls once the request has been dealt with; checked earlier, the count of one
    // server would prove nothing.
    QTRY_VERIFY(!Explorer().IsLiveStarted());
    EXPECT_EQ(Made(), 1u);
    EXPECT_TRUE(Server()->KeepRunning());
    QTRY_COMPARE(Start().text(), QString("Pause"));
}

TEST_F(LiveTrackFormTest, ReadOutsPostedByTheWorkerArrive)
{
    ASSERT_TRUE(ShowLiveNode(1));
    const std::shared_ptr<ProcessObserver> observer = Form().Observer();
    // The join blocks the window's thread, so the call must return without waiting for it; the
    // text appears only when the polling below runs the event loop.
    std::thread([observer] { observer->ShowLastUpdate(COleDateTime(2026, 7, 14, 10, 5, 7), 3); }).join();
    QTRY_COMPARE(Edit("LastTime"), std::string("10:05:07"));
    EXPECT_EQ(Edit("PilotsFlying"), "3");
    // A default COleDateTime holds zero, which reads as midnight.
    std::thread([observer] { observer->ShowLastUpdate(COleDateTime(), 0); }).join();
    QTRY_COMPARE(Edit("LastTime"), std::string("00:00:00"));
    EXPECT_EQ(Edit("PilotsFlying"), "0");
}

}  // namespace
