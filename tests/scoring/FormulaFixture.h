#pragma once
// Pilot rows and the totals row summed from them the way the totals query sums a task's results,
// so a test states only the pilots and the parameter set.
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
    task.gapUsage = PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture |
                    PointsUsage::kArrivalPosition;
    return task;
}
