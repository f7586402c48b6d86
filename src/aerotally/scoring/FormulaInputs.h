#pragma once
// The plain values a formula scores from: one row of the task totals (the task's statistics under
// a scoring method joined with its parameter set) and one row per pilot result. Fields carry the
// names of the columns they are filled from, so the recordsets fill them one to one.
#include <cstdint>
#include <span>
#include <vector>

#include "aerotally/records/results/CDBResult.h"
#include "platform/OleDateTime.h"

// Bits of gapUsage: which point parts a parameter set selects.
namespace PointsUsage {
constexpr std::uint32_t kDistance = 0x1;
constexpr std::uint32_t kTime = 0x2;
constexpr std::uint32_t kDeparture = 0x4;
constexpr std::uint32_t kLeadOut = 0x8;
constexpr std::uint32_t kArrivalTime = 0x10;
constexpr std::uint32_t kArrivalPosition = 0x20;
constexpr std::uint32_t kArrivalAltitude = 0x40;
constexpr std::uint32_t kLinearDistance = 0x80;
constexpr std::uint32_t kAdvanced = 0x100;
constexpr std::uint32_t kAnyArrival = kArrivalTime | kArrivalPosition | kArrivalAltitude;
constexpr std::uint32_t kAnyDeparture = kDeparture | kLeadOut;
}  // namespace PointsUsage

// Bits of gapQuirks: behaviours of older versions of the formula.
namespace FormulaQuirk {
constexpr std::uint32_t kGoalInDifficulty = 0x1;  // goal pilots count in the difficulty
constexpr std::uint32_t kWindowExactly3 = 0x2;    // the difficulty window is exactly 3 km
constexpr std::uint32_t kWindowBelow3 = 0x4;      // the difficulty window may be below 3 km
}  // namespace FormulaQuirk

// The stopped-task statistics of a task under a scoring key (qryStopped): the results that were
// still flying at the stop or reached ES. Distances in metres.
struct FormulaStopped {
    int sumLO = 0;  // not in goal
    int tasESDist = 0;
    int maxDist = 0;
    double avgDist = 0;
    double sdvDist = 0;  // population standard deviation
};

// Bits of dbiQuirks (tblDatabaseInfo): behaviours a competition database keeps from older files.
namespace DatabaseQuirk {
constexpr std::uint32_t kLegacyLeadOutAreas = 0x1;
}  // namespace DatabaseQuirk

// One totals row (qryTotals): counts and extremes of the task's results, the task, and the
// values of its parameter set. Distances in metres, times as stored date-times.
struct FormulaTotals {
    int evtPk = 0;
    int scrPk = 0;
    int sumABS = 0;
    int sumDNF = 0;
    int sumNYP = 0;
    int sumLO = 0;
    int sumES = 0;
    int sumGOAL = 0;
    int sumStop = 0;
    int sumDist = 0;
    bool evtFinished = false;

    int tasPk = 0;
    int tasDistance = 0;
    int tasSSDistance = 0;
    int tasESDistance = 0;
    COleDateTime tasWOpen;
    COleDateTime tasSSOpen;
    COleDateTime tasESClose;
    COleDateTime tasStopTime;
    bool tasStopped = false;
    int minDist = 999999;
    int maxDist = 0;
    int maxStop = 0;
    COleDateTime minSSLO;
    COleDateTime maxSSLO;
    COleDateTime minSS;
    COleDateTime maxSS;
    COleDateTime minES;
    COleDateTime maxES;
    int minSecs = 999999;  // fastest speed-section time in goal, 999999 when nobody is in goal
    int maxSecs = 0;
    int maxLcDist = 0;
    COleDateTime minLcTime;
    COleDateTime maxLcTime;
    double minEstimate = 999999;
    double minLcArea = 1e99;
    double maxLcArea = 0;
    double minLoCoeff = 0;
    int evtAltType = 0;

    int gapNomLnch = 0;
    int gapMinDist = 0;
    int gapNomDist = 0;
    int gapNomGoal = 0;
    int gapNomTime = 0;  // minutes
    int gapESOnly = 100;
    bool gapESGoal = false;
    int gapTVRank = 1;
    int gapNormDQ = 0;
    int gapThresh1 = 0;
    int gapThresh0 = 0;
    std::uint32_t gapUsage = 0;
    bool gapFixedLO = false;
    int gapEarlyLO = 0;
    int gapFixedDQ = 0;
    int gapDist500 = 0;
    int gapStopGlide = 0;
    std::uint32_t gapQuirks = 0;

    // Not of qryTotals: the database's quirks and, for a stopped task, its stopped statistics.
    std::uint32_t dbiQuirks = 0;
    FormulaStopped stopped;
};

// One pilot's result row as a formula reads it (qryPoints): the real state only.
struct FormulaRow {
    int pilPk = 0;
    int resPk = 0;
    int pilCompId = 0;
    ResultType resRealType = kNYP;
    int resFlags = 0;
    int resDistance = 0;  // metres
    int resDistSS = 0;
    int resDistStop = 0;
    COleDateTime resSSTime;
    COleDateTime resESTime;
    COleDateTime resMinTime;  // the lead-out area's start and end
    COleDateTime resMaxTime;
    double resLeadOut = 0;  // partial lead-out area; negative when none
    double resLeadCoeff = 0;

    bool HasFlown() const { return resRealType > kDNF; }
    bool ReachedES() const { return resRealType > kSTPG; }
    bool InGoal() const { return resRealType == kGOAL; }
    // Whole seconds from the start of the speed section to its end.
    double SpeedSeconds() const;
};

// The rows of a task in the orders the formulas walk them, as the points query opens them:
// flown rows by distance, ES time and pilot; rows at ES by ES time and pilot.
std::vector<const FormulaRow*> FlownByDistance(std::span<const FormulaRow> rows);
std::vector<const FormulaRow*> ReachedESByTime(std::span<const FormulaRow> rows);
