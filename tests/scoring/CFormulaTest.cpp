/*
 * Checks, on formula 1, rounding, the total of the four parts, rescaling, building by id, team
 * rank points and the adjustment of a result. Scores are integers in thousandths of a point, so
 * 1000000 is 1000 points. SetParts rounds the parts, totals them and raises the best score;
 * Rescale and AdjustedPoints then work from the last row set and that best score, so the order of
 * SetParts calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FormulaFixture.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "file/FileException.h"
#include "support/CompetitionFile.h"

namespace {

TEST(PointsRounding, HalfAwayFromZeroToTenthsAndWholePoints)
{
    struct Case {
        double thousandths;
        int tenth, whole;
    } cases[] = {
        {100040, 100000, 100000},
        {100050, 100100, 100000},
        {-50, -100, 0},
        {-49.9, 0, 0},
        {999500, 999500, 1000000},
        {-500, -500, -1000},
        {0.0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        // Both functions start from the raw value: 100050 goes up to 100100 in tenths but down to
        // 100000 in whole points.
        EXPECT_EQ(points::RoundTenth(c.thousandths), c.tenth) << c.thousandths;
        EXPECT_EQ(points::RoundWhole(c.thousandths), c.whole) << c.thousandths;
    }
    // C++ does not define the conversion of a double too large for the integer type, so the value
    // has to be held at the limits before the cast.
    EXPECT_EQ(points::RoundHalfAway(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(points::RoundHalfAway(-1e12), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(points::ShownWhole(1500), 2);
    EXPECT_EQ(points::ShownWhole(-1500), -2);
    // ShownWhole returns points, not thousandths, and rounds once: 1499 taken to a tenth first
    // would be 1500 and then show as 2.
    EXPECT_EQ(points::ShownWhole(1499), 1);
}

// A formula at day quality 1, as made for the parameter form.
std::unique_ptr<CFormula> Plain()
{
    return MakeFormula(1, std::nullopt, nullptr);
}

TEST(FormulaTotal, RoundsCapsAndTakesTheExcessFromTimeThenDistance)
{
    struct Case {
        double distance, time, departure, arrival;
        PointParts parts;
        int score;
    } cases[] = {
        {100040, 0, 0, 0, {100000, 0, 0, 0}, 100000},
        {100050, 0, 0, 0, {100100, 0, 0, 0}, 100000},
        {-50, 0, 0, 0, {-100, 0, 0, 0}, 0},
        {600000, 399500, 0, 0, {600000, 399500, 0, 0}, 1000000},
        {500000, 400600, 50000, 50000, {500000, 399600, 50000, 50000}, 1000000},
        {1000600, 0, 0, 0, {999600, 0, 0, 0}, 1000000},
        // The excess is that of the score rounded to a whole point.
        {900000, 0, 100600, 0, {899000, 0, 100600, 0}, 1000000},
    };
    for (const Case& c : cases) {
        // A new formula for each case, as the best score carries over from row to row and would
        // hide a lower one.
        auto formula = Plain();
        formula->SetParts(c.distance, c.time, c.departure, c.arrival);
        const PointParts& p = formula->GetParts();
        EXPECT_EQ(p.distance, c.parts.distance) << c.distance;
        EXPECT_EQ(p.time, c.parts.time) << c.distance;
        EXPECT_EQ(p.departure, c.parts.departure) << c.distance;
        EXPECT_EQ(p.arrival, c.parts.arrival) << c.distance;
        // In the fifth case 500000 + 400600 + 50000 + 50000 = 1000600 rounds to 1001000, which is
        // 1000 too many, so time drops to 399600. The parts now add up to 999600 while the score
        // is 1000000: the two need not agree.
        EXPECT_EQ(formula->GetScore(), c.score) << c.distance;
        EXPECT_EQ(formula->GetBestScore(), std::max(c.score, 0)) << c.distance;
    }
}

TEST(FormulaTotal, BestScoreGrowsOverRowsAndRescaleMakesItTheTarget)
{
    auto formula = Plain();
    formula->SetParts(400000, 200000, 0, 0);
    // The lower row replaces the parts and the score but leaves the best score alone.
    formula->SetParts(300000, 100000, 0, 0);
    EXPECT_EQ(formula->GetBestScore(), 600000);
    EXPECT_EQ(formula->GetScore(), 400000);

    // The last row, scaled as the winner's 600 points become 1000.
    formula->Rescale(1000000);
    EXPECT_EQ(formula->GetParts().distance, 500000);
    // 100000 × 1000000 / 600000 = 166666.7, to a tenth 166700. With the distance that makes
    // 666700, to a whole point 667000.
    EXPECT_EQ(formula->GetParts().time, 166700);
    EXPECT_EQ(formula->GetScore(), 667000);
    EXPECT_EQ(formula->GetBestScore(), 1000000);

    // Nobody scored: nothing to scale by, only the best score is set.
    auto empty = Plain();
    empty->SetParts(0, 0, 0, 0);
    empty->Rescale(1000000);
    EXPECT_EQ(empty->GetScore(), 0);
    EXPECT_EQ(empty->GetParts().distance, 0);
    EXPECT_EQ(empty->GetBestScore(), 1000000);
}

TEST(FormulaFactory, GapNinetyEightAndTheIdsOutsideTheTable)
{
    auto formula = MakeFormula(1, std::nullopt, nullptr);
    ASSERT_NE(dynamic_cast<CFormulaGAP98*>(formula.get()), nullptr);
    EXPECT_EQ(formula->GetBasicMask(), 0x245u);
    EXPECT_EQ(formula->GetAdvancedMask(), 0x43C5u);
    EXPECT_EQ(formula->GetDefaults().pointsSelection, 39u);
    EXPECT_EQ(formula->GetDefaults().timeLostAtES, 100);
    EXPECT_EQ(formula->GetDefaults().speedRankForTimeValidity, 1);
    EXPECT_EQ(formula->GetParamLabels(),
              (std::array<std::string, 4>{"Minimum Distance (km):", "Nominal Distance (km):",
                                          "Nominal Pilots In Goal (%):", "Nominal Goal Time: (hr:min):"}));
    EXPECT_EQ(formula->GetParamKinds(), (std::array<ParamKind, 4>{ParamKind::Kilometres, ParamKind::Kilometres,
                                                                  ParamKind::Percent, ParamKind::HoursMinutes}));
    EXPECT_EQ(formula->GetDayQuality(), 1.0);

    // An open totals row gives its statistics and parameters.
    FormulaTotals totals = SixtyKmTask();
    totals.tasStopped = true;
    auto open = MakeFormula(1, totals, nullptr);
    EXPECT_EQ(open->GetUsage(), totals.gapUsage);
    EXPECT_TRUE(open->IsStopped());

    // Valid ids run from 1 to 18, so 0 and 19 are the nearest misses.
    for (int id : {0, -1, 19, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        try {
            MakeFormula(id, std::nullopt, nullptr);
            ADD_FAILURE() << id;
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), "Invalid Formula Type") << id;
            EXPECT_EQ(e.SystemError(), 0);
        }
    }
}

TEST(FormulaTeams, RootRankPoints)
{
    auto formula = Plain();
    // Teams - rank + 1, here 5 - 1 + 1; a score of 0 gives no points whatever the rank.
    EXPECT_EQ(formula->TeamRankPoints(1, 5, 1200000), 5);
    EXPECT_EQ(formula->TeamRankPoints(5, 5, 1000), 1);
    EXPECT_EQ(formula->TeamRankPoints(1, 5, 0), 0);
    EXPECT_FALSE(formula->RanksTeams(TeamKind::Origin));
}

TEST(FormulaAdjustedPoints, AppliesTheRowsAdjustmentWithTheBestScoreAsWinner)
{
    TestServices services;
    // Declared before the formula and so destroyed after it, as the formula gets a plain pointer
    // to this database.
    CompetitionFile file;
    file.Exec("insert into tblEvent (evtPk) values (3);"
              "insert into tblTask (tasPk, evtPk) values (11, 3);"
              "insert into tblPilot (pilPk, pilCompId, gliPk) values (1, 42, 0);"
              "insert into tblResult (resPk, pilPk, tasPk, resFlags) values (5, 1, 11, 32768);"
              "insert into tblAdjust (adjPk, resPk, adjType, adjValue) values (1, 5, 2, 10000)");
    auto formula = MakeFormula(1, std::nullopt, file.db.get());
    formula->SetParts(800000, 0, 0, 0);
    // The first row leaves the best score at 800000, and this one is adjusted: 500000 - 80000. Ten
    // percent of its own score would give 450000 instead.
    formula->SetParts(500000, 0, 0, 0);

    FormulaRow row;
    row.resPk = 5;
    row.resFlags = ResultFlag::kAdjusted;
    // 10 % of the winner's 800 points off 500.
    EXPECT_EQ(formula->AdjustedPoints(row), 420000);
    row.resFlags = 0;
    // The adjustment of result 5 is still stored, but without the flag it is not applied.
    EXPECT_EQ(formula->AdjustedPoints(row), 500000);
    // Flagged without a row: the adjustment's own "missing" value, not a silent score.
    row.resFlags = ResultFlag::kAdjusted;
    row.resPk = 6;
    EXPECT_EQ(formula->AdjustedPoints(row), CDBAdjust::kMissing);
}

}  // namespace
