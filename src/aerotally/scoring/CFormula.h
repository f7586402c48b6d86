#pragma once
// The scoring formula of one task under one scoring method: validities, day quality, the split of
// the task's points into parts and the score of each pilot's result row. Every version derives
// from CFormula; MakeFormula (FormulaFactory.h) builds the version a competition uses.
//
// Points are thousandths of a point: each part of a scored row is a multiple of 100, its score a
// multiple of 1000. Available points are doubles on a scale where 1,000,000 stands for the full
// 1000 points of a task of day quality 1.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "aerotally/records/points/TeamKind.h"
#include "aerotally/scoring/FormulaInputs.h"

class Database;
class Stream;

// What the parameter form shows for one of the four parameters of a version.
enum class ParamKind { None = 0, Kilometres = 1, HoursMinutes = 2, Percent = 3 };

// Bits of the parameter masks: which tblParams columns the parameter form enables. The minimum
// distance always applies.
namespace FormulaParam {
constexpr std::uint32_t kNominals = 0x1;  // nominal distance, goal and time
constexpr std::uint32_t kSpeedRank = 0x2;
constexpr std::uint32_t kTimeLostAtES = 0x4;
constexpr std::uint32_t kESPenaltyWithGoal = 0x8;
constexpr std::uint32_t kNormalisation = 0x10;  // mode, fixed day quality, goal percent for 500
constexpr std::uint32_t kThresholds = 0x20;
constexpr std::uint32_t kDeparture = 0x40;
constexpr std::uint32_t kLeadOut = 0x80;
constexpr std::uint32_t kArrivalTime = 0x100;
constexpr std::uint32_t kArrivalPosition = 0x200;
constexpr std::uint32_t kArrivalAltitude = 0x400;
constexpr std::uint32_t kJumpTheGun = 0x800;
constexpr std::uint32_t kLinearDistance = 0x1000;
constexpr std::uint32_t kLeadOutBoost = 0x2000;
constexpr std::uint32_t kStopGlide = 0x4000;
constexpr std::uint32_t kDNFsAllowed = 0x8000;
constexpr std::uint32_t kAdvancedSwitch = 0x10000;
}  // namespace FormulaParam

// What the parameter form writes into a parameter set when the advanced mode is off. The formula
// itself scores from the set's columns, never from these.
struct FormulaDefaults {
    int dnfsAllowed = 0;
    int jumpTheGunFactor = 0;
    int jumpTheGunLimit = 0;
    int timeLostAtES = 100;  // percent
    bool esPenaltyOnlyWithGoal = false;
    int speedRankForTimeValidity = 1;
    std::uint32_t pointsSelection = PointsUsage::kDistance | PointsUsage::kTime;
    int normalisation = 0;
    int fixedDayQuality = 0;  // thousandths
    int goalPercentFor500 = 0;
    int threshold1000 = 0;  // points
    int threshold0 = 0;
    int leadOutBoost = 0;  // percent
    int stopGlideRatio = 0;
};

// The constants of one formula version.
struct FormulaProfile {
    std::uint32_t basicMask = 0;
    std::uint32_t advancedMask = 0;
    FormulaDefaults defaults;
};

// The four parts of a scored row, in thousandths.
struct PointParts {
    std::int32_t distance = 0;
    std::int32_t time = 0;
    std::int32_t departure = 0;  // departure or lead-out
    std::int32_t arrival = 0;
};

// The task's available points per part, on the available-points scale.
struct AvailablePoints {
    double distance = 0;
    double time = 0;
    double departure = 0;
    double arrival = 0;
    double Sum() const { return distance + time + departure + arrival; }
};

class CFormula {
public:
    // Made from the totals row's values (those of a new parameter set when the row is not open);
    // database is where the adjustments of scored rows are read, and may be null when none are.
    CFormula(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
    virtual ~CFormula() = default;
    CFormula(const CFormula&) = delete;
    CFormula& operator=(const CFormula&) = delete;

    virtual std::array<std::string, 4> GetParamLabels() const = 0;
    virtual std::array<ParamKind, 4> GetParamKinds() const = 0;
    // Computes the validities, day quality and per-task tables from the task's result rows under
    // the scoring key. forcedQuality in thousandths, 0 for computed. Returns the diagnostics of a
    // task that scores no points ("This task will score no points because:-" and one line per
    // zero validity), empty otherwise: the caller shows or logs them on its own thread.
    virtual std::string ScoreTask(int forcedQuality, std::span<const FormulaRow> rows) = 0;
    // After every row is scored.
    virtual void FinishTask() {}
    // Before the rows are scored, when pilots are rescored: may set their lead coefficients.
    virtual void ComputeLeadingCoefficients(std::span<FormulaRow> rows) { (void)rows; }
    // Scores one row: its parts and score, and the best score so far.
    virtual void ScorePilot(const FormulaRow& row) = 0;
    // Whether teams of the mode earn team rank points.
    virtual bool RanksTeams(TeamKind mode) const;
    // Number of teams + 1 - rank; 0 for a team that scored nothing.
    virtual int TeamRankPoints(int rank, int teams, int teamScore) const;
    // The statistics rows of the task result page; availablePoints in thousandths as stored.
    virtual void WriteStatsHtml(Stream& stream, int availablePoints) const;
    // The four statistics texts of the results form's totals summary.
    virtual void WriteStatsText(std::array<std::string, 4>& texts) const;

    // Stores the parts, given on the available-points scale, scaled by the day quality and kept to
    // a tenth of a point, totals them and raises the best score.
    void SetParts(double distance, double time, double departure, double arrival);
    // The score: the parts' sum kept to a whole point and held at cap (negative: 1,000,000); the
    // excess is taken from the time part, or from the distance part when there is no time part.
    void Total(int cap);
    // Scales the parts so that the best score becomes target.
    void Rescale(int target);
    // The score with the row's adjustment applied, the best score standing for the winner's.
    int AdjustedPoints(const FormulaRow& row) const;
    // A pilot given average points: the score replaces the computed one, and the distance and
    // time parts go (departure and arrival stay as scored).
    void SetAverageScore(std::int32_t score);

    std::uint32_t GetBasicMask() const { return m_basicMask; }
    std::uint32_t GetAdvancedMask() const { return m_advancedMask; }
    const FormulaDefaults& GetDefaults() const { return m_defaults; }
    std::uint32_t GetUsage() const { return m_usage; }
    bool IsStopped() const { return m_stopped; }
    double GetStopValidity() const { return m_stopVal; }
    double GetTaskValidity() const { return m_taskVal; }
    double GetDayQuality() const { return m_DayQual; }
    const AvailablePoints& GetAvailable() const { return m_available; }
    const PointParts& GetParts() const { return m_parts; }
    std::int32_t GetScore() const { return m_score; }
    std::int32_t GetBestScore() const { return m_bestScore; }

protected:
    // A task's points before they are scaled to the day's quality and the best score.
    static constexpr double kFullPoints = 1000000;

    // The row's distance (or its distance adjusted at the stop) in km, at least the minimum
    // distance; 0 when it has not flown.
    double ScoredDistanceKm(const FormulaRow& row) const;
    double ScoredAdjDistanceKm(const FormulaRow& row) const;

    Database* m_database;
    int m_evtPk;
    int m_tasPk;
    int m_scrPk;
    std::uint32_t m_basicMask;
    std::uint32_t m_advancedMask;
    double m_minDist;  // km
    std::uint32_t m_usage;
    bool m_stopped;
    double m_stopSecs;  // from the opening of the speed section to the stop; 1e99 when not stopped
    double m_stopVal = 1;
    double m_taskVal = 1;
    double m_DayQual = 1;
    PointParts m_parts;
    std::int32_t m_score = 0;
    std::int32_t m_bestScore = 0;
    FormulaDefaults m_defaults;
    AvailablePoints m_available;
};
