/*
 * Checks how an adjustment changes a result's score, how it is worded and how it is handed to an
 * FS file. Scores and values are in thousandths: 850000 is 850 points, and a value of 10000 is 10
 * points or 10 percent, depending on the kind. Add writes a row of the wanted kind and opens
 * adjust on it, after which the calculations use the fields just loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBResult.h"
#include "support/CompetitionFile.h"

namespace {

class AdjustTest : public ::testing::Test {
protected:
    AdjustTest()
    {
        file.Exec("insert into tblEvent (evtPk) values (3);"
                  "insert into tblTask (tasPk, evtPk) values (11, 3);"
                  "insert into tblPilot (pilPk, pilCompId, gliPk) values (1, 42, 0);"
                  "insert into tblResult (resPk, pilPk, tasPk) values (5, 1, 11)");
    }
    // The result's adjustment, made as the explorer makes it, of the kind and value.
    void Add(int kind, int value)
    {
        // The result has one adjustment at a time, so the one from the case before is removed
        // first.
        file.Exec("delete from tblAdjust");
        CDBResult result(file.db.get());
        result.OpenOne(5);
        adjust.Close();
        const int key = adjust.AddCopy(result, -1);
        file.Exec(text::Format("update tblAdjust set adjType=%d, adjValue=%d where adjPk=%d", kind, value, key));
        // Opened after the update has written kind and value, as the loaded fields would otherwise
        // still be those of the new row.
        adjust.OpenForResult(5);
    }

    TestServices services;
    CompetitionFile file;
    CDBAdjust adjust{file.db.get()};
};

TEST_F(AdjustTest, EveryKindAppliedAndDescribed)
{
    // Examples: 10 percent of 850000 is 85000, leaving 765000. Five percent of a winner's 1000000
    // is 50000, which takes 700000 to 650000 but 40000 to 0, as no penalty goes below nothing.
    struct Case {
        int kind, value, score, winner, adjusted;
        const char* text;
    } cases[] = {
        {CDBAdjust::kOwnPercent, 10000, 850000, 0, 765000, "-10% of own points"},
        {CDBAdjust::kOwnPercent, 100000, 850000, 0, 0, "-100% of own points"},
        {CDBAdjust::kOwnPercent, -5000, 100001, 0, 105001, "-5% of own points"},
        {CDBAdjust::kWinnerPercent, 5000, 700000, 1000000, 650000, "-5% of winner's points"},
        {CDBAdjust::kWinnerPercent, 5000, 40000, 1000000, 0, "-5% of winner's points"},
        {CDBAdjust::kPenaltyPoints, 20000, 15000, 0, 0, "-20 absolute points"},
        {CDBAdjust::kPenaltyPoints, 20000, 25000, 0, 5000, "-20 absolute points"},
        {CDBAdjust::kAverage, 0, 15000, 0, 15000, ""},
        {CDBAdjust::kBonusPoints, 20000, 15000, 0, 35000, "+20 absolute points"},
        {CDBAdjust::kNone, 20000, 15000, 0, 15000, ""},
    };
    for (const auto& c : cases) {
        Add(c.kind, c.value);
        ASSERT_FALSE(adjust.IsEOF());
        EXPECT_EQ(adjust.m_resPk, 5);
        EXPECT_EQ(adjust.Apply(c.score, c.winner), c.adjusted) << c.kind << " " << c.value;
        EXPECT_EQ(adjust.GetText(), c.text) << c.kind << " " << c.value;
        // Kinds numbered above 3 use the first format, the others the second.
        EXPECT_EQ(adjust.FormatByType("%d (+)", "%d (-)", 7), c.kind > 3 ? "7 (+)" : "7 (-)");
        // As an FS file holds it: taken off as a share of the score, then in points (a bonus
        // below 0), never below nothing.
        const CDBAdjust::FsPenalty fs = adjust.GetFsPenalty(c.winner);
        // The points here are whole points, hence the factor 1000: a bonus of 20 is -20, so 15000
        // + 20000 = 35000. The 0L matches the long that lround returns, as std::max needs two
        // arguments of one type.
        EXPECT_EQ(std::max(0L, std::lround(c.score * (1 - fs.share) - fs.points * 1000)), c.adjusted)
            << c.kind << " " << c.value;
    }
}

TEST_F(AdjustTest, MissingRowAndTheQueryOfAdjustments)
{
    // Result 5 exists but has no adjustment yet, so there is no row to load.
    adjust.OpenForResult(5);
    EXPECT_EQ(adjust.Apply(1000, 2000), CDBAdjust::kMissing);
    EXPECT_EQ(adjust.GetText(), "MISSING ADJUSTMENT");
    EXPECT_EQ(adjust.FormatByType("bonus", "penalty", 0), "MISSING ADJUSTMENT");

    Add(CDBAdjust::kPenaltyPoints, 1000);
    // The query supplies event, task, pilot and competition number, which the adjustment row
    // itself reaches through its result.
    CDQAdjust rows(file.db.get());
    rows.Open();
    ASSERT_FALSE(rows.IsEOF());
    EXPECT_EQ(rows.m_evtPk, 3);
    EXPECT_EQ(rows.m_tasPk, 11);
    EXPECT_EQ(rows.m_pilPk, 1);
    EXPECT_EQ(rows.m_pilCompId, 42);
    EXPECT_EQ(rows.m_adjValue, 1000);
}

}  // namespace
