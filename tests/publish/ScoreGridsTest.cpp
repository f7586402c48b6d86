/*
 * Fills grids with task results and overall standings from small databases and checks the cells as
 * text, then checks the functions that write the difference between a test value and a gold value
 * into a cell. Both fixtures keep one GridModel per test, and their Fill opens a method and writes
 * its results into that grid. A second Fill therefore shows what is replaced and what stays. Ranks
 * by team build on points already stored for the pilots, so those must be scored or set first. The
 * comparisons at the end need no database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TaskPageFixture.h"
#include "aerotally/publish/ScoreGrids.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBScoring.h"
#include "platform/OleDateTime.h"

namespace {

// The row whose number cell reads `id`; -1 when none does.
int RowOf(const GridModel& grid, const std::string& id, int idColumn = 1)
{
    // The first match from the top counts. An empty id with another column finds the first row
    // that is blank there, which is how the team test finds its separator.
    for (int row = 0; row < grid.RowCount(); ++row)
        if (grid.Cell(row, idColumn) == id)
            return row;
    return -1;
}

std::vector<std::string> Headers(const GridModel& grid)
{
    std::vector<std::string> headers;
    for (const GridColumn& column : grid.Columns())
        headers.push_back(column.header);
    return headers;
}

std::vector<std::string> Column(const GridModel& grid, int column)
{
    std::vector<std::string> cells;
    for (int row = 0; row < grid.RowCount(); ++row)
        cells.push_back(grid.Cell(row, column));
    return cells;
}

class TaskGridTest : public TaskPageFixture {
protected:
    // Replaces the rows of the shared grid, so cells read before a second call no longer describe
    // it.
    GridModel& Fill(int methodKey = CDBScoring::kDefaultKey)
    {
        CDBScoring method(db);
        // The method is loaded before the grid gets it; the key goes along separately, which lets
        // a missing method be named in the message.
        method.OpenOne(methodKey);
        TaskGrid(grid).Fill(method, methodKey, kTask);
        return grid;
    }
    GridModel grid;
};

TEST_F(TaskGridTest, ColumnsFollowTheTaskAndStayWhileTheLayoutDoesNot)
{
    Fill();
    EXPECT_EQ(Headers(grid),
              (std::vector<std::string>{"Rank", "ID", "Name", "Nation", "Glider", "Start", "Finish", "Time", "Speed",
                                        "Distance", "Spd P", "Dep P", "Arr P", "Dst P", "Score", ""}));
    EXPECT_EQ(grid.Columns()[9].align, CellAlign::Right);
    EXPECT_EQ(grid.RowCount(), 6);  // the absent pilot is not listed
    // Taken before the second Fill, so that an unneeded rebuild would show as a changed number.
    const int layout = grid.LayoutVersion();

    // Another task of the same layout clears only the rows.
    Fill();
    EXPECT_EQ(grid.LayoutVersion(), layout);
    EXPECT_EQ(grid.RowCount(), 6);

    StopTask();
    Fill();
    // A stopped task adds two columns behind "Distance": 16 + 2 = 18. The later ones move by two,
    // so "Dep P" goes from 11 to 13. The indexes below depend on this count, hence the assertion.
    ASSERT_EQ(grid.ColumnCount(), 18);
    EXPECT_EQ(grid.Columns()[10].header, "Altitude");
    EXPECT_EQ(grid.Columns()[11].header, "Adj Dist");
    EXPECT_NE(grid.LayoutVersion(), layout);

    // Same number of columns, another departure column: rebuilt all the same.
    SetUsage(PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kLeadOut);
    // "LO P" takes the place of "Dep P" at 13 and the count does not change, so comparing counts
    // alone would keep the old header.
    Fill();
    EXPECT_EQ(grid.Columns()[13].header, "LO P");
}

TEST_F(TaskGridTest, CellsOfEachKindOfResult)
{
    Exec("update tblResult set resFlags=resFlags | %d where pilPk=1", ResultFlag::kAdjusted);
    // The key of the result is looked up by pilot and task, since the fixture assigns it.
    Exec("insert into tblAdjust (adjPk, resPk, adjType, adjValue) select 1, resPk, 5, 2000 from tblResult where "
         "pilPk=1 and tasPk=%d",
         kTask);
    Fill();

    const int goal = RowOf(grid, "0101");
    // RowOf answers -1 for a pilot who is not listed, which must not be used as a row.
    ASSERT_GE(goal, 0);
    EXPECT_EQ(grid.Cell(goal, 0), "1");
    EXPECT_EQ(grid.Cell(goal, 5), "12:00:00");
    EXPECT_EQ(grid.Cell(goal, 6), "13:00:00");
    EXPECT_EQ(grid.Cell(goal, 7), "01:00:00");
    EXPECT_EQ(grid.Cell(goal, 9), "60.00");
    EXPECT_TRUE(grid.Cell(goal, 14).ends_with(" (+)")) << grid.Cell(goal, 14);

    // Landed out without a start: no start time, no speed-section cells.
    const int landed = RowOf(grid, "0103");
    EXPECT_EQ(grid.Cell(landed, 5), "");
    EXPECT_EQ(grid.Cell(landed, 6), "");
    EXPECT_EQ(grid.Cell(landed, 9), "30.00");

    // Did not fly: the type in "Start" and nothing else.
    const int dnf = RowOf(grid, "0105");
    EXPECT_EQ(grid.Cell(dnf, 0), "DNF");
    EXPECT_EQ(grid.Cell(dnf, 5), "DNF");
    // Starts after "Start" at 5, the one result column that holds the type, and runs to the last
    // column.
    for (int column = 6; column < grid.ColumnCount(); ++column)
        EXPECT_EQ(grid.Cell(dnf, column), "") << column;

    // Average points: the type and the score only.
    const int average = RowOf(grid, "0104");
    EXPECT_EQ(grid.Cell(average, 5), "LO");
    EXPECT_EQ(grid.Cell(average, 9), "");
    EXPECT_FALSE(grid.Cell(average, 14).empty());
}

TEST_F(TaskGridTest, TeamGridPartsTheTeams)
{
    Fill();  // the default method stores the points the others rank
    Fill(3);
    EXPECT_EQ(grid.ColumnCount(), 7);
    // One team, an empty row, the other team.
    const int separator = RowOf(grid, "", 2);
    // Row 0 is the team and row 1 its first pilot, so the separator can come at row 2 at the
    // earliest.
    ASSERT_GT(separator, 1);
    EXPECT_EQ(grid.Cell(separator, 1), "");
    // The next team follows directly, with no second empty row.
    EXPECT_FALSE(grid.Cell(separator + 1, 2).empty());
    EXPECT_FALSE(grid.Cell(separator + 1, 5).empty());
    EXPECT_EQ(grid.Cell(0, 1), "");  // a team row: no pilot number
    EXPECT_EQ(grid.Cell(1, 0), "");  // a pilot row: no rank
}

TEST_F(TaskGridTest, MissingMethodShowsAMessageInsteadOfScoring)
{
    CDBScoring method(db);
    // The database has no method 9. Fill must still leave a readable grid, with the message as its
    // only row.
    method.OpenOne(9);
    TaskGrid(grid).Fill(method, 9, kTask);
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cell(0, 0), MissingMethodText(9));
}

// One finished event with one task; origin teams of two: Austria (40) 300 + 200, Zambia (894)
// 400 + 100, France (250) 300, Belgium (56) nothing; a second event's task gives everybody 100.
// Method 2 ranks these nations; summing 2 ranks pilots per event for method 4.
class OverallGridTest : public ScoringFixture {
protected:
    static constexpr int kRanking = 2;
    static constexpr int kEverybody = 4;

    OverallGridTest()
    {
        Exec("update tblCompetition set comFormula=1;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96 where gapPk=1;"
             "update tblSumming set sumTarget=3, sumIncludeLV=1 where sumPk=1");
        AddEvent(1);
        AddTask(1, 1);
        AddEvent(2);
        AddTask(2, 2);
        Exec("update tblEvent set evtFinished=1");
        // Nation codes by pilot number: pilots 1 and 2 form Austria, 3 and 4 Zambia, while 5 and 6
        // are alone in their teams.
        const int origins[] = {40, 40, 894, 894, 250, 56};
        for (int pilot = 1; pilot <= 6; ++pilot)
            AddPilot(pilot, "P", false, origins[pilot - 1]);
        AddMethod(2, 1, "Nations", "scrTeam=2, scrMaxTm=2, scrPerTsk=1");
        AddSumming(kRanking, 3);
        Exec("update tblSumming set sumFormula=3 where sumPk=%d", kRanking);
        AddMethod(kEverybody, 0, "Everybody");
        RegisterAll();
        CDBPilotMap(db).RebuildAll();
        // In whole points, one per pilot of the first task; points are stored in thousandths, so
        // 300 becomes 300000.
        const int scores[] = {300, 200, 400, 100, 300, 0};
        for (int pilot = 1; pilot <= 6; ++pilot) {
            SetResult(pilot, 1, kLO, 20000);
            SetScore(pilot, 1, scores[pilot - 1] * 1000);
            SetResult(pilot, 2, kLO, 20000);
            // The same 100 points for everybody, so the second event raises totals without
            // changing the order of pilots.
            SetScore(pilot, 2, 100000);
        }
    }

    GridModel& Fill(int methodKey, int summingKey, int eventKey)
    {
        CDBScoring method(db);
        method.OpenOne(methodKey);
        OverallGrid(grid).Fill(method, methodKey, summingKey, eventKey);
        return grid;
    }
    GridModel grid;
};

TEST_F(OverallGridTest, PilotsRankedWithTheirTaskScores)
{
    Fill(1, 1, 1);
    EXPECT_EQ(Headers(grid), (std::vector<std::string>{"Rank", "ID", "Name", "Nation", "Glider", "T1", "Score", ""}));
    // Pilot 6 has no points and is not listed.
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"0103", "0101", "0105", "0102", "0104"}));
    // Pilots 1 and 5 share rank 2 with 300 points each, and the next one is fourth, not third.
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "2", "2", "4", "5"}));
    EXPECT_EQ(grid.Cell(0, 5), "400");
    EXPECT_EQ(grid.Cell(0, 6), "400");

    // The competition has a column per counting task.
    Fill(1, 1, 0);
    // One task column more than the eight above, which moves the score from 6 to 7: 400 + 100 =
    // 500 for pilot 3.
    EXPECT_EQ(grid.ColumnCount(), 9);
    EXPECT_EQ(grid.Cell(0, 7), "500");
}

TEST_F(OverallGridTest, StandingsListThePilotsWithoutAPilotMapBuiltBeforehand)
{
    // The constructor has built the map, so it is emptied here; Fill has to cope without it.
    Exec("delete from tblPilotMap");
    Fill(1, 1, 1);
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"0103", "0101", "0105", "0102", "0104"}));
}

TEST_F(OverallGridTest, CompetitionTeamsShareRanksAndEndAtTheFirstWithoutPoints)
{
    Fill(2, 1, 0);
    // Austria and Zambia 500 + 200, France 300 + 100; Belgium's 100 comes only from event 2.
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "1", "3", "4"}));
    // The score stands before the last, untitled column. Counting from the end keeps the check
    // independent of the columns between.
    EXPECT_EQ(Column(grid, grid.ColumnCount() - 2), (std::vector<std::string>{"700", "700", "400", "100"}));

    // Without its points of event 2 Belgium totals 0 and ends the list.
    SetScore(6, 2, 0);
    // Nothing is scored again in between: the changed points must reach the totals through Fill
    // alone.
    Fill(2, 1, 0);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "1", "3"}));
    EXPECT_EQ(grid.Cell(2, 2), "France");
    // France's share from the first event, 300 of its total of 400.
    EXPECT_EQ(grid.Cell(2, 5), "300");
}

TEST_F(OverallGridTest, EventTeamsWithTheirPilotsBetweenEmptyRows)
{
    Fill(2, 1, 1);
    // Team row, its pilots, an empty row before the next team.
    EXPECT_EQ(grid.Cell(0, 0), "1");
    EXPECT_EQ(grid.Cell(0, 1), "");
    EXPECT_FALSE(grid.Cell(1, 1).empty());
    EXPECT_EQ(grid.Cell(1, 0), "");
    // Teams have two pilots, so rows 1 and 2 hold the first team's and row 3 is the empty one.
    EXPECT_EQ(Column(grid, 1)[3], "");
    EXPECT_EQ(Column(grid, 2)[3], "");
    // The second team also has rank 1, as Austria and Zambia both total 500 in this event.
    EXPECT_EQ(grid.Cell(4, 0), "1");
}

TEST_F(OverallGridTest, RankingSummingHasAColumnPerEventAndDashesForMissingCells)
{
    // Pilot 4 has no overall in event 2.
    Exec("delete from tblOveralls where pilPk=4 and escPk=%d", CDBObject::MakeEscPk(2, kEverybody, kRanking));
    // Event 1 is asked for, yet the ranking covers both events. The overall deleted above must not
    // be made anew by Fill, or the dash would not appear.
    Fill(kEverybody, kRanking, 1);
    EXPECT_EQ(Headers(grid),
              (std::vector<std::string>{"Rank", "ID", "Name", "Nation", "Glider", "E1", "E2", "Score", ""}));
    const int absent = RowOf(grid, "0104");
    ASSERT_GE(absent, 0);
    // Column 6 is "E2", the event whose overall was deleted; "E1" at 5 still has its value.
    EXPECT_EQ(grid.Cell(absent, 6), "-");
    EXPECT_NE(grid.Cell(absent, 5), "-");
}

TEST(CompareCells, NumbersTextsAndKeys)
{
    GridModel grid;
    // The test value comes first, the gold one second. The cell shows the gold value and then test
    // minus gold: 12.36 - 12.34 = 0.02.
    EXPECT_TRUE(CompareNumber(grid, 12.36, 12.34, 2, 0, 3));
    EXPECT_EQ(grid.Cell(0, 3), "12.34 (+ 0.02)");
    EXPECT_TRUE(CompareNumber(grid, 10, 12, 0, 0, 4));
    EXPECT_EQ(grid.Cell(0, 4), "12 (- 2)");
    // Differences below the last decimal shown are none.
    EXPECT_FALSE(CompareNumber(grid, 12.341, 12.344, 2, 1, 3));
    EXPECT_EQ(grid.Cell(1, 3), "");

    EXPECT_FALSE(CompareText(grid, "300", "300", 2, 3));
    EXPECT_TRUE(CompareText(grid, "300", "(300)", 2, 4));
    EXPECT_EQ(grid.Cell(2, 3), "");
    // For texts the cell names just the gold one, and equal texts leave it empty.
    EXPECT_EQ(grid.Cell(2, 4), "!= (300)");

    // The key goes to column 0 in the given format and the name to column 1. The answer says which
    // of the two differs, and 0 means neither.
    EXPECT_EQ(CompareKey(grid, 7, 7, "Ann", "Ann", 3, "%04d"), 0);
    EXPECT_EQ(grid.Cell(3, 0), "0007");
    EXPECT_EQ(CompareKey(grid, 7, 7, "Ann", "Anna", 4, "%04d"), key_difference::kName);
    EXPECT_EQ(grid.Cell(4, 1), "Ann != Anna");
    EXPECT_EQ(CompareKey(grid, 7, 8, "Ann", "Ann", 5, "%04d"), key_difference::kKey);
    EXPECT_EQ(grid.Cell(5, 0), "0007 != 0008");
}

TEST(CompareCells, Times)
{
    const COleDateTime noon(2024, 5, 1, 12, 0, 0);
    const COleDateTime later(2024, 5, 1, 12, 0, 3);
    COleDateTime invalid;
    // Set by hand, so that the cases do not rest on what a default-constructed time counts as.
    invalid.SetStatus(COleDateTime::invalid);
    struct Case {
        COleDateTime test;
        COleDateTime gold;
        bool tolerate;
        bool differs;
        const char* cell;
    };
    // Differences are test minus gold in seconds, written behind the gold time. In the last case
    // an invalid gold time is tolerated: the cell stays empty, but the answer is still that the
    // two differ.
    const Case cases[] = {
        {noon, noon, false, false, ""},
        {invalid, invalid, false, false, ""},
        {later, noon, false, true, "12:00:00 (+ 3 s)"},
        {noon, later, false, true, "12:00:03 (- 3 s)"},
        {noon, invalid, false, true, "TEST VALID, GOLD INVALID"},
        {invalid, noon, false, true, "TEST INVALID, GOLD VALID"},
        {noon, invalid, true, true, ""},
    };
    for (const Case& c : cases) {
        // A new grid for each case, since a cell left from the one before could hide that nothing
        // was written.
        GridModel grid;
        EXPECT_EQ(CompareTime(grid, c.test, c.gold, 0, 2, c.tolerate), c.differs) << c.cell;
        EXPECT_EQ(grid.Cell(0, 2), c.cell);
    }
}

}  // namespace
