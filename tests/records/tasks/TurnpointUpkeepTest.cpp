/*
 * Checks that changes to a task's turnpoint rows leave the order, role flags and distances
 * consistent, and that the explorer is handed the new list. The fixture builds one task and eight
 * waypoints; a test writes rows straight into the table, calls CDBTask or CDBTaskWp, and reads the
 * columns and the recorded list back. Role flags are bits that add up: 1 take-off, 2 start, 4 end
 * of speed section, 8 goal.
 */
#include <gtest/gtest.h>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "platform/Text.h"
#include "support/CompetitionFile.h"

namespace {

// Keeps the turnpoint list the explorer was handed last, as "key label".
class RecordingLink : public ExplorerLink {
public:
    void TurnpointsChanged(int taskKey, const std::vector<TurnpointLabel>& turnpoints) override
    {
        task = taskKey;
        shown.clear();
        for (const TurnpointLabel& turnpoint : turnpoints)
            shown.push_back(text::Format("%d %s", turnpoint.key, turnpoint.label));
    }
    int task = 0;
    std::vector<std::string> shown;
};

// Task 7 of event 1 with rows keyed 70 + order on waypoints along the equator's meridian.
class TurnpointUpkeepTest : public ::testing::Test {
protected:
    TurnpointUpkeepTest()
    {
        file.Exec("insert into tblParams (gapPk) values (1);"
                  "insert into tblEvent (evtPk, gapPk, evtDefType, evtDefRadius) values (1, 1, 1, 400);"
                  "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) "
                  "values (7, 1, 1, 'Day', 42554.0, 1)");
        // Waypoint key i + 1 is named Wi and lies i times 0.0899322 degrees north, so neighbours
        // are the same distance apart.
        for (int i = 0; i < 8; ++i)
            file.Exec(text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
                                   "values (%d, 1, 'W%d', %d, 0)",
                                   i + 1, i, static_cast<int>(std::lround(i * 0.0899322 * 11930464.711111112))));
    }
    // Writes one row for each flag value, on waypoints 1, 2, 3 and so on, so eight values are the
    // limit. The flags are stored as given, even where they make no valid course. The keys start
    // at 70 on each call, so old rows must be deleted first.
    void Rows(std::initializer_list<int> flags)
    {
        int order = 0;
        for (const int f : flags) {
            file.Exec(text::Format("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType) "
                                   "values (%d, 7, %d, %d, %d, 1)",
                                   70 + order, order + 1, order, f));
            ++order;
        }
    }
    std::string Column(const char* column)
    {
        return file.Text(text::Format("select group_concat(%s, ',') from (select %s from tblTaskTurnpoint "
                                      "where tasPk=7 order by ttpOrder)",
                                      column, column));
    }
    // Stores the type before opening the task, so that the record reads it. A key of 0 names no
    // start or no end of speed section.
    void Update(int startKey, int esKey, int type = 1)
    {
        file.Exec(text::Format("update tblTask set tasTaskType=%d where tasPk=7", type));
        CDBTask task(file.db.get());
        task.OpenOne(7);
        task.UpdateTurnpoints(&link, startKey, esKey);
    }

    TestServices services;
    CompetitionFile file;
    RecordingLink link;
};

TEST_F(TurnpointUpkeepTest, RecomputedFlagsAndDistances)
{
    Rows({0, 0, 0, 0});
    Update(71, 0);
    EXPECT_EQ(Column("ttpFlags"), "1,2,0,12");  // no ES after the start: the goal ends it
    // 0.0899322 degrees of the meridian at the equator: 9944 m a leg.
    EXPECT_EQ(Column("ttpGpsDist"), "0,9944,19888,29832");
    // Three legs of 9944 m.
    EXPECT_EQ(file.Number("select tasGPSDistance from tblTask where tasPk=7"), 29832);
    EXPECT_EQ(file.Number("select tasGround from tblTask where tasPk=7"), 0);
    EXPECT_EQ(link.task, 7);
    EXPECT_EQ(link.shown, (std::vector<std::string>{"70 TO  Take Off: W0", "71 1 SS Entry Start: W1",
                                                    "72 2  Entry Point: W2", "73 GOAL ES Goal Field: W3"}));

    Update(0, 0, 3);  // open distance keeps no speed section
    EXPECT_EQ(Column("ttpFlags"), "1,0,0,8");

    // The type is back to 1, a race. Take-off and start share the first row, 1 + 2 = 3, and the
    // goal is the end of the speed section too, 8 + 4 = 12.
    Update(70, 0);  // a start at take-off is a ground start
    EXPECT_EQ(Column("ttpFlags"), "3,0,0,12");
    EXPECT_EQ(file.Number("select tasGround from tblTask where tasPk=7"), 1);
    EXPECT_EQ(link.shown.front(), "70 TO SS Ground Start: W0");
}

TEST_F(TurnpointUpkeepTest, RefreshTaskSetsOrClearsRolesAndKeepsItsRow)
{
    Rows({1, 0, 0, 0, 8});
    CDBTaskWp row(file.db.get());
    row.OpenForTask(7);
    row.MoveTo(72);
    // The keys name the new start and end of speed section, not the current row. A key of -1, as
    // below, takes the role away, and the record stays on row 72 both times.
    row.RefreshTask(&link, 71, 73);
    EXPECT_EQ(Column("ttpFlags"), "1,2,0,4,8");
    EXPECT_EQ(row.m_ttpPk, 72);
    EXPECT_EQ(link.shown[3], "73 3 ES End Point: W3");

    row.RefreshTask(&link, -1, -1);
    EXPECT_EQ(Column("ttpFlags"), "1,0,0,0,8");
    EXPECT_EQ(row.m_ttpPk, 72);
    EXPECT_EQ(row.GetRecordCount(), 5);
}

TEST_F(TurnpointUpkeepTest, SingleRowIsTakeOffOnly)
{
    // The lone row is written as a goal to show that the update turns it into the take-off.
    Rows({8});
    Update(0, 0);
    EXPECT_EQ(Column("ttpFlags"), "1");
    EXPECT_EQ(file.Number("select tasGPSDistance from tblTask where tasPk=7"), 0);

    CDBTask task(file.db.get());
    task.OpenOne(7);
    // The explorer is told of the deletion as well, with an empty list.
    task.DeleteTurnpoints(&link);
    EXPECT_EQ(file.Number("select count(*) from tblTaskTurnpoint"), 0);
    EXPECT_EQ(link.task, 7);
    EXPECT_TRUE(link.shown.empty());
}

TEST_F(TurnpointUpkeepTest, InsertMovesLaterRowsAndKeepsOrdersUnique)
{
    Rows({1, 0, 0, 0, 8});
    // Puts waypoint 6 (W5) after row 72. The radius of -1 takes the event's default of 400, and
    // rows 73 and 74 move from orders 3 and 4 to 4 and 5.
    const int key = CDBTaskWp::InsertTurnpoint(file.db.get(), &link, 72, 7, 6, -1, 0, -1, true);
    EXPECT_EQ(key, 75);
    EXPECT_EQ(Column("ttpPk"), "70,71,72,75,73,74");
    EXPECT_EQ(Column("ttpOrder"), "0,1,2,3,4,5");
    EXPECT_EQ(file.Number("select ttpRadius from tblTaskTurnpoint where ttpPk=75"), 400);
    ASSERT_EQ(link.shown.size(), 6u);
    EXPECT_EQ(link.shown[3], "75 3  Entry Point: W5");
    EXPECT_EQ(link.shown[4], "73 4  Entry Point: W3");

    // At the end after a start, the new row is the ES.
    file.Exec("delete from tblTaskTurnpoint; ");
    // Possible because the table was just emptied: the keys 70 and 71 are used again.
    Rows({1, 2});
    const int es = CDBTaskWp::InsertTurnpoint(file.db.get(), &link, CDBTaskWp::kAtEnd, 7, 3, 1000, 0, -1, false);
    EXPECT_EQ(file.Number(text::Format("select ttpFlags from tblTaskTurnpoint where ttpPk=%d", es)), 4);
    EXPECT_EQ(file.Number(text::Format("select ttpOrder from tblTaskTurnpoint where ttpPk=%d", es)), 2);
    // Without the update the list is handed over all the same, with the stored roles.
    ASSERT_EQ(link.shown.size(), 3u);
    EXPECT_EQ(link.shown[2], text::Format("%d 2 ES End Point: W2", es));
}

TEST_F(TurnpointUpkeepTest, MoveRowsAndMovePermissions)
{
    Rows({1, 0, 2, 4, 0, 0, 8});
    file.Exec("update tblTaskTurnpoint set ttpType=2 where ttpPk=72");
    // Rows 73 and 74 change places here. The second call takes the row then at order 3, which is
    // 74, to order 5, while 73 and 75 each move up by one.
    CDBTaskWp::MoveRows(file.db.get(), 7, 3, 1, 0, -1);
    EXPECT_EQ(Column("ttpPk"), "70,71,72,74,73,75,76");
    CDBTaskWp::MoveRows(file.db.get(), 7, 3, 1, 2, 0);
    EXPECT_EQ(Column("ttpPk"), "70,71,72,73,75,74,76");

    CDBTaskWp row(file.db.get());
    row.OpenOne(73);  // the ES right after the start
    EXPECT_FALSE(row.CanMoveUp());
    row.OpenOne(72);  // the start right before the ES
    EXPECT_FALSE(row.CanMoveDown());
    file.Exec("update tblTaskTurnpoint set ttpType=1 where ttpPk=72");  // an entry start takes two rows
    // Opened again so that the record holds the changed type.
    row.OpenOne(72);
    EXPECT_TRUE(row.CanMoveDown());
    row.OpenOne(70);
    EXPECT_FALSE(row.CanMoveUp());
    EXPECT_TRUE(row.CanMoveDown());
    row.OpenOne(76);
    EXPECT_FALSE(row.CanMoveDown());
    EXPECT_TRUE(row.CanMoveUp());
}

TEST_F(TurnpointUpkeepTest, ClearSpeedSectionTurnsGoalLineIntoPlainGoal)
{
    Rows({1, 2, 4, 8});
    // A type and radius unlike the plain goal's, so that the change to type 0 and 400 m shows at
    // the end.
    file.Exec("update tblTaskTurnpoint set ttpType=5, ttpRadius=200 where ttpPk=73");
    file.Exec("update tblTask set tasTaskType=3 where tasPk=7");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.ClearSpeedSection(&link);
    EXPECT_EQ(Column("ttpFlags"), "1,0,0,8");
    EXPECT_EQ(link.shown, (std::vector<std::string>{"70 TO  Take Off: W0", "71 1  Entry Point: W1",
                                                    "72 2  Entry Point: W2", "73 GOAL  Goal Field: W3"}));
    EXPECT_EQ(file.Text("select ttpType || ',' || ttpRadius from tblTaskTurnpoint where ttpPk=73"), "0,400");
}

}  // namespace
