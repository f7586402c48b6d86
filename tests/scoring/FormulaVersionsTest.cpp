#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>

#include "FormulaFixture.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/scoring/CFormulaGAPVYD.h"
#include "aerotally/scoring/CFormulaVYD.h"

namespace {

template <typename Formula> std::unique_ptr<Formula> Make(int id, const std::optional<FormulaTotals>& totals)
{
    std::unique_ptr<CFormula> formula = MakeFormula(id, totals, nullptr);
    auto* typed = dynamic_cast<Formula*>(formula.get());
    if (typed == nullptr)
        return nullptr;
    formula.release();
    return std::unique_ptr<Formula>(typed);
}

// The constants of each version, the same on an open and an unopened totals row.
TEST(FormulaVersions, EveryIdBuildsItsClassWithItsMasksAndDefaults)
{
    struct Case {
        int id;
        std::type_index type;
        std::uint32_t basic, advanced, selection;
        // DNFs, jump-the-gun factor and limit, time lost at ES, normalisation, thresholds, boost, glide
        int dnfs, jtgFactor, jtgLimit, esLost, norm, thresh1, thresh0, boost, glide;
    };
    const std::type_index gap98 = typeid(CFormulaGAP98), vyd13 = typeid(CFormulaVYD13);
    const Case cases[] = {
        {1, gap98, 0x245, 0x43C5, 39, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {2, typeid(CFormulaGAP00), 0x245, 0x43C5, 39, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {3, typeid(CFormulaGAP02), 0x285, 0x63C5, 43, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {4, typeid(CFormulaGAPOZ), 0x101, 0x43C1, 19, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {5, typeid(CFormulaGAP07), 0x10BDF, 0x1EBDF, 43, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {6, typeid(CFormulaVYD07), 0, 0x4000, 3, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {7, typeid(CFormulaVYD08), 0, 0x4000, 3, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {8, typeid(CFormulaVYD09), 0x10181, 0x16BE7, 27, 0, 0, 0, 100, 0, 700, 200, 0, 0},
        {9, typeid(CFormulaVYD10), 0x10091, 0x1EBD7, 11, 5, 0, 0, 100, 2, 0, 0, 100, 2},
        {10, typeid(CFormulaVYD12), 0x10081, 0x1EBD7, 11, 5, 0, 0, 100, 0, 0, 0, 100, 2},
        {11, vyd13, 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {12, typeid(CFormulaGAP14P), 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {13, typeid(CFormulaGAP14H), 0x10281, 0x1EBD7, 43, 5, 3, 300, 20, 1, 0, 0, 0, 5},
        {14, vyd13, 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {15, typeid(CFormulaVYD16), 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {16, typeid(CFormulaGAP16P), 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {17, typeid(CFormulaVYD17), 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
        {18, typeid(CFormulaGAP17P), 0x10081, 0x1FBD7, 139, 5, 0, 0, 100, 0, 0, 0, 100, 4},
    };
    for (const Case& c : cases) {
        for (const std::optional<FormulaTotals>& totals :
             {std::optional<FormulaTotals>{}, std::optional(SixtyKmTask())}) {
            auto formula = MakeFormula(c.id, totals, nullptr);
            const auto& f = *formula;
            EXPECT_EQ(std::type_index(typeid(f)), c.type) << c.id;
            EXPECT_EQ(f.GetBasicMask(), c.basic) << c.id;
            EXPECT_EQ(f.GetAdvancedMask(), c.advanced) << c.id;
            const FormulaDefaults& d = f.GetDefaults();
            EXPECT_EQ(d.pointsSelection, c.selection) << c.id;
            EXPECT_EQ(d.dnfsAllowed, c.dnfs) << c.id;
            EXPECT_EQ(d.jumpTheGunFactor, c.jtgFactor) << c.id;
            EXPECT_EQ(d.jumpTheGunLimit, c.jtgLimit) << c.id;
            EXPECT_EQ(d.timeLostAtES, c.esLost) << c.id;
            EXPECT_EQ(d.normalisation, c.norm) << c.id;
            EXPECT_EQ(d.threshold1000, c.thresh1) << c.id;
            EXPECT_EQ(d.threshold0, c.thresh0) << c.id;
            EXPECT_EQ(d.leadOutBoost, c.boost) << c.id;
            EXPECT_EQ(d.stopGlideRatio, c.glide) << c.id;
            // Blank in every version.
            EXPECT_FALSE(d.esPenaltyOnlyWithGoal) << c.id;
            EXPECT_EQ(d.speedRankForTimeValidity, 1) << c.id;
            EXPECT_EQ(d.fixedDayQuality, 0) << c.id;
            EXPECT_EQ(d.goalPercentFor500, 0) << c.id;
        }
    }
}

// What the versions of the GAP 2007 family put in place of a parameter set that chose departure
// and arrival-by-time points without distance and time, normalisation 2, a fixed day quality,
// a goal percent for 500 points and half the time points lost at ES.
TEST(FormulaVersions, FixedValuesReplaceTheParameterSet)
{
    FormulaTotals set = SixtyKmTask();
    set.sumES = 1;
    set.gapUsage = PointsUsage::kDeparture | PointsUsage::kArrivalTime;
    set.gapNormDQ = 2;
    set.gapFixedDQ = 500;
    set.gapDist500 = 20;
    set.gapESOnly = 50;
    struct Case {
        int id;
        std::uint32_t usage;
        Normalisation norm;
        bool leadOut, byTime;
        int esLost, fixedDQ, dist500;
    };
    constexpr std::uint32_t kSet = 0x14, kWithDistanceAndTime = 0x17;
    const auto none = Normalisation::None, winner = Normalisation::WinnerToDayQuality;
    const Case cases[] = {
        {2, kWithDistanceAndTime, none, false, false, 50, 500, 20},
        {3, kWithDistanceAndTime, none, true, false, 50, 500, 20},
        {4, 0x13, none, false, true, 20, 500, 20},
        {5, kSet, winner, false, true, 50, 500, 20},
        {8, kSet, none, false, true, 50, 0, 0},
        {9, 0x15, winner, true, false, 50, 500, 20},
        {13, kSet, winner, false, true, 50, 500, 20},
        {18, 0x15, winner, true, false, 50, 500, 20},
    };
    for (const Case& c : cases) {
        auto formula = Make<CFormulaGAP07>(c.id, set);
        ASSERT_NE(formula, nullptr) << c.id;
        EXPECT_EQ(formula->GetUsage(), c.usage) << c.id;
        EXPECT_EQ(formula->GetNormalisation(), c.norm) << c.id;
        EXPECT_EQ(formula->UsesLeadOut(), c.leadOut) << c.id;
        EXPECT_EQ(formula->ArrivesByTime(), c.byTime) << c.id;
        EXPECT_EQ(formula->GetTimeLostAtES(), c.esLost) << c.id;
        EXPECT_EQ(formula->GetFixedDayQuality(), c.fixedDQ) << c.id;
        EXPECT_EQ(formula->GetGoalPercentFor500(), c.dist500) << c.id;
    }
}

// ---- GAP 2007

// Five pilots flown (one in goal in 3600 s, four landed out) on the 60 km task, GAP 2007 options.
struct Gap07Day {
    std::vector<FormulaRow> rows{
        AtES(1, kGOAL, 60000, At(12, 0), At(13, 0)),
        Pilot(2, kLO, 50000),
        Pilot(3, kLO, 40000),
        Pilot(4, kLO, 30000),
        Pilot(5, kLO, 20000),
    };
    FormulaTotals totals = Summed(SixtyKmTask(), rows);

    std::unique_ptr<CFormulaGAP07> Formula(int id = 5)
    {
        auto formula = Make<CFormulaGAP07>(id, totals);
        formula->ScoreTask(0, rows);
        return formula;
    }
};

TEST(Gap07DistanceWeight, CurveAndTheGoalPercentFor500Points)
{
    EXPECT_DOUBLE_EQ(CFormulaGAP07::DistanceWeightCurve(0, 1), 0.9);
    EXPECT_NEAR(CFormulaGAP07::DistanceWeightCurve(1, 1), 0.361, 1e-12);

    // One pilot of five within the time limit: a ratio of 0.2, at the 20 % for 500 points.
    Gap07Day day;
    day.totals.gapDist500 = 20;
    EXPECT_NEAR(day.Formula()->GetAvailable().distance, 500000, 1e-6);
}

// The goal count takes the pilots at ES within the best time plus the time scale among the rows
// scored, and the ratio stays within [0, 1] even when they outnumber the pilots flown.
TEST(Gap07DistanceWeight, GoalCountWithinTheTimeLimitAndTheRowsScored)
{
    Gap07Day day;
    // Best time 3600 s, time scale 3600 s: at 7200 s a pilot counts, at 7201 s not.
    day.rows[1] = AtES(2, kMISS, 55000, At(12, 0), At(14, 0));
    day.rows[2] = AtES(3, kMISS, 55000, At(12, 0), At(14, 0, 1));
    day.totals = Summed(day.totals, day.rows);
    EXPECT_NEAR(day.Formula()->GetAvailable().distance, 1e6 * CFormulaGAP07::DistanceWeightCurve(0.4, 1), 1e-6);

    // A filtered method's totals count two pilots flown; more rows at ES cannot lift the ratio above 1.
    day.totals.sumLO = 1;
    day.totals.sumGOAL = 1;
    EXPECT_NEAR(day.Formula()->GetAvailable().distance, 361000, 1e-6);
}

TEST(Gap07Normalisation, NobodyAtESOnAvailablePointsDayScoresDistanceAndLeadOutOnly)
{
    Gap07Day day;
    day.rows.erase(day.rows.begin());
    day.totals = Summed(day.totals, day.rows);
    day.totals.gapNormDQ = 1;
    day.totals.gapUsage |= PointsUsage::kLeadOut | PointsUsage::kArrivalTime;
    day.totals.minLoCoeff = 2;
    for (FormulaRow& row : day.rows)
        row.resLeadCoeff = 2;
    auto formula = day.Formula();
    EXPECT_EQ(formula->GetUsage(), PointsUsage::kDistance | PointsUsage::kLeadOut);
    const AvailablePoints& available = formula->GetAvailable();
    EXPECT_EQ(available.time, 0);
    EXPECT_EQ(available.arrival, 0);
    EXPECT_GT(available.departure, 0);
    EXPECT_NEAR(available.Sum(), 1e6, 1e-6);
    formula->ScorePilot(day.rows[0]);
    EXPECT_EQ(formula->GetParts().time, 0);
    EXPECT_EQ(formula->GetParts().arrival, 0);
    EXPECT_EQ(formula->GetParts().departure, points::RoundTenth(available.departure * formula->GetDayQuality()));
}

TEST(Gap07Normalisation, WinnerToDayQualitySetsTheBestScoreToTheAvailablePoints)
{
    for (int mode : {0, 2}) {
        Gap07Day day;
        day.totals.gapNormDQ = mode;
        day.totals.gapFixedDQ = 640;  // the fixed day quality stands for the computed one
        auto formula = day.Formula();
        EXPECT_DOUBLE_EQ(formula->GetDayQuality(), 0.64);
        formula->ScorePilot(day.rows[1]);
        const int winner = formula->GetBestScore();
        formula->FinishTask();
        EXPECT_EQ(formula->GetBestScore(), mode == 2 ? 640000 : winner) << mode;
    }
}

TEST(Gap07Arrival, ByTimeFromTheFirstArrival)
{
    Gap07Day day;
    day.rows = {AtES(1, kGOAL, 60000, At(12, 0), At(13, 0)), AtES(2, kGOAL, 60000, At(12, 0), At(13, 45)),
                AtES(3, kGOAL, 60000, At(12, 0), At(14, 30)), AtES(4, kMISS, 57000, At(12, 0), At(14, 29, 59))};
    day.totals = Summed(day.totals, day.rows);
    day.totals.minES = At(13, 0);
    day.totals.gapUsage = PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kArrivalTime;
    auto formula = day.Formula();
    const double arrival = formula->GetAvailable().arrival;
    ASSERT_GT(arrival, 0);
    EXPECT_DOUBLE_EQ(formula->ArrivalTimePoints(day.rows[0]), arrival);
    EXPECT_DOUBLE_EQ(formula->ArrivalTimePoints(day.rows[1]), arrival / 8);  // 2700 s: (1 - 1/2)³
    EXPECT_EQ(formula->ArrivalTimePoints(day.rows[2]), 0);                   // 5400 s
    // One second earlier, but half the points lost at ES.
    EXPECT_NEAR(formula->ArrivalTimePoints(day.rows[3]), std::pow(1 / 5400.0, 3) * arrival / 2, 1e-9);
}

TEST(Gap07LeadOut, FractionOfTheCoefficientAboveTheMinimum)
{
    Gap07Day day;
    day.totals.gapUsage |= PointsUsage::kLeadOut;
    day.totals.minLoCoeff = 4;
    auto formula = day.Formula();
    struct Case {
        double coefficient, fraction;
    } cases[] = {
        {4, 1},                                   // the minimum: full points
        {4 + 2 * std::pow(0.5, 1 / 0.666), 0.5},  // p = 1/2
        {6, 0},                                   // the minimum plus its root: p = 1
        {9, 0},
        {3.9, 0},  // below the minimum: not defined, no points
    };
    for (const Case& c : cases) {
        FormulaRow row = day.rows[2];
        row.resLeadCoeff = c.coefficient;
        EXPECT_NEAR(formula->LeadingFraction(row), c.fraction, 1e-12) << c.coefficient;
        // No ES penalty on lead-out points.
        EXPECT_NEAR(formula->LeadingPoints(row), c.fraction * formula->GetAvailable().departure, 1e-6);
    }

    // A minimum of 0 or below: nobody gets lead-out points.
    for (double minimum : {0.0, -1.0}) {
        day.totals.minLoCoeff = minimum;
        FormulaRow row = day.rows[2];
        row.resLeadCoeff = minimum;
        EXPECT_EQ(day.Formula()->LeadingPoints(row), 0) << minimum;
    }
}

// A 50 km speed section, reached to its end by pilot 3, with lead-out times between 12:00 and
// 14:00 (the flown window) and the task's window from 11:30 to 15:00 (the fixed window).
struct LeadOutDay {
    std::vector<FormulaRow> rows;
    FormulaTotals totals = SixtyKmTask();

    LeadOutDay()
    {
        auto leadOut = [](FormulaRow row, double area, int distSS, COleDateTime from, COleDateTime to) {
            row.resLeadOut = area;
            row.resDistSS = distSS;
            row.resMinTime = from;
            row.resMaxTime = to;
            return row;
        };
        rows = {
            leadOut(Pilot(1, kLO, 35000), 1.2e8, 30000, At(12, 10), At(13, 30)),
            leadOut(AtES(2, kMISS, 55000, At(12, 30), At(13, 0)), 0, 50000, At(12, 30), At(13, 0)),
            leadOut(AtES(3, kGOAL, 60000, At(12, 0), At(13, 0)), 9e7, 50000, At(12, 0), At(13, 0)),
            Pilot(4, kDNF),
            leadOut(Pilot(5, kMIN, 1000), 5e6, 0, At(12, 0), At(12, 5)),
        };
        totals = Summed(totals, rows);
        totals.gapUsage |= PointsUsage::kLeadOut;
        totals.tasSSOpen = At(11, 30);
        totals.tasESClose = At(15, 0);
        totals.minLcTime = At(12, 0);
        totals.maxLcTime = At(14, 0);
        totals.maxLcDist = 50000;
    }

    std::vector<double> Coefficients(double& minimum)
    {
        auto formula = Make<CFormulaGAP07>(5, totals);
        formula->ComputeLeadingCoefficients(rows);
        minimum = formula->GetMinLeadCoefficient();
        std::vector<double> coefficients;
        for (const FormulaRow& row : rows)
            coefficients.push_back(row.resLeadCoeff);
        return coefficients;
    }
};

// Worked by hand with S = 50 km, k = 1: A = 50000, D = A - (S - 50000) = 50000.
//  flown window t0 12:00, tE 7200 s. Pilot 1: E = 30000, tMin 600, tMax 5400:
//  1.2e8 + 600 D + 7200 (D - E) - 4800 (A - D) = 2.94e8, / (1800 D) = 3.2667;
//  legacy 1.2e8 + 600 E + 7200 (D - E) = 2.82e8: 3.1333. Pilot 2 (at ES, no area):
//  (1800 + 3600) / 3600 = 1.5. Pilot 3: 9e7 / 9e7 = 1. Pilots 4 (not flown) and 5 (type MIN):
//  7200 / 1800 = 4.
//  fixed window t0 11:30, tE 12600 s. Pilot 1: 1.2e8 + 2400 D + 12600 × 20000 = 4.92e8: 5.4667;
//  legacy 1.2e8 + 2400 E + 12600 × 20000 = 4.44e8: 4.9333. Pilot 2: (3600 + 5400) / 3600 = 2.5.
//  Pilot 3: 9e7 + 1800 D = 1.8e8: 2. Pilots 4, 5: 12600 / 1800 = 7.
TEST(Gap07LeadOut, CoefficientsOfTheFlownAndTheFixedWindow)
{
    struct Case {
        bool fixedWindow, legacy;
        std::vector<double> coefficients;
        double minimum;
    } cases[] = {
        {false, false, {2.94e8 / 9e7, 1.5, 1, 4, 4}, 1},
        {false, true, {2.82e8 / 9e7, 1.5, 1, 4, 4}, 1},
        {true, false, {4.92e8 / 9e7, 2.5, 2, 7, 7}, 2},
        {true, true, {4.44e8 / 9e7, 2.5, 2, 7, 7}, 2},
    };
    for (const Case& c : cases) {
        LeadOutDay day;
        day.totals.gapFixedLO = c.fixedWindow;
        day.totals.dbiQuirks = c.legacy ? DatabaseQuirk::kLegacyLeadOutAreas : 0;
        double minimum = 0;
        const std::vector<double> coefficients = day.Coefficients(minimum);
        for (std::size_t i = 0; i < coefficients.size(); ++i)
            EXPECT_NEAR(coefficients[i], c.coefficients[i], 1e-9) << c.fixedWindow << c.legacy << " pilot " << i + 1;
        EXPECT_NEAR(minimum, c.minimum, 1e-9);
    }
}

TEST(Gap07LeadOut, CoefficientsOnlyWithLeadOutChosenAndNoneWithoutProgress)
{
    // Without usage 0x8 the stored coefficients stand.
    LeadOutDay day;
    day.totals.gapUsage &= ~PointsUsage::kLeadOut;
    for (FormulaRow& row : day.rows)
        row.resLeadCoeff = 9;
    double minimum = 0;
    for (double coefficient : day.Coefficients(minimum))
        EXPECT_EQ(coefficient, 9);

    // Nobody progressed along the speed section: areas cannot be compared, so the pilots with
    // one get 0, the minimum is 0 and nobody scores lead-out points.
    LeadOutDay still;
    still.totals.maxLcDist = 0;
    const std::vector<double> coefficients = still.Coefficients(minimum);
    EXPECT_EQ(coefficients[0], 0);
    EXPECT_EQ(minimum, 0);
    for (double c : coefficients)
        EXPECT_TRUE(std::isfinite(c));
}

// GAP 2002 scores lead-out points even when the set chose departure points, from the stored
// coefficients unless the set chose lead-out too.
TEST(Gap07Versions, Gap2002ScoresLeadOutFromStoredCoefficients)
{
    LeadOutDay day;
    day.totals.gapUsage = (day.totals.gapUsage & ~PointsUsage::kLeadOut) | PointsUsage::kDeparture;
    day.totals.minLoCoeff = 1;
    for (FormulaRow& row : day.rows)
        row.resLeadCoeff = 1;
    auto formula = Make<CFormulaGAP07>(3, day.totals);
    formula->ComputeLeadingCoefficients(day.rows);
    EXPECT_EQ(day.rows[0].resLeadCoeff, 1);
    formula->ScoreTask(0, day.rows);
    formula->ScorePilot(day.rows[0]);  // landed out: no departure points, but lead-out points
    EXPECT_EQ(formula->GetParts().departure,
              points::RoundTenth(formula->GetAvailable().departure * formula->GetDayQuality()));
    EXPECT_GT(formula->GetParts().departure, 0);

    day.totals.gapUsage |= PointsUsage::kLeadOut;
    Make<CFormulaGAP07>(3, day.totals)->ComputeLeadingCoefficients(day.rows);
    EXPECT_NEAR(day.rows[0].resLeadCoeff, 2.94e8 / 9e7, 1e-9);
}

// OZGAP: no departure points, arrival by ES time at twice the weight, and 20 % of time and arrival
// points lost at ES whatever the set says.
TEST(Gap07Versions, OzGapArrivesByTimeWithDoubleWeight)
{
    Gap07Day day;
    day.rows[1] = AtES(2, kMISS, 57000, At(12, 0), At(13, 0));
    day.totals = Summed(day.totals, day.rows);
    day.totals.minES = At(13, 0);
    day.totals.gapUsage |= PointsUsage::kLeadOut;
    auto formula = day.Formula(4);
    const AvailablePoints& available = formula->GetAvailable();
    EXPECT_EQ(available.departure, 0);
    EXPECT_NEAR(available.arrival, (1 - available.distance / 1e6) * 1e6 * 2 / 8, 1e-6);

    const double dq = formula->GetDayQuality();
    formula->ScorePilot(day.rows[0]);
    const PointParts goal = formula->GetParts();
    formula->ScorePilot(day.rows[1]);
    const PointParts es = formula->GetParts();
    EXPECT_EQ(goal.arrival, points::RoundTenth(available.arrival * dq));
    EXPECT_EQ(es.arrival, points::RoundTenth(available.arrival * dq * 0.8));
    EXPECT_EQ(es.time, points::RoundTenth(available.time * dq * 0.8));
    EXPECT_EQ(goal.departure, 0);
}

// ---- Series formulas

TEST(SeriesTeams, RankPointsByNumberOfTeams)
{
    auto formula = Make<CFormulaGAPVYD>(9, std::nullopt);
    struct Case {
        int rank, teams, score, points;
    } cases[] = {
        {1, 9, 1000, 20},  {9, 9, 1000, 3},    // fewer than 10 teams: the row of 10
        {10, 10, 1000, 1}, {11, 10, 1000, 0},  // beyond the row
        {31, 31, 1000, 1}, {2, 31, 1000, 18},  //
        {16, 17, 1000, 1}, {17, 17, 1000, 1},  //
        {1, 17, 0, 0},                         // a team that scored nothing
        {32, 32, 1000, 0}, {2, 40, 1000, 18},  // more than 31 teams: the row of 31
        {0, 10, 1000, 0},  {-1, 10, 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formula->TeamRankPoints(c.rank, c.teams, c.score), c.points) << c.rank << " of " << c.teams;

    EXPECT_TRUE(formula->RanksTeams(TeamKind::Sex));
    EXPECT_FALSE(formula->RanksTeams(TeamKind::Origin));
    EXPECT_TRUE(formula->RanksTeams(TeamKind::Attribute4));
    EXPECT_FALSE(MakeFormula(16, std::nullopt, nullptr)->RanksTeams(TeamKind::Sex));
    EXPECT_FALSE(MakeFormula(18, std::nullopt, nullptr)->RanksTeams(TeamKind::Sex));
}

TEST(SeriesVyd09, WinnerMappedBetweenTheThresholds)
{
    FormulaTotals totals = SixtyKmTask();
    totals.gapThresh1 = 700;
    totals.gapThresh0 = 200;
    struct Case {
        int winner, target;
    } cases[] = {
        {450000, 750000}, {700000, 1000000}, {800000, 1000000}, {200000, 0}, {100000, 0}, {699000, 999996},
    };
    for (const Case& c : cases) {
        auto formula = MakeFormula(8, totals, nullptr);
        formula->SetParts(c.winner, 0, 0, 0);
        formula->FinishTask();
        EXPECT_EQ(formula->GetBestScore(), c.target) << c.winner;
    }
}

// A stopped task with qryStopped's statistics.
FormulaTotals StoppedSeriesTask(int maxDist)
{
    FormulaTotals totals = SixtyKmTask();
    totals.tasStopped = true;
    totals.tasSSOpen = At(12, 0);
    totals.tasStopTime = At(13, 30);
    totals.sumLO = 4;
    totals.maxDist = maxDist;
    totals.stopped = {2, 55000, maxDist, 49000, 5000};
    return totals;
}

TEST(SeriesVyd10, StopValidityFromTheSpreadOfThePilotsStillFlying)
{
    // a = 5 km, b = 1 / 6, s = √(5 / 5) = 1, c = (4 - 2) / 4: √(1/6) + 1/8.
    auto formula = Make<CFormulaGAP07>(9, StoppedSeriesTask(50000));
    formula->StopValidity();
    EXPECT_NEAR(formula->GetStopValidity(), std::sqrt(1.0 / 6) + 0.125, 1e-12);

    // The best pilot beyond the end of the speed section.
    formula = Make<CFormulaGAP07>(9, StoppedSeriesTask(56000));
    formula->StopValidity();
    EXPECT_EQ(formula->GetStopValidity(), 1);

    // Arrival points go to lead-out.
    FormulaTotals arrival = SixtyKmTask();
    arrival.gapUsage |= PointsUsage::kLeadOut;
    auto gap07 = Make<CFormulaGAP07>(5, arrival);
    auto vyd10 = Make<CFormulaGAP07>(9, arrival);
    gap07->DistributePoints();
    vyd10->DistributePoints();
    EXPECT_EQ(vyd10->GetAvailable().arrival, 0);
    EXPECT_NEAR(vyd10->GetAvailable().departure, gap07->GetAvailable().departure + gap07->GetAvailable().arrival, 1e-6);
}

TEST(SeriesVyd12, StoppedDistanceAllLinear)
{
    FormulaTotals totals = StoppedSeriesTask(50000);
    totals.maxStop = 52000;
    FormulaRow row = Pilot(1, kSTOP, 40000);
    row.resDistStop = 41600;
    for (int id : {10, 11}) {
        auto formula = Make<CFormulaGAP07>(id, totals);
        formula->DistributePoints();
        EXPECT_NEAR(formula->DistancePoints(row), 0.8 * formula->GetAvailable().distance, 1e-6) << id;
    }
}

// Stopped 30 minutes after the best goal time of 3600 s, whose time scale is 3600 s.
TEST(SeriesVyd13, StopBonusIsTheTimeFractionOfTheTimeAfterTheBestGoalTime)
{
    FormulaTotals totals = StoppedSeriesTask(60000);
    totals.minSecs = 3600;
    FormulaTotals notStopped = totals;
    notStopped.tasStopped = false;
    struct Case {
        int id;
        double bonus;
        bool raisesDistance;
    } cases[] = {
        {11, 1 - std::pow(0.5, 2.0 / 3), true},
        {12, 1 - std::pow(0.5, 2.0 / 3), false},
        {15, 1 - std::pow(0.5, 5.0 / 6), true},
    };
    for (const Case& c : cases) {
        auto formula = Make<CFormulaVYD13>(c.id, totals);
        auto reference = Make<CFormulaVYD13>(c.id, notStopped);
        formula->DistributePoints();
        reference->DistributePoints();
        EXPECT_NEAR(formula->GetStopBonus(), c.bonus, 1e-12) << c.id;
        EXPECT_EQ(reference->GetStopBonus(), 0);
        const double raised = c.raisesDistance ? c.bonus * reference->GetAvailable().time : 0;
        EXPECT_NEAR(formula->GetAvailable().distance, reference->GetAvailable().distance + raised, 1e-6) << c.id;
        // Every pilot's time share loses the bonus.
        const FormulaRow best = AtES(1, kGOAL, 60000, At(12, 0), At(13, 0));
        EXPECT_NEAR(formula->TimePoints(best), (1 - c.bonus) * formula->GetAvailable().time, 1e-6) << c.id;
    }
}

TEST(SeriesVyd17, ExtraDepartureOnlyWithDepartureOrLeadOut)
{
    for (std::uint32_t usage : {0x3u, 0x7u, 0xBu}) {
        FormulaTotals totals = SixtyKmTask();
        totals.gapUsage = usage;
        auto vyd16 = MakeFormula(15, totals, nullptr);
        auto vyd17 = MakeFormula(17, totals, nullptr);
        auto gap17 = MakeFormula(18, totals, nullptr);
        vyd16->ScoreTask(0, {});
        vyd17->ScoreTask(0, {});
        gap17->ScoreTask(0, {});
        const double extra = (usage & PointsUsage::kAnyDeparture) ? 50000 : 0;
        EXPECT_NEAR(vyd17->GetAvailable().departure, vyd16->GetAvailable().departure + extra, 1e-6) << usage;
        EXPECT_NEAR(vyd17->GetAvailable().Sum(), 1e6, 1e-6);
        // GAP 2017 PG: departure weight 2.8 for 1.4.
        EXPECT_NEAR(gap17->GetAvailable().departure, 2 * vyd16->GetAvailable().departure, 1e-6) << usage;
    }
}

// ---- Early series formulas

// n pilots flown, goal of them in goal at 3600 s plus 600 s per place, the rest landed out.
struct VydDay {
    std::vector<FormulaRow> rows;
    FormulaTotals totals;

    VydDay(int pilots, int goal, int over20km)
    {
        for (int key = 1; key <= pilots; ++key) {
            const int distance = key <= over20km ? 40000 : 10000;
            rows.push_back(
                key <= goal ? AtES(key, kGOAL, 60000, At(12, 0), At(13, 0) + COleDateTimeSpan(0, 0, (key - 1) * 10, 0))
                            : Pilot(key, kLO, distance));
        }
        totals = Summed(SixtyKmTask(), rows);
        totals.maxSecs = 0;
        for (const FormulaRow& row : rows)
            if (row.ReachedES())
                totals.maxSecs = std::max(totals.maxSecs, static_cast<int>(row.SpeedSeconds()));
    }
};

TEST(EarlySeries, DayQualityFromPilotsOver20Km)
{
    struct Case {
        int over20km;
        double quality;
    } cases[] = {{19, 0.95}, {20, 1}, {25, 1}, {0, 0}};
    for (const Case& c : cases) {
        VydDay day(25, 0, c.over20km);
        auto formula = MakeFormula(6, day.totals, nullptr);
        formula->ScoreTask(0, day.rows);
        EXPECT_DOUBLE_EQ(formula->GetDayQuality(), c.quality) << c.over20km;
        // The best score starts at the day's available points.
        EXPECT_EQ(formula->GetBestScore(), points::RoundHalfAway(c.quality * 1e6));
    }
    VydDay day(25, 0, 5);
    auto forced = MakeFormula(7, day.totals, nullptr);
    forced->ScoreTask(800, day.rows);
    EXPECT_DOUBLE_EQ(forced->GetDayQuality(), 0.8);
}

TEST(EarlySeries, DistanceExponentAndTimeShare)
{
    struct Case {
        int id, pilots, goal;
        double exponent, time;
    } cases[] = {
        {6, 20, 0, 2, 0},           {7, 20, 0, 1.5, 0},         // nobody in goal: all distance
        {6, 20, 5, 1.75, 250000},   {7, 20, 5, 1.375, 250000},  //
        {6, 20, 10, 1.5, 500000},   {6, 20, 15, 1.5, 500000},   // half or more: held at 500
        {7, 20, 15, 1.125, 500000}, {6, 0, 0, 2, 0},            // nobody flew
    };
    for (const Case& c : cases) {
        VydDay day(c.pilots, c.goal, c.pilots);
        auto formula = Make<CFormulaVYD>(c.id, day.totals);
        EXPECT_DOUBLE_EQ(formula->GetDistanceExponent(), c.exponent) << c.id << " " << c.goal;
        EXPECT_DOUBLE_EQ(formula->GetAvailable().time, c.time) << c.id << " " << c.goal;
        EXPECT_DOUBLE_EQ(formula->GetAvailable().distance, 1e6 - c.time);
    }
}

// Ten pilots, four in goal at 3600, 4200, 4800 and 5400 s: best time 3600, time limit 5400
// (the slowest, below 3600 + 7200 and 2 × 3600); 400 time points, 600 distance points at 1.6.
TEST(EarlySeries, TimePointsFallExponentiallyAndMayTurnNegative)
{
    VydDay day(10, 4, 10);
    auto formula = MakeFormula(6, day.totals, nullptr);
    formula->ScoreTask(1000, day.rows);
    ASSERT_DOUBLE_EQ(formula->GetAvailable().time, 400000);
    const double slope = 400000 * 0.5 * std::exp(5 * (3600.0 - 5400) / 3600);

    formula->ScorePilot(day.rows[0]);
    EXPECT_EQ(formula->GetParts().time, 400000);
    EXPECT_EQ(formula->GetParts().distance, 600000);
    EXPECT_EQ(formula->GetScore(), 1000000);

    // At the time limit: e^(5 (3600 - 5400) / 3600) of the points less the whole slope.
    formula->ScorePilot(day.rows[3]);
    EXPECT_NEAR(formula->GetParts().time, std::exp(-2.5) * 400000 - slope, 100);

    // Far beyond the limit the slope wins: negative time points, stored as computed.
    FormulaRow late = AtES(11, kGOAL, 60000, At(12, 0), At(17, 0));
    formula->ScorePilot(late);
    const double expected = std::exp(5 * (3600.0 - 18000) / 3600) * 400000 - 14400 * slope / (1800 + 0.000001);
    EXPECT_LT(expected, 0);
    EXPECT_NEAR(formula->GetParts().time, expected, 100);

    // Landed out at 10 km of 60: (1/6)^1.6 of the distance points.
    formula->ScorePilot(Pilot(12, kLO, 10000));
    EXPECT_NEAR(formula->GetParts().distance, std::pow(1.0 / 6, 1.6) * 600000, 100);
    EXPECT_EQ(formula->GetParts().time, 0);
}

TEST(EarlySeries, NoPilotsNoBestTimeAndNoDistanceScoreNothing)
{
    FormulaTotals empty;
    empty.minSecs = 999999;
    auto formula = MakeFormula(7, empty, nullptr);
    formula->ScoreTask(0, {});
    formula->ScorePilot(Pilot(1, kLO, 10000));
    EXPECT_EQ(formula->GetScore(), 0);
    EXPECT_EQ(formula->GetBestScore(), 0);
}

}  // namespace

namespace {

// ---- The six pilots of the 60 km task under every version

// The fixture as the formula tests of GAP 1998 use it, with what the later versions read besides:
// the first arrival 13:40, the slowest ES time 6300 s, lead coefficients 1, 1.5, 1.25 and 3 over
// a minimum of 1, and for the stopped task the statistics of the two pilots still flying
// (50 and 45 km: mean 47.5 km, deviation 2.5 km).
std::vector<FormulaRow> WithLeadCoefficients(std::vector<FormulaRow> rows)
{
    const double coefficients[] = {1, 1.5, 1.25, 3, 4, 4};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].resLeadCoeff = coefficients[i];
    return rows;
}

FormulaTotals LaterVersionValues(FormulaTotals totals)
{
    totals.minES = At(13, 40);
    totals.maxSecs = totals.sumES > 0 ? 6300 : 0;
    totals.minLoCoeff = 1;
    totals.stopped = {2, 55000, 50000, 47500, 2500};
    return totals;
}

struct VersionScores {
    std::vector<int> ids;
    std::vector<Expected> pilots;
};

void ScoreUnderEveryId(const std::vector<FormulaRow>& rows, const FormulaTotals& totals,
                       const std::vector<VersionScores>& versions)
{
    std::vector<bool> covered(19, false);
    for (const VersionScores& v : versions) {
        for (int id : v.ids) {
            SCOPED_TRACE(testing::Message() << "formula " << id);
            covered[id] = true;
            auto formula = MakeFormula(id, totals, nullptr);
            EXPECT_EQ(formula->ScoreTask(0, rows), "");
            ExpectScores(*formula, rows, v.pilots);
        }
    }
    EXPECT_EQ(std::count(covered.begin() + 1, covered.end(), true), 18);
}

// Worked by hand from the GAP 1998 derivation (CFormulaGAPTest.cpp), day quality 0.87926705:
//  GAP 2007 family: both ES pilots within 5400 s + the time scale 4409 s, goal ratio 2/4:
//  weight 0.9 - 1.665/2 + 1.713/4 - 0.587/8 = 0.422375, rest 0.577625: distance 422375,
//  arrival rest/8 = 72203.125, departure 1.4 rest/8 = 101084.375, time 404337.5.
//  Distance parts D × (km/120 + area/204) as before. Pilot 2: time share 0.653319 halved.
//  Departure (2, 5, 8, 13): pilot 1 0.78128325, pilot 2 the same share as its time, halved again.
//  Lead-out (3 and the series): fraction 1 - ((c - 1)/1)^0.666: 1, 0.369748, 0.602783, 0.
//  OZGAP (4): no departure; arrival 2 rest/8 by ES time: pilot 2 600 s later (1 - 1200/10800)³
//  = 0.702332; time 1e6 - distance - arrival; pilot 2 keeps 80 % of time and arrival.
//  Series (9 on): arrival moved to lead-out, 2.4 rest/8 = 173296.875; VYD 2016 and those after
//  (15 to 18): pilot 2's fraction 1 - (900/4409.08)^(5/6) = 0.733981; VYD 2017: lead-out + 50000
//  from time; GAP 2017 PG: lead-out (2.8 + 1) rest/8.
//  Early series (6, 7): 3 rows of 20 km or more: day quality 0.15; 1 of 4 pilots in goal: time
//  250000, distance 750000 × (km/60)^e, e = 1.75 (VYD 2007) or 1.375 (VYD 2008); pilot 4 at
//  the minimum 5 km; only the pilot in goal scores time, the full share at the best time.
TEST(FormulaVersionsSixPilots, FlyingTaskUnderEveryId)
{
    const std::vector<FormulaRow> rows = WithLeadCoefficients(SixPilots());
    const FormulaTotals totals = LaterVersionValues(Summed(SixtyKmTask(), rows));
    ScoreUnderEveryId(rows, totals,
                      {
                          {{1},
                           {{1, 519715.5, 260674.9, 42136.7, 44943.9, 867000},
                            {2, 506722.6, 85152.0, 8808.8, 7418.6, 608000},
                            {3, 389786.6, 0, 0, 0, 390000},
                            {4, 59869.2, 0, 0, 0, 60000}}},
                          {{2, 5, 8, 13},
                           {{1, 371380.4, 355520.6, 69440.6, 63485.8, 860000},
                            {2, 362095.9, 116134.3, 14516.8, 10479.1, 503000},
                            {3, 278535.3, 0, 0, 0, 279000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{3},
                           {{1, 371380.4, 355520.6, 88880.2, 63485.8, 879000},
                            {2, 362095.9, 116134.3, 32863.3, 10479.1, 522000},
                            {3, 278535.3, 0, 53575.4, 0, 332000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{4},
                           {{1, 371380.4, 380915.0, 0, 126971.7, 879000},
                            {2, 362095.9, 199087.3, 0, 71341.0, 633000},
                            {3, 278535.3, 0, 0, 0, 279000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{6},
                           {{1, 112500.0, 37500.0, 0, 0, 150000},
                            {2, 102841.6, 0, 0, 0, 103000},
                            {3, 55334.1, 0, 0, 0, 55000},
                            {4, 1454.1, 0, 0, 0, 2000}}},
                          {{7},
                           {{1, 112500.0, 37500.0, 0, 0, 150000},
                            {2, 104838.9, 0, 0, 0, 105000},
                            {3, 64420.9, 0, 0, 0, 64000},
                            {4, 3692.1, 0, 0, 0, 4000}}},
                          {{9, 10, 11, 12, 14},
                           {{1, 371380.4, 355520.6, 152366.0, 0, 879000},
                            {2, 362095.9, 116134.3, 56337.1, 0, 535000},
                            {3, 278535.3, 0, 91843.6, 0, 370000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{15, 16},
                           {{1, 371380.4, 355520.6, 152366.0, 0, 879000},
                            {2, 362095.9, 130472.8, 56337.1, 0, 549000},
                            {3, 278535.3, 0, 91843.6, 0, 370000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{17},
                           {{1, 371380.4, 311557.3, 196329.3, 0, 879000},
                            {2, 362095.9, 114338.6, 72592.4, 0, 549000},
                            {3, 278535.3, 0, 118344.0, 0, 397000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                          {{18},
                           {{1, 371380.4, 266640.5, 241246.1, 0, 879000},
                            {2, 362095.9, 97854.6, 89200.4, 0, 549000},
                            {3, 278535.3, 0, 145419.0, 0, 424000},
                            {4, 42781.6, 0, 0, 0, 43000}}},
                      });
}

// Worked by hand from the stopped GAP 1998 derivation: nobody at ES, so only distance and
// lead-out points; weight 0.9 for every GAP version (distance parts as GAP 1998), rest 0.1.
//  Stop validity 50/55 (day quality 0.8126836) except the series (9 on):
//  a = 55 - 50 = 5 km, b = 2.5 / 6, s = √(2.5 / 5), c = (4 - 2) / 4: √(b s) + c³ = 0.6677963,
//  day quality 0.5969778.
//  Lead-out: GAP 2002 1.4 rest/8 = 17500; series 2.4 rest/8 = 30000, VYD 2017 80000,
//  GAP 2017 PG 3.8 rest/8 = 47500; fractions 1, 0.369748, 0.602783, 0.
//  VYD 2012 on (10 and above): stopped distance linear, stop km / 52 of 900000 (pilot 4 at 5 km).
//  Early series: day quality 0.15, nobody in goal: all 1e6 distance × (km/50)^2 or ^1.5.
TEST(FormulaVersionsSixPilots, StoppedTaskUnderEveryId)
{
    const std::vector<FormulaRow> rows = WithLeadCoefficients(SixPilotsStopped());
    const FormulaTotals totals = LaterVersionValues(Summed(StoppedTask(), rows));
    ScoreUnderEveryId(rows, totals,
                      {
                          {{1, 2, 4, 5, 8, 13},
                           {{1, 731415.3, 0, 0, 0, 731000},
                            {2, 676170.1, 0, 0, 0, 676000},
                            {3, 602250.4, 0, 0, 0, 602000},
                            {4, 59913.8, 0, 0, 0, 60000}}},
                          {{3},
                           {{1, 731415.3, 0, 14222.0, 0, 746000},
                            {2, 676170.1, 0, 5258.5, 0, 682000},
                            {3, 602250.4, 0, 8572.8, 0, 611000},
                            {4, 59913.8, 0, 0, 0, 60000}}},
                          {{6},
                           {{1, 150000.0, 0, 0, 0, 150000},
                            {2, 121500.0, 0, 0, 0, 122000},
                            {3, 96000.0, 0, 0, 0, 96000},
                            {4, 1500.0, 0, 0, 0, 2000}}},
                          {{7},
                           {{1, 150000.0, 0, 0, 0, 150000},
                            {2, 128072.2, 0, 0, 0, 128000},
                            {3, 107331.3, 0, 0, 0, 107000},
                            {4, 4743.4, 0, 0, 0, 5000}}},
                          {{9},
                           {{1, 537280.1, 0, 17909.3, 0, 555000},
                            {2, 496698.3, 0, 6621.9, 0, 503000},
                            {3, 442398.7, 0, 10795.4, 0, 453000},
                            {4, 44011.2, 0, 0, 0, 44000}}},
                          {{10, 11, 12, 14, 15, 16},
                           {{1, 537280.1, 0, 17909.3, 0, 555000},
                            {2, 475286.2, 0, 6621.9, 0, 482000},
                            {3, 413292.4, 0, 10795.4, 0, 424000},
                            {4, 51661.5, 0, 0, 0, 52000}}},
                          {{17},
                           {{1, 537280.1, 0, 47758.2, 0, 585000},
                            {2, 475286.2, 0, 17658.5, 0, 493000},
                            {3, 413292.4, 0, 28787.8, 0, 442000},
                            {4, 51661.5, 0, 0, 0, 52000}}},
                          {{18},
                           {{1, 537280.1, 0, 28356.4, 0, 566000},
                            {2, 475286.2, 0, 10484.7, 0, 486000},
                            {3, 413292.4, 0, 17092.8, 0, 430000},
                            {4, 51661.5, 0, 0, 0, 52000}}},
                      });
}

}  // namespace
