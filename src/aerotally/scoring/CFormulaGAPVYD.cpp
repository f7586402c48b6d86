/*
 * Scores tasks by a chain of GAP 2007 variants, each overriding just the steps where it departs
 * from its base. Constructors set inherited members such as m_leadOut and m_fixedDayQuality, which
 * the base methods read later, so much of a variant's behaviour lies in code it does not override.
 * DistributePoints has to fill m_available before ApplyStopBonus adds to it, and the per-row
 * methods then turn those parts into points. Rescaling by the best score needs finished scores.
 * Team rank points come from a fixed table and use none of this state.
 */
#include "aerotally/scoring/CFormulaGAPVYD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "aerotally/records/points/PointsRounding.h"

namespace {

// Team rank points of the series by number of teams (rows for 10 to 31 teams) and rank.
constexpr int kFewestTeams = 10;
constexpr int kMostTeams = 31;
// Row is teams - 10, column is rank - 1. Shorter rows are padded with zeros by the initialiser, so
// a rank beyond the row's number of teams reads 0.
constexpr std::int8_t kTeamRankPoints[kMostTeams - kFewestTeams + 1][kMostTeams] = {
    {20, 17, 15, 13, 11, 9, 7, 5, 3, 1},                                                                         // 10
    {20, 17, 15, 13, 11, 9, 7, 5, 3, 2, 1},                                                                      // 11
    {20, 17, 15, 13, 11, 9, 7, 5, 4, 3, 2, 1},                                                                   // 12
    {20, 17, 15, 13, 11, 9, 7, 6, 5, 4, 3, 2, 1},                                                                // 13
    {20, 17, 15, 13, 11, 9, 8, 7, 6, 5, 4, 3, 2, 1},                                                             // 14
    {20, 17, 15, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},                                                         // 15
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},                                                     // 16
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1},                                                  // 17
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1, 1},                                               // 18
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 3, 2, 2, 1, 1},                                            // 19
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 4, 3, 3, 2, 2, 1, 1},                                         // 20
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                                      // 21
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                                   // 22
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                                // 23
    {20, 17, 15, 13, 12, 11, 10, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                             // 24
    {20, 17, 15, 13, 12, 11, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                          // 25
    {20, 17, 15, 13, 12, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                      // 26
    {20, 17, 15, 13, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},                  // 27
    {20, 17, 15, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},              // 28
    {20, 17, 15, 14, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},          // 29
    {20, 17, 16, 15, 14, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},      // 30
    {20, 18, 17, 16, 15, 14, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1},  // 31
};

}  // namespace

bool CFormulaGAPVYD::RanksTeams(TeamKind mode) const
{
    return mode != TeamKind::Origin;
}

int CFormulaGAPVYD::TeamRankPoints(int rank, int teams, int teamScore) const
{
    // Ranks outside 1 to 31 must leave here, since rank - 1 indexes the table unchecked below.
    if (teamScore == 0 || rank < 1 || rank > kMostTeams)
        return 0;
    // 7 teams use row 0, 12 teams row 2 and 40 teams row 21; rank 9 of 12 teams then earns 4
    // points.
    const int row = std::clamp(teams, kFewestTeams, kMostTeams) - kFewestTeams;
    return kTeamRankPoints[row][rank - 1];
}

// ---- VYD 2009

CFormulaVYD09::CFormulaVYD09(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAPVYD(profile, totals, database), m_threshold1000(totals.gapThresh1 * 1000),
      m_threshold0(totals.gapThresh0 * 1000)
{
    // Fixed after GAP 2007 has applied the parameter set's mode; a new parameter set holds
    // these zeros already.
    m_normalisation = Normalisation::None;
    // With 0 here, ScoreTask passes a forced quality of 0 on unchanged.
    m_fixedDayQuality = 0;
    // 0 makes DistanceWeight take k = 1, so the weight falls from 0.9 with nobody counted in goal
    // to 0.361 with everybody.
    m_goalPercentFor500 = 0;
}

void CFormulaVYD09::FinishTask()
{
    const double best = m_bestScore;
    // Tested first, so equal thresholds give full points to a score that meets them, and the last
    // branch is left with a positive span.
    if (best >= m_threshold1000) {
        Rescale(static_cast<int>(kFullPoints));
    } else if (best <= m_threshold0) {
        Rescale(0);
    } else {
        // Here threshold0 < best < threshold1000, so the span is not 0.
        const double span = static_cast<double>(m_threshold1000) - m_threshold0;
        // With u = (best - threshold0) / span this is full points × u × (2 - u): a best score
        // halfway between the thresholds gives 0.75 of full points. The 2.0 keeps the arithmetic
        // in double.
        Rescale(points::RoundHalfAway((best - m_threshold0) * kFullPoints *
                                      (2.0 * m_threshold1000 - m_threshold0 - best) / (span * span)));
    }
}

// ---- VYD 2010

CFormulaVYD10::CFormulaVYD10(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAPVYD(profile, totals, database), m_stoppedStats(totals.stopped)
{
    m_usage |= PointsUsage::kDistance;
    // Makes DeparturePoints pay by lead coefficient, whatever the parameter set chose.
    m_leadOut = true;
    m_arrivalByTime = false;
}

void CFormulaVYD10::StopValidity()
{
    m_stopVal = 1;
    if (!m_stopped)
        return;
    const FormulaStopped& s = m_stoppedStats;
    // The best pilot beyond the end of the speed section leaves the task fully valid.
    const double a = s.tasESDist / 1000.0 - s.maxDist / 1000.0;
    // The + 1 km in the divisor below keeps it at 1 or more once negative distances have left
    // here.
    if (a < 0)
        return;
    const double b = (s.maxDist - s.avgDist) / 1000 / (a + 1);
    const double spread = std::sqrt(s.sdvDist / 1000 / 5);
    // Share of the pilots not in goal who landed before the stop.
    const double landedBefore = m_pilotsLandedOut > 0 ? (m_pilotsLandedOut - s.sumLO) / m_pilotsLandedOut : 0;
    // End of speed section at 69 km, best 50 km, mean 45 km and deviation 5 km give b = 5 / 20 =
    // 0.25 and spread 1, so the root is 0.5; half of the landed-out pilots down before the stop
    // add 0.125, in all 0.625. Validity caps larger sums at 1 and turns the NaN of a negative root
    // into 0.
    m_stopVal = Validity(std::sqrt(b * spread) + std::pow(landedBefore, 3));
}

void CFormulaVYD10::DistributePoints()
{
    // The base split comes first because the move works on its result; the sum of the four parts
    // stays the same.
    CFormulaGAP::DistributePoints();
    m_available.departure += m_available.arrival;
    m_available.arrival = 0;
}

// ---- VYD 2012

bool CFormulaVYD12::BeyondMaximum(const FormulaRow& row) const
{
    // A row that has not flown counts as beyond too, so callers need one test for rows without
    // distance points.
    return !row.HasFlown() || ScoredDistanceKm(row) > m_maxDist;
}

double CFormulaVYD12::LinearDistancePoints(const FormulaRow& row) const
{
    // The negated comparison also catches a NaN best distance, not just 0, before the division.
    if (BeyondMaximum(row) || !(m_maxStopDist > 0))
        return 0;
    // 40 km adjusted against a best of 50 km earns 480 of 600 available points.
    return ScoredAdjDistanceKm(row) * m_available.distance / m_maxStopDist;
}

double CFormulaVYD12::DistancePoints(const FormulaRow& row) const
{
    // Needed for the inherited half-linear, half-difficulty path; LinearDistancePoints repeats the
    // test because CFormulaVYD13 calls it directly.
    if (BeyondMaximum(row))
        return 0;
    return m_stopped ? LinearDistancePoints(row) : CFormulaVYD10::DistancePoints(row);
}

// ---- VYD 2013

CFormulaVYD13::CFormulaVYD13(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaVYD12(profile, totals, database), m_linearDistance(totals.gapUsage & PointsUsage::kLinearDistance)
{
}

double CFormulaVYD13::DistancePoints(const FormulaRow& row) const
{
    // The option makes running tasks linear as well as stopped ones, still measured against
    // m_maxStopDist.
    return m_linearDistance ? LinearDistancePoints(row) : CFormulaVYD12::DistancePoints(row);
}

void CFormulaVYD13::ComputeStopBonus()
{
    m_stopBonus = 0;
    // With nobody in goal m_bestTime is 999999, so a stop earlier than that gives no bonus.
    const double afterBest = m_stopSecs - m_bestTime;
    if (m_stopped && afterBest > 0)
        m_stopBonus = std::max(TimeFraction(afterBest), 0.0);
    // Called even for a bonus of 0; m_stopBonus stays set whatever the override does with it.
    ApplyStopBonus();
}

void CFormulaVYD13::ApplyStopBonus()
{
    // A bonus of 0.3 with 400 time points adds 120 to distance. This adds to the current value, so
    // a second call without a new split would count the bonus twice.
    m_available.distance += m_stopBonus * m_available.time;
}

// Left empty so that m_available.distance stays as split, while ComputeStopBonus still sets
// m_stopBonus.
void CFormulaGAP14P::ApplyStopBonus() {}

double CFormulaVYD16::TimeFraction(double secondsBehind) const
{
    // A pilot a quarter of the time scale behind keeps 1 - 0.25^(5/6), about 0.685.
    // ComputeStopBonus calls this override too, so the bonus follows the same curve. The operands
    // must be doubles: integer 5 / 6 would be 0.
    return TimeFractionOf(secondsBehind, 5.0 / 6.0);
}

bool CFormulaGAP16P::RanksTeams(TeamKind) const
{
    return false;
}

double CFormulaGAP17P::DepartureWeight() const
{
    // Twice the inherited 1.4, so 2.8.
    return 2 * CFormulaGAP16P::DepartureWeight();
}

double CFormulaVYD17::ExtraDeparture() const
{
    // Thousandths of a point, hence 50 points.
    return 50000;
}
