#include <gtest/gtest.h>

#include "aerotally/records/points/CDBPoints.h"
#include "support/CompetitionFile.h"

namespace {

// Event 1 with tasks 11 and 12, event 2 with task 21; pilots 1 and 2 fly every task. Method 1
// (template) sums with summing 1, which makes event standings only; method 2 sums with
// summing 2, which makes both event and competition standings. Every pilot has an overall row
// per method and level (event 0: the competition).
class PointsTest : public ::testing::Test {
protected:
    PointsTest()
    {
        std::string sql = "insert into tblEvent (evtPk) values (1), (2);"
                          "insert into tblTask (tasPk, evtPk) values (11, 1), (12, 1), (21, 2);"
                          "insert into tblPilot (pilPk, gliPk) values (1, 0), (2, 0);"
                          "insert into tblResult (resPk, pilPk, tasPk) select tasPk * 10 + pilPk, pilPk, tasPk from "
                          "tblTask, tblPilot;"
                          "insert into tblSumming (sumPk, sumName, sumTarget) values (2, 'Both', 0);"
                          "insert into tblScoring (scrPk, sumPk, scrName) values (2, 2, 'Second');"
                          "insert into tblTaskScoring (tscPk, tasPk, scrPk) select scrPk * 1000 + tasPk, tasPk, scrPk "
                          "from tblTask, tblScoring;"
                          "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk)"
                          "  select scrPk * 10000 + sumPk * 100 + evtPk, evtPk, scrPk, sumPk"
                          "  from tblScoring, (select evtPk from tblEvent union select 0);"
                          "insert into tblOveralls (ovrPk, escPk, pilPk) select escPk * 10 + pilPk, escPk, pilPk from "
                          "tblEventScoring, tblPilot;";
        file.Exec(sql);
    }
    long long Count(const std::string& where = "1")
    {
        return file.Number("select count(*) from tblPointsUse where " + where);
    }
    std::string Links(const std::string& where)
    {
        return file.Text(
            "select ifnull(group_concat(l), '') from (select tblPointsUse.tscPk || ':' || ptsPk || '>' || ovrPk as l"
            " from tblPointsUse where " +
            where + " order by l)");
    }

    TestServices services;
    CompetitionFile file;
    CDBPoints points{file.db.get()};
    CDBPointsUse uses{file.db.get()};
};

TEST_F(PointsTest, RowsForTasksPilotsAndMethods)
{
    EXPECT_EQ(points.InsertForTask(11), 2);
    EXPECT_EQ(points.InsertForPilot(2, 1), 1);
    EXPECT_EQ(file.Text("select group_concat(ptsPk || ':' || tscPk || ':' || resPk) from tblPoints"),
              "111:1011:111,112:1011:112,211:1021:211");

    // A missing row gets the next free key; an existing one is left alone.
    points.EnsureRow(11, 1, 111);
    points.EnsureRow(11, 2, 111);
    EXPECT_EQ(file.Text("select group_concat(ptsPk) from tblPoints where resPk=111"), "111,212");
    points.CreateFor(0, 0, 112);
    EXPECT_EQ(file.Text("select group_concat(tscPk) from tblPoints where resPk=112"), "1011,2011");
    points.CreateFor(12, 2, 0);
    EXPECT_EQ(file.Number("select count(*) from tblPoints where tscPk=2012"), 2);

    EXPECT_EQ(points.DeleteForTask(11), 4);
    EXPECT_EQ(file.Number("select count(*) from tblPoints where resPk in (111, 112)"), 0);
}

TEST_F(PointsTest, RebuildLinksTheLevelsOfEachSumming)
{
    for (int task : {11, 12, 21})
        points.InsertForTask(task);
    uses.RebuildPair(2, 2);
    // Both levels: each of the six points rows to its pilot's event and competition row.
    EXPECT_EQ(Count(), 12);
    EXPECT_EQ(Links("ptsPk=111"), "2011:111>202001,2011:111>202011");
    // Rebuilding replaces the rows; every row keeps a key of its own.
    uses.RebuildPair(2, 2);
    EXPECT_EQ(Count(), 12);
    EXPECT_EQ(file.Number("select count(distinct usePk) from tblPointsUse"), 12);

    // Summing 1 makes event standings only.
    uses.Rebuild(1, 0);
    EXPECT_EQ(Count("tscPk < 2000"), 6);
    EXPECT_EQ(Links("ptsPk=211 and tscPk < 2000"), "1021:211>101021");

    // Only points rows of the default method are linked.
    points.EnsureRow(11, 2, 111);
    EXPECT_TRUE(uses.Fix());
    EXPECT_EQ(Count(), 18);
    EXPECT_EQ(Count("ptsPk not in (select ptsPk from tblPoints where tscPk < 2000)"), 0);
}

TEST_F(PointsTest, PilotTaskAndMethodRemovals)
{
    for (int task : {11, 12, 21})
        points.InsertForTask(task);
    // Two tasks, each to the pilot's four overall rows of event 1 and the competition.
    EXPECT_EQ(uses.InsertForPilot(1, 1), 8);
    uses.Rebuild(0, 0);
    EXPECT_EQ(Count(), 18);

    EXPECT_EQ(uses.ClearForPilot(0, 1), 0);
    EXPECT_EQ(uses.ClearForPilot(1, 1), 6);
    EXPECT_EQ(Count("ovrPk % 10 = 1"), 3);
    EXPECT_EQ(uses.ClearForPilot(-1, 1), 3);
    EXPECT_EQ(Count("ovrPk % 10 = 1"), 0);

    EXPECT_EQ(uses.DeleteForTask(21), 3);
    uses.ResetForScoring(2);
    EXPECT_EQ(Count("tscPk > 2000"), 12);
    EXPECT_EQ(Count("tscPk < 2000"), 2);
}

}  // namespace
