/*
 * Compares a scored competition with a reference copy of its database and checks the grid that
 * shows the differences. Each test scores the task, copies the database as gold, changes one side
 * and fills the grid again. Compared values take two columns, the tested value and then the
 * reference, and the last column holds a status that is empty when the row agrees. Changes must
 * come after the copy to show up as differences; anything both sides should share has to be set
 * before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TaskPageFixture.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/publish/CompareGrids.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBSumming.h"

namespace {

// The task fixture scored, and a copy of it as the reference that each test then changes.
class CompareGridsTest : public TaskPageFixture {
protected:
    // Scores first, so that the copy contains the same points as the tested database.
    void MakeGold(int methodKey = CDBScoring::kDefaultKey)
    {
        ScoredMethod(methodKey);
        const std::filesystem::path path = file.dir / "gold.aer";
        // SQLite refuses this inside a transaction or when the target file already has content, so
        // a test can call MakeGold only once.
        db->Execute("vacuum into ?", {path.string()});
        gold = std::make_unique<SqliteDatabase>(path);
    }
    void Gold(const std::string& sql) { gold->ExecuteScript(sql); }

    // Fills the shared grid and returns it. Before MakeGold the gold pointer is null, which the
    // comparison answers with a single row.
    GridModel& CompareTask(int methodKey = CDBScoring::kDefaultKey)
    {
        CDBScoring method(db);
        method.OpenOne(methodKey);
        TaskComparison(grid, gold.get()).Fill(method, methodKey, kTask);
        return grid;
    }
    GridModel& CompareEvent()
    {
        CDBScoring method(db);
        method.OpenOne(CDBScoring::kDefaultKey);
        EventComparison(grid, gold.get()).Fill(method, CDBScoring::kDefaultKey, 1, kEvent);
        return grid;
    }
    // Reads the last column, whose index changes with the task: 22 normally, 26 for a stopped task
    // and 6 for the event of one task.
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> statuses;
        for (int row = 0; row < grid.RowCount(); ++row)
            statuses.push_back(grid.Cell(row, grid.ColumnCount() - 1));
        return statuses;
    }

    // Destroyed before the base fixture's members, so the copy is closed while its directory still
    // exists.
    std::unique_ptr<SqliteDatabase> gold;
    GridModel grid;
};

TEST_F(CompareGridsTest, IdenticalFilesDifferNowhere)
{
    MakeGold();
    CompareTask();
    EXPECT_EQ(grid.ColumnCount(), 23);
    // The same header appears twice because the two columns form a pair. The second stays empty
    // while the values agree, as cells 2 and 3 of the first row show.
    EXPECT_EQ(grid.Columns()[2].header, "Start");
    EXPECT_EQ(grid.Columns()[3].header, "Start");
    // Every pilot but the absent one, each without a status.
    EXPECT_EQ(Statuses(), std::vector<std::string>(6));
    EXPECT_EQ(grid.Cell(0, 0), "0101");
    EXPECT_EQ(grid.Cell(0, 2), "12:00:00");
    EXPECT_EQ(grid.Cell(0, 3), "");
}

TEST_F(CompareGridsTest, PilotDifferences)
{
    MakeGold();
    // Only the reference is changed. Rows follow the pilots without number 6, so pilot 3 is in row
    // 2 and pilot 7 in row 5.
    Gold("update tblPilot set pilCompId=100 where pilPk=1;"
         "update tblPoints set ptsScore=ptsScore + 7000 where resPk in (select resPk from tblResult where pilPk=3);"
         "delete from tblResult where pilPk=7");
    CompareTask();
    // The absent pilot 6 is left out on both sides; pilot 7 has no reference.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"PILOT MISMATCH", "", "DIFFS", "", "", "TEST LONGER THAN GOLD"}));
    EXPECT_EQ(grid.Cell(0, 0), "0101 != 0100");
    EXPECT_EQ(grid.Cell(2, 0), "0103");
    // Scores are stored in thousandths: 7000 more in the reference makes the tested score 7 points
    // lower. The reference score before the first space is left unchecked.
    EXPECT_EQ(grid.Cell(2, 21).substr(grid.Cell(2, 21).find(' ')), " (- 7)");
}

TEST_F(CompareGridsTest, ResultTypesAndAveragePoints)
{
    MakeGold();
    // Each status names the tested side first. Clearing the flags of pilot 4 in the reference
    // gives a difference because the tested result carries the average flag.
    Gold(text::Format("update tblResult set resRealType=8 where pilPk=1;"
                      "update tblResult set resFlags=%d where pilPk=3;"
                      "update tblResult set resFlags=0 where pilPk=4",
                      ResultFlag::kAverage));
    CompareTask();
    EXPECT_EQ(Statuses()[0], "TEST GOAL, GOLD MISS");
    EXPECT_EQ(Statuses()[2], "TEST NORMAL, GOLD LTA");
    EXPECT_EQ(Statuses()[3], "TEST LTA, GOLD NORMAL");
}

TEST_F(CompareGridsTest, StoppedTaskComparesAltitudeAndAdjustedDistance)
{
    // The task is stopped before the copy, so both sides are stopped. That adds two pairs of
    // columns to the usual 23.
    StopTask();
    MakeGold();
    Gold("update tblResult set resAltStop=400, resDistStop=31000 where pilPk=3");
    CompareTask();
    ASSERT_EQ(grid.ColumnCount(), 27);
    EXPECT_EQ(grid.Columns()[12].header, "Altitude");
    EXPECT_EQ(grid.Columns()[15].header, "Adj Dist");
    EXPECT_EQ(grid.Cell(2, 12), "+420");
    // The bracket is tested minus reference: 420 - 400 = 20.
    EXPECT_EQ(grid.Cell(2, 13), "400 (+ 20)");
    EXPECT_EQ(grid.Cell(2, 15), "31.00 (+ 1.00)");
    EXPECT_EQ(Statuses()[2], "DIFFS");
}

TEST_F(CompareGridsTest, TeamsAreSeparatedByEmptyRows)
{
    constexpr int kNations = 2;
    // The results carry the origin that makes the team.
    Exec("update tblResult set oriPk=894 where pilPk=3; update tblResult set oriPk=250 where pilPk=%d", kMarkupPilot);
    MakeGold(kNations);
    CompareTask(kNations);
    std::vector<int> teamRows;
    for (int row = 0; row < grid.RowCount(); ++row)
        if (grid.Cell(row, 0).starts_with("t"))
            teamRows.push_back(row);
    ASSERT_EQ(teamRows.size(), 3u);
    EXPECT_EQ(teamRows[0], 0);
    // The first team starts in row 0, so only the later two have a separating row above them.
    for (int team : {teamRows[1], teamRows[2]}) {
        EXPECT_EQ(grid.Cell(team - 1, 0), "");
        EXPECT_EQ(grid.Cell(team - 1, 1), "");
    }
    for (const std::string& status : Statuses())
        EXPECT_EQ(status, "");
}

TEST_F(CompareGridsTest, EventStandingsMarkChangedTaskScores)
{
    // The standings are set up and scored before the copy, so that both databases hold the same
    // ones.
    Exec("update tblSumming set sumTarget=3, sumIncludeLV=1 where sumPk=1");
    CDBPilotMap(db).RebuildAll();
    {
        CDBScoring method(db);
        method.OpenOne(CDBScoring::kDefaultKey);
        CDBSumming summing(db);
        summing.OpenOne(1);
        summing.ScoreOverall(method, kEvent);
    }
    MakeGold();
    CompareEvent();
    // One task: ID, Name, the task twice, Score twice and the status.
    EXPECT_EQ(grid.ColumnCount(), 7);
    EXPECT_EQ(grid.Columns()[2].header, "T1");
    ASSERT_GT(grid.RowCount(), 0);
    EXPECT_EQ(Statuses(), std::vector<std::string>(grid.RowCount()));

    // Changes the stored points of pilot 1, who is in the first row, in the reference only;
    // nothing is scored again there.
    Gold("update tblPoints set ptsScore=ptsScore + 5000 where resPk in (select resPk from tblResult where pilPk=1)");
    CompareEvent();
    EXPECT_EQ(Statuses()[0], "DIFFS");
    // Column 3 is the reference half of the task's pair.
    EXPECT_EQ(grid.Cell(0, 3).substr(0, 3), "!= ");
}

TEST_F(CompareGridsTest, WithoutReferenceOnlyOneRowSaysSo)
{
    // MakeGold was not called, so there is no reference to compare with.
    CompareTask();
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cell(0, 0), kNoGoldDatabase);
    CompareEvent();
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cell(0, 0), kNoGoldDatabase);
    // Nothing was scored for it.
    EXPECT_EQ(file.Number("select count(*) from tblPoints where ptsScore <> 0"), 0);
}

}  // namespace
