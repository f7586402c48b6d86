#pragma once
// GAP 2007 and the versions that share its scoring: a distance weight that follows the pilots who
// reach ES within a time limit, lead-out points in place of departure points, arrival points by
// ES time in place of ES position, a fixed day quality, normalisation of the best score, and the
// lead-out coefficient of every result.
//
// GAP 2000, 2002, OZGAP and GAP 2014 HG are GAP 2007 with other parameters fixed; the series
// formulas (CFormulaGAPVYD.h) derive from it too.
#include "aerotally/scoring/CFormulaGAP.h"

// How the best score of a task is normalised (gapNormDQ).
enum class Normalisation { None = 0, AvailableToDayQuality = 1, WinnerToDayQuality = 2 };

class CFormulaGAP07 : public CFormulaGAP {
public:
    CFormulaGAP07(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);

    // A forced quality of 0 takes the fixed day quality, when the parameter set has one.
    std::string ScoreTask(int forcedQuality, std::span<const FormulaRow> rows) override;
    // Winner's points to day quality: the best score becomes the day's available points.
    void FinishTask() override;
    // With lead-out points chosen (usage 0x8), sets the lead coefficient of every row and takes
    // their minimum as the minimum coefficient.
    void ComputeLeadingCoefficients(std::span<FormulaRow> rows) override;
    double DistanceWeight() override;
    double DepartureWeight() const override;
    double DeparturePoints(const FormulaRow& row, double timePoints) const override;
    double ArrivalPoints(const FormulaRow& row) const override;

    // 0.9 + k × (-1.665x + 1.713x² - 0.587x³).
    static double DistanceWeightCurve(double x, double k);
    // Share of the lead-out points of a row by its coefficient; 0 where it cannot be computed.
    double LeadingFraction(const FormulaRow& row) const;
    double LeadingPoints(const FormulaRow& row) const;
    double ArrivalTimePoints(const FormulaRow& row) const;

    Normalisation GetNormalisation() const { return m_normalisation; }
    int GetFixedDayQuality() const { return m_fixedDayQuality; }
    int GetGoalPercentFor500() const { return m_goalPercentFor500; }
    bool UsesLeadOut() const { return m_leadOut; }
    bool ArrivesByTime() const { return m_arrivalByTime; }
    int GetTimeLostAtES() const { return m_timeLostAtES; }
    double GetMinLeadCoefficient() const { return m_minLeadCoeff; }

protected:
    // The lead-out window and the speed section the coefficients are measured over.
    struct LeadOutWindow {
        COleDateTime start;
        COleDateTime end;
        double exponent;     // 1 + early lead-out boost / 100
        double ssDistance;   // m
        double maxProgress;  // m, the furthest any flown pilot got along the speed section
    };
    double LeadCoefficient(const FormulaRow& row) const;
    // The kinds of departure and arrival points an older version fixes.
    struct FixedPointKinds {
        bool leadOut = false;        // departure points by lead-out, else by start time
        bool arrivalByTime = false;  // arrival points by time, else by position
    };
    // The fixed values of the older versions: no normalisation, distance and time points, and
    // the kinds of departure and arrival points whatever the parameter set chose.
    void FixUnnormalised(FixedPointKinds kinds);

    COleDateTime m_firstArrival;
    Normalisation m_normalisation;
    int m_fixedDayQuality;  // thousandths
    int m_goalPercentFor500;
    bool m_leadOut;
    bool m_arrivalByTime;
    double m_minLeadCoeff;
    bool m_legacyLeadOutAreas;
    LeadOutWindow m_window;
};

// GAP 2000: departure points by start time and arrival points by position, no normalisation.
class CFormulaGAP00 : public CFormulaGAP07 {
public:
    CFormulaGAP00(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
};

// GAP 2002: GAP 2000 with lead-out points in place of departure points.
class CFormulaGAP02 : public CFormulaGAP07 {
public:
    CFormulaGAP02(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
};

// OZGAP: no departure or lead-out points, arrival by ES time at twice the weight, 20 % of time
// and arrival points lost at ES.
class CFormulaGAPOZ : public CFormulaGAP07 {
public:
    CFormulaGAPOZ(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
    double ArrivalWeight() const override;
};

// GAP 2014 for hang gliders: GAP 2007 with other defaults.
class CFormulaGAP14H : public CFormulaGAP07 {
public:
    using CFormulaGAP07::CFormulaGAP07;
};
