/*
 * Scores a task by distance and time points. The constructor derives from the totals everything a
 * pilot's score depends on: the split of the points, the distance exponent and the slope of the
 * time penalty. ScoreTask then sets the day quality and the best score from the rows, and
 * ScorePilot hands one pilot's two parts to SetParts, unscaled by the day quality. The two version
 * classes differ only in the exponent function they pass in.
 */
#include "aerotally/scoring/CFormulaVYD.h"

#include <algorithm>
#include <cmath>

#include "aerotally/records/points/PointsRounding.h"

namespace {

constexpr int kQualifyingDistance = 20000;  // m
constexpr double kPilotsForFullQuality = 20;
constexpr double kNoGoalTime = 999999;

double TimeShareOf(const FormulaTotals& totals, double pilots)
{
    // The cap leaves at least half the points to distance: 10 of 40 pilots in goal give 0.25, 30
    // of 40 give 0.5 and not 0.75.
    return pilots > 0 ? std::min(totals.sumGOAL / pilots, 0.5) : 0;
}

}  // namespace

// The time limit is the least of the best time plus two hours, twice the best time and the slowest
// time: 5400 s with a slowest time of 9000 s gives min(12600, 10800, 9000) = 9000. It reads
// m_bestTime, which must stay declared before m_timeLimit.
CFormulaVYD::CFormulaVYD(const FormulaProfile& profile, const FormulaTotals& totals, Database* database,
                         double (*distanceExponent)(double timeShare, double goalShare))
    : CFormula(profile, totals, database), m_pilots(totals.sumNYP + totals.sumLO + totals.sumGOAL),
      m_bestTime(totals.minSecs),
      m_timeLimit(std::min({m_bestTime + 7200, 2 * m_bestTime, static_cast<double>(totals.maxSecs)})),
      m_maxDist(totals.maxDist / 1000.0)
{
    const double timeShare = TimeShareOf(totals, m_pilots);
    m_available.time = timeShare * kFullPoints;
    m_available.distance = kFullPoints - m_available.time;
    // The goal share passed here is not capped at 0.5 as the time share is. With a quarter of the
    // pilots in goal, 2007 gets 2 - 0.25 = 1.75 and 2008 gets 1.5 - 0.125 = 1.375.
    m_distExponent = distanceExponent(timeShare, m_pilots > 0 ? totals.sumGOAL / m_pilots : 0);
    // Without a best time there is nobody in goal to earn time points.
    m_timeSlope = m_bestTime > 0 && m_bestTime < kNoGoalTime
                      ? m_available.time * 0.5 * std::exp(5 * (m_bestTime - m_timeLimit) / m_bestTime)
                      : 0;
}

std::array<std::string, 4> CFormulaVYD::GetParamLabels() const
{
    return {"Minimum Distance (km):", "", "", ""};
}

std::array<ParamKind, 4> CFormulaVYD::GetParamKinds() const
{
    return {ParamKind::Kilometres, ParamKind::None, ParamKind::None, ParamKind::None};
}

std::string CFormulaVYD::ScoreTask(int forcedQuality, std::span<const FormulaRow> rows)
{
    if (forcedQuality == 0) {
        const auto qualifying = std::count_if(
            rows.begin(), rows.end(), [](const FormulaRow& row) { return row.resDistance >= kQualifyingDistance; });
        m_DayQual = std::min(qualifying / kPilotsForFullQuality, 1.0);
    } else {
        // A forced quality is in thousandths, so 850 means 0.85; 0 stands for "not forced" and
        // takes the branch above.
        m_DayQual = forcedQuality / 1000.0;
    }
    m_bestScore = points::RoundHalfAway(m_DayQual * kFullPoints);
    return {};
}

double CFormulaVYD::TimePoints(const FormulaRow& row) const
{
    if (!row.InGoal() || !(m_bestTime > 0 && m_bestTime < kNoGoalTime))
        return 0;
    // Not held at 0: far beyond the time limit a pilot's time points turn negative.
    const double s = row.SpeedSeconds();
    // The best time earns all the time points, and at the limit the linear term takes half of what
    // the exponential leaves. The small constant keeps the division defined when the limit equals
    // the best time, as with a single pilot in goal.
    return std::exp(5 * (m_bestTime - s) / m_bestTime) * m_available.time -
           (s - m_bestTime) * m_timeSlope / (m_timeLimit - m_bestTime + 0.000001);
}

void CFormulaVYD::ScorePilot(const FormulaRow& row)
{
    // Both distances are in km. Half the longest distance at exponent 1.5 earns about 0.354 of the
    // distance points.
    const double distance =
        m_maxDist > 0 ? std::pow(ScoredDistanceKm(row) / m_maxDist, m_distExponent) * m_available.distance : 0;
    SetParts(distance, TimePoints(row), 0, 0);
}

CFormulaVYD07::CFormulaVYD07(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaVYD(profile, totals, database, [](double timeShare, double) { return 2 - timeShare; })
{
}

CFormulaVYD08::CFormulaVYD08(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaVYD(profile, totals, database, [](double, double goalShare) { return 1.5 - goalShare / 2; })
{
}
