// The explorer's edit commands and context menus over a real competition file, opened by the
// real document in the main window with the program's forms.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/records/DBPilotForm.h"
#include "aerotally/ui/forms/records/DBWayptForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "ui/DocumentServices.h"
#include "ui/ExplorerCompetition.h"
#include "ui/ExplorerFixture.h"
#include "ui/ExplorerMenus.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {
namespace fs = std::filesystem;

namespace {

// Gives each test its own competition file, document and shown main window. The document, the
// application object, the scripted prompt and the profile come from DocumentServices, a base
// class, and so outlive the window held here.
class ExplorerCommandsTest : public ::testing::Test, protected DocumentServices {
protected:
    ExplorerCommandsTest()
    {
        // The file gets its tables and rows before the document opens it, so the first tree
        // already shows them.
        CreateCompetitionFile(Path());
        RunSql(Path(), kExplorerCompetitionSql);
        frame = std::make_unique<CMainFrame>(link);
        // A record form for the waypoint that Delete deletes; blank forms elsewhere, which let
        // every selection go.
        frame->RegisterForm({"CDBWayptForm", [] { return new CDBWayptForm; }});
        // The window has to be the document's listener before the file is opened, or it would not
        // hear of the opening and the explorer would have no tree to test.
        doc.SetListener(frame.get());
        // EXPECT rather than ASSERT, as GoogleTest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(frame->OpenNamedDatabase(Path()));
        frame->resize(1200, 900);
        frame->show();
        // Drops the messages that came up while opening, so that Texts() and Messages() start with
        // what the test itself causes; several tests read them by index.
        prompt.Clear();
    }
    ~ExplorerCommandsTest() override
    {
        // The window is destroyed here by hand, ahead of the document in the base class. The
        // document's pointer to it has to be cleared next, or closing the document could call a
        // listener that is gone.
        frame.reset();
        doc.SetListener(nullptr);
    }

    std::string Path() const { return (dir / "alps.aer").string(); }
    CLeftView& Explorer() { return *frame->GetExplorer(); }
    const Finder& Find() { return Explorer().Finder(); }
    // Changes the file behind the explorer's back: the nodes stay as they were until a command or
    // Refresh rebuilds them, while menus and commands that read the record find the new values.
    void Sql(const std::string& sql) { RunSql(Path(), sql); }
    // Asks the file by its path, not the document's objects, so a check passes on what was really
    // stored and not on what a form or the tree shows.
    long long Count(const std::string& sql) { return QueryInt(Path(), sql); }
    void Run(Command command) { frame->Action(command)->trigger(); }

    // The :: is needed: inside the class this member hides the free function of the same name.
    QMenu* RightClick(const Node* node) { return ::RightClick(Explorer(), node); }
    static QAction* Item(QMenu* menu, const QString& text) { return MenuItem(menu, text); }
    static std::vector<std::string> Texts(QMenu* menu) { return MenuTexts(menu); }
    void Choose(const Node* node, const QString& text) { ChooseMenuItem(Explorer(), node, text); }
    // Subfolders seen here are "trk", "ver" and "ltr". With trash set, the result is the matching
    // folder in the trash, which keeps the division by event, task and subfolder.
    fs::path TaskFolder(int eventKey, int taskKey, const std::string& subfolder, bool trash = false)
    {
        return doc.BuildPath(eventKey, taskKey, {}, subfolder, trash);
    }
    // Overwrites a file that is already there. A stream creates the file but not its folder, so
    // the folder has to exist first.
    static void Touch(const fs::path& path, const std::string& contents = "x") { std::ofstream(path) << contents; }
    // Goes from the result to its pilot and lets the record class build the name, so the expected
    // text follows the program's own naming.
    std::string PilotShortName(int resultKey)
    {
        CDBPilot pilot(doc.GetDatabase());
        pilot.OpenOne(static_cast<int>(Count(text::Format("select pilPk from tblResult where resPk=%d", resultKey))));
        return pilot.GetShortName();
    }
    // Empty when no task has this key.
    std::string TaskName(int taskKey)
    {
        const auto name = doc.GetDatabase()->QueryValue("select tasName from tblTask where tasPk=?", {taskKey});
        return name ? name->AsText() : std::string();
    }

    // Declared ahead of frame, so it is in place before the constructor's body creates the window
    // and is released after the window, members being destroyed in reverse order.
    ServiceScope<CAerotallyApp> appScope{app};
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

// ---- Edit commands

TEST_F(ExplorerCommandsTest, NewCommandsAddTheirRecordsAndSelectTheirNodes)
{
    // The menu offers New Glider only on equipment nodes; the explorer's own default is maker 1.
    Explorer().SelectNode(Find().FindCompetitionNode());
    Explorer().NewGlider();
    const Node* glider = Explorer().SelectedNode();
    ASSERT_NE(glider, nullptr);
    EXPECT_EQ(glider->Kind(), kGlider);
    EXPECT_EQ(glider->parent, Find().FindMakerNode(1));
    // The parent node and the stored maker are checked apart, as the tree and the record could
    // disagree.
    EXPECT_EQ(Count(text::Format("select manPk from tblGlider where gliPk=%u", glider->Key())), 1);

    // From a glider of another maker, the new one goes to that maker.
    Explorer().SelectNode(Explorer().Model().Find(ItemData(kGlider, 3)));
    // Glider 3 belongs to maker 2, so a result under maker 1 would mean that the selection was
    // ignored.
    Run(Command::NewGlider);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->parent, Find().FindMakerNode(2));

    // The fixture's stale "<new>" maker would clash with the next one.
    Sql("update tblManufacturer set manName='Gin' where manPk=2");
    Run(Command::NewManufacturer);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->Kind(), kMaker);

    Run(Command::NewScoringMethod);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->Kind(), kScoringMethod);
    Run(Command::NewOveralls);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->Kind(), kSumming);

    // A new pilot is listed under "Pilots" and under the current event's "Register/Upload".
    Run(Command::NewPilot);
    // The new pilot's key is not known beforehand; being the latest row, it has the highest one.
    const auto newKey = static_cast<uint32_t>(Count("select max(pilPk) from tblPilot"));
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->data, ItemData(kPilot, newKey));
    EXPECT_NE(Find().FindUploadNode(1)->FindChild(ItemData(kUnregisteredPilot, newKey)), nullptr);
}

TEST_F(ExplorerCommandsTest, DeleteRemovesTheShownRecordWithItsNodeUnlessDeclined)
{
    // Event 2's waypoint 3 is the only child of its list, which is why the last check expects the
    // parent to be selected.
    Node* waypoints = Find().FindEventWaypointsNode(2);
    Node* unused = waypoints->FindChild(ItemData(kWaypoint, 3));
    ASSERT_TRUE(Explorer().SelectNode(unused));
    ASSERT_TRUE(frame->Action(Command::Delete)->isEnabled());
    // Delete works on the record in the form, so the test first makes sure that the selection
    // really opened waypoint 3 there.
    ASSERT_NE(frame->GetMainRecordset(), nullptr);
    EXPECT_EQ(frame->GetMainRecordset()->GetPk(), 3);

    prompt.Answer(PromptAnswer::No);
    Run(Command::Delete);
    EXPECT_EQ(Count("select count(*) from tblTurnpoint where trnPk=3"), 1);
    // The same pointer as before: declining leaves the node itself in place instead of building a
    // new one. After the deletion below, the pointer is no longer valid and the node is looked up
    // by its data.
    EXPECT_EQ(waypoints->FindChild(ItemData(kWaypoint, 3)), unused);

    prompt.Answer(PromptAnswer::Yes);
    Run(Command::Delete);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Permanently delete 'C03. Elsewhere'?",
                                                        "Permanently delete 'C03. Elsewhere'?"}));
    EXPECT_EQ(Count("select count(*) from tblTurnpoint where trnPk=3"), 0);
    EXPECT_EQ(waypoints->FindChild(ItemData(kWaypoint, 3)), nullptr);
    // No sibling left: the parent is shown.
    EXPECT_EQ(Explorer().SelectedNode(), waypoints);
}

TEST_F(ExplorerCommandsTest, DeletingAPilotNamesHisFlightsAndTakesEveryNodeOfHis)
{
    // Bob (pilot 2, registration 2): not yet processed in Ridge (12), MIN in Valley (22), MISS in
    // Final (32).
    frame->RegisterForm({"CDBPilotForm", [] { return new CDBPilotForm; }});
    // Keys count within a kind: 2 is Bob's pilot key and also that of his GPS record, while 12, 22
    // and 32 are his results in the three tasks. A node is his when both kind and key match.
    const std::set<std::pair<uint8_t, uint32_t>> bobs = {
        {kPilot, 2},   {kUnregisteredPilot, 2}, {kGpsRecord, 2},   {kPilotInTask, 12}, {kFlight, 22},
        {kFlight, 32}, {kLiveFlight, 12},       {kLiveFlight, 22}, {kLiveFlight, 32}};
    // Walks the whole tree and counts nodes, not distinct entries of the set, so a node that is
    // listed twice counts twice. The function refers to itself by name to recurse into the
    // children.
    const auto bobsNodes = [&] {
        int found = 0;
        const std::function<void(const Node&)> visit = [&](const Node& node) {
            found += static_cast<int>(bobs.contains({node.Kind(), node.Key()}));
            for (const auto& child : node.children)
                visit(*child);
        };
        visit(Explorer().Model().Root());
        return found;
    };
    // Without this lower bound the zero after the deletion could come from a search that finds
    // nothing at all.
    ASSERT_GE(bobsNodes(), 4);
    ASSERT_TRUE(Explorer().SelectNode(Explorer().Model().Find(ItemData(kPilot, 2))));

    prompt.Answer(PromptAnswer::Yes);
    Run(Command::Delete);
    // The question names where his track files go. The tree is built anew, with its warnings on
    // the numbers that are left.
    const std::string trash = (std::filesystem::path(doc.Folder().Path()) / "trash").string();
    // The question names two of his three results, since the one in Ridge is not processed yet and
    // costs nobody points. The two warnings come from the rebuilt tree: one 5 in the list means
    // that two pilots still share that number.
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{"Permanently delete '0005. Bob Cole'?\r\n\r\nThe pilot's 2 results go too: "
                                        "Valley (MIN), Final (MISS).\r\nThe points of the other pilots in these tasks "
                                        "change: they are marked to be scored again.\r\n\r\nThe pilot's track files "
                                        "are moved to the trash folder " +
                                            trash + ".",
                                        "There are 1 pilots with zeroed competition numbers.",
                                        "The following competition numbers are duplicate: 5"}));
    EXPECT_EQ(Count("select count(*) from tblResult where pilPk=2"), 0);
    // The table is empty because the reminder belonged to one of his results and goes with it.
    EXPECT_EQ(Count("select count(*) from tblRemind"), 0);
    EXPECT_EQ(bobsNodes(), 0);
    // The others stay, and the tree goes on from the next pilot.
    EXPECT_NE(Find().FindPilotInTaskNode(3, 33), nullptr);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    // The tree was built anew, so the selection is compared by kind and key and not with a node
    // pointer from before.
    EXPECT_EQ(Explorer().SelectedNode()->data, ItemData(kPilot, 3));
}

TEST_F(ExplorerCommandsTest, DeleteLeavesOtherKindsAlone)
{
    const std::string before = Dump(Explorer().Model().Root());
    // An event's parameters and a version that is not an original. Both nodes are found before the
    // loop runs, which works because a Delete that does nothing leaves the tree as it is.
    for (Node* node : {Find().FindEventChild(1, kParameters), Find().FindVersionNode(1, 11, 2)}) {
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(Explorer().SelectNode(node));
        prompt.Clear();
        Run(Command::Delete);
        // Not even a question may appear: the command has to pass these kinds over, not ask and
        // then refuse.
        EXPECT_TRUE(prompt.Texts().empty());
        EXPECT_EQ(Explorer().SelectedNode(), node);
    }
    EXPECT_EQ(Dump(Explorer().Model().Root()), before);
    EXPECT_EQ(Count("select count(*) from tblVersion"), 2);
}

TEST_F(ExplorerCommandsTest, CleanUpTracksMovesTheFilesOfNumbersNoPilotHas)
{
    const fs::path trk = TaskFolder(1, 1, "trk");
    const fs::path ver = TaskFolder(1, 2, "ver");
    // Three of the four files carry number 123, in two tasks and two subfolders; "0005.igc"
    // belongs to a number in use and is the one that has to stay.
    for (const fs::path& file : {trk / "0123.igc", ver / "0123_2.igc", trk / "123.igc", trk / "0005.igc"})
        Touch(file);

    prompt.Answer(PromptAnswer::Cancel);
    Run(Command::CleanUpTracks);
    EXPECT_TRUE(fs::exists(trk / "0123.igc"));

    prompt.Answer(PromptAnswer::Ok);
    Run(Command::CleanUpTracks);
    // "123.igc" is number 123's track as well: the import would read it so.
    EXPECT_EQ(prompt.Texts().back(), "3 tracklogs were moved.");
    // The trash keeps a file's event, task and subfolder, so files of the same name from different
    // tasks do not collide.
    EXPECT_TRUE(fs::exists(TaskFolder(1, 1, "trk", true) / "0123.igc"));
    EXPECT_TRUE(fs::exists(TaskFolder(1, 2, "ver", true) / "0123_2.igc"));
    EXPECT_TRUE(fs::exists(TaskFolder(1, 1, "trk", true) / "123.igc"));
    EXPECT_TRUE(fs::exists(trk / "0005.igc"));
}

// Deleted pilots take their track files to the trash: a pilot given one of their numbers later
// finds none as his flight at the next import.
TEST_F(ExplorerCommandsTest, CleanUpPilotsMovesTheDeletedPilotsTracksToTheTrash)
{
    const fs::path trk = TaskFolder(1, 1, "trk");
    const fs::path ltr = TaskFolder(1, 1, "ltr");
    // File names carry the competition number padded to four digits, not the pilot's key: "0008"
    // is Finn, whose key is 6. The track of number 5 shows that pilots who stay keep their files.
    for (const fs::path& file : {trk / "0007.igc", ltr / "0008.kml", trk / "0005.igc"})
        Touch(file);

    prompt.Answer(PromptAnswer::Ok);
    prompt.Answer(PromptAnswer::Ok);
    Run(Command::CleanUpPilots);
    EXPECT_EQ(Count("select count(*) from tblPilot where pilCompId in (7, 8)"), 0);
    EXPECT_FALSE(fs::exists(trk / "0007.igc"));
    EXPECT_FALSE(fs::exists(ltr / "0008.kml"));
    EXPECT_TRUE(fs::exists(TaskFolder(1, 1, "trk", true) / "0007.igc"));
    EXPECT_TRUE(fs::exists(TaskFolder(1, 1, "ltr", true) / "0008.kml"));
    EXPECT_TRUE(fs::exists(trk / "0005.igc"));
}

TEST_F(ExplorerCommandsTest, UpdateVersionsRebuildsTheRowsFromTheVersionFiles)
{
    Sql("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered, gliPk, harPk, oriPk) "
        "values (7, 42, 'Gil', 'Hart', 1, 1, 2, (select min(oriPk) from tblOrigin));"
        "insert into tblResult (resPk, pilPk, tasPk, resRealType, gliPk, harPk, oriPk) "
        "values (15, 7, 1, 4, 1, 2, (select min(oriPk) from tblOrigin));"
        "insert into tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsDesc) values (5, 1, 7, 1, 'dummy');"
        "update tblEvent set evtFinished=1 where evtPk=2;");
    const fs::path ver = TaskFolder(1, 1, "ver");
    // The name holds the competition number, the version number and the mark for an original:
    // 0042_3_o becomes version 3 of pilot 42's result, stored as original.
    Touch(ver / "0042_3_o.igc");
    Touch(ver / "0099_1.igc");
    Touch(ver / "0008_1.igc");  // pilot 8 has no result in the task

    prompt.Answer(PromptAnswer::Ok);
    Run(Command::UpdateVersions);
    // The two rows from the fixture are gone since no file stands behind them, and of the three
    // new files just one matches a pilot with a result in the task: 2 rows become 1.
    EXPECT_EQ(Count("select count(*) from tblVersion"), 1);
    EXPECT_EQ(Count("select count(*) from tblVersion where resPk=15 and verNumber=3 and verOriginal<>0"), 1);
    // The first text is the question that was answered with Ok, the second the report.
    const std::string report = prompt.Texts().at(1);
    // rfind with start position 0 can match only at the very beginning, so this checks the
    // report's first line.
    EXPECT_EQ(report.rfind("The following tasks were processed:\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("0099_1.igc skipped (no pilot 99)"), std::string::npos) << report;
    EXPECT_NE(report.find("0008_1.igc skipped (pilot 8 has no result)"), std::string::npos) << report;
    EXPECT_NE(report.find("1 versions found"), std::string::npos) << report;
    EXPECT_NE(report.find(": Locked (event finished)"), std::string::npos) << report;
    // The tree was rebuilt from the new rows.
    EXPECT_EQ(Find().FindVersionsNode(1, 11), nullptr);
    // Pilot 42 and his result were inserted past the explorer, so finding the version node below
    // result 15 proves that the tree was read again. The query has one row to return, as checked
    // above.
    EXPECT_NE(Find().FindVersionNode(1, 15, static_cast<int>(Count("select verPk from tblVersion"))), nullptr)
        << Dump(*Find().FindTaskNode(1));
}

TEST_F(ExplorerCommandsTest, CheckCivlIdsReportsUnverifiedPilots)
{
    // Points the lookup at the local machine, so the test needs no network and can count on the
    // register being out of reach.
    profile.Write(CDBPilot::kCivlSection, CDBPilot::kCivlServerEntry, "http://127.0.0.1:1");
    // The order matters: all pilots get an ID and count as verified, then pilot 2 alone loses the
    // mark and has to be the one reported.
    Sql("update tblPilot set pilCivlId=100+pilPk, pilCivlOK=1; update tblPilot set pilCivlOK=0 where pilPk=2");

    prompt.Answer(PromptAnswer::Cancel);
    // Cancelling returns false just as found problems do; the single text shows that nothing was
    // done after the question.
    EXPECT_FALSE(Explorer().CheckCivlIds());
    EXPECT_EQ(prompt.Texts().size(), 1u);

    prompt.Clear();
    prompt.Answer(PromptAnswer::Ok);  // the question
    prompt.Answer(PromptAnswer::Ok);  // the register cannot be reached: go on
    EXPECT_FALSE(Explorer().CheckCivlIds());
    EXPECT_EQ(prompt.Texts().back(), "The following pilots have potential problems:\r\n- Unverified: 0005. Bob Cole");

    Sql("update tblPilot set pilCivlOK=1");
    prompt.Clear();
    // One answer is enough now: with no unverified pilot left, the step that asked about the
    // unreachable register does not come up.
    prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(Explorer().CheckCivlIds());
    EXPECT_EQ(prompt.Texts().back(), "All pilots' CIVL IDs have been verified.");
}

// ---- Context menus

TEST_F(ExplorerCommandsTest, MenusFollowTheNodeAndItsRecord)
{
    // No refresh follows, so the shorter menu has to come from the record as read at the click.
    // Without this flag the same flight offers "Compare Tracks" and more, as the comparison test
    // uses.
    Sql("update tblResult set resFlags=1 where resPk=13");
    QMenu* menu = RightClick(Find().FindChildByData(1, 13));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Authorise", "Revert to NYP"}));

    // Originals get no menu; other versions theirs.
    EXPECT_EQ(RightClick(Find().FindVersionNode(1, 11, 1)), nullptr);
    menu = RightClick(Find().FindVersionNode(1, 11, 2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(menu).size(), 4u);
    EXPECT_EQ(Explorer().PopupKey(), 2);

    // A flight with an original and an adjustment.
    menu = RightClick(Find().FindChildByData(1, 11));
    ASSERT_NE(menu, nullptr);
    // The ticks mirror the record and the current comparison: result 11 has an adjustment, no
    // incident is logged for it, and no comparison is on.
    EXPECT_TRUE(Item(menu, "Make Adjustment")->isChecked());
    EXPECT_FALSE(Item(menu, "Log Incident")->isChecked());
    EXPECT_FALSE(Item(menu, "Compare Tracks")->isChecked());

    EXPECT_EQ(RightClick(Find().FindTaskNode(1)), nullptr);
}

TEST_F(ExplorerCommandsTest, GotTrackerSwitchesThePilotInTaskImage)
{
    Sql("update tblEvent set evtCheckLT=1 where evtPk=1");
    // Refresh rebuilds the tree under the event's new setting, and the nodes are looked up after
    // it because earlier pointers would not survive.
    Run(Command::Refresh);
    const Node* plain = Find().FindPilotInTaskNode(3, 33);
    const Node* reminded = Find().FindPilotInTaskNode(1, 12);
    ASSERT_EQ(plain->image, image::Face);
    ASSERT_EQ(reminded->image, image::FaceWarning);
    // One node has the plain face and one the warning face for its reminder. Switching the tracker
    // off must work out the right one again, not fall back to a fixed image.
    for (const Node* node : {plain, reminded}) {
        const int before = node->image;
        Choose(node, "Got Tracker");
        EXPECT_EQ(node->image, image::WarningMark);
        EXPECT_TRUE(Item(RightClick(node), "Got Tracker")->isChecked());
        Choose(node, "Got Tracker");
        EXPECT_EQ(node->image, before);
    }
    EXPECT_EQ(Count("select resFlags from tblResult where resPk=12"), 0x20000);
}

TEST_F(ExplorerCommandsTest, ComparisonModesFollowTheirCommands)
{
    Choose(Find().FindChildByData(1, 11), "Compare Tracks");
    EXPECT_EQ(Explorer().Comparison(), TrackComparison::OtherResult(11));
    QMenu* menu = RightClick(Find().FindChildByData(1, 13));
    // The tick tells that a comparison is on, not that this flight is the one compared with:
    // result 11 was chosen, yet result 13 shows it as well. Choosing the item here therefore ends
    // the comparison instead of moving it to 13.
    EXPECT_TRUE(Item(menu, "Compare Tracks")->isChecked());
    Item(menu, "Compare Tracks")->trigger();
    EXPECT_EQ(Explorer().Comparison(), TrackComparison());

    Sql("update tblResult set resRealType=4 where resPk=14");
    Node* live = Find().FindLiveFlightNode(1, 14);
    Choose(live, "Compare with Download");
    EXPECT_EQ(Explorer().Comparison(), TrackComparison::OwnDownload());
    // Choosing from a node's menu also selects the node, so the comparison is drawn for this live
    // flight.
    EXPECT_EQ(Explorer().SelectedNode(), live);
    EXPECT_TRUE(Item(RightClick(live), "Compare with Download")->isChecked());
    Choose(live, "Compare with Download");
    EXPECT_EQ(Explorer().Comparison(), TrackComparison());
}

TEST_F(ExplorerCommandsTest, LiveFlagCommandsToggleTheirBits)
{
    Sql("update tblResult set resFlags=1024 where resPk=14");  // 0x400
    Node* live = Find().FindLiveFlightNode(1, 14);
    Choose(live, "Ignore Anomalies");
    // The comparison is exact: 0x800 takes the place of 0x400 and is not added to it, which would
    // give 0xC00.
    EXPECT_EQ(Count("select resFlags from tblResult where resPk=14"), 0x800);
    Choose(live, "Exclude from Scores");
    // Excluding the flight replaces the anomaly state in turn: 0x800 goes and 0x20 is left.
    EXPECT_EQ(Count("select resFlags from tblResult where resPk=14"), 0x20);
    // Without anomalies there is nothing to ignore.
    EXPECT_FALSE(Item(RightClick(live), "Ignore Anomalies")->isEnabled());

    Node* flight = Find().FindChildByData(1, 13);
    Choose(flight, "Ignore Reserve");
    EXPECT_EQ(Count("select resFlags from tblResult where resPk=13"), 0x40 | 0x80);
}

TEST_F(ExplorerCommandsTest, AdjustmentAndIncidentToggleIndependently)
{
    Sql("update tblResult set resFlags=68 where resPk=13");  // 0x40 | 0x4
    const auto flags = [this] { return Count("select resFlags from tblResult where resPk=13"); };
    const auto rows = [this](const std::string& table) {
        return Count("select count(*) from " + table + " where resPk=13");
    };
    Choose(Find().FindChildByData(1, 13), "Make Adjustment");
    EXPECT_EQ(rows("tblAdjust"), 1);
    EXPECT_EQ(flags(), 0x8000 | 0x40 | 0x4);
    EXPECT_TRUE(Item(RightClick(Find().FindChildByData(1, 13)), "Make Adjustment")->isChecked());
    Choose(Find().FindChildByData(1, 13), "Make Adjustment");
    EXPECT_EQ(rows("tblAdjust"), 0);
    // Removing the adjustment clears 0x8000 and also 0x4, while 0x40 stays: 0x8044 becomes 0x40.
    EXPECT_EQ(flags(), 0x40);

    // The adjustment is made between logging and removing the incident, so a command that touched
    // the other's row or flag would be noticed. The flight is looked up anew for each choice, so
    // no pointer has to outlive a change of its node.
    Choose(Find().FindChildByData(1, 13), "Log Incident");
    Choose(Find().FindChildByData(1, 13), "Make Adjustment");
    Choose(Find().FindChildByData(1, 13), "Log Incident");
    EXPECT_EQ(rows("tblIncident"), 0);
    EXPECT_EQ(rows("tblAdjust"), 1);
    EXPECT_EQ(flags(), 0x8000 | 0x40);
}

TEST_F(ExplorerCommandsTest, ResultTypesSetByHandMoveTheNodes)
{
    Choose(Find().FindPilotInTaskNode(3, 33), "Absent");
    EXPECT_EQ(Count("select resRealType from tblResult where resPk=33"), 1);
    EXPECT_EQ(Count("select resFlags from tblResult where resPk=33"), 0x40);
    // A pilot with a result type leaves the check-in list and appears among the task's flights;
    // the two lookups check both ends of that move.
    EXPECT_EQ(Find().FindPilotInTaskNode(3, 33), nullptr);
    ASSERT_NE(Find().FindChildByData(3, 33), nullptr);

    // Back to NYP, after a question that names the pilot and the flight: declined, nothing
    // changes.
    const fs::path trk = TaskFolder(1, 3, "trk");
    // The stored track of result 31, whose pilot has competition number 0.
    Touch(trk / "0000.igc");
    const long long type = Count("select resRealType from tblResult where resPk=31");
    // The revert is to start from a flown result, the case in which there is a track to keep.
    ASSERT_GT(type, kDNF);
    prompt.Clear();
    prompt.Answer(PromptAnswer::No);
    Choose(Find().FindChildByData(3, 31), "Revert to NYP");
    ASSERT_EQ(prompt.Messages().size(), 1u);
    // No is the default button, so a hasty Enter does not discard the result.
    EXPECT_EQ(prompt.Messages()[0].buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompt.Texts()[0].starts_with("Revert " + PilotShortName(31) + " to NYP?")) << prompt.Texts()[0];
    EXPECT_NE(prompt.Texts()[0].find(TaskName(3)), std::string::npos) << prompt.Texts()[0];
    EXPECT_EQ(Count("select resRealType from tblResult where resPk=31"), type);
    EXPECT_TRUE(fs::exists(trk / "0000.igc"));
    // Agreed: the stored track becomes a version, the pilot is listed for check-in again.
    prompt.Answer(PromptAnswer::Yes);
    Choose(Find().FindChildByData(3, 31), "Revert to NYP");
    EXPECT_EQ(Count("select resRealType from tblResult where resPk=31"), 0);
    EXPECT_FALSE(fs::exists(trk / "0000.igc"));
    // The result had no version yet, so the track takes number 1, and it is not marked as an
    // original.
    EXPECT_EQ(Count("select count(*) from tblVersion where resPk=31 and verNumber=1 and verOriginal=0"), 1);
    EXPECT_EQ(Find().FindChildByData(3, 31), nullptr);
    ASSERT_NE(Find().FindPilotInTaskNode(3, 31), nullptr);

    // The reminder: added with its node shown, then removed.
    Choose(Find().FindPilotInTaskNode(3, 34), "Reminder");
    EXPECT_EQ(Count("select count(*) from tblRemind where resPk=34"), 1);
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    // Adding a reminder selects its new node, so that it can be filled in at once; the second
    // choice removes both row and node.
    EXPECT_EQ(Explorer().SelectedNode()->Kind(), kReminder);
    Choose(Find().FindPilotInTaskNode(3, 34), "Reminder");
    EXPECT_EQ(Count("select count(*) from tblRemind where resPk=34"), 0);
    EXPECT_EQ(Find().FindPilotInTaskNode(3, 34)->FindChildOfKind(kReminder), nullptr);
}

// A track that cannot be moved to its version file stays the pilot's, and so does the result.
TEST_F(ExplorerCommandsTest, ARevertWhoseTrackCannotBeKeptChangesNothing)
{
    const fs::path trk = TaskFolder(1, 3, "trk");
    Touch(trk / "0000.igc");
    const fs::path ver = TaskFolder(1, 3, "ver");
    fs::create_directories(ver);
    // With no version row for result 31 the next number is 1, which makes this very name the
    // target of the move. The file already there blocks it.
    Touch(ver / "0000_1.igc", "a backup that no version names");
    const long long type = Count("select resRealType from tblResult where resPk=31");
    prompt.Clear();
    prompt.Answer(PromptAnswer::Yes);
    Choose(Find().FindChildByData(3, 31), "Revert to NYP");
    // Type, track and version rows are checked together: a result set back to NYP while its track
    // stays behind would leave the three at odds.
    EXPECT_EQ(Count("select resRealType from tblResult where resPk=31"), type);
    EXPECT_TRUE(fs::exists(trk / "0000.igc"));
    EXPECT_EQ(Count("select count(*) from tblVersion where resPk=31"), 0);
    // The question comes first and the error second; the user has to be told that his Yes had no
    // effect.
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_EQ(prompt.Messages()[1].icon, PromptIcon::Error);
}

TEST_F(ExplorerCommandsTest, RegisterAndDeregisterFollowTheEventsFlights)
{
    // Finn: unregistered in the first event; he flew the second event's task.
    Sql("insert into tblResult (resPk, pilPk, tasPk, resRealType, gliPk, harPk, oriPk) "
        "values (42, 6, 4, 9, 1, 2, (select min(oriPk) from tblOrigin))");
    Node* finn = Find().FindUploadNode(1)->FindChild(ItemData(kUnregisteredPilot, 6));
    ASSERT_NE(finn, nullptr);
    Choose(finn, "Register");
    EXPECT_EQ(Count("select count(*) from tblGPS where pilPk=6 and evtPk=1"), 1);
    // Registering creates the pilot's result in the current task, with a key that the test has to
    // look up. The pointer finn is not used from here on, as his node has left the upload list.
    const int result = static_cast<int>(Count("select resPk from tblResult where pilPk=6 and tasPk=3"));
    ASSERT_NE(Find().FindPilotInTaskNode(3, result), nullptr);
    EXPECT_EQ(Find().FindUploadNode(1)->FindChild(ItemData(kUnregisteredPilot, 6)), nullptr);

    prompt.Answer(PromptAnswer::Ok);
    Choose(Find().FindPilotInTaskNode(3, result), "De-register...");
    EXPECT_EQ(prompt.Texts().back(), "OK to de-register pilot 0008. Finn Gale?\r\nAll GPS info will be lost.");
    // A result row does not name its event, so the query reaches it through the task. Results in
    // this event go, while result 42 in the second event has to stay.
    EXPECT_EQ(Count("select count(*) from tblResult r join tblTask t on t.tasPk=r.tasPk where pilPk=6 and evtPk=1"), 0);
    EXPECT_EQ(Count("select count(*) from tblResult where resPk=42"), 1);
    EXPECT_EQ(Count("select count(*) from tblGPS where pilPk=6"), 0);
    EXPECT_EQ(Find().FindPilotInTaskNode(3, result), nullptr);
    EXPECT_NE(Find().FindUploadNode(1)->FindChild(ItemData(kUnregisteredPilot, 6)), nullptr);

    // Bob flew a task of this event.
    prompt.Clear();
    // The node clicked is in a task that he has not flown; his flights in the event's other tasks
    // are what forbids it. No answer is queued, as this is a message and not a question.
    Choose(Find().FindPilotInTaskNode(1, 12), "De-register...");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Pilot 0005. Bob Cole cannot be deregistered as he has flights "
                                                       "in this event.\r\nYou must first revert his flights to NYP."});
    EXPECT_EQ(Count("select count(*) from tblGPS where pilPk=2"), 1);
    EXPECT_NE(Find().FindPilotInTaskNode(1, 12), nullptr);
}

TEST_F(ExplorerCommandsTest, LiveTrackThisPilotOpensTheCurrentTasksLiveTracking)
{
    Choose(Find().FindLiveFlightNode(1, 14), "Live Track this Pilot");
    // The flight belongs to task 1 while the current task is 3, and the selection has to go to
    // task 3: the command follows the pilot into the task being flown now, not the one clicked.
    EXPECT_EQ(Explorer().SelectedNode(), Find().FindLiveTrackingNode(Explorer().CurrentTask()));
    EXPECT_EQ(Explorer().CurrentTask(), 3);
}

}  // namespace explorer
