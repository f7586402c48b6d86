/*
 * Tests that the rows derived from methods, summings, events and registrations stay complete when
 * one of these is added, moved or deleted. The fixture fills a small competition through the
 * record classes; a test then changes it, through records or plain SQL, and counts rows or runs
 * the check on open, where no message means the tables agree. The derived rows form a chain:
 * tblOveralls refers to tblEventScoring by escPk, and tblPointsUse refers to tblOveralls by ovrPk.
 * Other tests cover the summing list, the refusal to delete a summing, and the score grids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScoringFixture.h"
#include "aerotally/db/PickList.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/ScoringRepairs.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"

namespace {

// Two events of two tasks and one, three pilots registered for both; summing 1 yields event
// and competition standings. The check on open runs with the scoring repairs.
class ScoringRecordsTest : public ScoringFixture {
protected:
    // RegisterAll has to come last: it makes rows from the events, tasks and pilots added so far
    // and for the levels that the target of summing 1 names.
    ScoringRecordsTest()
    {
        AddEvent(1);
        AddEvent(2);
        AddTask(1, 1);
        AddTask(2, 1);
        AddTask(3, 2);
        for (int pilot : {1, 2, 3})
            AddPilot(pilot, "P", pilot == 2);
        SetSummingTarget(1, 3);
        RegisterAll();
    }
    // The messages of the check on open; answers No unless told otherwise.
    std::vector<std::string> Check()
    {
        // The prompt collects texts across runs, so without clearing it a second check would also
        // return the messages of the first.
        services.prompt.Clear();
        TableCheck(*db).Run();
        return services.prompt.Texts();
    }
    long long Count(const std::string& sql) { return file.Number(sql); }

    // Declared before the scope that refers to it, so it is constructed first and destroyed last.
    ScoringRepairs repairs;
    ServiceScope<TableRepairs> repairsScope{repairs};
};

// The counts select rows by the digits of their keys. An escPk is method * 10000 + summing * 100 +
// event, with event 0 for the competition, and a tscPk is method * 1000 + task. So 20501 is event
// 1 of method 2 under summing 5, and escPk/100=205 finds that pair at every level.
TEST_F(ScoringRecordsTest, AddingAndDeletingMethodsAndSummingsKeepsEveryDerivedTable)
{
    ASSERT_EQ(Check(), std::vector<std::string>());

    CDBScoring method(db);
    EXPECT_EQ(method.AddScoring("Women", 0), 2);
    EXPECT_EQ(method.m_scrPk, 2);
    EXPECT_EQ(Check(), std::vector<std::string>());
    // Both levels of summing 1: 2 x 3 event rows and 3 competition rows, 3 tasks' use rows at
    // each level.
    EXPECT_EQ(Count("select count(*) from tblOveralls where escPk/10000=2"), 9);
    EXPECT_EQ(Count("select count(*) from tblPointsUse where tscPk/1000=2"), 18);

    CDBSumming summing(db);
    // The last argument is the wanted key: 0 takes the next free one, here 2, while the 5 further
    // down is used as given.
    EXPECT_EQ(summing.AddSumming("Events", SummingType::standard, 0), 2);
    EXPECT_EQ(summing.GetDescription(), "Events (Standard Sum)");
    EXPECT_EQ(Check(), std::vector<std::string>());

    // A method that names no summing is summed by the new summing's event overalls too.
    Exec("update tblScoring set sumPk=0 where scrPk=2");
    CDBSumming another(db);
    another.AddSumming("More", SummingType::standard, 5);
    // The new summing yields event standings only: one row per event (20501 and 20502), an overall
    // for each of 3 pilots in both, and a use row per pilot and task, 3 x 3 = 9.
    EXPECT_EQ(Count("select count(*) from tblEventScoring where sumPk=5 and scrPk=2"), 2);
    EXPECT_EQ(Count("select count(*) from tblOveralls where escPk/100=205"), 6);
    EXPECT_EQ(Count("select count(*) from tblPointsUse inner join tblOveralls on tblOveralls.ovrPk=tblPointsUse.ovrPk "
                    "where escPk/100=205"),
              9);
    // Method 2 names summing 1 again, so no method names summing 5 when it is deleted.
    Exec("update tblScoring set sumPk=1 where scrPk=2");

    // Deleting takes every dependent row along.
    another.OpenOne(5);
    EXPECT_TRUE(another.DeleteRecord(nullptr, false));
    // Dividing by 100 strips the event and the remainder strips the method: 20501 gives 205, then
    // 5.
    EXPECT_EQ(Count("select count(*) from tblOveralls where escPk/100%100=5"), 0);
    EXPECT_EQ(Count("select count(*) from tblEventScoring where sumPk=5"), 0);
    method.OpenOne(2);
    EXPECT_TRUE(method.DeleteRecord(nullptr, false));
    for (const char* sql :
         {"select count(*) from tblOveralls where escPk/10000=2",
          "select count(*) from tblPointsUse where tscPk/1000=2", "select count(*) from tblTaskScoring where scrPk=2",
          "select count(*) from tblEventScoring where scrPk=2"})
        EXPECT_EQ(Count(sql), 0) << sql;
    EXPECT_EQ(Check(), std::vector<std::string>());
}

TEST_F(ScoringRecordsTest, RetargetingASummingRelinksOnlyTheChangedLevel)
{
    // Method 2 moves to summing 2, which yields event standings.
    CDBSumming(db).AddSumming("Two", SummingType::standard, 2);
    CDBScoring(db).AddScoring("Women", 2);
    // Plain SQL moves the method without touching its derived rows. They are remade from the top
    // of the chain down, since overalls need their event-scoring rows and use rows need their
    // overalls.
    Exec("update tblScoring set sumPk=2 where scrPk=2");
    CDBEventScoring(db).RebuildForScoring(2, 2, 1);
    CDBOveralls(db).ResetForScoring(2, 2, 1);
    CDBPointsUse(db).ResetForScoring(2);
    ASSERT_EQ(Check(), std::vector<std::string>());
    // The level is a condition on the event digits: "<>0" counts event standings, "=0" the
    // competition's. The percent sign is doubled because the text passes through Format.
    const auto uses = [&](const char* level) {
        return Count(text::Format("select count(*) from tblPointsUse inner join tblOveralls on "
                                  "tblOveralls.ovrPk=tblPointsUse.ovrPk where escPk/100=202 and escPk%%100%s",
                                  level));
    };
    EXPECT_EQ(uses("<>0"), 9);

    // Target 3 asks for event and competition standings, target 2 for the competition alone. The
    // stored target is changed first and RetargetSumming is told which level comes or goes; the 9
    // use rows (3 pilots x 3 tasks) of the other level must survive.
    Exec("update tblSumming set sumTarget=3 where sumPk=2");
    CDBPointsUse(db).RetargetSumming(2, {.addCompetition = true});
    EXPECT_EQ(Check(), std::vector<std::string>());
    EXPECT_EQ(uses("<>0"), 9);
    EXPECT_EQ(uses("=0"), 9);

    Exec("update tblSumming set sumTarget=2 where sumPk=2");
    CDBPointsUse(db).RetargetSumming(2, {.removeEvents = true});
    EXPECT_EQ(Check(), std::vector<std::string>());
    EXPECT_EQ(uses("<>0"), 0);
    EXPECT_EQ(uses("=0"), 9);
}

TEST_F(ScoringRecordsTest, DefaultSummingAndSummingsInUseStay)
{
    CDBSumming summing(db);
    summing.OpenOne(1);
    std::string reasons;
    EXPECT_TRUE(summing.IsInUse(reasons));
    EXPECT_EQ(reasons, "\r\n- You cannot delete the default aggregator.\r\n- It is used by 1 scoring methods.");
    // Being in use makes DeleteRecord return false before anything is removed, so both the summing
    // and its overalls are still there.
    EXPECT_FALSE(summing.DeleteRecord(nullptr, false));
    EXPECT_EQ(Count("select count(*) from tblSumming where sumPk=1"), 1);
    EXPECT_GT(Count("select count(*) from tblOveralls"), 0);

    // An unknown formula number yields a text that contains the number. It is set in the record
    // only, not stored.
    summing.m_sumFormula = 9;
    EXPECT_EQ(summing.GetFormulaName(), "Invalid Formula Type: 9");
}

TEST_F(ScoringRecordsTest, SummingListStartsWithAllOveralls)
{
    CDBSumming summing(db);
    summing.AddSumming("Events", SummingType::finalRanking, 0);
    PickList list;
    // The 2 is the key to preselect, not a position. Key 0 stands for no particular summing and
    // comes first.
    CDBSumming::FillSummingCombo(db, list, 2);
    EXPECT_EQ(list.entries, (std::vector<PickList::Entry>{
                                {"All Overalls", 0}, {"Comp (Standard Sum)", 1}, {"Events (VYD Final Ranking)", 2}}));
    EXPECT_EQ(list.SelectedData(), 2);
    EXPECT_TRUE(CDBSumming::FindSumming(list, 1));
    EXPECT_EQ(list.SelectedData(), 1);
    EXPECT_FALSE(CDBSumming::FindSumming(list, 7));
}

TEST_F(ScoringRecordsTest, NewEventAndDeregistrationKeepTheRowsInStep)
{
    const int event = CDBEvent(db).CreateEvent();
    // One row, because there is a single method.
    EXPECT_EQ(Count(text::Format("select count(*) from tblEventScoring where evtPk=%d", event)), 1);
    EXPECT_EQ(Check(), std::vector<std::string>());

    // Leaving one of two events keeps the competition rows; leaving the last removes them.
    CDBGPS registrations(db);
    // Pilot 2 leaves event 1 but still flies event 2, whose one task keeps a use row at the event
    // level and one at the competition level, hence the 2 below.
    registrations.Deregister(2, 1);
    const auto rows = [&](int level) {
        return Count(text::Format("select count(*) from tblOveralls where pilPk=2 and escPk%%100=%d", level));
    };
    EXPECT_EQ(rows(1), 0);
    EXPECT_EQ(rows(0), 1);
    EXPECT_EQ(Count("select count(*) from tblPointsUse inner join tblOveralls on tblOveralls.ovrPk=tblPointsUse.ovrPk "
                    "where pilPk=2"),
              2);
    registrations.Deregister(2, 2);
    EXPECT_EQ(rows(0), 0);
    EXPECT_EQ(Count("select count(*) from tblGPS where pilPk=2"), 0);
}

TEST_F(ScoringRecordsTest, CheckOnOpenRepairsTheDerivedTables)
{
    // Damages each of the four derived tables once. Every damaged table asks its own question, so
    // four answers are queued before the run, and a further check must then find nothing to
    // report.
    Exec("delete from tblTaskScoring where tasPk=3; delete from tblEventScoring where evtPk=2;"
         "delete from tblOveralls where pilPk=3; delete from tblPointsUse where usePk %% 3 = 0");
    for (int i = 0; i < 4; ++i)
        services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(TableCheck(*db).Run());
    EXPECT_EQ(services.prompt.Texts().size(), 4u);
    EXPECT_EQ(Check(), std::vector<std::string>());
}

TEST_F(ScoringRecordsTest, GridsHoldTheShownScores)
{
    // "@2" drops one task once two are scored, which event 1 reaches.
    Exec("update tblEvent set evtFinished=1; update tblSumming set sumTaskDrop='@2' where sumPk=1");
    for (int task : tasks)
        for (int pilot : pilots) {
            SetResult(pilot, task, kLO, 20000);
            // Scores are in thousandths: pilot 2 gets 210000 in task 1 and 220000 in task 2, shown
            // as 210 and 220. The lower one is dropped and appears in parentheses.
            SetScore(pilot, task, 100000 * pilot + 10000 * task);
        }
    CDBScoring method(db);
    method.OpenOne(1);
    CDBSumming summing(db);
    summing.OpenOne(1);
    summing.ScoreOverall(method, 1);
    CDBPilotMap(db).RebuildAll();

    EXPECT_EQ(summing.MakeColumnList(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(summing.MakeColumnList(0), (std::vector<int>{1, 2, 3}));
    summing.AllocateGrids(method);
    summing.FillTaskGrid(method, 1, true);
    // A reference to the summing's own grid, so it follows the freeing and refilling below.
    const ScoreGrid& grid = summing.GetGrid();
    // Two tasks, one dropped.
    ASSERT_NE(grid.Find(2, 1), nullptr);
    EXPECT_EQ(grid.Find(2, 1)->text, "(210)");
    EXPECT_EQ(grid.Find(2, 2)->text, "220");
    // Task 3 belongs to event 2 and has no column in the grid of event 1.
    EXPECT_EQ(grid.Find(2, 3), nullptr);

    summing.FreeGrids();
    EXPECT_TRUE(grid.Empty());
    summing.AllocateGrids(method);
    summing.FillEventGrid(method, false);
    // Pilot 3 scored 310 and 320 in event 1; with the lower dropped, the event counts 320.
    EXPECT_EQ(grid.Find(3, 1)->text, "320");
    // The competition overall has no event column.
    EXPECT_FALSE(grid.Find(3, 0));

    // A cell keeps its first text, cut to the cell's length.
    summing.SetGridCell(3, 1, true, "999", "");
    summing.SetGridCell(9, 4, true, std::string(40, 'x'), "team");
    // With the third argument false no cell is made at all.
    summing.SetGridCell(9, 5, false, "absent", "");
    EXPECT_EQ(grid.Find(3, 1)->text, "320");
    EXPECT_EQ(grid.Find(9, 4)->text, std::string(ScoreGrid::kCellLength, 'x'));
    EXPECT_EQ(grid.Find(9, 4)->teamText, "");
    EXPECT_FALSE(grid.Find(9, 5));
}

}  // namespace
