// The scoring and result tables copied from older databases through their readers, on each side
// of the versions from which the older tables are worth copying.
#include <gtest/gtest.h>

#include <string>

#include "aerotally/online/CODBOrigin.h"
#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CODBPoints.h"
#include "aerotally/online/CODBResult.h"
#include "aerotally/online/CODBScoring.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "online/OlderSchema.h"
#include "support/CompetitionFile.h"

namespace {

// A new competition file emptied of the template's scoring rows, as the import finds it, with
// old pilot 5 imported as pilot 1.
class OlderCopiesTest : public ::testing::Test {
protected:
    OlderCopiesTest()
    {
        file.Exec("delete from tblScoring; delete from tblSumming; delete from tblOveralls; "
                  "delete from tblEventScoring; delete from tblTaskScoring; delete from tblPointsUse;"
                  "insert into tblEvent (evtPk) values (1);"
                  "insert into tblTask (tasPk, evtPk) values (1, 1);"
                  "insert into tblPilot (pilPk, pilCompId) values (1, 101);"
                  "insert into tblResult (resPk, pilPk, tasPk) values (1, 1, 1)");
        CODBPilot::ResetKeyMap();
        CODBPilot::MapKey(5, 1);
    }
    ~OlderCopiesTest() override { CODBPilot::ResetKeyMap(); }

    // An older database of the version with old pilot 5 registered in event 1 and a result in task 1.
    static std::unique_ptr<older::Database> Older(int version)
    {
        auto old = std::make_unique<older::Database>(version);
        old->Exec("insert into tblTask (tasPk, evtPk) values (1, 1)");
        old->Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 5)");
        return old;
    }
    std::string Rows(const std::string& sql) { return file.Text("select group_concat(x, ' ') from (" + sql + ")"); }

    TestServices services;
    CompetitionFile file;
    Database* db = file.db.get();
};

TEST_F(OlderCopiesTest, MethodsAreCopiedFromTheirFirstVersion)
{
    for (int version : {22999, 23000}) {
        SCOPED_TRACE(version);
        file.Exec("delete from tblScoring");
        auto old = Older(version);
        old->Exec("insert into tblScoring (scrPk, scrName, scrSex, scrTeam, scrMaxTm) values (3, 'Women', 0, 2, 4)");
        CODBScoring reader(old->db.get());
        reader.SetVersion(version);
        CDBScoring(db).ImportFrom(reader, version);
        if (version < 23000) {
            EXPECT_EQ(Rows("select scrPk||':'||scrName||':'||sumPk as x from tblScoring"), "1:Open:1");
        } else {
            EXPECT_EQ(Rows("select scrPk||':'||scrName||':'||scrSex||':'||scrTeam||':'||scrMaxTm as x from tblScoring"),
                      "3:Women:2:2:4");
        }
    }
}

TEST_F(OlderCopiesTest, SummingsAreCopiedFromTheirFirstVersion)
{
    for (int version : {30999, 31000}) {
        SCOPED_TRACE(version);
        file.Exec("delete from tblSumming");
        auto old = Older(version);
        old->Exec("insert into tblSumming (sumPk, sumName, sumFormula, sumTarget, sumTaskDrop) "
                  "values (2, 'Best', 0, 3, '@4')");
        CODBSumming reader(old->db.get());
        reader.SetVersion(version);
        CDBSumming(db).ImportFrom(reader, version);
        EXPECT_EQ(Rows("select sumPk||':'||sumName||':'||sumFormula||':'||sumTarget||':'||ifnull(sumTaskDrop,'') as x "
                       "from tblSumming"),
                  version < 31000 ? "1:Comp:1:1:" : "2:Best:1:3:@4");
    }
}

TEST_F(OlderCopiesTest, PointsOfTheDefaultMethodAreCopiedFromTheirFirstVersion)
{
    file.Exec("insert into tblScoring (scrPk, sumPk, scrName) values (1, 1, 'Open'), (2, 1, 'Women')");
    for (int version : {22999, 23000}) {
        SCOPED_TRACE(version);
        file.Exec("delete from tblPoints");
        auto old = Older(version);
        old->Exec("insert into tblResult (resPk, pilPk, tasPk) values (1, 5, 1)");
        old->Exec("insert into tblPoints (ptsPk, scrPk, resPk, ptsDist, ptsTime, ptsScore) values "
                  "(7, 1, 1, 412, 88, 500000), (8, 2, 1, 412, 88, 500000)");
        CODBPoints reader(old->db.get());
        reader.SetVersion(version);
        CDBPoints(db).ImportFrom(reader, version);
        // Before: an empty row per result, under the default method as every stored point.
        EXPECT_EQ(Rows("select tscPk||':'||resPk||':'||ptsDist||':'||ptsTime||':'||ptsScore as x from tblPoints "
                       "order by tscPk"),
                  version < 23000 ? "1001:1:0:0:0" : "1001:1:412000:88000:500000");
        if (version >= 23000) {
            EXPECT_EQ(file.Number("select ptsPk from tblPoints"), 7);
        }
    }
}

TEST_F(OlderCopiesTest, OverallsTakeTheirCompositeKeyAndTheNewPilot)
{
    auto old = Older(31000);
    old->Exec("insert into tblScoring (scrPk, scrTarget) values (2, 3)");
    old->Exec("insert into tblSumming (sumPk, sumTarget) values (3, 3)");
    old->Exec("insert into tblOveralls (ovrPk, scrPk, pilPk, ovrScore, ovrTeam, evtPk, sumPk, ovrDrop) "
              "values (11, 2, 5, 1234, 7, 1, 3, 1)");
    CODBOveralls reader(old->db.get());
    reader.SetVersion(31000);
    CDBOveralls(db).ImportFrom(reader);
    EXPECT_EQ(Rows("select ovrPk||':'||escPk||':'||pilPk||':'||ovrScore||':'||ovrTeam||':'||ovrDrop as x "
                   "from tblOveralls"),
              "11:20301:1:1234:7:1");
}

// From 40000 on the older database has the current task-scoring, event-scoring and use tables,
// read with the current classes; here a competition file stands for it, its use table without
// a key as the older one was, every row with the placeholder key 0.
TEST_F(OlderCopiesTest, ScoringRowsAreCopiedFromTheirFirstVersionElseRebuilt)
{
    CompetitionFile old;
    old.Exec("delete from tblEventScoring; delete from tblTaskScoring; drop table tblPointsUse;"
             "create table tblPointsUse (usePk INTEGER DEFAULT 0, tscPk INTEGER DEFAULT 0, ptsPk INTEGER DEFAULT 0,"
             " ovrPk INTEGER DEFAULT 0, useScore INTEGER DEFAULT 0);"
             "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk, escCompute) values (20301, 1, 2, 3, 0);"
             "insert into tblTaskScoring (tscPk, tasPk, scrPk, tscCompute, tscMaxDist, tscMaxAvail, tscMaxScore,"
             " tscMaxOpen) values (2001, 1, 2, 0, 55000, 900000, 870000, 880000);"
             "insert into tblPointsUse (usePk, tscPk, ptsPk, ovrPk, useScore) values (0, 2001, 7, 11, 870000),"
             " (0, 2001, 8, 12, 430000)");
    // The overall rows the rebuild of the event-scoring rows starts from.
    file.Exec("insert into tblOveralls (ovrPk, escPk, pilPk, ovrScore) values (1, 10101, 1, 0)");

    for (int version : {39999, 40000}) {
        SCOPED_TRACE(version);
        file.Exec("delete from tblEventScoring; delete from tblTaskScoring; delete from tblPointsUse");
        CDBPointsUse uses(old.db.get());
        CDBPointsUse(db).ImportFrom(uses, version);
        CDBTaskScoring taskScoring(old.db.get());
        CDBTaskScoring(db).ImportFrom(taskScoring, version);
        CDBEventScoring eventScoring(old.db.get());
        CDBEventScoring(db).ImportFrom(eventScoring, version);

        if (version < 40000) {
            // Rebuilt: no use rows to build from, one overall.
            EXPECT_EQ(file.Number("select count(*) from tblPointsUse"), 0);
            EXPECT_EQ(file.Number("select count(*) from tblTaskScoring"), 0);
            EXPECT_EQ(Rows("select escPk||':'||evtPk||':'||scrPk||':'||sumPk as x from tblEventScoring"),
                      "10101:1:1:1");
            continue;
        }
        EXPECT_EQ(Rows("select usePk||':'||tscPk||':'||ptsPk||':'||ovrPk||':'||useScore as x from tblPointsUse "
                       "order by usePk"),
                  "1:2001:7:11:870000 2:2001:8:12:430000");
        // The largest distance and the default method's best are left for the next scoring.
        EXPECT_EQ(Rows("select tscPk||':'||tasPk||':'||scrPk||':'||tscCompute||':'||tscMaxDist||':'||tscMaxAvail||"
                       "':'||tscMaxScore||':'||tscMaxOpen as x from tblTaskScoring"),
                  "2001:1:2:0:0:900000:870000:0");
        // The summing comes with the row: the overall query reads it from there.
        EXPECT_EQ(Rows("select escPk||':'||evtPk||':'||scrPk||':'||sumPk||':'||escCompute as x from tblEventScoring"),
                  "20301:1:2:3:0");
    }
}

TEST_F(OlderCopiesTest, ResultsTakeTheirNationAndPenalty)
{
    // The older nation 33 is the new 86; 9999 has no counterpart.
    auto old = Older(32033);
    old->Exec("insert into tblOrigin (oriPk, natPk) values (7, 33), (8, 9999)");
    old->Exec("insert into tblTask (tasPk, evtPk) values (2, 1)");
    old->Exec("insert into tblResult (resPk, pilPk, tasPk, oriPk, resDistanceReal, resLiveType, resRealType, "
              "resPenaltyValue, resPenaltyType, resComment, resMessage, resGPSOK) values "
              "(9, 5, 1, 7, 12.5, 0, 4, 10, 2, 'Late', 'ok', 0), (10, 5, 2, 8, 3, 0, 4, 0, 0, '', '', 0)");
    file.Exec("delete from tblResult; insert into tblTask (tasPk, evtPk) values (2, 1)");
    CODBResult reader(old->db.get());
    reader.SetVersion(32033);
    CODBOrigin origins(old->db.get());
    origins.SetVersion(32033);
    CDBResult(db).ImportFrom(reader, origins);

    EXPECT_EQ(Rows("select resPk||':'||pilPk||':'||tasPk||':'||oriPk||':'||resRealType||':'||resDistance||':'||"
                   "ifnull(resMessage,'')||':'||resFlags||':'||harPk as x from tblResult order by resPk"),
              "9:1:1:86:4:12500:ok:32768:1 10:1:2:0:4:3000::0:1");
    EXPECT_EQ(Rows("select resPk||':'||adjType||':'||adjValue||':'||adjComment as x from tblAdjust"), "9:1:10:Late");
}

}  // namespace
