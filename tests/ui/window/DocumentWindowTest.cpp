// The main window over the real application object and document.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidgetItem>
#include <chrono>
#include <map>
#include <thread>

#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/window/DocumentApplication.h"
#include "aerotally/ui/window/MainFrame.h"
#include "file/FileChooser.h"
#include "ui/DocumentServices.h"
#include "ui/ExplorerFixture.h"
#include "ui/UiTestApp.h"

namespace {

class DocumentWindowTest : public ::testing::Test, protected DocumentServices {
protected:
    DocumentWindowTest() { doc.SetListener(&frame); }
    ~DocumentWindowTest() override { doc.SetListener(nullptr); }

    CMainFrame frame{link};
};

}  // namespace

TEST_F(DocumentWindowTest, FileNewMakesACompetitionAndTheTreeShowsIt)
{
    ASSERT_TRUE(frame.NewNamedDatabase((dir / "cup").string()));
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_EQ(doc.GetPathName(), (dir / "cup.aer").string());
    CLeftView* explorer = frame.GetExplorer();
    ASSERT_EQ(explorer->topLevelItemCount(), 2);
    QTreeWidgetItem* competition = explorer->topLevelItem(1);
    EXPECT_EQ(competition->text(0), "New Competition");
    // The template's attributes with their values, by value.
    EXPECT_EQ(Dump(*explorer->Model().Find(explorer::ItemData(explorer::kAttributes, 0))),
              "Class (pilot) [32:1] 62\n  Open [33:1] 64\n  Serial [33:2] 64\n  Sports [33:3] 64\n"
              "Champs (pilot) [32:2] 62\n  No [33:5] 64\n  Yes [33:4] 64\n"
              "Team (pilot) [32:3] 62\n  <none> [33:6] 64\n"
              "Spare (pilot) [32:4] 62\n  <none> [33:7] 64\n"
              "Type (event) [32:5] 62\n  Normal [33:8] 64\n");

    EXPECT_EQ(explorer->currentItem(), competition);
    EXPECT_TRUE(frame.Menus().IsFull());
    EXPECT_EQ(frame.Action(Command::RecentFile1)->text(), QString::fromStdString("&1 " + (dir / "cup.aer").string()));

    // An event not started yet shows its parameters and waypoints only.
    CDBEvent event(doc.GetDatabase());
    event.Open();
    const int evtPk = event.AddEvent(0, 1);
    frame.RebuildTree();
    const explorer::Node* eventNode = explorer->Model().Find(explorer::ItemData(explorer::kEvent, evtPk));
    ASSERT_NE(eventNode, nullptr);
    EXPECT_EQ(Dump(*eventNode), "Parameters [2D:1] 44\nWaypoints [1D:" + std::to_string(evtPk) + "] 0\n");
}

TEST_F(DocumentWindowTest, OpeningAFileThatIsNotACompetitionSaysSo)
{
    WriteFileBytes(dir / "notes.aer", "These are not the tables you are looking for.\n");
    EXPECT_FALSE(frame.OpenNamedDatabase((dir / "notes.aer").string()));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The database is not a valid Aerotally database."});
    EXPECT_EQ(frame.GetExplorer()->topLevelItemCount(), 1);
    EXPECT_FALSE(frame.Menus().IsFull());
}

// The window's close asks only about the worker with an item in hand; Yes stops every worker,
// waits for the one in hand to finish it and then quits.
TEST_F(DocumentWindowTest, QuitAsksAboutAWorkerInTheMiddleOfAnItemAndWaitsForIt)
{
    const auto sms = FakeWorker::Start(doc.Workers(), WorkerKind::SmsServer, "Waiting for messages");
    const auto live = FakeWorker::Start(doc.Workers(), WorkerKind::LiveTracker, "Polling");
    live->Hold();
    frame.show();
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(CAerotallyDoc::kJobRunning) +
                                                       "\r\n\r\n- Live Tracking (Polling)\r\n"});
    EXPECT_TRUE(sms->Running());

    prompt.Answer(PromptAnswer::Yes);
    const std::jthread finish([live] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        live->Release();
    });
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(sms->Running());
    EXPECT_FALSE(live->Running());
    EXPECT_FALSE(doc.Jobs().Any());
}

// The services a quit stopped run again when the window is shown again (the program went on), as
// the file had them: the SMS server and live tracking are made anew; the upload worker, stopped
// before the quit, stays stopped.
TEST_F(DocumentWindowTest, AWindowShownAgainAfterAQuitRunsTheServicesItStopped)
{
    class Launcher : public WorkerLauncher {
    public:
        std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) override
        {
            launched.push_back(kind);
            return workers[kind] = std::make_shared<FakeWorker>(doc.Workers(), kind);
        }
        std::vector<WorkerKind> launched;
        std::map<WorkerKind, std::shared_ptr<FakeWorker>> workers;
    } launcher;
    const ServiceScope<WorkerLauncher> launcherScope(launcher);
    ASSERT_TRUE(frame.NewNamedDatabase((dir / "cup").string()));
    doc.Workers().Free(WorkerKind::Uploader, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::Uploader); }));
    const auto live = FakeWorker::Start(doc.Workers(), WorkerKind::LiveTracker);
    frame.show();
    ASSERT_TRUE(frame.close());
    EXPECT_FALSE(live->Running());
    launcher.launched.clear();

    frame.show();
    EXPECT_EQ(launcher.launched, (std::vector<WorkerKind>{WorkerKind::SmsServer, WorkerKind::LiveTracker}));
    for (const WorkerKind kind : launcher.launched)
        EXPECT_TRUE(launcher.workers[kind]->Running()) << WorkerName(kind);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::Uploader));
}

// File New and File Open ask about a job with an item in hand before their dialog: No keeps the
// file and the job, and no dialog is shown; Yes stops the job first, then the dialog asks for the
// file; a dialog cancelled then keeps the competition open.
TEST_F(DocumentWindowTest, NewAndOpenAskAboutARunningJobBeforeTheirDialog)
{
    struct Case {
        Command command;
        std::string_view title;
        std::filesystem::path chosen;
        std::filesystem::path opened;
    };
    CreateCompetitionFile(dir / "other.aer");
    const Case cases[] = {
        {Command::FileNew, DocumentListener::kNewDatabaseTitle, dir / "next", dir / "next.aer"},
        {Command::FileOpen, DocumentListener::kOpenDatabaseTitle, dir / "other.aer", dir / "other.aer"},
    };
    const std::string question = std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- Live Tracking (Polling)\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(frame.NewNamedDatabase((dir / "cup").string()));
        ScriptedFileChooser chooser;
        const ServiceScope<FileChooser> chooserScope(chooser);
        const auto live = FakeWorker::Start(doc.Workers(), WorkerKind::LiveTracker, "Polling");
        live->Hold();
        prompt.Clear();

        frame.Action(c.command)->trigger();
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{question});
        EXPECT_TRUE(chooser.Titles().empty());
        EXPECT_TRUE(live->Running());
        EXPECT_EQ(doc.GetPathName(), (dir / "cup.aer").string());

        // Yes, then the dialog cancelled: the job was stopped, the competition stays.
        prompt.Answer(PromptAnswer::Yes);
        {
            const std::jthread release([live] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                live->Release();
            });
            frame.Action(c.command)->trigger();
        }
        EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{question, question}));
        EXPECT_EQ(chooser.Titles(), std::vector<std::string>{std::string(c.title)});
        EXPECT_FALSE(live->Running());
        EXPECT_EQ(doc.GetPathName(), (dir / "cup.aer").string());

        // With no job left the dialog comes at once, and the chosen file is left for.
        chooser.Answer(c.chosen.string());
        frame.Action(c.command)->trigger();
        EXPECT_EQ(prompt.Texts().size(), 2u);
        EXPECT_EQ(doc.GetPathName(), c.opened.string());
    }
}
