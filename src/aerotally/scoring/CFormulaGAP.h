#pragma once
// The GAP formula family: four validities and the day quality, the split of the task's points
// into distance, time, departure (or lead-out) and arrival points, and each pilot's parts: half
// of the distance points linear and half by difficulty, time points by speed, departure points
// by start time and arrival points by position at the end of the speed section.
//
// CFormulaGAP is the base of every GAP version; CFormulaGAP98 is the 1998 version, the base with
// its own distance and departure weights.
#include <string>
#include <unordered_map>
#include <vector>

#include "aerotally/scoring/CFormula.h"

// One line of the validities shown in the statistics.
struct ValidityRow {
    std::string label;
    double value;
};

class CFormulaGAP : public CFormula {
public:
    CFormulaGAP(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);

    std::array<std::string, 4> GetParamLabels() const override;
    std::array<ParamKind, 4> GetParamKinds() const override;
    std::string ScoreTask(int forcedQuality, std::span<const FormulaRow> rows) override;
    void ScorePilot(const FormulaRow& row) override;
    void WriteStatsHtml(Stream& stream, int availablePoints) const override;
    void WriteStatsText(std::array<std::string, 4>& texts) const override;

    // Share of the task's points that goes to distance, a fraction; sets the goal count.
    virtual double DistanceWeight() = 0;
    virtual double DepartureWeight() const = 0;
    // Points added to the departure share (available-points scale).
    virtual double ExtraDeparture() const;
    virtual double ArrivalWeight() const;
    virtual void ComputeStopBonus();
    // Splits the task's points into the four available parts.
    virtual void DistributePoints();
    // The parts of one row, on the available-points scale before the day quality.
    virtual double DistancePoints(const FormulaRow& row) const;
    virtual double TimePointsNotAtES(const FormulaRow& row) const;
    // Share of the time points of a pilot secondsBehind the best time.
    virtual double TimeFraction(double secondsBehind) const;
    virtual double TimePoints(const FormulaRow& row) const;
    virtual double DeparturePoints(const FormulaRow& row, double timePoints) const;
    virtual double ArrivalPoints(const FormulaRow& row) const;
    // Sets the stop validity.
    virtual void StopValidity();

    double GetLaunchValidity() const { return m_lnchVal; }
    double GetDistanceValidity() const { return m_distVal; }
    double GetTimeValidity() const { return m_timeVal; }
    std::vector<ValidityRow> GetValidityRows() const;

protected:
    // A validity held in [0, 1]; one that cannot be computed (NaN) is 0.
    static double Validity(double v);
    // value × part, less the share of the time points lost at ES for a row not in goal; 0 for a
    // value below 0.
    double ApplyESPenalty(const FormulaRow& row, double value, double part) const;
    double TimeScale() const;
    // 1 - (secondsBehind / TimeScale)^exponent.
    double TimeFractionOf(double secondsBehind, double exponent) const;

    double m_nomDist;  // km
    double m_nomGoal;  // fraction
    double m_dnfsAllowed;
    double m_nomTime;    // s
    int m_timeLostAtES;  // percent
    std::uint32_t m_quirks;
    double m_pilotsFlown;
    double m_pilotsPresent;
    double m_goalCount = 0;
    double m_pilotsInGoal;
    double m_pilotsStopped;
    double m_pilotsAtES;
    double m_pilotsLandedOut;
    COleDateTime m_firstStart;
    double m_taskDist;  // km
    double m_esDist;
    double m_maxDist;
    double m_totalDist;
    double m_maxStopDist;
    double m_bestTime;  // s; 999999 when nobody is in goal
    double m_lnchVal = 1;
    double m_distVal = 1;
    double m_timeVal = 1;
    // By pilot key, refilled by every ScoreTask.
    std::unordered_map<int, int> m_arrivalRanks;
    std::unordered_map<int, double> m_difficulty;
    double m_pointsPerArea = 0;
    double m_stopBonus = 0;

private:
    double DifficultyWindow() const;
    // Fills the difficulty of each flown row; returns the mean scored distance (km).
    double ComputeDifficulty(const std::vector<const FormulaRow*>& flown, double window);
    void RankArrivals(const std::vector<const FormulaRow*>& atES);
    double LaunchRatio() const;
    double TimeValidityRatio() const;
    double NominalArea() const;
    std::string NoPointsDiagnostics() const;
    // Names the nominal distance and time when left at 0 (a new event's parameters), which makes
    // the validities computed from them full.
    std::string ZeroNominalsDiagnostics() const;
    // Share of the task's time points the row earns: its time fraction with the ES penalty.
    double TimeShare(const FormulaRow& row) const;
};

class CFormulaGAP98 : public CFormulaGAP {
public:
    using CFormulaGAP::CFormulaGAP;

    double DistanceWeight() override;
    double DepartureWeight() const override;
};
