// The explorer's services, hooks and forwarded commands over a real competition file, opened
// by the real document in the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidgetItem>
#include <memory>
#include <thread>

#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBIncident.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "ui/DocumentServices.h"
#include "ui/ExplorerCompetition.h"
#include "ui/ExplorerFixture.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// A form that remembers what it was shown with.
class RecordingForm : public CBasicForm {
public:
    // The name is kept as a string of the form's own because ClassName returns a view into it,
    // which stays valid as long as the form does.
    explicit RecordingForm(std::string name) : m_name(std::move(name)) {}
    std::string_view ClassName() const override { return m_name; }
    void ShowRecord(int key, int extra) override
    {
        lastKey = key;
        lastExtra = extra;
    }
    void LoadControls() override {}
    void StoreControls() override {}
    // The frame makes the forms through the registered factory and the tests hold no pointer to
    // them, so the values are static. They are shared by the forms of both names in a test and are
    // not reset between tests: a check tells something only after a selection that has shown a
    // form.
    static inline int lastKey = -1;
    static inline int lastExtra = -1;

private:
    std::string m_name;
};

// The document services are a base class and so are built before the frame and destroyed after it,
// which lets the frame use them for its whole life.
class ExplorerServicesTest : public ::testing::Test, protected DocumentServices {
protected:
    ExplorerServicesTest()
    {
        // The file and its rows must be complete before the frame opens it, since the tests expect
        // the tree to hold these rows from the start. The listener is set before the opening too.
        CreateCompetitionFile(Path());
        RunSql(Path(), kExplorerCompetitionSql);
        frame = std::make_unique<CMainFrame>(link);
        doc.SetListener(frame.get());
        // ASSERT_TRUE cannot be used in a constructor, so a failed opening is recorded here and
        // does not stop the constructor.
        EXPECT_TRUE(frame->OpenNamedDatabase(Path()));
        // Drops whatever was prompted during the opening, because a test may compare the whole
        // list of texts with its own.
        prompt.Clear();
    }
    // The body of a destructor runs before the members are destroyed, so the document has let go
    // of its listener by the time the frame member is torn down.
    ~ExplorerServicesTest() override { doc.SetListener(nullptr); }

    std::string Path() const { return (dir / "alps.aer").string(); }
    CLeftView& Explorer() { return *frame->GetExplorer(); }
    const Finder& Find() { return Explorer().Finder(); }
    // Writes to the file by its path and does not tell the explorer, so the nodes stay as they
    // were until the test calls an update, a hook or Refresh.
    void Sql(const std::string& sql) { RunSql(Path(), sql); }
    void Register(const std::string& name)
    {
        // The name is captured by value, as the factory runs long after this parameter has gone.
        frame->RegisterForm({name, [name] { return new RecordingForm(name); }});
    }

    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(ExplorerServicesTest, TheDocumentKeepsTheExplorer)
{
    EXPECT_EQ(doc.GetExplorer(), &Explorer());
    frame.reset();
    EXPECT_EQ(doc.GetExplorer(), nullptr);
}

// A flight refreshed after its row changed; back to NYP twice leaves one pilot-in-task node.
TEST_F(ExplorerServicesTest, RefreshFlightNodeFollowsTheResult)
{
    // Result 12 starts as NYP, which the tree shows as a pilot-in-task node under check-in. A real
    // type other than NYP must turn that into a flight node, and the old node must go in the same
    // call.
    Sql("update tblResult set resRealType=4 where resPk=12");
    Node* flight = Explorer().RefreshFlightNode(12, false);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight, Find().FindChildByData(1, 12));
    EXPECT_EQ(flight->image, image::Wing);
    EXPECT_EQ(Find().FindPilotInTaskNode(1, 12), nullptr);

    Sql("update tblResult set resRealType=0 where resPk=12");
    // Null is the right answer for an NYP result, as it has no flight node to return.
    EXPECT_EQ(Explorer().RefreshFlightNode(12, false), nullptr);
    EXPECT_EQ(Explorer().RefreshFlightNode(12, false), nullptr);
    EXPECT_EQ(Find().FindChildByData(1, 12), nullptr);
    EXPECT_EQ(Labels(Find().FindCheckInNode(1)), std::vector<std::string>{"0005. Bob Cole"});

    // Live: the existing live flight only takes its new image.
    Sql("update tblResult set resLiveType=9 where resPk=12");
    Node* live = Explorer().RefreshFlightNode(12, true);
    ASSERT_NE(live, nullptr);
    // Real and live results have nodes of their own for the same key: the real type is NYP here,
    // yet the live node exists and follows the live type.
    EXPECT_EQ(live, Find().FindLiveFlightNode(1, 12));
    EXPECT_EQ(live->image, image::Flag);
    // A second node for result 12 would make this five.
    EXPECT_EQ(Labels(Find().FindLiveFlightsNode(1)).size(), 4u);
}

TEST_F(ExplorerServicesTest, ImagesFollowTheirRows)
{
    Node* live = Find().FindLiveFlightNode(1, 14);
    ASSERT_NE(live, nullptr);
    Sql("update tblResult set resLiveType=9, resFlags=32 where resPk=14");
    // The row has changed but the image has not: the node waits for the call that names it.
    EXPECT_EQ(live->image, 132);
    Explorer().UpdateLiveNode(14);
    EXPECT_EQ(live->image, 128);  // excluded from scores, in goal

    // The same row gives the other node another image, because this one goes by the real type and
    // the live node by the live type.
    Explorer().UpdateResultNode(14);
    EXPECT_EQ(Find().FindChildByData(1, 14)->image, 68);  // ABS stays ABS when excluded
    // 131072 is 0x20000, the reminder flag.
    Sql("update tblResult set resFlags=131072 where resPk=33");
    Explorer().UpdateTaskFlightNode(33);
    EXPECT_EQ(Find().FindPilotInTaskNode(3, 33)->image, image::FaceWarning);

    Sql("update tblVersion set verNumber=3, verType=2 where verPk=2");
    // Image and text are refreshed by separate calls, both with the version's key, so a change of
    // number and type needs the two of them.
    Explorer().UpdateNodeImage(2);
    Explorer().UpdateNodeText(2);
    const Node* version = Find().FindVersionNode(1, 11, 2);
    EXPECT_EQ(version->label, "Version 3");
    EXPECT_EQ(version->image, 68);
}

// Result 11 has two versions. Removing the first leaves the Versions node with the other, and
// removing the second takes the Versions node away as well, so a third call finds nothing and
// returns false.
TEST_F(ExplorerServicesTest, VersionNodesComeAndGoWithTheirVersionsNode)
{
    EXPECT_TRUE(Explorer().RemoveNode(1, 11, 1));
    EXPECT_EQ(Labels(Find().FindVersionsNode(1, 11)), std::vector<std::string>{"Version 2"});
    EXPECT_TRUE(Explorer().RemoveNode(1, 11, 2));
    EXPECT_EQ(Find().FindVersionsNode(1, 11), nullptr);
    EXPECT_FALSE(Explorer().RemoveNode(1, 11, 2));

    Sql("insert into tblVersion (verPk, resPk, verType, verNumber) values (3, 21, 2, 1)");
    // The arguments run version, task, result, while RemoveNode takes task, result, version.
    // Flight 21 has had no version so far, so the call must also make its Versions node, which
    // comes last under the flight.
    Node* added = Explorer().AddFlightVersionNode(3, 2, 21);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->label, "Version 1");
    EXPECT_EQ(Labels(Find().FindChildByData(2, 21)), (std::vector<std::string>{"Waypoints", "Views", "Versions"}));
}

TEST_F(ExplorerServicesTest, RegistrationsAndRemindersFollowTheirRows)
{
    // Finn registers in event 1: his instrument is listed and he leaves "Register/Upload".
    Sql("insert into tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsIgcId, gpsDesc) values (5, 1, 6, 1, '005', 'Garmin')");
    Sql("insert into tblResult (resPk, pilPk, tasPk) values (35, 6, 3)");
    // The arguments are pilot, event and instrument. This one call has to list the instrument,
    // take Finn out of the upload node and put him in check-in, so both rows must be in the
    // database before it.
    Explorer().AddGpsNode(6, 1, 5);
    EXPECT_NE(Find().FindGpsesNode(1)->FindChild(ItemData(kGpsRecord, 5)), nullptr);
    EXPECT_TRUE(Labels(Find().FindUploadNode(1)).empty());
    EXPECT_EQ(Labels(Find().FindCheckInNode(3)).back(), "0008. Finn Gale");

    // The second argument is the key of the reminder node, and 0 stands for no reminder: result 12
    // ends without a child, result 33 with a Reminder of key 4.
    Explorer().UpdateReminderNode(12, 0);
    EXPECT_TRUE(Find().FindPilotInTaskNode(1, 12)->children.empty());
    Explorer().UpdateReminderNode(33, 4);
    EXPECT_EQ(Dump(*Find().FindCheckInNode(3)->children.front()), "Reminder [47:4] 48\n");
}

TEST_F(ExplorerServicesTest, AdjustmentAndIncidentTogglesFollowTheirRows)
{
    Register("CDBAdjustForm");
    Register("CDBIncidentForm");
    Database& db = *doc.GetDatabase();
    // 65536 is 0x10000, the incident flag, so the row is marked as having an incident before the
    // first toggle.
    Sql("update tblResult set resFlags=resFlags|65536 where resPk=11");
    Node* flight = Find().FindChildByData(1, 11);
    ASSERT_NE(flight, nullptr);

    // A toggle returns 0 when it takes the record away and the new record's key when it makes one.
    // The first pair clears both marks, the second pair makes them again.
    EXPECT_EQ(CDBIncident::ToggleForResult(db, &Explorer(), 11), 0);
    EXPECT_EQ(CDBAdjust::ToggleForResult(db, &Explorer(), 11), 0);
    EXPECT_EQ(Labels(flight).front(), "Waypoints");
    EXPECT_TRUE(Labels(Find().FindIncidentsNode(1)).empty());

    const int incident = CDBIncident::ToggleForResult(db, &Explorer(), 11);
    // Making the record also selects its node, which is looked up here by the key the toggle
    // returned.
    EXPECT_EQ(Explorer().SelectedNode(), flight->FindChild(ItemData(kIncident, incident)));
    EXPECT_EQ(Labels(Find().FindIncidentsNode(1)), std::vector<std::string>{"Ridge - 0000. Anna Berg"});
    const int adjustment = CDBAdjust::ToggleForResult(db, &Explorer(), 11);
    EXPECT_EQ(Explorer().SelectedNode(), flight->FindChild(ItemData(kAdjustment, adjustment)));
    // The adjustment was made after the incident but stands above it, so the place of these nodes
    // does not follow the order in which they were made.
    EXPECT_EQ(Labels(flight).at(0), "Adjustments");
    EXPECT_EQ(Labels(flight).at(1), "Incident");
}

TEST_F(ExplorerServicesTest, AddNewTaskMakesTheTaskWithItsResultsAndNodes)
{
    // With no current event there is nothing to add a task to: the call must return null and leave
    // the four tasks in the table as they are.
    Explorer().SetCurrentEvent(0);
    EXPECT_EQ(Explorer().AddNewTask(false), nullptr);
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTask"), 4);

    Explorer().SetCurrentEvent(1);
    Node* task = Explorer().AddNewTask(false);
    ASSERT_NE(task, nullptr);
    const int tasPk = static_cast<int>(task->Key());
    EXPECT_EQ(tasPk, 5);
    // The new task becomes the current one and its node the selected one, so a caller need not set
    // either.
    EXPECT_EQ(Explorer().CurrentTask(), 5);
    EXPECT_EQ(Explorer().SelectedNode(), task);
    // Four results and four rows of points match the four pilots in check-in below.
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblResult where tasPk=5"), 4);
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblPoints where tscPk=1005"), 4);
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTaskScoring where tasPk=5"), 1);
    EXPECT_EQ(Labels(Find().FindCheckInNode(5)),
              (std::vector<std::string>{"0000. Anna Berg", "0005. Bob Cole", "0005. Cara Dunn", "0005. Dan Eck"}));
    EXPECT_TRUE(frame->Menus().IsEnabled(Command::GoToDownload));
}

TEST_F(ExplorerServicesTest, HooksFromOtherThreadsArriveQueued)
{
    Sql("update tblResult set resRealType=9 where resPk=33");
    ExplorerLink* link = doc.GetExplorer();
    std::thread worker([link] { link->FlightChanged(33, false); });
    worker.join();
    // The worker has ended, so its call was made, but this thread has not yet handled queued work.
    // A node here would mean that the tree was changed from the worker.
    EXPECT_EQ(Find().FindChildByData(3, 33), nullptr);  // not before the interface thread runs it
    EXPECT_TRUE(WaitFor([&] { return Find().FindChildByData(3, 33) != nullptr; }));
    EXPECT_EQ(Find().FindPilotInTaskNode(3, 33), nullptr);

    // A task made on a worker's connection; its nodes follow on the interface thread.
    CLeftView* explorer = &Explorer();
    int taskKey = 0;
    // CreateTask returns the key straight away, before any node exists. Writing to taskKey by
    // reference is sound because the thread is joined before the variable is read.
    std::thread maker([explorer, &taskKey] { taskKey = explorer->CreateTask(); });
    maker.join();
    EXPECT_EQ(taskKey, 5);
    EXPECT_TRUE(WaitFor([&] { return Find().FindTaskNode(5) != nullptr; }));
    EXPECT_EQ(Labels(Find().FindCheckInNode(5)).size(), 4u);
}

TEST_F(ExplorerServicesTest, HooksQueuedForAnExplorerThatHasGoneAreDropped)
{
    ExplorerLink* link = doc.GetExplorer();
    std::thread worker([link] {
        link->FlightChanged(33, false);
        link->TaskAdded(3);
    });
    worker.join();
    // The frame goes while both calls are still queued, since nothing has handled the queue since
    // the worker made them.
    frame.reset();
    // The condition cannot come true, so this waits its full time and gives the queued calls every
    // chance to run. One delivered in spite of the reset would reach a destroyed explorer.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(doc.GetExplorer(), nullptr);
}

TEST_F(ExplorerServicesTest, PilotInTaskNodeShowsItsPilotAndLiveTrackingThePendingPilotOnce)
{
    Register("CDBPilotForm");
    Register("CLiveTrackForm");
    ASSERT_TRUE(Explorer().SelectNode(Find().FindPilotInTaskNode(1, 12)));
    // The node carries result key 12, but the form gets 2, the key of the pilot.
    EXPECT_EQ(RecordingForm::lastKey, 2);

    Explorer().SetPendingLivePilot(12);
    ASSERT_TRUE(Explorer().SelectNode(Find().FindLiveTrackingNode(1)));
    EXPECT_EQ(RecordingForm::lastKey, 1);
    EXPECT_EQ(RecordingForm::lastExtra, 12);
    // The pending pilot was used up by the selection before, so another live tracking node gets 0
    // as its extra value.
    ASSERT_TRUE(Explorer().SelectNode(Find().FindLiveTrackingNode(2)));
    EXPECT_EQ(RecordingForm::lastExtra, 0);
}

TEST_F(ExplorerServicesTest, StartLiveTrackingRefusesSharedTrackers)
{
    // Results 31 and 32 share tracker 42, which would leave a position without a single pilot to
    // go to, so the start is refused with a report and live tracking stays off. Giving result 32
    // tracker 43 is enough to let it through.
    Sql("update tblResult set resTracker=42 where resPk in (31, 32); update tblTask set tasLiveId='T9' where tasPk=3");
    const std::string report = Explorer().StartLiveTracking();
    EXPECT_NE(report.find("Duplicate trackers in tblResult"), std::string::npos) << report;
    EXPECT_FALSE(Explorer().IsLiveStarted());

    Sql("update tblResult set resTracker=43 where resPk=32");
    EXPECT_EQ(Explorer().StartLiveTracking(), "Live tracking started for Final (ID=T9).");
    EXPECT_TRUE(Explorer().IsLiveStarted());
    EXPECT_EQ(Explorer().SelectedNode(), Find().FindLiveTrackingNode(3));
}

// Each forwarded Go to command selects its node of the latest event or task.
TEST_F(ExplorerServicesTest, GoToCommandsSelectTheirNodes)
{
    const struct {
        Command command;
        uint32_t data;
    } cases[] = {
        {Command::GoToUpload, ItemData(kRegisterUpload, 1)}, {Command::GoToDownload, ItemData(kCheckIn, 3)},
        {Command::ProduceScores, ItemData(kTaskScores, 3)},  {Command::PostCommentary, ItemData(kCommentary, 3)},
        {Command::LiveTracking, ItemData(kLiveTracking, 3)},
    };
    for (const auto& c : cases) {
        // Moves the selection away first, so a command that did nothing cannot pass on the node
        // left selected by the case before.
        Explorer().SelectNode(Explorer().Model().ProgramNode());
        frame->Action(c.command)->trigger();
        ASSERT_NE(Explorer().SelectedNode(), nullptr);
        EXPECT_EQ(Explorer().SelectedNode()->data, c.data) << static_cast<int>(c.command);
    }
}

TEST_F(ExplorerServicesTest, NewCommandsAddAndSelectTheirRecords)
{
    frame->Action(Command::NewWaypoint)->trigger();
    const Node* waypoint = Explorer().SelectedNode();
    ASSERT_NE(waypoint, nullptr);
    EXPECT_EQ(waypoint->Kind(), kWaypoint);
    EXPECT_EQ(waypoint->parent, Find().FindEventWaypointsNode(1));
    // The event had two waypoints, so three means that the command wrote a row as well as a node.
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTurnpoint where evtPk=1"), 3);

    // The new waypoint becomes the last turnpoint of the latest task.
    Explorer().SelectNode(Find().FindEventWaypointsNode(1)->children.front().get());
    frame->Action(Command::AddWptToTask)->trigger();
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->Kind(), kTurnpoint);
    EXPECT_EQ(Explorer().SelectedNode()->parent, Find().FindTaskWaypointsNode(3));
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTaskTurnpoint where tasPk=3"), 1);

    // The new value goes under the attribute that is selected, here attribute 2.
    Explorer().SelectNode(Find().FindAttributeNode(2));
    frame->Action(Command::NewAttribute)->trigger();
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->parent, Find().FindAttributeNode(2));
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblAttributeValue where attPk=2"), 3);

    frame->Action(Command::NewTask)->trigger();
    EXPECT_EQ(Explorer().SelectedNode(), Find().FindTaskNode(5));

    // A new event has an origin and parameter set of its own, and every tracker is handed back.
    Sql("update tblPilot set pilTracker=42 where pilPk=1");
    frame->Action(Command::NewEvent)->trigger();
    ASSERT_NE(Explorer().SelectedNode(), nullptr);
    EXPECT_EQ(Explorer().SelectedNode()->data, ItemData(kEvent, 3));
    EXPECT_EQ(Labels(Explorer().SelectedNode()), (std::vector<std::string>{"Parameters", "Waypoints"}));
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblParams where gapPk=(select gapPk from tblEvent where evtPk=3)"),
              1);
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblEvent where oriPk=(select max(oriPk) from tblOrigin)"), 1);
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblPilot where pilTracker<>0"), 0);
}

namespace {

// The labels of a node's tree items, as the widget shows them.
std::vector<std::string> ItemTexts(const CLeftView& explorer, const Node* node)
{
    std::vector<std::string> texts;
    const QTreeWidgetItem* item = explorer.ItemOf(node);
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
}

}  // namespace

TEST_F(ExplorerServicesTest, TurnpointNodesFollowTheirListByKey)
{
    EXPECT_EQ(Labels(Find().FindEventWaypointsNode(1)), (std::vector<std::string>{"A01. Launch", "B02. Goal field"}));
    Node* turnpoints = Find().FindTaskWaypointsNode(1);
    ASSERT_EQ(Labels(turnpoints), (std::vector<std::string>{"TO  Take Off: A01", "GOAL  Goal Field: B02"}));
    Node* goal = turnpoints->FindChild(ItemData(kTurnpoint, 2));
    ASSERT_TRUE(Explorer().SelectNode(goal));

    // A row gone, two new and a move: every node but the gone one stays, the selected one too.
    Explorer().TurnpointsChanged(1, {{5, "TO  Take Off: X"}, {2, "1  Entry Point: B02"}, {6, "GOAL  Goal Field: Y"}});
    // Keys 5 and 6 change ends while key 2 stays in the middle. Nodes are matched by key and not
    // by place or label, so the labels given here must end up on the moved nodes.
    Explorer().TurnpointsChanged(1, {{6, "TO  Take Off: Y"}, {2, "1  Entry Point: B02"}, {5, "GOAL  Goal Field: X"}});
    const std::vector<std::string> expected{"TO  Take Off: Y", "1  Entry Point: B02", "GOAL  Goal Field: X"};
    EXPECT_EQ(Labels(turnpoints), expected);
    EXPECT_EQ(ItemTexts(Explorer(), turnpoints), expected);
    // The same address as before the two calls shows that the node was kept and not made anew
    // under the same key, which is also why it can still be the selected one.
    EXPECT_EQ(turnpoints->children[1].get(), goal);
    EXPECT_EQ(Explorer().SelectedNode(), goal);

    // From a worker the change waits for the interface thread.
    ExplorerLink* link = doc.GetExplorer();
    // The list is the complete new state. With key 7 alone in it the three earlier nodes go, so
    // goal must not be used once this change has run.
    std::thread worker([link] { link->TurnpointsChanged(1, {{7, "TO  Take Off: Z"}}); });
    worker.join();
    EXPECT_EQ(Labels(turnpoints), expected);
    EXPECT_TRUE(WaitFor([&] { return Labels(turnpoints) == std::vector<std::string>{"TO  Take Off: Z"}; }));
    EXPECT_EQ(ItemTexts(Explorer(), turnpoints), std::vector<std::string>{"TO  Take Off: Z"});

    // The label comes with the call and is shown as given: the task's row has not been changed
    // here.
    Explorer().TaskChanged(1, "Ridge 2");
    EXPECT_EQ(Find().FindTaskNode(1)->label, "Ridge 2");
}

TEST_F(ExplorerServicesTest, AddWaypointToTaskAddsTheLastTurnpointAndRelabelsTheOldGoal)
{
    Explorer().SetLatestTask(1);
    // Waypoint 2 is B02, already the goal of task 1, so the same waypoint comes to stand in the
    // task twice. The old goal turns into an entry point and the added turnpoint takes over the
    // goal label.
    Explorer().SelectNode(Find().FindEventWaypointsNode(1)->FindChild(ItemData(kWaypoint, 2)));
    frame->Action(Command::AddWptToTask)->trigger();
    const Node* turnpoints = Find().FindTaskWaypointsNode(1);
    EXPECT_EQ(Labels(turnpoints),
              (std::vector<std::string>{"TO  Take Off: A01", "2  Entry Point: B02", "GOAL  Goal Field: B02"}));
    EXPECT_EQ(Explorer().SelectedNode(), turnpoints->children.back().get());
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTaskTurnpoint where tasPk=1"), 3);
}

TEST_F(ExplorerServicesTest, NewTaskIsRefusedWhilePilotsShareATracker)
{
    // This check looks at the trackers of the pilots, while the one before live tracking looks at
    // those of the results. Pilots 2 and 4 share number 77, so the prompt gives the number
    // followed by both names.
    Sql("update tblPilot set pilTracker=77 where pilPk in (2, 4)");
    frame->Action(Command::NewTask)->trigger();
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Duplicate trackers in tblPilot:\r\n- 77 = 0005. Bob Cole = "
                                                       "0005. Dan Eck"});
    EXPECT_EQ(QueryInt(Path(), "select count(*) from tblTask"), 4);
}

// Refresh rebuilds the tree from the database: a change the explorer was not told of shows, and
// with the change undone the tree is the one before.
TEST_F(ExplorerServicesTest, RefreshRebuildsTheTreeFromTheDatabase)
{
    // The trees are compared as text because Refresh rebuilds the nodes, and pointers taken before
    // it must not be used after it.
    const std::string before = Dump(Explorer().Model().Root());
    const std::string name = app.GetDatabase()->QueryValue("select tasName from tblTask where tasPk=1")->AsText();
    Sql("update tblTask set tasName='Renamed Behind' where tasPk=1");
    frame->Action(Command::Refresh)->trigger();
    EXPECT_NE(Dump(Explorer().Model().Root()).find("Renamed Behind"), std::string::npos);

    // The name is bound as a parameter, so whatever characters it holds go back as they were read.
    app.GetDatabase()->Execute("update tblTask set tasName=? where tasPk=1", {name});
    frame->Action(Command::Refresh)->trigger();
    EXPECT_EQ(Dump(Explorer().Model().Root()), before);
}

TEST_F(ExplorerServicesTest, ATaskKeyBeyondTheLeaderBoardsIsReported)
{
    // A leader board key adds the task to multiples of 65536, as 2 * 65536 + 17 does for task 17.
    // 70000 is above 65535 and would run into the part above it, so it has to be reported.
    Sql("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (70000, 1, 1, 'Big', 46004)");
    frame->Action(Command::Refresh)->trigger();
    // Calling back() on an empty list is undefined, so this check must end the test first.
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_NE(prompt.Texts().back().find("leader board variant with key 70000"), std::string::npos);
}

TEST_F(ExplorerServicesTest, NewScoringMethodsAndSummingsGetTheirNodes)
{
    CDBScoring method(app.GetDatabase());
    // NewRecord gets the explorer link, adds the node through it and returns the new key. The
    // nodes are found by that key, with no Refresh in between.
    const int scoring = method.NewRecord(doc.GetExplorer());
    CDBSumming summing(app.GetDatabase());
    const int sum = summing.NewRecord(doc.GetExplorer());
    const Node* methodNode = Explorer().Model().Find(ItemData(kScoringMethod, static_cast<uint32_t>(scoring)));
    ASSERT_NE(methodNode, nullptr);
    EXPECT_EQ(methodNode->label, "<new method>");
    EXPECT_EQ(methodNode->parent, Explorer().Model().Find(ItemData(kScoring, 0)));
    const Node* summingNode = Explorer().Model().Find(ItemData(kSumming, static_cast<uint32_t>(sum)));
    ASSERT_NE(summingNode, nullptr);
    EXPECT_EQ(summingNode->label, "<new method> (Standard Sum)");
    EXPECT_EQ(summingNode->image, image::Sum);
}

}  // namespace explorer
