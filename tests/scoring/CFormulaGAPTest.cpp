#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FormulaFixture.h"
#include "file/MemoryStream.h"
#include "support/TraceCapture.h"

namespace {

// Flying task, worked by hand:
//  pilots flown 4 (LO 3 counting the pilot at ES, goal 1), present 5, at ES 2.
//  distance weight: x = 1/4; 0.9 - 1.52x + 1.243x² - 0.423x³ = 0.591078125.
//  available: distance 591078.125; rest 0.408921875: arrival rest/8 = 51115.234375,
//  departure 1.2 rest/8 = 61338.28125, time 1e6 - the three = 296468.359375.
//  window 3 × 60 / 3 = 60 km. Scored km 5 (minimum), 40, 57, 60: every A step lies under the
//  window (x = 0) and counts 3 pilots (not the one in goal); B steps at 5, 40, 57, 60 give areas
//  15, 15 + 35×2 = 85, 85 + 17 = 102, 102; points per area 591078.125 / 204.
//  mean distance (5 + 40 + 57 + 60) / 4 = 40.5; area 35.5 above nominal area
//  ((40-5) × 1.3 + 20 × 0.3) / 2 = 25.75: distance validity 1.
//  launch r = 4/5: 0.028r + 2.917r² - 1.944r³ = 0.893952.
//  time t = 5400 / 6000 = 0.9: 2.912t - 2.098t² + 0.457t³ - 0.271 = 0.983573.
//  day quality 0.893952 × 0.983573 = 0.87926705.
//  goal pilot: distance 60 × D / 120 + 102 × D / 204 = D; time full; departure
//  x = 300 s / 6000 s = 0.05: 1 - 4.776x + 8.309x² - 5.514x³ = 0.78128325 of 61338.28; arrival
//  rank 1 of 2: full.
//  ES pilot: distance 57 D / 120 + D / 2; 900 s behind, time scale √1.5 × 3600 = 4409.08 s:
//  fraction 1 - (900 / 4409.08)^(2/3) = 0.653319, half lost at ES; departure x = 0 with the
//  same time share and the half lost again; arrival x = 1/2: 0.330125, half lost.
TEST(GapSixPilots, FlyingTaskAgreesWithTheWorkedParts)
{
    const std::vector<FormulaRow> rows = SixPilots();
    auto formula = MakeGap98(Summed(SixtyKmTask(), rows));
    EXPECT_EQ(formula->ScoreTask(0, rows), "");
    EXPECT_NEAR(formula->GetAvailable().distance, 591078.125, 1e-6);
    EXPECT_NEAR(formula->GetAvailable().time, 296468.359375, 1e-6);
    EXPECT_NEAR(formula->GetAvailable().departure, 61338.28125, 1e-6);
    EXPECT_NEAR(formula->GetAvailable().arrival, 51115.234375, 1e-6);
    EXPECT_NEAR(formula->GetLaunchValidity(), 0.893952, 1e-9);
    EXPECT_EQ(formula->GetDistanceValidity(), 1.0);
    EXPECT_NEAR(formula->GetTimeValidity(), 0.983573, 1e-9);
    EXPECT_NEAR(formula->GetDayQuality(), 0.8792670505, 1e-9);

    ExpectScores(*formula, rows,
                 {
                     {1, 519715.5, 260674.9, 42136.7, 44943.9, 867000},
                     {2, 506722.6, 85152.0, 8808.8, 7418.6, 608000},
                     {3, 389786.6, 0, 0, 0, 390000},  // 40 D / 120 + 85 D / 204
                     {4, 59869.2, 0, 0, 0, 60000},    // 5 D / 120 + 15 D / 204
                     {5, 0, 0, 0, 0, 0},
                     {6, 0, 0, 0, 0, 0},
                 });
    EXPECT_EQ(formula->GetBestScore(), 867000);
}

// Stopped task, worked by hand:
//  nobody in goal: weight 0.9, distance 900000, arrival 12500, departure 15000, time 72500.
//  LO 4, window 3 × 50 / 4 = 37.5 km. Scored km 5, 40, 45, 50; stop km 5, 40, 46, 52.
//  A 5: x 0; A 40: x 2.5, area 2.5 (1 pilot); 45 > 5 + 37.5, so B 5: area
//  2.5 + 2.5 × 2 = 7.5; A 45: x 8.5, area 11; A 50: x 14.5, area 23; B 40: area
//  23 + 25.5 × 3 = 99.5; B 46: 111.5; B 52: 117.5; points per area 900000 / 235.
//  mean 35, area 30 above nominal area 24.25: 1. Nobody at ES and 50 km beyond the nominal
//  40 km: time validity 1. Stop validity 50 / 55; day quality 0.893952 × 0.909091.
TEST(GapSixPilots, StoppedTaskAgreesWithTheWorkedParts)
{
    const std::vector<FormulaRow> rows = SixPilotsStopped();
    auto formula = MakeGap98(Summed(StoppedTask(), rows));
    EXPECT_EQ(formula->ScoreTask(0, rows), "");
    EXPECT_NEAR(formula->GetStopValidity(), 50.0 / 55.0, 1e-12);
    EXPECT_EQ(formula->GetTimeValidity(), 1.0);
    EXPECT_NEAR(formula->GetDayQuality(), 0.8126836364, 1e-9);
    EXPECT_NEAR(formula->GetAvailable().time, 72500, 1e-6);

    ExpectScores(*formula, rows,
                 {
                     {1, 731415.3, 0, 0, 0, 731000},  // 50 × 9000 + 117.5 × 900000 / 235
                     {2, 676170.1, 0, 0, 0, 676000},  // 45 × 9000 + 111.5 × 900000 / 235
                     {3, 602250.4, 0, 0, 0, 602000},  // 40 × 9000 + 99.5 × 900000 / 235
                     {4, 59913.8, 0, 0, 0, 60000},    // 5 × 9000 + 7.5 × 900000 / 235
                 });
}

TEST(GapSixPilots, PilotKeysAboveAThousandScoreAsAnyOther)
{
    const std::vector<FormulaRow> low = SixPilots();
    const std::vector<FormulaRow> high = SixPilots(250000);
    auto a = MakeGap98(Summed(SixtyKmTask(), low));
    auto b = MakeGap98(Summed(SixtyKmTask(), high));
    a->ScoreTask(0, low);
    b->ScoreTask(0, high);
    for (std::size_t i = 0; i < low.size(); ++i) {
        a->ScorePilot(low[i]);
        b->ScorePilot(high[i]);
        EXPECT_EQ(a->GetParts().distance, b->GetParts().distance) << i;
        EXPECT_EQ(a->GetParts().departure, b->GetParts().departure) << i;
        EXPECT_EQ(a->GetParts().arrival, b->GetParts().arrival) << i;
        EXPECT_EQ(a->GetScore(), b->GetScore()) << i;
    }
}

TEST(GapValidity, LaunchForcedQualityAndNoPointsDiagnostics)
{
    // Nobody stayed on launch: a ratio of 1 gives 1.001, held at 1.
    std::vector<FormulaRow> rows = SixPilots();
    rows.resize(4);
    auto full = MakeGap98(Summed(SixtyKmTask(), rows));
    full->ScoreTask(0, rows);
    EXPECT_EQ(full->GetLaunchValidity(), 1.0);

    // A forced quality replaces the computed one, whatever the validities.
    full->ScoreTask(800, rows);
    EXPECT_EQ(full->GetDayQuality(), 0.8);
    EXPECT_NEAR(full->GetTaskValidity(), 0.983573, 1e-9);

    // Nobody flew: no launch ratio, no distance to measure, so every validity and the day quality
    // are 0 and nothing is NaN.
    const std::vector<FormulaRow> none = {Pilot(5, kDNF), Pilot(6, kABS)};
    auto empty = MakeGap98(Summed(SixtyKmTask(), none));
    EXPECT_EQ(empty->ScoreTask(0, none), "This task will score no points because:-"
                                         "\r\n- the launch validity is zero."
                                         "\r\n- the distance validity is zero."
                                         "\r\n- the time validity is zero.");
    EXPECT_EQ(empty->GetDayQuality(), 0.0);
    EXPECT_TRUE(std::isfinite(empty->GetAvailable().Sum()));
    empty->ScorePilot(none[0]);
    EXPECT_EQ(empty->GetScore(), 0);

    // Pilots short of a tenth of the nominal distance with nobody at ES: the time validity
    // formula falls below 0 (-0.13 at t = 0.05); it is held at 0, so nobody scores below 0.
    const std::vector<FormulaRow> short_ = {Pilot(1, kLO, 2000), Pilot(2, kLO, 1500)};
    FormulaTotals task = SixtyKmTask();
    task.gapMinDist = 0;
    auto low = MakeGap98(Summed(task, short_));
    EXPECT_EQ(low->ScoreTask(0, short_), "This task will score no points because:-\r\n- the time validity is zero.");
    EXPECT_EQ(low->GetTimeValidity(), 0.0);
    EXPECT_GT(low->GetDistanceValidity(), 0.0);
    low->ScorePilot(short_[0]);
    EXPECT_EQ(low->GetScore(), 0);
    EXPECT_EQ(low->GetParts().distance, 0);

    // A stopped task nobody flew far in: the stop validity is named too.
    std::vector<FormulaRow> stopped = {Pilot(1, kSTOP, 0)};
    auto halted = MakeGap98(Summed(StoppedTask(), stopped));
    EXPECT_NE(halted->ScoreTask(0, stopped).find("\r\n- the stop validity is zero."), std::string::npos);
}

TEST(GapValidity, ZeroNominalsAreNamed)
{
    const std::vector<FormulaRow> rows = SixPilots();
    struct Case {
        int distance, goal, time;
        std::string named;
    };
    const Case cases[] = {
        {0, 0, 0,
         "Nominal Distance and Nominal Goal Time are 0 in the scoring parameters: the validities computed from them "
         "count as full. Set them in the parameters of the event or of the task."},
        {0, 30, 90,
         "Nominal Distance is 0 in the scoring parameters: the validities computed from it count as full. Set it in "
         "the parameters of the event or of the task."},
        {20000, 30, 0, "Nominal Goal Time is 0"},
        // Nobody expected in goal still weighs in the distance validity.
        {40000, 0, 100, ""},
    };
    for (const Case& c : cases) {
        FormulaTotals task = SixtyKmTask();
        task.gapNomDist = c.distance, task.gapNomGoal = c.goal, task.gapNomTime = c.time;
        const std::string diagnostics = MakeGap98(Summed(task, rows))->ScoreTask(0, rows);
        EXPECT_EQ(diagnostics.substr(0, c.named.empty() ? std::string::npos : c.named.size()), c.named);
    }
}

TEST(GapParts, DistanceLinearAndByDifficulty)
{
    // Ten pilots landed at one distance share one difficulty area: half the available distance
    // points linear and half by difficulty, all of them in full.
    std::vector<FormulaRow> ten;
    for (int key = 1; key <= 10; ++key)
        ten.push_back(Pilot(key, kLO, 30000));
    auto same = MakeGap98(Summed(SixtyKmTask(), ten));
    same->ScoreTask(0, ten);
    for (const FormulaRow& row : ten)
        EXPECT_NEAR(same->DistancePoints(row), same->GetAvailable().distance, 1e-6) << row.pilPk;

    // Everybody in goal: nobody landed out, the difficulty area stays 0 and the distance points are
    // all linear, in full, with or without the quirk that counts goal pilots in the difficulty;
    // with the 3 km window and that quirk they are half and half, still in full.
    const std::vector<FormulaRow> goal = {AtES(1, kGOAL, 60000, At(12, 0), At(13, 0)),
                                          AtES(2, kGOAL, 60000, At(12, 0), At(13, 30))};
    for (std::uint32_t quirks :
         {0u, FormulaQuirk::kGoalInDifficulty, FormulaQuirk::kGoalInDifficulty | FormulaQuirk::kWindowExactly3}) {
        FormulaTotals task = SixtyKmTask();
        task.gapQuirks = quirks;
        auto all = MakeGap98(Summed(task, goal));
        all->ScoreTask(0, goal);
        for (const FormulaRow& row : goal)
            EXPECT_NEAR(all->DistancePoints(row), all->GetAvailable().distance, 1e-6) << quirks;
    }

    // A minimum distance beyond every flown distance: the scored distance exceeds the maximum
    // distance, and no distance points are given.
    FormulaTotals far = SixtyKmTask();
    far.gapMinDist = 10000;
    const std::vector<FormulaRow> short_ = {Pilot(1, kLO, 4000), Pilot(2, kLO, 6000)};
    auto beyond = MakeGap98(Summed(far, short_));
    beyond->ScoreTask(0, short_);
    for (const FormulaRow& row : short_)
        EXPECT_EQ(beyond->DistancePoints(row), 0.0);
}

// The window is 3 × maximum distance / pilots landed out, raised to 3 km unless quirk 0x4 lets it
// fall below; quirk 0x2 makes it exactly 3 km. Worked by hand for the first pilot, D the
// available distance points (no minimum distance):
//  2 and 4 km, window 6: A steps add nothing, B 2 km: area 2 × 2 = 4, B 4 km: 6; 2 D/8 + 4 D/12.
//  window 3: A 4 km at x 1 gives area 1; B 2 km: 1 + 1 × 2 = 3, B 4 km: 5; 2 D/8 + 3 D/10.
//  four at 1 km and one at 2.5 km, window 3: every A at 0; B at 1 km: area 5, then 6.5;
//  D/5 + 5 D/13. Window 1.5: A 2.5 km at x 1 gives area 4; B at 1 km: 4, then 5.5; D/5 + 4 D/11.
TEST(GapParts, DifficultyWindowAndItsQuirks)
{
    const std::vector<FormulaRow> two = {Pilot(1, kLO, 2000), Pilot(2, kLO, 4000)};
    const std::vector<FormulaRow> five = {Pilot(1, kLO, 1000), Pilot(2, kLO, 1000), Pilot(3, kLO, 1000),
                                          Pilot(4, kLO, 1000), Pilot(5, kLO, 2500)};
    struct Case {
        const std::vector<FormulaRow>& rows;
        std::uint32_t quirks;
        double share;  // of the first pilot, of the available distance points
    } cases[] = {
        {two, 0, 2.0 / 8 + 4.0 / 12},
        {two, FormulaQuirk::kWindowExactly3, 2.0 / 8 + 3.0 / 10},
        {five, 0, 1.0 / 5 + 5.0 / 13},
        {five, FormulaQuirk::kWindowBelow3, 1.0 / 5 + 4.0 / 11},
        {five, FormulaQuirk::kWindowBelow3 | FormulaQuirk::kWindowExactly3, 1.0 / 5 + 5.0 / 13},
    };
    for (const Case& c : cases) {
        FormulaTotals task = SixtyKmTask();
        task.gapMinDist = 0;
        task.gapQuirks = c.quirks;
        auto formula = MakeGap98(Summed(task, c.rows));
        formula->ScoreTask(0, c.rows);
        EXPECT_NEAR(formula->DistancePoints(c.rows[0]), c.share * formula->GetAvailable().distance, 1e-6)
            << c.rows.size() << " pilots, quirks " << c.quirks;
        EXPECT_NEAR(formula->DistancePoints(c.rows.back()), formula->GetAvailable().distance, 1e-6);
    }
}

TEST(GapParts, TimeDepartureAndArrivalAtTheEndOfTheSpeedSection)
{
    // At ES, not in goal, with all time points lost there: no time, departure or arrival points.
    FormulaTotals lost = SixtyKmTask();
    lost.gapESOnly = 100;
    const std::vector<FormulaRow> rows = SixPilots();
    auto all = MakeGap98(Summed(lost, rows));
    all->ScoreTask(0, rows);
    all->ScorePilot(rows[1]);
    EXPECT_EQ(all->GetParts().time, 0);
    EXPECT_EQ(all->GetParts().departure, 0);
    EXPECT_EQ(all->GetParts().arrival, 0);
    EXPECT_GT(all->GetParts().distance, 0);

    // Nobody in goal: the best time is 999999 s, and nobody at ES gets time points.
    const std::vector<FormulaRow> missed = {AtES(1, kMISS, 57000, At(12, 0), At(13, 0)),
                                            AtES(2, kMISS, 57000, At(12, 0), At(13, 20))};
    auto noGoal = MakeGap98(Summed(SixtyKmTask(), missed));
    noGoal->ScoreTask(0, missed);
    for (const FormulaRow& row : missed) {
        noGoal->ScorePilot(row);
        EXPECT_EQ(noGoal->GetParts().time, 0) << row.pilPk;
        EXPECT_GT(noGoal->GetParts().arrival, 0) << row.pilPk;
    }

    // Equal ES times share the arrival rank; the next pilot's rank skips one: ranks 1, 1, 3 of 3.
    const std::vector<FormulaRow> three = {AtES(1, kGOAL, 60000, At(12, 0), At(13, 0)),
                                           AtES(2, kGOAL, 60000, At(12, 0), At(13, 0)),
                                           AtES(3, kGOAL, 60000, At(12, 0), At(13, 10))};
    auto ranked = MakeGap98(Summed(SixtyKmTask(), three));
    ranked->ScoreTask(0, three);
    const double arrival = ranked->GetAvailable().arrival;
    const double third = 0.2 + 0.037 / 3 + 0.13 / 9 + 0.633 / 27;  // x = 1 - 2/3
    EXPECT_NEAR(ranked->ArrivalPoints(three[0]), arrival, 1e-6);
    EXPECT_NEAR(ranked->ArrivalPoints(three[1]), arrival, 1e-6);
    EXPECT_NEAR(ranked->ArrivalPoints(three[2]), third * arrival, 1e-6);
}

TEST(GapParts, WithoutTimePointsTheirShareGoesToDistanceAndDeparture)
{
    FormulaTotals task = SixtyKmTask();
    task.gapUsage &= ~PointsUsage::kTime;
    const std::vector<FormulaRow> rows = SixPilots();
    auto formula = MakeGap98(Summed(task, rows));
    formula->ScoreTask(0, rows);
    const AvailablePoints& available = formula->GetAvailable();
    EXPECT_EQ(available.time, 0.0);
    EXPECT_NEAR(available.distance / available.departure, 591078.125 / 61338.28125, 1e-9);
    EXPECT_NEAR(available.distance + available.departure, 1e6 - 51115.234375, 1e-6);

    // Departure points then follow the time share the pilot would have earned: the goal pilot's
    // in full (0.78128 for starting 300 s after the first), the ES pilot's 0.653319 with half of
    // it lost at ES, and half of that lost again.
    EXPECT_NEAR(formula->DeparturePoints(rows[0], 0), 0.78128325 * available.departure, 1e-6);
    EXPECT_NEAR(formula->DeparturePoints(rows[1], 0), 0.6533193628 * 0.25 * available.departure, 1e-3);
    EXPECT_EQ(formula->DeparturePoints(rows[2], 0), 0.0);
    formula->ScorePilot(rows[0]);
    EXPECT_EQ(formula->GetParts().time, 0);
}

// Random tasks: whatever the pilots and parameters, every validity lies in [0, 1], nothing is NaN,
// parts are tenths of a point and scores whole points of at most 1000.
TEST(GapProperties, RandomTasksScoreWithinBounds)
{
    std::mt19937 random(29);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 300; ++round) {
        FormulaTotals task;
        task.tasDistance = uniform(1, 150) * 1000;
        task.tasESDistance = task.tasDistance - uniform(0, 1000);
        task.tasStopped = uniform(0, 3) == 0;
        task.gapMinDist = uniform(0, 15000);
        task.gapNomDist = uniform(0, 120000);
        task.gapNomGoal = uniform(0, 100);
        task.gapNomTime = uniform(0, 240);
        task.gapNomLnch = uniform(0, 5);
        task.gapESOnly = uniform(0, 100);
        task.gapUsage = static_cast<std::uint32_t>(uniform(0, 0xFF));
        task.gapQuirks = static_cast<std::uint32_t>(uniform(0, 7));

        std::vector<FormulaRow> rows;
        const int pilots = uniform(0, 60);
        for (int i = 0; i < pilots; ++i) {
            const auto type = static_cast<ResultType>(uniform(0, 9));
            const int key = uniform(1, 100000);
            int distance = type > kDNF ? uniform(0, task.tasDistance) : 0;
            if (type == kGOAL)
                distance = task.tasDistance;
            FormulaRow row = Pilot(key, type, distance);
            if (task.tasStopped && type > kDNF)
                row.resDistStop = std::min(task.tasDistance, distance + uniform(0, 5000));
            if (type >= kMISS) {
                row.resSSTime = At(12, uniform(0, 59));
                row.resESTime = At(uniform(13, 17), uniform(0, 59));
            }
            rows.push_back(row);
        }
        auto formula = MakeGap98(Summed(task, rows));
        const int forced = uniform(0, 3) == 0 ? uniform(1, 1000) : 0;
        formula->ScoreTask(forced, rows);
        SCOPED_TRACE(round);
        for (double v : {formula->GetLaunchValidity(), formula->GetDistanceValidity(), formula->GetTimeValidity(),
                         formula->GetStopValidity(), formula->GetTaskValidity()}) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
        EXPECT_TRUE(std::isfinite(formula->GetAvailable().Sum()));
        EXPECT_NEAR(formula->GetAvailable().Sum(), 1e6, 1e-3);
        for (const FormulaRow& row : rows) {
            formula->ScorePilot(row);
            const PointParts& p = formula->GetParts();
            for (int part : {p.distance, p.time, p.departure, p.arrival}) {
                EXPECT_EQ(part % 100, 0);
                // Stop distances may fall behind the window's edge and take area back.
                if (!task.tasStopped) {
                    EXPECT_GE(part, 0);
                }
            }
            EXPECT_EQ(formula->GetScore() % 1000, 0);
            EXPECT_LE(formula->GetScore(), 1000000);
            EXPECT_TRUE(std::isfinite(formula->DistancePoints(row) + formula->TimePoints(row) +
                                      formula->ArrivalPoints(row) + formula->DeparturePoints(row, 0)));
        }
    }
}

TEST(GapStatistics, TextsOfTheFlyingTask)
{
    const std::vector<FormulaRow> rows = SixPilots();
    auto formula = MakeGap98(Summed(SixtyKmTask(), rows));
    formula->ScoreTask(0, rows);
    std::array<std::string, 4> texts;
    formula->WriteStatsText(texts);
    EXPECT_EQ(texts[0], "Total Pilots: 5\r\nPilots Landed Out: 3\r\nPilots at ES: 2\r\nPilots in Goal: 1\r\n"
                        "Task Distance: 60.0 km\r\nMax Distance: 60.0 km\r\nTotal Distance: 160 km");
    EXPECT_EQ(texts[1], "LaunchThreshold: 0\r\nMinimum Distance: 5.0 km\r\nNominal Distance: 40.0 km\r\n"
                        "Nominal Goal: 30 %\r\nNominal Time: 01:40");
    EXPECT_EQ(texts[2], "Launch Validity: 0.894\r\nDistance Validity: 1.000\r\nTime Validity: 0.984\r\n"
                        "Task Validity: 0.879");
    EXPECT_EQ(texts[3], "Max Distance Points: 591.1\r\nMax Time Points: 296.5\r\nMax Departure Points: 61.3\r\n"
                        "Max Arrival Points: 51.1\r\nMax Task Points: 1000");

    // One validity row: the fifth row leaves its validity cells empty, and there is no sixth.
    MemoryStream page;
    formula->WriteStatsHtml(page, 879267);
    const std::string html = page.Device().Output();
    EXPECT_NE(html.find("<tr><td colspan=6>&nbsp;</td><td colspan=3>&nbsp;</td><td><b>Max Task Points:</b></td>"
                        "<td class=r>879.3</td></tr>\r\n"),
              std::string::npos);
    EXPECT_EQ(html.find("Adjusted Validity"), std::string::npos);
}

TEST(GapStatistics, TraceLinesOfTheValiditiesAndEachScoredRow)
{
    TraceCapture trace;
    const std::vector<FormulaRow> rows = SixPilots();
    auto formula = MakeGap98(Summed(SixtyKmTask(), rows));
    formula->ScoreTask(0, rows);
    formula->ScorePilot(rows[2]);
    trace.Stop();
    EXPECT_EQ(trace.Text(), "maxDist=60.00, tasDist=60.00, sumGoal=1.0, sumStop=0.0, stopVal=1.0000\r\n"
                            "pilots: 4.000\r\narea: 35.500\r\nnomArea: 25.750\r\nm_lnchVal: 0.894\r\n"
                            "m_distVal: 1.000\r\nm_timeVal: 0.984\r\nm_DayQual: 0.879\r\n"
                            "3: ptsDist=389800 (443308.6), ptsTime=0 (0.0), ptsDep=0 (0.0), ptsArr=0 (0.0) "
                            "score=390000 (dq=0.879)\r\n");
}

TEST(GapStatistics, HtmlOfTheStoppedTaskWithForcedQuality)
{
    const std::vector<FormulaRow> rows = SixPilotsStopped();
    auto formula = MakeGap98(Summed(StoppedTask(), rows));
    formula->ScoreTask(800, rows);
    MemoryStream page;
    formula->WriteStatsHtml(page, 800000);
    EXPECT_EQ(page.Device().Output(),
              "<tr><td colspan=2><h3>Task Statistics</h3></td><td width=100>&nbsp;</td><td colspan=2><h3>Scoring "
              "Parameters</h3></td><td width=100>&nbsp;</td><td colspan=2><h3>Task Validity</h3></td><td "
              "width=100>&nbsp;</td><td colspan=2><h3>Maximum Points</h3></td></tr>\r\n"
              "<tr><td><b>Total Pilots:</b></td><td class=r>5</td><td>&nbsp;</td><td><b>Nominal Distance:</b></td>"
              "<td class=r>40.0 km</td><td>&nbsp;</td><td><b>Launch Validity:</b></td><td class=r>0.894</td>"
              "<td>&nbsp;</td><td><b>Max Distance Points:</b></td><td class=r>720.0</td></tr>\r\n"
              "<tr><td><b>Pilots Landed Out:</b></td><td class=r>4</td><td>&nbsp;</td><td><b>Minimum Distance:</b>"
              "</td><td class=r>5.0 km</td><td>&nbsp;</td><td><b>Distance Validity:</b></td><td class=r>1.000</td>"
              "<td>&nbsp;</td><td><b>Max Time Points:</b></td><td class=r>58.0</td></tr>\r\n"
              "<tr><td><b>Pilots at ES:</b></td><td class=r>0</td><td>&nbsp;</td><td><b>Nominal Goal:</b></td>"
              "<td class=r>30 %</td><td>&nbsp;</td><td><b>Time Validity:</b></td><td class=r>1.000</td>"
              "<td>&nbsp;</td><td><b>Max Departure Points:</b></td><td class=r>12.0</td></tr>\r\n"
              "<tr><td><b>Pilots in Goal:</b></td><td class=r>0</td><td>&nbsp;</td><td><b>Nominal Time:</b></td>"
              "<td class=r>01:40</td><td>&nbsp;</td><td><b>Stop Validity:</b></td><td class=r>0.909</td>"
              "<td>&nbsp;</td><td><b>Max Arrival Points:</b></td><td class=r>10.0</td></tr>\r\n"
              "<tr><td colspan=6>&nbsp;</td><td><b>Task Validity:</b></td><td class=r>0.813</td><td>&nbsp;</td>"
              "<td><b>Max Task Points:</b></td><td class=r>800.0</td></tr>\r\n"
              "<tr><td colspan=6>&nbsp;</td><td><b>Adjusted Validity:</b></td><td class=r>0.800</td>"
              "<td colspan=3>&nbsp;</td></tr>\r\n");
}

}  // namespace
