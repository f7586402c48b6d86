/*
 * Runs the readers for scoring methods, summings, points and overalls on databases of chosen older
 * versions and checks the values they deliver. Each test builds a database, inserts linked rows
 * for task, registration, result and score, opens a reader at the same version and compares its
 * fields. Versions are picked on both sides of a change, so that stored columns, defaults for
 * absent columns and converted codes are all covered. The pilot key map is static, so the test
 * that depends on it resets it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CODBPoints.h"
#include "aerotally/online/CODBScoring.h"
#include "online/OlderSchema.h"
#include "support/CompetitionFile.h"

namespace {

TEST(OlderScoringReaders, EachVersionReadsTheColumnsItHad)
{
    TestServices services;
    struct Tier {
        int version;
        int scoring, summing, points, overalls;
    };
    // Each version after the first is one where at least one count changes. For scoring, the 12
    // original columns become 14 at 31000, 15 at 31056, 16 at 32033 and 20 at 33006.
    const Tier tiers[] = {
        {20999, 12, 9, 0, 5},  {21000, 12, 9, 9, 5},   {30000, 12, 9, 11, 5},  {31000, 14, 9, 13, 9},
        {31056, 15, 9, 13, 9}, {32000, 15, 12, 14, 9}, {32033, 16, 14, 14, 9}, {33006, 20, 14, 14, 9},
    };
    for (const Tier& tier : tiers) {
        SCOPED_TRACE(tier.version);
        older::Database old(tier.version);
        // Task, registration and result tie pilot 5 to event 1; points and overalls of a pilot
        // without a tblGPS row are not delivered, and the checks below need a row.
        old.Exec("insert into tblTask (tasPk, evtPk) values (1, 1)");
        old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 5)");
        old.Exec("insert into tblResult (resPk, pilPk, tasPk) values (1, 5, 1)");
        old.Exec("insert into tblScoring (scrPk, scrSex) values (1, -1)");
        old.Exec("insert into tblSumming (sumPk, sumFormula) values (1, 0)");
        old.Exec("insert into tblPoints (ptsPk, scrPk, resPk) values (1, 1, 1)");
        old.Exec("insert into tblOveralls (ovrPk, scrPk, pilPk) values (1, 1, 5)");
        // These columns first exist at 31000, so the update would fail on an older layout. Target
        // 3 sets both level bits, which lets the overall through.
        if (tier.version >= 31000)
            old.db->ExecuteScript("update tblScoring set scrTarget=3; update tblSumming set sumTarget=3; "
                                  "update tblOveralls set evtPk=1, sumPk=1");

        CODBScoring scoring(old.db.get());
        // A failed ASSERT leaves the whole test, so later versions are not tried; a failed EXPECT
        // lets the loop go on.
        ASSERT_TRUE(older::OpenAt(scoring, tier.version));
        EXPECT_EQ(scoring.GetColumnCount(), tier.scoring);
        CODBSumming summing(old.db.get());
        ASSERT_TRUE(older::OpenAt(summing, tier.version));
        EXPECT_EQ(summing.GetColumnCount(), tier.summing);
        CODBPoints points(old.db.get());
        ASSERT_TRUE(older::OpenAt(points, tier.version));
        // Not simply the width of tblPoints: at 31000 the table has 12 columns and 13 are
        // expected, and at 20999 a row is expected with a count of 0.
        EXPECT_EQ(points.GetColumnCount(), tier.points);
        CODBOveralls overalls(old.db.get());
        ASSERT_TRUE(older::OpenAt(overalls, tier.version));
        EXPECT_EQ(overalls.GetColumnCount(), tier.overalls);
    }
}

TEST(OlderScoringReaders, ScoringMethodsTakeTheCurrentCodes)
{
    TestServices services;
    older::Database old(32033);
    // Stored sex codes -1, 0 and 1 are expected as 0, 2 and 1, and the unknown 5 falls back to 0.
    // For scrCont, -2 becomes 0 while 3 and 0 stay.
    old.Exec("insert into tblScoring (scrPk, scrSex, scrCont, scrTarget, scrPosTm) values "
             "(1, -1, -2, 3, 4), (2, 0, 3, 1, 4), (3, 1, 0, 1, 4), (4, 5, 0, 1, 4)");
    CODBScoring scoring(old.db.get());
    // The expected values below are listed in key order, so the rows must arrive in that order
    // too.
    scoring.SetSort("scrPk");
    ASSERT_TRUE(older::OpenAt(scoring, 32033));
    struct Expected {
        int sex, cont;
    };
    for (const Expected& expected : {Expected{0, 0}, Expected{2, 3}, Expected{1, 0}, Expected{0, 0}}) {
        SCOPED_TRACE(scoring.m_scrPk);
        ASSERT_FALSE(scoring.IsEOF());
        EXPECT_EQ(scoring.m_scrSex, expected.sex);
        EXPECT_EQ(scoring.m_scrCont, expected.cont);
        // tblScoring has no column for this or the next field; the reader supplies the same values
        // for each row.
        EXPECT_EQ(scoring.m_scrPkSrc, 1);
        EXPECT_EQ(scoring.m_scrCrib, 10);
        scoring.MoveNext();
    }
    // Only the unknown code 5 warns, not the negative codes. The size is asserted first because
    // front() on an empty list is undefined.
    ASSERT_EQ(scoring.GetWarnings().size(), 1u);
    EXPECT_NE(scoring.GetWarnings().front().find("Scoring method 4: sex filter 5"), std::string::npos);

    // Before the target and team position columns both read 1.
    older::Database older(30999);
    older.Exec("insert into tblScoring (scrPk, scrSex) values (1, 1)");
    CODBScoring early(older.db.get());
    // The variable named older does not hide the namespace here, since a name before :: is looked
    // up only among namespaces and types.
    ASSERT_TRUE(older::OpenAt(early, 30999));
    EXPECT_EQ(early.m_sumPk, 1);
    EXPECT_EQ(early.m_scrPosTm, 1);
}

TEST(OlderScoringReaders, SummingsCountFormulasFromOne)
{
    TestServices services;
    // 31999 lacks the columns of both 32000 and 32033, and 32033 has them all. A version in
    // between would break the update below, which also sets avaPk and sumUseWinner from 32033.
    for (const int version : {31999, 32033}) {
        SCOPED_TRACE(version);
        older::Database old(version);
        old.Exec("insert into tblSumming (sumPk, sumFormula, sumTarget) values (2, 1, 2)");
        if (version >= 32000)
            old.Exec("update tblSumming set sumUseSTD=0, sumUseFTV=1, sumDropFTV=25, avaPk=7, sumUseWinner=1");
        CODBSumming summing(old.db.get());
        ASSERT_TRUE(older::OpenAt(summing, version));
        EXPECT_EQ(summing.m_sumFormula, 2);
        EXPECT_EQ(summing.m_sumTaskVal, 3);
        EXPECT_TRUE(summing.m_sumUseDiff);
        // Without its column sumUseSTD reads as true; with it, the stored 0 wins.
        EXPECT_EQ(summing.m_sumUseSTD, version < 32000);
        EXPECT_EQ(summing.m_sumUseFTV, version >= 32000);
        EXPECT_EQ(summing.m_avaPk, version >= 32033 ? 7 : 0);
        EXPECT_EQ(summing.m_sumUseWinner, version >= 32033);
    }
}

// Task 3 of event 1; old pilot 5 registered there, pilot 6 not.
void AddRegisteredResults(older::Database& old)
{
    // Needs version 1 or later, where tblTask has evtPk. Result 2 belongs to pilot 6, so rows hung
    // on it show whether the reader filters.
    old.Exec("insert into tblTask (tasPk, evtPk) values (3, 1)");
    old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 5)");
    old.Exec("insert into tblResult (resPk, pilPk, tasPk) values (1, 5, 3), (2, 6, 3)");
}

TEST(OlderScoringReaders, PointsBecomeThousandthsAndDropsByVersion)
{
    TestServices services;
    struct Case {
        int version;
        double dist, time;
        int drop, team;  // team: scrTeam of the point's method
        bool qualified;
        int dist1000, time1000, dropped;
    };
    // 250.2345 becomes 250235, so thousandths are rounded, not cut. Up to 32021 a ptsDrop of 1
    // drops the whole score of 300; at 32022 it is the dropped amount, 120. With scrTeam 2,
    // ptsQual decides instead: qualified drops 0, otherwise 300.
    const Case cases[] = {
        {29999, 250, 40, 0, 0, false, 250000, 40000, 0}, {30000, 250.2345, 40.5, 1, 0, false, 250235, 40500, 300},
        {32021, 1, 1, 1, 0, false, 1000, 1000, 300},     {32022, 1, 1, 120, 0, false, 1000, 1000, 120},
        {32022, 1, 1, 120, 2, true, 1000, 1000, 0},      {32022, 1, 1, 0, 2, false, 1000, 1000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        older::Database old(c.version);
        AddRegisteredResults(old);
        old.Exec("insert into tblScoring (scrPk, scrTeam) values (2, ?)", {c.team});
        old.Exec("insert into tblPoints (ptsPk, scrPk, resPk, ptsDist, ptsTime, ptsScore, ptsQual, ptsDrop) values "
                 "(1, 2, 1, ?, ?, 300, ?, ?), (2, 2, 2, 1, 1, 1, 0, 0)",
                 {c.dist, c.time, c.qualified, c.drop});
        if (c.version >= 30000)
            old.Exec("update tblPoints set ptsDep=1.5, ptsArr=0.25");

        CODBPoints points(old.db.get());
        ASSERT_TRUE(older::OpenAt(points, c.version));
        EXPECT_EQ(points.m_ptsPk, 1);
        EXPECT_EQ(points.m_ptsDist, c.dist1000);
        EXPECT_EQ(points.m_ptsTime, c.time1000);
        EXPECT_EQ(points.m_ptsDep, c.version >= 30000 ? 1500 : 0);
        EXPECT_EQ(points.m_ptsArr, c.version >= 30000 ? 250 : 0);
        EXPECT_EQ(points.m_dropped, c.dropped);
        // Combines method 2 with task 3, which the point reaches through result 1.
        EXPECT_EQ(points.m_tscPk, 2003);
        points.MoveNext();
        EXPECT_TRUE(points.IsEOF()) << "the unregistered pilot's points are read";
    }
}

TEST(OlderScoringReaders, OverallsNeedBothBitsOfTheirLevel)
{
    TestServices services;
    older::Database old(32033);
    AddRegisteredResults(old);
    // Each key equals its target, so the keys in the overalls below can be read as level bits: 1
    // for event, 2 for competition.
    old.Exec("insert into tblScoring (scrPk, scrTarget) values (1, 1), (2, 2), (3, 3)");
    old.Exec("insert into tblSumming (sumPk, sumTarget) values (1, 1), (2, 2), (3, 3)");
    // ovrPk: event overalls 1 to 3, competition overalls 4 to 6, an unregistered pilot's 7 and 8.
    old.Exec("insert into tblOveralls (ovrPk, evtPk, scrPk, sumPk, pilPk) values "
             "(1, 1, 1, 3, 5), (2, 1, 2, 3, 5), (3, 1, 3, 2, 5), "
             "(4, 0, 2, 3, 5), (5, 0, 1, 3, 5), (6, 0, 3, 1, 5), (7, 1, 3, 3, 6), (8, 0, 3, 3, 6)");
    // The map outlives a test, so old entries are cleared before pilot 5 is mapped to 41, and both
    // steps come before reading.
    CODBPilot::ResetKeyMap();
    CODBPilot::MapKey(5, 41);

    CODBOveralls overalls(old.db.get());
    overalls.SetSort("ovrPk");
    ASSERT_TRUE(older::OpenAt(overalls, 32033));
    std::vector<int> read;
    for (; !overalls.IsEOF(); overalls.MoveNext()) {
        read.push_back(overalls.m_ovrPk);
        EXPECT_EQ(overalls.m_pilPk, 41);
        EXPECT_EQ(overalls.m_escPk, CDBObject::MakeEscPk(overalls.m_evtPk, overalls.m_scrPk, overalls.m_sumPk));
    }
    // Overall 1 needs bit 1 and finds it in targets 1 and 3; overall 4 needs bit 2 and finds it in
    // 2 and 3. Overalls 2 and 5 fail on the method, 3 and 6 on the summing, 7 and 8 on
    // registration.
    EXPECT_EQ(read, (std::vector<int>{1, 4}));

    // Before the overalls had an event and a summing they are those of event 1 and summing 1.
    older::Database early(30999);
    AddRegisteredResults(early);
    early.Exec("insert into tblOveralls (ovrPk, scrPk, pilPk) values (1, 2, 5), (2, 2, 6)");
    CODBOveralls earlyOveralls(early.db.get());
    ASSERT_TRUE(older::OpenAt(earlyOveralls, 30999));
    // Method 2 is the stored one, and the row is read although this database has no tblScoring or
    // tblSumming rows.
    EXPECT_EQ(earlyOveralls.m_escPk, CDBObject::MakeEscPk(1, 2, 1));
    earlyOveralls.MoveNext();
    EXPECT_TRUE(earlyOveralls.IsEOF());
}

}  // namespace
