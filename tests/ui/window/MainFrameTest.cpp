/*
 * Drives a main window through its calls, actions and child widgets, and checks what a user would
 * see: the explorer tree, the two form panes, menus, toolbars, status bar and prompts. The fixture
 * puts a fake application, a profile and a scripted prompt around the window, so what the window
 * asks for is read back from app.calls and the prompt's texts. Effects that arrive later, from
 * another thread or from the window noticing a change by itself, are waited for, not checked at
 * once. The last tests go further and change a real SQLite file on disk under an open window.
 */
#include "aerotally/ui/window/MainFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "platform/ChildProcess.h"
#include "platform/MainWindowLink.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "support/JobReading.h"
#include "support/SqliteTool.h"
#include "support/TempDir.h"
#include "ui/FakeApplication.h"
#include "ui/UiTestApp.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// A form that is valid only when told so, like a record form with unsaved bad input.
class StubbornForm : public CBasicForm {
public:
    // Static because the frame makes the form through a factory, and a test must be able to switch
    // the answer without holding the instance. The value outlives a test, so each test that shows
    // this form sets it first.
    static inline bool valid = false;
    // Counts constructions and is not reset between tests, so a test compares it with an earlier
    // reading, not with a fixed number.
    static inline int made = 0;
    StubbornForm() { ++made; }
    // Fixed, whatever name the form is registered under: shown as "CDBCommentForm" in the lower
    // pane, it still answers "CPortForm".
    std::string_view ClassName() const override { return "CPortForm"; }
    bool Validate() override { return valid; }
    void LoadControls() override {}
    void StoreControls() override {}
};

class MainFrameTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget, so TestApp() is called here, ahead
    // of a test body that builds a frame.
    MainFrameTest() : profileScope(profile), promptScope(prompt) { TestApp(); }

    // The order of declaration matters: the profile and the prompt come before the scopes built
    // from them, so they are constructed first and destroyed last. The frame is a local of each
    // test and is gone before any of these members.
    MemoryProfile profile;
    ScriptedPrompt prompt;
    ServiceScope<Profile> profileScope;
    ServiceScope<Prompt> promptScope;
    FakeApplication app;
};

// Titles come in menu bar order with their "&" mnemonics kept, so expected lists must spell
// "&File". A menu that is only hidden would still be listed, since actions() does not filter by
// visibility.
QStringList MenuTitles(QMainWindow& frame)
{
    QStringList titles;
    for (QAction* action : frame.menuBar()->actions())
        titles << action->text();
    return titles;
}

}  // namespace

TEST_F(MainFrameTest, StartsWithNoCompetitionAndTheProgramNodes)
{
    CMainFrame frame(app);
    CLeftView* explorer = frame.GetExplorer();
    // Stops the test here on a wrong count, because topLevelItem() returns null for an index out
    // of range and the lines below dereference it.
    ASSERT_EQ(explorer->topLevelItemCount(), 1);
    QTreeWidgetItem* program = explorer->topLevelItem(0);
    EXPECT_EQ(program->text(0), "Program");
    ASSERT_EQ(program->childCount(), 4);
    EXPECT_EQ(program->child(0)->text(0), "Ports");
    EXPECT_EQ(program->child(2)->child(0)->text(0), "Flight Data");
    // The item's user data is the same kind-and-key number that other tests pass to Model().Find
    // to reach a node.
    EXPECT_EQ(program->child(2)->child(0)->data(0, Qt::UserRole).toUInt(), ItemData(kProgramView, 0));
    EXPECT_EQ(explorer->currentItem(), program);

    EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&View", "&Help"}));
    EXPECT_FALSE(frame.Menus().IsFull());
    EXPECT_EQ(frame.GetMainPane()->ClassName(), "CBlankForm");
    EXPECT_EQ(frame.GetLowerPane()->ClassName(), "CBlankForm");
    const auto* inner = frame.findChild<QSplitter*>("innerSplitter");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->sizes().value(1), 0);  // the lower pane starts collapsed
}

TEST_F(MainFrameTest, OpeningBuildsTheCompetitionAndTheFullMenu)
{
    CMainFrame frame(app);
    // Set before the open, so that the window can hear from the application while the competition
    // is being opened.
    app.listener = &frame;
    ASSERT_TRUE(frame.OpenNamedDatabase("/tmp/cup.aer"));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"open /tmp/cup.aer"}));
    CLeftView* explorer = frame.GetExplorer();
    ASSERT_EQ(explorer->topLevelItemCount(), 2);
    EXPECT_EQ(explorer->topLevelItem(1)->text(0), "Open 2026");
    EXPECT_EQ(explorer->currentItem(), explorer->topLevelItem(1));
    EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&Edit", "&View", "&Help"}));
    EXPECT_TRUE(frame.Menus().IsFull());
    // Greyed by the full menu; the current event and task enable their commands.
    EXPECT_FALSE(frame.Action(Command::Delete)->isEnabled());
    EXPECT_FALSE(frame.Action(Command::AddWptToTask)->isEnabled());
    EXPECT_TRUE(frame.Action(Command::GoToDownload)->isEnabled());
    // The zeroed and duplicate competition numbers are reported after the build.
    EXPECT_EQ(prompt.Texts().size(), 2u);

    // A manufacturer enables New Glider, a waypoint Delete and Add Wpt to Task.
    EXPECT_TRUE(explorer->SelectNode(explorer->Model().Find(ItemData(kMaker, 1))));
    EXPECT_TRUE(frame.Action(Command::NewGlider)->isEnabled());
    EXPECT_TRUE(explorer->SelectNode(explorer->Model().Find(ItemData(kWaypoint, 1))));
    // Commands follow the current node and do not add up: moving from the manufacturer to the
    // waypoint takes New Glider away again.
    EXPECT_FALSE(frame.Action(Command::NewGlider)->isEnabled());
    EXPECT_TRUE(frame.Action(Command::Delete)->isEnabled());
    EXPECT_TRUE(frame.Action(Command::AddWptToTask)->isEnabled());
    // All Tracks cannot be selected.
    QTreeWidgetItem* before = explorer->currentItem();
    EXPECT_FALSE(explorer->SelectNode(explorer->Model().Find(ItemData(kAllTracks, 0))));
    EXPECT_EQ(explorer->currentItem(), before);

    // Closing the competition leaves the program's nodes, whatever form was shown.
    frame.CloseCompetition();
    ASSERT_EQ(explorer->topLevelItemCount(), 1);
    EXPECT_EQ(explorer->currentItem()->text(0), "Program");
    EXPECT_EQ(frame.GetMainPane()->ClassName(), "CBlankForm");
    EXPECT_TRUE(frame.Menus().IsFull());  // nothing switches back to the short menu
}

TEST_F(MainFrameTest, WorkerReportsGoToTheDocument)
{
    CMainFrame frame(app);
    // The worker holds no pointer to the frame; it posts through the link service, so the frame
    // has to exist by then. Joining before the wait means the report must outlive the thread that
    // sent it.
    std::thread worker([] { MainWindowLinkService::Get().PostWorkerFinished("Upload"); });
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return !app.calls.empty(); }));
    EXPECT_EQ(app.calls, std::vector<std::string>{"worker finished"});
}

TEST_F(MainFrameTest, AFormThatRefusesToBeLeftKeepsTheSelection)
{
    CMainFrame frame(app);
    // The factory returns a bare new and the test never deletes the form, so ownership passes to
    // the frame.
    frame.RegisterForm({"CPortForm", [] { return new StubbornForm; }});
    CLeftView* explorer = frame.GetExplorer();
    Node* ports = explorer->Model().Find(ItemData(kPorts, 0));
    Node* basic = explorer->Model().Find(ItemData(kBasicGps, 0));
    StubbornForm::valid = false;
    // Validation is asked of the form being left, not of the one arriving, so this succeeds
    // although StubbornForm is already invalid.
    ASSERT_TRUE(explorer->SelectNode(ports));
    ASSERT_EQ(frame.GetMainPane()->ClassName(), "CPortForm");
    CBasicForm* form = frame.GetMainPane();

    // A click on another node is refused: the ports node stays current and selected.
    explorer->setCurrentItem(explorer->ItemOf(basic));
    EXPECT_EQ(explorer->currentItem(), explorer->ItemOf(ports));
    EXPECT_TRUE(explorer->ItemOf(ports)->isSelected());
    // The same object, not just the same class: a form rebuilt after the refusal would have lost
    // the user's unsaved input.
    EXPECT_EQ(frame.GetMainPane(), form);
    EXPECT_EQ(form->Item(), ports);

    // Once the form validates it may be left; the same class is then reused.
    StubbornForm::valid = true;
    form->Attach(explorer, ports, 1, 0);
    EXPECT_TRUE(explorer->SelectNode(basic));
    EXPECT_EQ(frame.GetMainPane()->ClassName(), "CBlankForm");
    // Read after the first form was left. A blank form came in between, so returning to the ports
    // node constructs one more StubbornForm, and going on to "Program" constructs none.
    const int made = StubbornForm::made;
    EXPECT_TRUE(explorer->SelectNode(ports));
    CBasicForm* again = frame.GetMainPane();
    EXPECT_TRUE(explorer->SelectNode(ports->parent));  // "Program" has no form registered: blank
    EXPECT_EQ(StubbornForm::made, made + 1);
    EXPECT_NE(again, form);
}

TEST_F(MainFrameTest, StatusTextFromAWorkerThreadReachesTheStatusBar)
{
    CMainFrame frame(app);
    // A static call, so a worker needs no frame to report. The trailing "\r\n" is dropped before
    // the text is shown, as the comparison below expects.
    std::thread worker([] { CMainFrame::SetStatusText("Freeing KML data...\r\n"); });
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return frame.StatusText() == "Freeing KML data..."; }));
}

TEST_F(MainFrameTest, FtpIndicatorFollowsTheUploadConnection)
{
    CMainFrame frame(app);
    auto* indicator = frame.findChild<QLabel*>("ftpIndicator");
    ASSERT_NE(indicator, nullptr);
    app.ftp = true;  // a connection without an open document shows nothing
    // The predicate is never true, so this simply lets time pass. Checking at once would succeed
    // even if the indicator lit up a moment later.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(indicator->text(), "");
    app.open = true;
    // The test only sets fields on the application and notifies nobody, so the frame has to find
    // the change by itself; hence the wait.
    EXPECT_TRUE(WaitFor([&] { return indicator->text() == "FTP"; }));
    app.ftp = false;
    EXPECT_TRUE(WaitFor([&] { return indicator->text().isEmpty(); }));
}

TEST_F(MainFrameTest, ClosingWhileMemoryIsFreedAsksFirst)
{
    CMainFrame frame(app);
    frame.show();
    frame.SetFreeingMemory(true);
    // The answer must be in place before close(), which asks during the call and returns false
    // when the user declines.
    prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(frame.close());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(prompt.Texts()[0], "Aerotally is freeing memory used in previous operations.\r\n\r\nAre you sure you "
                                 "wish to close the program?");
    // A declined close must leave the application untouched, with no call made to it.
    EXPECT_TRUE(app.calls.empty());
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(frame.close());
}

TEST_F(MainFrameTest, LowerPaneCollapsesForTheBlankForm)
{
    CMainFrame frame(app);
    frame.resize(1000, 700);
    frame.show();
    // Lets the form be left again, which clearing the lower pane depends on.
    StubbornForm::valid = true;
    auto* inner = frame.findChild<QSplitter*>("innerSplitter");
    ASSERT_TRUE(
        frame.ShowLowerView(frame.GetExplorer(), nullptr, {"CDBCommentForm", [] { return new StubbornForm; }}, 1, 0));
    // Layout changes may still be queued as events; the splitter's sizes are read after they have
    // been handled.
    QCoreApplication::processEvents();
    EXPECT_GT(inner->sizes().value(1), 0);
    ASSERT_TRUE(frame.ClearLowerPane(frame.GetExplorer()));
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->sizes().value(1), 0);
}

TEST_F(MainFrameTest, RecentFilesFillTheFileMenu)
{
    // Filled before the frame is built, because nothing later in the test asks the menu to
    // refresh. Two paths fill the first two entries, and the third stays hidden.
    app.recent = {"/data/a.aer", "/data/b.aer"};
    CMainFrame frame(app);
    app.listener = &frame;
    EXPECT_EQ(frame.Action(Command::RecentFile1)->text(), "&1 /data/a.aer");
    EXPECT_TRUE(frame.Action(Command::RecentFile2)->isVisible());
    EXPECT_FALSE(frame.Action(Command::RecentFile3)->isVisible());
    frame.Action(Command::RecentFile2)->trigger();
    EXPECT_EQ(app.calls.back(), "open /data/b.aer");
}

TEST_F(MainFrameTest, ToolbarsShareTheMenusActions)
{
    CMainFrame frame(app);
    frame.ShowFullMenu(true);
    const auto bars = frame.findChildren<QToolBar*>();
    QToolBar* full = nullptr;
    for (QToolBar* bar : bars)
        if (bar->objectName() == "Competition")
            full = bar;
    ASSERT_NE(full, nullptr);
    // The toolbar holds the very same QAction as the menu, so enabling the command once changes
    // both.
    EXPECT_TRUE(full->actions().contains(frame.Action(Command::Delete)));
    frame.EnableCommand(Command::Delete, true);
    EXPECT_TRUE(frame.Action(Command::Delete)->isEnabled());
    EXPECT_TRUE(frame.Menus().IsEnabled(Command::Delete));
    // Showing the full menu again puts its starting state back, so Delete, enabled just above, is
    // greyed once more.
    frame.ShowFullMenu(true);
    EXPECT_FALSE(frame.Action(Command::Delete)->isEnabled());
}

// The open competition replaced or removed on disk by another program: the window says so by
// itself, at once and once, with what to do.
TEST_F(MainFrameTest, AFileReplacedOnDiskIsSaidOnceWithWhatToDo)
{
    namespace fs = std::filesystem;
    // The three ways differ on disk: cp writes new contents into the existing file, rename puts a
    // different file under the name, and remove leaves no file. Watching only for a vanished name
    // would catch just the last.
    const std::pair<const char*, std::function<void(const fs::path& path, const fs::path& other)>> ways[] = {
        {"copied over it",
         [](const fs::path& path, const fs::path& other) {
             RunProgram("/bin/cp", {other.string(), path.string()}, ChildLimits{});
         }},
        {"moved over it", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); }},
        {"removed", [](const fs::path& path, const fs::path&) { fs::remove(path); }},
    };
    for (const auto& [way, replace] : ways) {
        SCOPED_TRACE(way);
        TempDir dir;
        const fs::path path = dir / "comp.aer";
        auto database = std::make_unique<SqliteDatabase>(path, SqliteDatabase::OpenMode::Create);
        database->ExecuteScript("create table tblThing (thiPk integer primary key); insert into tblThing values (1)");
        // A temporary, closed at the end of the statement, so the other file is complete before it
        // is copied or moved. Its extra table makes its contents differ.
        SqliteDatabase(dir / "other.aer", SqliteDatabase::OpenMode::Create)
            .ExecuteScript("create table tblThing (thiPk integer primary key); create table tblOther (othPk);");
        app.database = database.get();
        app.open = true;
        prompt.Clear();
        {
            CMainFrame frame(app);
            QTest::qWait(600);  // nothing said of the file while it is there
            for (const std::string& text : prompt.Texts())
                EXPECT_EQ(text.find("was replaced"), std::string::npos) << text;
            prompt.Clear();
            replace(path, dir / "other.aer");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !prompt.Texts().empty(); }, 3000));
            // Gives a repeated check the time to speak again, so that the count of one below
            // really means once.
            QTest::qWait(600);
            ASSERT_EQ(prompt.Texts().size(), 1u);
            const std::string said = prompt.Texts().front();
            EXPECT_NE(said.find(path.string() + " was replaced or removed on disk while it was open"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("close it, then open it again"), std::string::npos) << said;
        }
        // The application holds a plain pointer and outlives the database, which is destroyed at
        // the end of this pass; the frame is already gone with the inner block.
        app.database = nullptr;
        app.open = false;
    }
}

// An earlier copy of the open competition copied over it while a job reads and the program's last
// commits are in the log, written after another program emptied it: the window says so at once
// and names where the log went, and the copy, closed, holds its own rows whole.
TEST_F(MainFrameTest, AFileReplacedWhileAJobReadsSaysWhereItsLogWent)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    const fs::path earlier = dir / "earlier.aer";
    auto database = std::make_unique<SqliteDatabase>(path, SqliteDatabase::OpenMode::Create);
    database->ExecuteScript("create table tblThing (thiPk integer primary key, thiName); insert into tblThing "
                            "values (1, 'first')");
    // Taken before tblMore and the later rows exist, so this copy holds only the row 'first'.
    RunSqliteTool(path, ".backup " + earlier.string());
    database->ExecuteScript("create table tblMore (morPk integer primary key)");
    ASSERT_TRUE(WaitForTheMainFileToHold(path, "select count(*) from sqlite_master where name = 'tblMore'", "1\n"));
    // Truncating empties the log to zero bytes, so what it holds afterwards comes only from the
    // writes below.
    RunSqliteTool(path, "pragma wal_checkpoint(truncate)");
    // Key 1 is taken by 'first'; the increment comes before use, so the first call inserts 2 and a
    // further call 3.
    int key = 1;
    auto reading = WriteAndKeepInTheLog(
        *database, [&] { database->Execute("insert into tblThing values (?, 'later')", {DBValue(++key)}); });
    const std::string log = ReadFileBytes(path.string() + "-wal");
    // An empty log would make the byte comparison further down prove nothing.
    ASSERT_NE(log, "");
    app.database = database.get();
    app.open = true;
    prompt.Clear();
    {
        CMainFrame frame(app);
        RunProgram("/bin/cp", {earlier.string(), path.string()}, ChildLimits{});
        // Picks out only the replacement message for this path, so other prompts do not disturb
        // the count.
        const auto saidReplaced = [&] {
            std::vector<std::string> said;
            for (const std::string& text : prompt.Texts())
                if (text.find(path.string() + " was replaced or removed on disk while it was open") !=
                    std::string::npos)
                    said.push_back(text);
            return said;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !saidReplaced().empty(); }, 3000));
        ASSERT_EQ(saidReplaced().size(), 1u);
        const std::string said = saidReplaced().front();
        const std::string_view putAs = "Its log of what was there before was put aside as ";
        const size_t at = said.find(putAs);
        ASSERT_NE(at, std::string::npos) << said;
        // The path runs from the end of putAs to the last character but one, which is the closing
        // punctuation: from "as /t/x." it takes "/t/x". The sentence must therefore stay last in
        // the message. The file set aside must match the earlier log byte for byte.
        EXPECT_EQ(ReadFileBytes(said.substr(at + putAs.size(), said.size() - at - putAs.size() - 1)), log);
        // The log was moved, not copied: one left under this name would be taken by SQLite as
        // belonging to the file now at the path.
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    }
    // The reader ends first, then the application lets go of the database, and only then is it
    // closed. The check below thus also covers whatever closing does to the file.
    reading.reset();
    app.database = nullptr;
    app.open = false;
    database.reset();
    // Only 'first' may appear: a 'later' row or a failed integrity check would mean that pages of
    // the replaced database had reached the copy.
    EXPECT_EQ(RunSqliteTool(path, "pragma integrity_check; select group_concat(thiName) from tblThing"), "ok\nfirst\n");
}

}  // namespace explorer
