/*
 * Keeps the parts and score of the row last scored, together with the best score so far. SetParts
 * scales by m_DayQual, so a derived ScoreTask has to set that first. Total, Rescale,
 * AdjustedPoints and SetAverageScore then work on whichever row was stored last.
 */
#include "aerotally/scoring/CFormula.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBAdjust.h"

namespace {

constexpr int kFullScore = 1000000;

// Each part times factor, kept to a tenth of a point.
PointParts TenthParts(double distance, double time, double departure, double arrival, double factor)
{
    return {points::RoundTenth(distance * factor), points::RoundTenth(time * factor),
            points::RoundTenth(departure * factor), points::RoundTenth(arrival * factor)};
}

}  // namespace

CFormula::CFormula(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : m_database(database), m_evtPk(totals.evtPk), m_tasPk(totals.tasPk), m_scrPk(totals.scrPk),
      m_basicMask(profile.basicMask), m_advancedMask(profile.advancedMask), m_minDist(totals.gapMinDist / 1000.0),
      m_usage(totals.gapUsage), m_stopped(totals.tasStopped),
      m_stopSecs(totals.tasStopped ? std::round((totals.tasStopTime - totals.tasSSOpen).GetTotalSeconds()) : 1e99),
      m_defaults(profile.defaults)
{
}

bool CFormula::RanksTeams(TeamKind) const
{
    return false;
}

int CFormula::TeamRankPoints(int rank, int teams, int teamScore) const
{
    // Of 10 teams, rank 1 earns 10 points, rank 3 earns 8 and rank 10 earns 1.
    return teamScore == 0 ? 0 : teams + 1 - rank;
}

void CFormula::WriteStatsHtml(Stream&, int) const {}

void CFormula::WriteStatsText(std::array<std::string, 4>&) const {}

void CFormula::SetParts(double distance, double time, double departure, double arrival)
{
    m_parts = TenthParts(distance, time, departure, arrival, m_DayQual);
    Total(-1);
    if (m_score > m_bestScore)
        m_bestScore = m_score;
}

void CFormula::Total(int cap)
{
    if (cap < 0)
        cap = kFullScore;
    const double sum = static_cast<double>(m_parts.distance) + m_parts.time + m_parts.departure + m_parts.arrival;
    m_score = points::RoundWhole(sum);
    if (m_score > cap) {
        // Distance 600,000 and time 401,000 make 1,001,000; with the cap at 1,000,000 the time
        // part drops to 400,000, so the parts still add up to the score.
        std::int32_t& part = m_parts.time != 0 ? m_parts.time : m_parts.distance;
        part -= m_score - cap;
        m_score = cap;
    }
}

void CFormula::Rescale(int target)
{
    // A task where nobody scored keeps its zero parts.
    if (m_bestScore != 0) {
        // A best of 800,000 and a target of 1,000,000 give 1.25, so a part of 400,000 becomes
        // 500,000. The old best is needed here, which is why it is replaced last.
        const double factor = static_cast<double>(target) / m_bestScore;
        m_parts = TenthParts(m_parts.distance, m_parts.time, m_parts.departure, m_parts.arrival, factor);
        Total(target);
    }
    m_bestScore = target;
}

double CFormula::ScoredDistanceKm(const FormulaRow& row) const
{
    return row.HasFlown() ? std::max(row.resDistance / 1000.0, m_minDist) : 0;
}

double CFormula::ScoredAdjDistanceKm(const FormulaRow& row) const
{
    return row.HasFlown() ? std::max(row.resDistStop / 1000.0, m_minDist) : 0;
}

void CFormula::SetAverageScore(std::int32_t score)
{
    m_score = score;
    m_parts.distance = m_parts.time = 0;
}

int CFormula::AdjustedPoints(const FormulaRow& row) const
{
    // Rows without an adjustment return before the database is needed, so a null database matters
    // only from here on.
    if (!(row.resFlags & ResultFlag::kAdjusted))
        return m_score;
    if (m_database == nullptr)
        throw std::logic_error("An adjusted result is scored by a formula without a database");
    CDBAdjust adjust(m_database);
    adjust.OpenForResult(row.resPk);
    // m_score belongs to the row last scored, so this must run before another row is scored.
    return adjust.Apply(m_score, m_bestScore);
}
