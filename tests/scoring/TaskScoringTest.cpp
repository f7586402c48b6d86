#include <gtest/gtest.h>

#include "ScoringFixture.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/tasks/CDBTask.h"

namespace {

// Event 1 with tasks 1 and 2; a man and two women. Method 2 makes teams by sex, method 3 by
// the first pilot attribute; all sum with the template's summing.
class TaskScoringTest : public ScoringFixture {
protected:
    TaskScoringTest()
    {
        AddEvent(1);
        AddTask(1, 1);
        AddTask(2, 1);
        AddPilot(1, "M", false, 40, 1);
        AddPilot(2, "W", true, 40, 1);
        AddPilot(3, "V", true, 40, 2);
        AddMethod(2, 1, "Sexes", "scrTeam=1");
        AddMethod(3, 1, "Classes", "scrTeam=3");
        Link();
    }
    std::string Rows(const std::string& columns, const std::string& table, const std::string& where = "1")
    {
        return file.Text("select ifnull(group_concat(r, ' '), '') from (select " + columns + " as r from " + table +
                         " where " + where + " order by 1)");
    }
    // Counts the updates of tblTaskScoring from now on.
    void CountUpdates()
    {
        file.Exec(
            "create temp table hits (n integer);"
            "create temp trigger countHits after update on tblTaskScoring begin insert into hits values (1); end;");
    }

    CDBTaskScoring taskScoring{db};
    CDBTeamPoints teams{db};
};

TEST_F(TaskScoringTest, RowsPerTaskAndMethod)
{
    EXPECT_EQ(Rows("tscPk || ':' || tscCompute", "tblTaskScoring"), "1001:1 1002:1 2001:1 2002:1 3001:1 3002:1");
    AddMethod(4, 1, "Late");
    EXPECT_EQ(taskScoring.InsertForScoring(4), 2);
    EXPECT_EQ(Rows("tscPk || ':' || tasPk || ':' || scrPk || ':' || tscCompute", "tblTaskScoring", "scrPk=4"),
              "4001:1:4:1 4002:2:4:1");
    EXPECT_EQ(taskScoring.DeleteForTask(2), 4);

    const std::tuple<int, int, const char*> filters[] = {
        {0, 0, ""}, {5, 0, "tasPk=5"}, {0, 2, "scrPk=2"}, {5, 2, "tasPk=5 and scrPk=2"}};
    for (const auto& [task, method, filter] : filters)
        EXPECT_EQ(CDBTaskScoring::MakeFilter(task, method), filter);
    taskScoring.OpenFor(1, 3);
    EXPECT_EQ(taskScoring.m_tscPk, 3001);
    EXPECT_EQ(taskScoring.CountToEnd(), 1);
}

TEST_F(TaskScoringTest, RebuildKeepsAvailablePointsInThousandths)
{
    SetResult(1, 1, kGOAL, 60000);
    SetResult(2, 1, kLO, 30000);
    Exec("update tblPoints set ptsDist=600400, ptsTime=300100 where resPk in (select resPk from tblResult where "
         "pilPk=1 and tasPk=1);"
         "update tblPoints set ptsDep=50000 where resPk in (select resPk from tblResult where pilPk=2 and tasPk=1);"
         "update tblTaskScoring set tscMaxScore=7, tscCompute=0");

    taskScoring.Rebuild(0, 0);
    EXPECT_EQ(Rows("tscPk || ':' || tscMaxDist || ':' || tscMaxAvail || ':' || tscMaxScore || ':' || tscCompute",
                   "tblTaskScoring", "tasPk=1"),
              "1001:60000:950500:0:1 2001:60000:950500:0:1 3001:60000:950500:0:1");
    EXPECT_EQ(file.Number("select count(*) from tblTaskScoring"), 6);

    // One task and method alone: the other rows stay as they are.
    Exec("update tblTaskScoring set tscMaxScore=7");
    taskScoring.Rebuild(1, 2);
    EXPECT_EQ(Rows("tscPk", "tblTaskScoring", "tscMaxScore=0"), "2001");
    EXPECT_EQ(file.Number("select count(*) from tblTaskScoring"), 6);

    // Without use rows nothing is left to rebuild from.
    Exec("delete from tblPointsUse");
    EXPECT_TRUE(taskScoring.Fix());
    EXPECT_EQ(file.Number("select count(*) from tblTaskScoring"), 0);
}

TEST_F(TaskScoringTest, MarksChangeOnlyRowsThatNeedIt)
{
    taskScoring.MarkComputed(1, 0);
    EXPECT_EQ(Rows("tscPk", "tblTaskScoring", "not tscCompute"), "1001 2001 3001");
    CountUpdates();
    taskScoring.MarkForRecompute(2, 0);  // already marked
    EXPECT_EQ(file.Number("select count(*) from hits"), 0);
    taskScoring.MarkForRecompute(1, 2);
    EXPECT_EQ(file.Number("select count(*) from hits"), 1);
    EXPECT_EQ(Rows("tscPk", "tblTaskScoring", "not tscCompute"), "1001 3001");

    // A changed task marks its rows through the same path.
    CDBTask task(db);
    task.OpenOne(1);
    task.MarkForRescore(0);
    EXPECT_EQ(Rows("tscPk", "tblTaskScoring", "not tscCompute"), "");
    EXPECT_EQ(file.Number("select count(*) from hits"), 3);
}

TEST_F(TaskScoringTest, SexTeamsAreKeyedAsThePointsQueryKeysThePilots)
{
    teams.BuildTeams(2, 1);
    EXPECT_EQ(Rows("tscPk || ':' || tmpTeam || ':' || tmpScore", "tblTeamPoints"), "2001:0:0 2001:1:0");
    // Each pilot's row finds its team row.
    EXPECT_EQ(Rows("pilPk || ':' || avaTeam", "qryTeamPoints", "tscPk=2001"), "1:1 2:0 3:0");
    teams.OpenFor(1, 2);
    EXPECT_EQ(teams.CountToEnd(), 2);
}

TEST_F(TaskScoringTest, TeamRebuildsKeepEveryTeamMethodsRows)
{
    // A task without results gets no team rows.
    AddTask(3, 1);
    teams.BuildTeams(2, 3);
    teams.BuildTeams(1, 1);  // no teams
    EXPECT_EQ(file.Number("select count(*) from tblTeamPoints"), 0);

    teams.RebuildTeams(0, 0);
    EXPECT_EQ(Rows("tscPk || ':' || tmpTeam", "tblTeamPoints"),
              "2001:0 2001:1 2002:0 2002:1 3001:1 3001:2 3002:1 3002:2");
    // Rebuilding one method's teams of every task replaces only its own rows.
    teams.RebuildTeams(0, 3);
    EXPECT_EQ(file.Number("select count(*) from tblTeamPoints"), 8);
}

}  // namespace
