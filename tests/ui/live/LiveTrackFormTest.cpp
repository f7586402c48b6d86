// The live-tracking form in the main window over a real competition file: the node's task and
// pilot, the duplicate-tracker refusal, the document's server that outlives the form, the
// explorer's start request, the read-outs posted by the server's worker, and a whole run of the
// real live tracker started and finished from the form.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "aerotally/live/CLiveTracker.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/live/LiveTrackForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/RegisterForms.h"
#include "live/ScriptedProcess.h"
#include "support/LiveCompetition.h"
#include "support/TestServer.h"
#include "ui/DocumentServices.h"
#include "ui/ExplorerCompetition.h"

namespace {

// The main window over a competition file, with the form's process factories.
class LiveFormWindow : public ::testing::Test, protected DocumentServices {
protected:
    ~LiveFormWindow() override
    {
        FinishServer();
        // A server's thread tells the window of its end after it left its slot: joined before
        // the window goes.
        doc.Workers().JoinAll();
        doc.SetListener(nullptr);
    }

    void FinishServer()
    {
        ProcessFactories::Finish(WorkerKind::LiveTracker, doc);
        EXPECT_TRUE(Eventually([this] { return !Server(); }));
    }

    // Opens a new file after the SQL, with that maker of live trackers.
    void Open(const std::string& sql, ProcessFactories::Factory maker)
    {
        CreateCompetitionFile(Path());
        RunSql(Path(), sql);
        factories.Register(WorkerKind::LiveTracker, std::move(maker));
        RegisterForms(frame);
        doc.SetListener(&frame);
        EXPECT_TRUE(frame.OpenNamedDatabase(Path()));
        prompt.Clear();
    }
    // Processes the window's events until done holds, up to 20 s.
    static bool Eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    std::string Path() const { return (dir / "comp.aer").string(); }
    CLeftView& Explorer() { return *frame.GetExplorer(); }
    bool ShowLiveNode(int taskKey) { return Explorer().SelectNode(Explorer().Finder().FindLiveTrackingNode(taskKey)); }
    CLiveTrackForm& Form()
    {
        auto* form = dynamic_cast<CLiveTrackForm*>(frame.GetMainPane());
        EXPECT_NE(form, nullptr);
        return *form;
    }
    template <typename Widget> Widget& Control(const char* name) { return ChildOf<Widget>(Form(), name); }
    QPushButton& Start() { return Control<QPushButton>("Start"); }
    std::string Edit(const char* name) { return Control<CCtrlEdit>(name).GetText(); }
    std::shared_ptr<CProcess> Server() { return ProcessFactories::Find(WorkerKind::LiveTracker, doc); }

    ProcessFactories factories;
    ServiceScope<ProcessFactories> factoriesScope{factories};
    ServiceScope<CAerotallyApp> appScope{app};
    CMainFrame frame{link};
};

// Servers that record the form's settings and run their cycles a little apart.
class LiveTrackFormTest : public LiveFormWindow {
protected:
    LiveTrackFormTest()
    {
        Open(kExplorerCompetitionSql + "UPDATE tblCompetition SET comTrkSample=30;",
             [this](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
                 {
                     std::lock_guard lock(mutex);
                     made.push_back(observer->Settings());
                 }
                 return std::make_shared<ScriptedServer>(d, WorkerKind::LiveTracker, std::move(observer), [](auto&) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 });
             });
    }
    // The maker's records outlive every server it made.
    ~LiveTrackFormTest() override { FinishServer(); }

    // Shows a form that may always be left.
    void Leave()
    {
        ASSERT_TRUE(
            Explorer().SelectNode(Explorer().Model().Find(explorer::ItemData(explorer::kProgramLeaderBoards, 0))));
    }
    size_t Made()
    {
        std::lock_guard lock(mutex);
        return made.size();
    }

    std::mutex mutex;
    std::vector<ProcessSettings> made;
};

// The real live tracker against a recorded-reply tracking service on 127.0.0.1, on the test
// clock at 10:00 of the task's day.
class LiveTrackRunTest : public LiveFormWindow {
protected:
    LiveTrackRunTest()
    {
        clock.Set(live_competition::At(10, 0).ToUnixTime());
        Open(live_competition::Sql(service.Address()) +
                 "update tblEvent set evtStarted=1; update tblCompetition set comTrkSample=30;",
             MakeLiveTracker);
    }

    void Reply(const std::string& name, const std::string& body) { WriteFileBytes(replies / name, body); }
    int TrackRequests()
    {
        std::ifstream log(replies / "requests.log");
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.rfind("/track?", 0) == 0 ? 1 : 0;
        return count;
    }
    static bool HasRow(const std::vector<std::vector<std::string>>& rows, const std::string& pilot,
                       const std::string& status)
    {
        return std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& row) {
            return row.size() == CLiveTracker::kLogColumns && row[6] == pilot &&
                   row[8].find(status) != std::string::npos;
        });
    }
    std::vector<std::vector<std::string>> ListRows()
    {
        auto& list = Control<QTreeWidget>("LogList");
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            std::vector<std::string> row;
            for (int column = 0; column < list.columnCount(); ++column)
                row.push_back(list.topLevelItem(i)->text(column).toStdString());
            rows.push_back(std::move(row));
        }
        return rows;
    }

    TempDir replies;
    TestServer service{"http_server.py", {replies.Path().string()}};
};

TEST_F(LiveTrackFormTest, SharedTrackerSerialsAreShownAndNothingStarts)
{
    RunSql(Path(), "UPDATE tblResult SET resTracker=42 WHERE resPk IN (31, 32)");
    ASSERT_TRUE(ShowLiveNode(3));
    QTest::mouseClick(&Start(), Qt::LeftButton);
    ASSERT_EQ(prompt.Texts().size(), 1u);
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
    for (const Case& c : {Case{0, "30", false}, Case{2, "1", true}}) {
        SCOPED_TRACE(c.pilot);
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
        ASSERT_TRUE(Eventually([&] { return Start().text() == "Pause"; })) << Start().text().toStdString();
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
        ASSERT_TRUE(Eventually([&] { return Start().text() == "Continue"; })) << Start().text().toStdString();
        QTest::mouseClick(&Control<QPushButton>("Finish"), Qt::LeftButton);
        ASSERT_TRUE(Eventually([&] { return !Server(); }));
        EXPECT_TRUE(Control<QCheckBox>("Reset").isEnabled());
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
    EXPECT_EQ(list.headerItem()->textAlignment(4) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    Leave();
    const int cycles = server->cycles;
    ASSERT_TRUE(Eventually([&] { return server->cycles > cycles + 2; }));
    EXPECT_TRUE(server->KeepRunning());
    // What the server reports without a form goes to the task's log alone.
    doc.LogLine(1, 1, {"", "09:00:00", "", "", "", "", "Anna", "", "Flying"}, "livetrk.log", 0);

    ASSERT_TRUE(ShowLiveNode(1));  // a new form
    auto& again = Control<QTreeWidget>("LogList");
    ASSERT_EQ(again.topLevelItemCount(), 1);  // from "livetrk.log"
    EXPECT_EQ(again.topLevelItem(0)->text(6), "Anna");
    EXPECT_EQ(again.topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(Start().text(), "Pause");
    EXPECT_EQ(Server(), server);
}

TEST_F(LiveTrackFormTest, ExplorersStartRequestStartsTheServerOnce)
{
    RunSql(Path(), "UPDATE tblTask SET tasLiveId='T9' WHERE tasPk=3");
    ASSERT_EQ(Explorer().StartLiveTracking(), "Live tracking started for Final (ID=T9).");
    ASSERT_TRUE(Eventually([&] { return Server() != nullptr; }));
    EXPECT_FALSE(Explorer().IsLiveStarted());
    ASSERT_TRUE(Eventually([&] { return Start().text() == "Pause"; })) << Start().text().toStdString();

    // A second request while it runs leaves it running.
    Leave();
    ASSERT_FALSE(Explorer().StartLiveTracking().empty());
    ASSERT_TRUE(Eventually([&] { return !Explorer().IsLiveStarted(); }));
    EXPECT_EQ(Made(), 1u);
    EXPECT_TRUE(Server()->KeepRunning());
    ASSERT_TRUE(Eventually([&] { return Start().text() == "Pause"; })) << Start().text().toStdString();
}

TEST_F(LiveTrackFormTest, ReadOutsPostedByTheWorkerArrive)
{
    ASSERT_TRUE(ShowLiveNode(1));
    const std::shared_ptr<ProcessObserver> observer = Form().Observer();
    std::thread([observer] { observer->ShowLastUpdate(COleDateTime(2026, 7, 14, 10, 5, 7), 3); }).join();
    ASSERT_TRUE(Eventually([&] { return Edit("LastTime") == "10:05:07"; })) << Edit("LastTime");
    EXPECT_EQ(Edit("PilotsFlying"), "3");
    std::thread([observer] { observer->ShowLastUpdate(COleDateTime(), 0); }).join();
    ASSERT_TRUE(Eventually([&] { return Edit("LastTime") == "00:00:00"; })) << Edit("LastTime");
    EXPECT_EQ(Edit("PilotsFlying"), "0");
}

// Pilot 12 flies up the course from 09:35 to 11:00, a fix every 20 s; pilots 13 and 14 wait at
// take-off. Each cycle's countdown moves the test clock on by the interval (30 s), so that every
// cycle takes the fixes that have become older than now and validates the pilot again.
TEST_F(LiveTrackRunTest, StartFromTheFormTracksUntilFinish)
{
    ASSERT_NE(service.Port(), 0);
    std::string track = "P12\n";
    for (int i = 0; i < 255; ++i)
        track += live_competition::Fix(live_competition::Unix(9, 35) + 20 * i, 100.0 * i) + "\n";
    Reply("track", track + "P13\nB\nP14\nB\n");
    Reply("sim", "R0,0,0,0,0\n");
    Reply("pos", "5002,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:50:00,rest\n");

    ASSERT_TRUE(ShowLiveNode(live_competition::kTask));
    QTest::mouseClick(&Start(), Qt::LeftButton);
    ASSERT_TRUE(Eventually([&] { return TrackRequests() >= 3; }));
    QTest::mouseClick(&Start(), Qt::LeftButton);  // pauses after the cycle
    ASSERT_TRUE(Eventually([&] { return Start().text() == "Continue"; }));

    // The read-outs are those of the last cycle: one pilot validated, up to its last fix.
    const auto rows = ListRows();
    const auto newest = std::find_if(rows.begin(), rows.end(), [](const std::vector<std::string>& row) {
        return row[6] == "Ann Berg" && !row[3].empty();
    });
    ASSERT_NE(newest, rows.end());
    EXPECT_GT((*newest)[3], "10:00:00");
    EXPECT_EQ(Edit("LastTime"), (*newest)[3]);
    EXPECT_EQ(Edit("PilotsFlying"), "1");
    EXPECT_TRUE(HasRow(rows, "Bo Lund", "At Take-off"));
    EXPECT_TRUE(HasRow(doc.ReadLog(1, live_competition::kTask, CLiveTracker::kLogName).rows, "Ann Berg", "Now="));

    QTest::mouseClick(&Control<QPushButton>("Finish"), Qt::LeftButton);
    EXPECT_TRUE(Eventually([&] { return !Server(); }));
    EXPECT_GT(QueryInt(Path(), "select resDistance from tblResult where resPk=11"), 0);
}

}  // namespace
