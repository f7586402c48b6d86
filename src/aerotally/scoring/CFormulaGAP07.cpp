#include "aerotally/scoring/CFormulaGAP07.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "aerotally/records/points/PointsRounding.h"

namespace {

// Whole seconds from a to b.
double SecondsBetween(const COleDateTime& a, const COleDateTime& b)
{
    return std::round((b - a).GetTotalSeconds());
}

double FiniteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

}  // namespace

CFormulaGAP07::CFormulaGAP07(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAP(profile, totals, database), m_firstArrival(totals.minES),
      m_normalisation(static_cast<Normalisation>(totals.gapNormDQ)), m_fixedDayQuality(totals.gapFixedDQ),
      m_goalPercentFor500(totals.gapDist500), m_leadOut(totals.gapUsage & PointsUsage::kLeadOut),
      m_arrivalByTime(totals.gapUsage & PointsUsage::kArrivalTime), m_minLeadCoeff(totals.minLoCoeff),
      m_legacyLeadOutAreas(totals.dbiQuirks & DatabaseQuirk::kLegacyLeadOutAreas),
      m_window{totals.gapFixedLO ? totals.tasSSOpen : totals.minLcTime,
               totals.gapFixedLO ? totals.tasESClose : totals.maxLcTime, 1 + totals.gapEarlyLO / 100.0,
               static_cast<double>(totals.tasSSDistance), static_cast<double>(totals.maxLcDist)}
{
    // Nobody at ES on a day normalised to the available points: distance and lead-out only.
    if (m_normalisation == Normalisation::AvailableToDayQuality && totals.sumES == 0)
        m_usage &= PointsUsage::kDistance | PointsUsage::kLeadOut;
}

std::string CFormulaGAP07::ScoreTask(int forcedQuality, std::span<const FormulaRow> rows)
{
    // The goal count of the distance weight: pilots of these rows who reached ES within the best
    // time plus the time scale. Counting the scoring key's own rows keeps the ratio to the
    // pilots flown (the same rows' count) within [0, 1].
    const double limit = m_bestTime + TimeScale();
    m_goalCount = static_cast<double>(std::count_if(rows.begin(), rows.end(), [&](const FormulaRow& row) {
        return row.ReachedES() && row.SpeedSeconds() <= limit;
    }));
    return CFormulaGAP::ScoreTask(forcedQuality != 0 ? forcedQuality : m_fixedDayQuality, rows);
}

void CFormulaGAP07::FinishTask()
{
    if (m_normalisation == Normalisation::WinnerToDayQuality)
        Rescale(points::RoundHalfAway(m_DayQual * kFullPoints));
}

double CFormulaGAP07::DistanceWeightCurve(double x, double k)
{
    return 0.9 + k * x * (-1.665 + x * (1.713 - x * 0.587));
}

double CFormulaGAP07::DistanceWeight()
{
    // k puts the weight at 0.5 when the goal ratio equals the goal percent for 500 points.
    const double k = m_goalPercentFor500 != 0 ? 0.4 / (0.9 - DistanceWeightCurve(m_goalPercentFor500 / 100.0, 1)) : 1;
    const double ratio = m_pilotsFlown > 0 ? std::clamp(m_goalCount / m_pilotsFlown, 0.0, 1.0) : 0;
    return DistanceWeightCurve(ratio, k);
}

double CFormulaGAP07::DepartureWeight() const
{
    return 1.4;
}

double CFormulaGAP07::DeparturePoints(const FormulaRow& row, double timePoints) const
{
    return m_leadOut ? LeadingPoints(row) : CFormulaGAP::DeparturePoints(row, timePoints);
}

double CFormulaGAP07::ArrivalPoints(const FormulaRow& row) const
{
    return m_arrivalByTime ? ArrivalTimePoints(row) : CFormulaGAP::ArrivalPoints(row);
}

double CFormulaGAP07::LeadingFraction(const FormulaRow& row) const
{
    // The fraction's base is a root of the minimum and the distance above it: without a positive
    // minimum, or for a coefficient below it, no lead-out points can be told.
    if (!(m_minLeadCoeff > 0) || !(row.resLeadCoeff >= m_minLeadCoeff))
        return 0;
    const double p = std::pow((row.resLeadCoeff - m_minLeadCoeff) / std::sqrt(m_minLeadCoeff), 0.666);
    return p < 1 ? 1 - p : 0;
}

double CFormulaGAP07::LeadingPoints(const FormulaRow& row) const
{
    return FiniteOrZero(LeadingFraction(row) * m_available.departure);
}

double CFormulaGAP07::ArrivalTimePoints(const FormulaRow& row) const
{
    if (!row.ReachedES())
        return 0;
    const double t = SecondsBetween(m_firstArrival, row.resESTime);
    return ApplyESPenalty(row, std::pow(1 - 2 * t / 10800, 3), m_available.arrival);
}

double CFormulaGAP07::LeadCoefficient(const FormulaRow& row) const
{
    const LeadOutWindow& w = m_window;
    const double k = w.exponent;
    // Progress along the speed section weighted by the boost; a distance beyond the section
    // counts as its end.
    auto weighted = [&](double remaining) { return std::pow(std::max(remaining, 0.0), k); };
    const double A = weighted(w.ssDistance);
    const double D = A - weighted(w.ssDistance - w.maxProgress);
    const double tE = SecondsBetween(w.start, w.end);
    if (row.resRealType > kMIN && row.resLeadOut > 0) {
        // Nobody progressed along the speed section: no area can be compared.
        if (!(D > 0))
            return 0;
        const double E = A - weighted(w.ssDistance - row.resDistSS);
        const double tMin = SecondsBetween(w.start, row.resMinTime);
        const double tMax = SecondsBetween(w.start, row.resMaxTime);
        const double area = m_legacyLeadOutAreas ? row.resLeadOut + tMin * E + tE * (D - E)
                                                 : row.resLeadOut + tMin * D + tE * (D - E) - (tMax - tMin) * (A - D);
        return area / (1800 * D);
    }
    if (row.ReachedES())
        return (SecondsBetween(w.start, row.resMinTime) + SecondsBetween(w.start, row.resMaxTime)) / 3600;
    return tE / 1800;
}

void CFormulaGAP07::ComputeLeadingCoefficients(std::span<FormulaRow> rows)
{
    if (!(m_usage & PointsUsage::kLeadOut) || rows.empty())
        return;
    double minimum = std::numeric_limits<double>::infinity();
    for (FormulaRow& row : rows) {
        // An FS file's coefficient stands: its leading area is not one to recompute here.
        const bool fromFs = (row.resFlags & ResultFlag::kFsLeadCoeff) != 0;
        if (!fromFs)
            row.resLeadCoeff = std::max(FiniteOrZero(LeadCoefficient(row)), 0.0);
        // Only a pilot who flew can lead; FS writes 0 for one who never started, which is none
        // and must not take the lead-out points from everyone.
        if (row.HasFlown() && !(fromFs && row.resLeadCoeff <= 0))
            minimum = std::min(minimum, row.resLeadCoeff);
    }
    m_minLeadCoeff = std::isfinite(minimum) ? minimum : 0;
}

// ---- Versions that fix parameters

void CFormulaGAP07::FixUnnormalised(FixedPointKinds kinds)
{
    m_normalisation = Normalisation::None;
    m_usage |= PointsUsage::kDistance | PointsUsage::kTime;
    m_leadOut = kinds.leadOut;
    m_arrivalByTime = kinds.arrivalByTime;
}

CFormulaGAP00::CFormulaGAP00(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAP07(profile, totals, database)
{
    FixUnnormalised({});
}

CFormulaGAP02::CFormulaGAP02(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAP07(profile, totals, database)
{
    FixUnnormalised({.leadOut = true});
}

CFormulaGAPOZ::CFormulaGAPOZ(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormulaGAP07(profile, totals, database)
{
    m_timeLostAtES = 20;
    m_usage &= ~PointsUsage::kAnyDeparture;
    FixUnnormalised({.arrivalByTime = true});
}

double CFormulaGAPOZ::ArrivalWeight() const
{
    return 2;
}
