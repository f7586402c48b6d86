#pragma once
// The series editions of GAP (2009 to 2017) and the late GAP versions for paragliders derived from
// them: GAP 2007 with team rank points, each version told by what it changes in its base.
#include "aerotally/scoring/CFormulaGAP07.h"

class CFormulaGAPVYD : public CFormulaGAP07 {
public:
    using CFormulaGAP07::CFormulaGAP07;

    // Every team mode but origin earns team rank points.
    bool RanksTeams(TeamKind mode) const override;
    // The points of the rank in the series table for the number of teams: fewer than 10 teams
    // take the row of 10, more than 31 the row of 31; ranks beyond a row and teams that scored
    // nothing get 0.
    int TeamRankPoints(int rank, int teams, int teamScore) const override;
};

// VYD 2009: no normalisation or fixed day quality; the best score is mapped onto 1000 points
// between two thresholds.
class CFormulaVYD09 : public CFormulaGAPVYD {
public:
    CFormulaVYD09(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
    // A winner at or above the 1000-point threshold counts as 1000 points, at or below the
    // 0-point threshold as 0, and between them on a parabola meeting 1000 points with slope 0.
    void FinishTask() override;

private:
    int m_threshold1000;  // thousandths
    int m_threshold0;
};

// VYD 2010: lead-out points, arrival points moved to lead-out, and a stop validity from the
// spread of the pilots still flying.
class CFormulaVYD10 : public CFormulaGAPVYD {
public:
    CFormulaVYD10(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
    void StopValidity() override;
    void DistributePoints() override;

private:
    FormulaStopped m_stoppedStats;
};

// VYD 2012: distance points of a stopped task are all linear to the best stop distance.
class CFormulaVYD12 : public CFormulaVYD10 {
public:
    using CFormulaVYD10::CFormulaVYD10;
    double DistancePoints(const FormulaRow& row) const override;

protected:
    // The row's adjusted distance over the best adjusted distance, of the distance points.
    double LinearDistancePoints(const FormulaRow& row) const;
    bool BeyondMaximum(const FormulaRow& row) const;
};

// VYD 2013 and 2015: optional linear distance points and the stop bonus, the share of the time
// points a pilot would have lost by the stop moved into distance points.
class CFormulaVYD13 : public CFormulaVYD12 {
public:
    CFormulaVYD13(const FormulaProfile& profile, const FormulaTotals& totals, Database* database);
    double DistancePoints(const FormulaRow& row) const override;
    void ComputeStopBonus() override;
    virtual void ApplyStopBonus();

    double GetStopBonus() const { return m_stopBonus; }

private:
    bool m_linearDistance;
};

// GAP 2014 PG: time points lose the stop bonus, distance points do not gain it.
class CFormulaGAP14P : public CFormulaVYD13 {
public:
    using CFormulaVYD13::CFormulaVYD13;
    void ApplyStopBonus() override;
};

// VYD 2016: time fraction with exponent 5/6.
class CFormulaVYD16 : public CFormulaVYD13 {
public:
    using CFormulaVYD13::CFormulaVYD13;
    double TimeFraction(double secondsBehind) const override;
};

// GAP 2016 PG: no team rank points.
class CFormulaGAP16P : public CFormulaVYD16 {
public:
    using CFormulaVYD16::CFormulaVYD16;
    bool RanksTeams(TeamKind mode) const override;
};

// GAP 2017 PG: twice the departure weight.
class CFormulaGAP17P : public CFormulaGAP16P {
public:
    using CFormulaGAP16P::CFormulaGAP16P;
    double DepartureWeight() const override;
};

// VYD 2017: 50 more points for departure or lead-out.
class CFormulaVYD17 : public CFormulaVYD16 {
public:
    using CFormulaVYD16::CFormulaVYD16;
    double ExtraDeparture() const override;
};
