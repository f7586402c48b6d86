#pragma once
// Pilot rows and the totals row summed from them the way the totals query sums a task's results,
// so a test states only the pilots and the parameter set.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "aerotally/scoring/CFormulaGAP.h"
#include "aerotally/scoring/FormulaFactory.h"

inline COleDateTime At(int hour, int minute, int second = 0)
{
    return COleDateTime(2016, 7, 3, hour, minute, second);
}

// A row that did not fly, landed out (type and distance) or reached ES (start and ES times).
inline FormulaRow Pilot(int key, ResultType type, int distance = 0)
{
    FormulaRow row;
    row.pilPk = key;
    row.resPk = key + 100;
    row.pilCompId = key;
    row.resRealType = type;
    row.resDistance = distance;
    row.resDistStop = distance;
    return row;
}

inline FormulaRow AtES(int key, ResultType type, int distance, COleDateTime start, COleDateTime es)
{
    FormulaRow row = Pilot(key, type, distance);
    row.resSSTime = start;
    row.resESTime = es;
    return row;
}

// The counts and extremes of qrySumTask over rows, on top of the task and parameter values of task.
inline FormulaTotals Summed(FormulaTotals task, const std::vector<FormulaRow>& rows)
{
    task.sumNYP = task.sumABS = task.sumDNF = task.sumLO = task.sumStop = task.sumES = task.sumGOAL = 0;
    task.sumDist = task.maxDist = task.maxStop = 0;
    task.minDist = task.minSecs = 999999;
    task.minSS = COleDateTime(999999.0);
    for (const FormulaRow& row : rows) {
        const int t = row.resRealType;
        task.sumNYP += t == kNYP;
        task.sumABS += t == kABS;
        task.sumDNF += t == kDNF;
        task.sumLO += t >= kMIN && t <= kMISS;
        task.sumStop += t >= kSTOP && t <= kSTPG;
        task.sumES += t >= kMISS;
        task.sumGOAL += t == kGOAL;
        if (row.resDistance != 0)
            task.minDist = std::min(task.minDist, row.resDistance);
        task.maxDist = std::max(task.maxDist, row.resDistance);
        task.maxStop = std::max(task.maxStop, row.resDistStop);
        task.sumDist += row.resDistance;
        if (t >= kMISS && row.resSSTime.GetValue() < task.minSS.GetValue())
            task.minSS = row.resSSTime;
        if (t == kGOAL)
            task.minSecs = std::min(task.minSecs, static_cast<int>(row.SpeedSeconds()));
    }
    return task;
}

inline std::unique_ptr<CFormulaGAP> MakeGap98(const FormulaTotals& totals)
{
    std::unique_ptr<CFormula> formula = MakeFormula(1, totals, nullptr);
    return std::unique_ptr<CFormulaGAP>(static_cast<CFormulaGAP*>(formula.release()));
}

// A 60 km task (speed section 50 km, ES at 55 km) with minimum distance 5 km, nominal distance
// 40 km, nominal goal 30 %, nominal time 100 minutes, half the time points lost at ES, distance,
// time, departure and arrival-by-position points.
inline FormulaTotals SixtyKmTask()
{
    FormulaTotals task;
    task.tasPk = 7;
    task.tasDistance = 60000;
    task.tasSSDistance = 50000;
    task.tasESDistance = 55000;
    task.gapMinDist = 5000;
    task.gapNomDist = 40000;
    task.gapNomGoal = 30;
    task.gapNomTime = 100;
    task.gapESOnly = 50;
    task.gapUsage =
        PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture | PointsUsage::kArrivalPosition;
    return task;
}

// The six pilots of the 60 km task: in goal, at ES but not in goal, landed out, below the minimum
// distance, did not fly, absent. keyOffset moves every pilot key.
inline std::vector<FormulaRow> SixPilots(int keyOffset = 0)
{
    return {
        AtES(1 + keyOffset, kGOAL, 60000, At(12, 10), At(13, 40)),  // 5400 s, the best time
        AtES(2 + keyOffset, kMISS, 57000, At(12, 5), At(13, 50)),   // 6300 s, the first start
        Pilot(3 + keyOffset, kLO, 40000),
        Pilot(4 + keyOffset, kMIN, 3000),
        Pilot(5 + keyOffset, kDNF),
        Pilot(6 + keyOffset, kABS),
    };
}

// The same pilots when the task was stopped at 14:00 with nobody at ES: the two leaders were still
// flying, their stop distances carry their height.
inline std::vector<FormulaRow> SixPilotsStopped()
{
    std::vector<FormulaRow> rows = {
        Pilot(1, kSTOP, 50000), Pilot(2, kSTOP, 45000), Pilot(3, kLO, 40000),
        Pilot(4, kMIN, 3000),   Pilot(5, kDNF),         Pilot(6, kABS),
    };
    rows[0].resDistStop = 52000;
    rows[1].resDistStop = 46000;
    return rows;
}

inline FormulaTotals StoppedTask()
{
    FormulaTotals task = SixtyKmTask();
    task.tasStopped = true;
    task.tasSSOpen = At(12, 0);
    task.tasStopTime = At(14, 0);
    return task;
}

// What one pilot scores: the parts, unrounded after the day quality, within a tenth of a point.
struct Expected {
    int key;
    double distance, time, departure, arrival;  // thousandths after the day quality, unrounded
    int score;
};

inline void ExpectScores(CFormula& formula, const std::vector<FormulaRow>& rows, const std::vector<Expected>& expected)
{
    for (const Expected& e : expected) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const FormulaRow& r) { return r.pilPk == e.key; });
        ASSERT_NE(row, rows.end());
        formula.ScorePilot(*row);
        const PointParts& p = formula.GetParts();
        EXPECT_NEAR(p.distance, e.distance, 100) << "pilot " << e.key;
        EXPECT_NEAR(p.time, e.time, 100) << "pilot " << e.key;
        EXPECT_NEAR(p.departure, e.departure, 100) << "pilot " << e.key;
        EXPECT_NEAR(p.arrival, e.arrival, 100) << "pilot " << e.key;
        EXPECT_EQ(formula.GetScore(), e.score) << "pilot " << e.key;
    }
}
