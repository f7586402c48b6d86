#pragma once
// The early series formula (2007 and 2008): distance and time points only, a day quality from the
// number of pilots who flew 20 km, distance points by a power of the distance and time points
// falling exponentially behind the best time.
#include "aerotally/scoring/CFormula.h"

class CFormulaVYD : public CFormula {
public:
    std::array<std::string, 4> GetParamLabels() const override;
    std::array<ParamKind, 4> GetParamKinds() const override;
    // The day quality is the share of 20 pilots who flew 20 km or more among the rows, at most 1;
    // the best score starts at the day's available points.
    std::string ScoreTask(int forcedQuality, std::span<const FormulaRow> rows) override;
    void ScorePilot(const FormulaRow& row) override;

    double GetDistanceExponent() const { return m_distExponent; }

protected:
    // distanceExponent(time share of the points, goal share of the pilots).
    CFormulaVYD(const FormulaProfile& profile, const FormulaTotals& totals, Database* database,
                double (*distanceExponent)(double timeShare, double goalShare));

private:
    double TimePoints(const FormulaRow& row) const;

    double m_pilots;
    double m_bestTime;   // s; 999999 when nobody is in goal
    double m_timeLimit;  // s
    double m_maxDist;    // km
    double m_distExponent;
    double m_timeSlope;
};

// VYD 2007: distance exponent from 2 (nobody in goal) down to 1.5.
class CFormulaVYD07 : public CFormulaVYD {
public:
    CFormulaVYD07(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
};

// VYD 2008: distance exponent from 1.5 (nobody in goal) down to 1.
class CFormulaVYD08 : public CFormulaVYD {
public:
    CFormulaVYD08(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
};
