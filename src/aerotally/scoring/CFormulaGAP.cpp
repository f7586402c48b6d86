/*
 * Scores a task in two stages. ScoreTask comes first: it splits the full points into four parts,
 * fills the difficulty and arrival rank tables by pilot key, and multiplies the validities into
 * the day quality. ScorePilot then takes one row at a time, computes its four parts from those
 * results and hands them to SetParts for scaling. The statistics writers read what ScoreTask left
 * in the members, so they too belong after it. CFormulaGAP98 supplies the distance and departure
 * weights that DistributePoints asks for.
 */
#include "aerotally/scoring/CFormulaGAP.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "file/Stream.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// Validities and day qualities below this score nothing.
constexpr double kZero = 0.00005;

double Cubic(double c0, double c1, double c2, double c3, double x)
{
    // Nested form of c0 + c1*x + c2*x^2 + c3*x^3; the result is not limited, so callers hold it to
    // their own range.
    return c0 + x * (c1 + x * (c2 + x * c3));
}

// The name of the departure part: lead-out points replace departure points.
const char* DepartureWord(std::uint32_t usage)
{
    return (usage & PointsUsage::kLeadOut) ? "Lead-Out" : "Departure";
}

// The nominal time as a time of day, "%H:%M".
std::string NominalTimeText(double seconds)
{
    // COleDateTime counts in days, so 5400 seconds become 0.0625 and print as 01:30.
    return COleDateTime(seconds / 86400.0).Format("%H:%M");
}

}  // namespace

// Totals are converted once here: metres to km, the goal percentage to a fraction, nominal minutes
// to seconds. m_pilotsPresent is computed from m_pilotsFlown, so the class must declare
// m_pilotsFlown first, because members are initialised in declaration order.
CFormulaGAP::CFormulaGAP(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
    : CFormula(profile, totals, database), m_nomDist(totals.gapNomDist / 1000.0), m_nomGoal(totals.gapNomGoal / 100.0),
      m_dnfsAllowed(totals.gapNomLnch), m_nomTime(totals.gapNomTime * 60.0), m_timeLostAtES(totals.gapESOnly),
      m_quirks(totals.gapQuirks), m_pilotsFlown(totals.sumLO + totals.sumGOAL),
      m_pilotsPresent(totals.sumDNF + m_pilotsFlown), m_pilotsInGoal(totals.sumGOAL), m_pilotsStopped(totals.sumStop),
      m_pilotsAtES(totals.sumES), m_pilotsLandedOut(totals.sumLO), m_firstStart(totals.minSS),
      m_taskDist(totals.tasDistance / 1000.0), m_esDist(totals.tasESDistance / 1000.0),
      m_maxDist(totals.maxDist / 1000.0), m_totalDist(totals.sumDist / 1000.0), m_maxStopDist(totals.maxStop / 1000.0),
      m_bestTime(totals.minSecs)
{
}

std::array<std::string, 4> CFormulaGAP::GetParamLabels() const
{
    return {"Minimum Distance (km):", "Nominal Distance (km):", "Nominal Pilots In Goal (%):",
            "Nominal Goal Time: (hr:min):"};
}

std::array<ParamKind, 4> CFormulaGAP::GetParamKinds() const
{
    return {ParamKind::Kilometres, ParamKind::Kilometres, ParamKind::Percent, ParamKind::HoursMinutes};
}

double CFormulaGAP::Validity(double v)
{
    // A NaN fails the comparison and becomes 0, like a negative value.
    return v >= 0 ? std::min(v, 1.0) : 0.0;
}

double CFormulaGAP::ExtraDeparture() const
{
    return 0;
}

double CFormulaGAP::ArrivalWeight() const
{
    return 1;
}

void CFormulaGAP::ComputeStopBonus()
{
    // TimeShare subtracts this from the time fraction, so 0 leaves time points as they are.
    m_stopBonus = 0;
}

void CFormulaGAP::DistributePoints()
{
    // Example with the GAP98 weights, nobody in goal and every part in use: weight 0.9 gives
    // distance 900,000. The remaining 0.1 gives arrival 12,500 and departure 15,000, which leaves
    // 72,500 for time.
    const double weight = DistanceWeight();
    const double rest = 1 - weight;
    m_available.distance = weight * kFullPoints;
    m_available.arrival = (m_usage & PointsUsage::kAnyArrival) ? rest * kFullPoints * ArrivalWeight() / 8 : 0;
    m_available.departure =
        (m_usage & PointsUsage::kAnyDeparture) ? rest * kFullPoints * DepartureWeight() / 8 + ExtraDeparture() : 0;
    // Time is the remainder, so the four parts add up to 1,000,000 whatever the weights are.
    m_available.time = kFullPoints - (m_available.distance + m_available.arrival + m_available.departure);
    if (!(m_usage & PointsUsage::kTime)) {
        // Without time points their share goes to distance and departure in proportion.
        const double shared = m_available.distance + m_available.departure;
        // With distance 900,000, departure 15,000 and 72,500 to hand out, distance receives about
        // 71,311 and departure the other 1,189. If both are 0, distance takes it all and the
        // division is avoided.
        const double share = shared > 0 ? m_available.time * m_available.distance / shared : m_available.time;
        m_available.distance += share;
        m_available.departure += m_available.time - share;
        m_available.time = 0;
    }
    // Runs last, when the split of the points is final.
    ComputeStopBonus();
}

double CFormulaGAP::DifficultyWindow() const
{
    // This quirk wins over the others: the number of pilots landed out no longer matters.
    if (m_quirks & FormulaQuirk::kWindowExactly3)
        return 3;
    // Nobody landed out: the window is unbounded.
    double window = m_pilotsLandedOut > 0 ? 3 * m_maxDist / m_pilotsLandedOut : std::numeric_limits<double>::infinity();
    // A best distance of 100 km with 20 landed out gives 15 km; with 150 landed out it gives 2 km,
    // which is raised to 3 unless the quirk permits less.
    if (!(m_quirks & FormulaQuirk::kWindowBelow3) && window < 3)
        window = 3;
    return window;
}

// Returns the mean scored distance for the distance validity and, as a side effect, fills
// m_difficulty and m_pointsPerArea. The rows must come in rising order of distance, and
// m_available.distance must already be set.
double CFormulaGAP::ComputeDifficulty(const std::vector<const FormulaRow*>& flown, double window)
{
    // Two cursors over the same order: A adds each pilot to the count a window ahead of its
    // distance, B removes it at its distance and records the area reached there.
    const bool goalCounts = m_quirks & FormulaQuirk::kGoalInDifficulty;
    double area = 0, previous = 0, count = 0, mean = 0;
    std::size_t a = 0, b = 0;
    const std::size_t n = flown.size();
    // Example with a 10 km window and two pilots landing at 20 and 25 km: the count is 1 from 10
    // km, 2 from 15 km, 1 from 20 km and 0 from 25 km. The areas recorded are 5 + 10 = 15 for the
    // first pilot and 15 + 5 = 20 for the second.
    while (a < n || b < n) {
        // A pilot's own distance is never beyond itself plus the window, so A passes each pilot
        // before B does and the count cannot lose someone not yet added.
        const bool stepB = b < n && (a >= n || ScoredDistanceKm(*flown[a]) > ScoredDistanceKm(*flown[b]) + window);
        if (!stepB) {
            const FormulaRow& row = *flown[a++];
            const double x = std::max(ScoredAdjDistanceKm(row) - window, 0.0);
            area += (x - previous) * count;
            previous = x;
            // The divisor is the flown count from the totals, not the length of the list; when it
            // is 0 the mean stays 0.
            if (m_pilotsFlown > 0)
                mean += std::max(ScoredDistanceKm(row), 0.0) / m_pilotsFlown;
            if (goalCounts || !row.InGoal())
                count += 1;
        } else {
            const FormulaRow& row = *flown[b++];
            const double x = ScoredAdjDistanceKm(row);
            area += (x - previous) * count;
            previous = x;
            // This test must match the one in step A, or the count would not return to 0 at the
            // end.
            if (goalCounts || !row.InGoal())
                count -= 1;
            m_difficulty[row.pilPk] = area;
            // Overwritten at each B step, so the farthest pilot's area decides. Its full area is
            // then worth half of the available distance points; an area of 0 turns the difficulty
            // half off.
            m_pointsPerArea = area > 0 ? m_available.distance / (2 * area) : 0;
        }
    }
    return mean;
}

void CFormulaGAP::RankArrivals(const std::vector<const FormulaRow*>& atES)
{
    // Equal ES times share the rank of the first of them; the next rank skips.
    int n = 0, rank = 0;
    double last = 0;
    for (const FormulaRow* row : atES) {
        ++n;
        // The rows must be in rising order of ES time. Times of 14:01, 14:01 and 14:05 get ranks
        // 1, 1 and 3.
        if (row->resESTime.GetValue() > last) {
            rank = n;
            last = row->resESTime.GetValue();
        }
        m_arrivalRanks[row->pilPk] = rank;
    }
}

double CFormulaGAP::LaunchRatio() const
{
    if (m_pilotsPresent <= 0)
        return 0;
    // The allowance cannot push the ratio above 1. With 50 present, 40 flown and 5 allowed it is
    // 45 / 50 = 0.9.
    return std::min(m_pilotsPresent, m_pilotsFlown + m_dnfsAllowed) / m_pilotsPresent;
}

double CFormulaGAP::TimeValidityRatio() const
{
    // Once somebody reached ES the fastest time is the measure: 5400 s against a nominal 7200 s
    // gives 0.75. Otherwise the best distance is compared with the nominal distance.
    if (m_pilotsAtES > 0)
        return m_nomTime > m_bestTime ? m_bestTime / m_nomTime : 1;
    return m_nomDist > m_maxDist ? m_maxDist / m_nomDist : 1;
}

double CFormulaGAP::NominalArea() const
{
    // With minimum 5 km, nominal 35 km, goal 0.3 and a best of 55 km this is (30 * 1.3 + 20 * 0.3)
    // / 2 = 22.5. A best distance short of the nominal adds nothing through the second term.
    return ((m_nomDist - m_minDist) * (m_nomGoal + 1) + std::max(m_maxDist - m_nomDist, 0.0) * m_nomGoal) / 2;
}

std::string CFormulaGAP::ScoreTask(int forcedQuality, std::span<const FormulaRow> rows)
{
    // Must come before ComputeDifficulty, which turns m_available.distance into points per area.
    DistributePoints();
    // Each run starts its tables afresh, so no pilot keeps a value from an earlier run.
    m_difficulty.clear();
    m_arrivalRanks.clear();
    m_pointsPerArea = 0;
    const double mean = ComputeDifficulty(FlownByDistance(rows), DifficultyWindow());
    RankArrivals(ReachedESByTime(rows));

    // Only the distance beyond the minimum counts: a mean of 23 km with a minimum of 5 km gives
    // 18, and against a nominal area of 22.5 a distance validity of 0.8.
    const double area = mean - m_minDist;
    const double nomArea = NominalArea();
    const double r = LaunchRatio();
    const double t = TimeValidityRatio();
    if (m_pilotsFlown > 0) {
        // Comparing first gives full validity when both areas are 0, instead of dividing 0 by 0.
        m_distVal = Validity(nomArea <= area ? 1 : area / nomArea);
        // A ratio of 1 yields 1.001, which Validity holds at 1; a ratio of 0.9 yields about 0.971.
        m_lnchVal = Validity(Cubic(0, 0.028, 2.917, -1.944, r));
        // The curve reaches 1 at a ratio of 1 and is already slightly negative at 0.1, so shorter
        // tasks than that get 0.
        m_timeVal = Validity(Cubic(-0.271, 2.912, -2.098, 0.457, t));
    } else {
        // Nobody flew: nothing to validate the task by.
        m_distVal = m_lnchVal = m_timeVal = 0;
    }
    StopValidity();
    Trace("maxDist=%0.2f, tasDist=%0.2f, sumGoal=%0.1f, sumStop=%0.1f, stopVal=%0.4f\r\n", m_maxDist, m_taskDist,
          m_pilotsInGoal, m_pilotsStopped, m_stopVal);

    m_taskVal = m_lnchVal * m_distVal * m_timeVal * m_stopVal;
    // A forced 800 makes the quality 0.8 for every row scored afterwards. m_taskVal keeps the
    // computed product, so the statistics can show both.
    m_DayQual = forcedQuality != 0 ? forcedQuality / 1000.0 : m_taskVal;

    Trace("pilots: %0.3f\r\n", m_pilotsFlown);
    Trace("area: %0.3f\r\n", area);
    Trace("nomArea: %0.3f\r\n", nomArea);
    Trace("m_lnchVal: %0.3f\r\n", m_lnchVal);
    Trace("m_distVal: %0.3f\r\n", m_distVal);
    Trace("m_timeVal: %0.3f\r\n", m_timeVal);
    Trace("m_DayQual: %0.3f\r\n", m_DayQual);
    // Zero nominals are reported even when the task does score points, so a text returned from
    // here does not by itself mean a day quality of zero.
    std::string diagnostics = ZeroNominalsDiagnostics();
    if (std::string noPoints = NoPointsDiagnostics(); !noPoints.empty())
        diagnostics += (diagnostics.empty() ? "" : "\r\n\r\n") + noPoints;
    return diagnostics;
}

std::string CFormulaGAP::ZeroNominalsDiagnostics() const
{
    // A nominal goal of 0 % is a choice the distance validity still weighs; these two make the
    // validities that divide by them full.
    const std::array<std::string, 4> labels = GetParamLabels();
    // Labels are matched by position, 1 for the nominal distance and 3 for the nominal time, so
    // GetParamLabels has to keep that order. An empty label leaves its nominal out of the message.
    const std::pair<double, const std::string&> nominals[] = {{m_nomDist, labels[1]}, {m_nomTime, labels[3]}};
    std::vector<std::string> names;
    for (const auto& [value, label] : nominals)
        if (value <= 0 && !label.empty())
            // "Nominal Distance (km):" and "Nominal Goal Time: (hr:min):" name "Nominal Distance"
            // and "Nominal Goal Time".
            names.push_back(label.substr(0, label.find_first_of("(:")));
    if (names.empty())
        return {};
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        // Cutting at the bracket leaves a space at the end, as in "Nominal Distance ".
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        list += (i == 0 ? "" : " and ") + name;
    }
    const bool one = names.size() == 1;
    return text::Format("%s %s 0 in the scoring parameters: the validities computed from %s count as full. Set %s "
                        "in the parameters of the event or of the task.",
                        list, one ? "is" : "are", one ? "it" : "them", one ? "it" : "them");
}

std::string CFormulaGAP::NoPointsDiagnostics() const
{
    // The day quality is tested, not the task validity, so a forced quality suppresses the message
    // even where a validity is zero.
    if (m_DayQual >= kZero)
        return {};
    std::string text = "This task will score no points because:-";
    const std::pair<double, const char*> lines[] = {
        {m_lnchVal, "\r\n- the launch validity is zero."},
        {m_distVal, "\r\n- the distance validity is zero."},
        {m_timeVal, "\r\n- the time validity is zero."},
        {m_stopVal, "\r\n- the stop validity is zero."},
    };
    for (const auto& [validity, line] : lines)
        if (validity < kZero)
            text += line;
    return text;
}

void CFormulaGAP::StopValidity()
{
    if (!m_stopped)
        m_stopVal = 1;
    else
        m_stopVal = m_esDist > 0 ? Validity(m_maxDist / m_esDist) : 1;
}

void CFormulaGAP::ScorePilot(const FormulaRow& row)
{
    const double distance = DistancePoints(row);
    const double time = TimePoints(row);
    // Needs the time points just computed, because departure points follow the row's share of
    // them.
    const double departure = DeparturePoints(row, time);
    const double arrival = ArrivalPoints(row);
    SetParts(distance, time, departure, arrival);
    Trace("%s: ptsDist=%d (%0.1f), ptsTime=%d (%0.1f), ptsDep=%d (%0.1f), ptsArr=%d (%0.1f) score=%d (dq=%0.3f)\r\n",
          std::to_string(row.pilCompId), m_parts.distance, distance, m_parts.time, time, m_parts.departure, departure,
          m_parts.arrival, arrival, m_score, m_DayQual);
}

double CFormulaGAP::ApplyESPenalty(const FormulaRow& row, double value, double part) const
{
    // Written as a negated test so that NaN ends up as 0 along with negative values.
    if (!(value >= 0))
        return 0;
    // With 20 percent lost, a pilot at ES but not in goal keeps 0.8 of the value; with 100 percent
    // nothing is left.
    const double factor = row.InGoal() ? 1 : 1 - m_timeLostAtES / 100.0;
    return value * part * factor;
}

double CFormulaGAP::TimeScale() const
{
    // The square root is taken in hours and returned in seconds: a best time of 4 hours (14400 s)
    // gives a scale of 2 hours, 7200 s.
    return std::sqrt(m_bestTime / 3600) * 3600;
}

double CFormulaGAP::DistancePoints(const FormulaRow& row) const
{
    const double distance = ScoredDistanceKm(row);
    if (!row.HasFlown() || distance > m_maxDist || m_maxDist <= 0)
        return 0;
    // When difficulty is in use the linear term pays only half. In the example at
    // ComputeDifficulty the 25 km pilot gets 25 / 50 of the points for distance and 20 / 40 for
    // area, together all of them.
    const double divisor = m_pointsPerArea > 0 ? 2 * m_maxDist : m_maxDist;
    const auto difficulty = m_difficulty.find(row.pilPk);
    const double area = difficulty != m_difficulty.end() ? difficulty->second : 0;
    return distance * m_available.distance / divisor + area * m_pointsPerArea;
}

double CFormulaGAP::TimePointsNotAtES(const FormulaRow&) const
{
    return 0;
}

double CFormulaGAP::TimeFraction(double secondsBehind) const
{
    return TimeFractionOf(secondsBehind, 2.0 / 3.0);
}

double CFormulaGAP::TimeFractionOf(double secondsBehind, double exponent) const
{
    const double scale = TimeScale();
    // A best time of 0 leaves only those who matched it.
    if (!(scale > 0))
        return secondsBehind > 0 ? 0 : 1;
    // With a scale of 7200 s and exponent 2/3, a pilot 900 s behind gets 1 - 0.125^(2/3) = 0.75,
    // and one 7200 s behind gets 0. Later times go negative and are raised to 0 by ApplyESPenalty.
    return 1 - std::pow(secondsBehind / scale, exponent);
}

double CFormulaGAP::TimeShare(const FormulaRow& row) const
{
    const double behind = row.SpeedSeconds() - m_bestTime;
    // A negative base with a fractional exponent would make std::pow return NaN, so this case ends
    // here.
    if (behind < 0)
        return 0;
    // A part of 1 keeps the result a share rather than points, which lets DeparturePoints use it
    // as well.
    return ApplyESPenalty(row, TimeFraction(behind) - m_stopBonus, 1);
}

double CFormulaGAP::TimePoints(const FormulaRow& row) const
{
    if (!row.ReachedES())
        return TimePointsNotAtES(row);
    return TimeShare(row) * m_available.time;
}

double CFormulaGAP::DeparturePoints(const FormulaRow& row, double timePoints) const
{
    if (!row.ReachedES())
        return 0;
    // Without time points the row's departure follows the share of time points it would have
    // earned, as it does with them.
    const double timeShare = m_available.time > 0 ? timePoints / m_available.time : TimeShare(row);
    // Delay after the first start as a fraction of the nominal time. A nominal time of 0 treats
    // everyone as starting first.
    const double x = m_nomTime > 0 ? std::round((row.resSSTime - m_firstStart).GetTotalSeconds()) / m_nomTime : 0;
    // The first starter gets 1; starting 720 s later with a nominal 7200 s (x = 0.1) leaves about
    // 0.6. The curve keeps falling and is below 0 at x = 1, where ApplyESPenalty returns 0.
    const double value = Cubic(1, -4.776, 8.309, -5.514, x) * timeShare;
    return ApplyESPenalty(row, value, m_available.departure);
}

double CFormulaGAP::ArrivalPoints(const FormulaRow& row) const
{
    const auto rank = m_arrivalRanks.find(row.pilPk);
    if (!row.ReachedES() || rank == m_arrivalRanks.end() || m_pilotsAtES <= 0)
        return 0;
    // Of 10 pilots at ES the first has x = 1, where the curve gives exactly 1, and the tenth has x
    // = 0.1, which still earns about 0.206.
    const double x = 1 - (rank->second - 1) / m_pilotsAtES;
    return ApplyESPenalty(row, Cubic(0.2, 0.037, 0.13, 0.633, x), m_available.arrival);
}

std::vector<ValidityRow> CFormulaGAP::GetValidityRows() const
{
    std::vector<ValidityRow> rows;
    if (m_stopped)
        rows.push_back({"Stop Validity:", m_stopVal});
    // This row is present in every case, so the result has one to three rows and callers may read
    // the first without checking.
    rows.push_back({"Task Validity:", m_taskVal});
    // Half a unit of the third decimal, the precision printed: a smaller difference is not worth a
    // row.
    if (std::abs(m_DayQual - m_taskVal) > 0.0005)
        rows.push_back({"Adjusted Validity:", m_DayQual});
    return rows;
}

void CFormulaGAP::WriteStatsHtml(Stream& stream, int availablePoints) const
{
    // For a task stored with 800,000 available points the scale is 0.0008, so a distance part of
    // 900,000 prints as 720.0 points.
    const double scale = availablePoints / 1e9;
    const std::vector<ValidityRow> validity = GetValidityRows();
    auto write = [&](const std::string& line) { stream.WriteString(line, "Ascii Write"); };

    write("<tr><td colspan=2><h3>Task Statistics</h3></td><td width=100>&nbsp;</td><td colspan=2><h3>Scoring "
          "Parameters</h3></td><td width=100>&nbsp;</td><td colspan=2><h3>Task Validity</h3></td><td "
          "width=100>&nbsp;</td><td colspan=2><h3>Maximum Points</h3></td></tr>\r\n");
    write(text::Format("<tr><td><b>Total Pilots:</b></td><td class=r>%0.0f</td><td>&nbsp;</td><td><b>Nominal "
                       "Distance:</b></td><td class=r>%0.1f km</td><td>&nbsp;</td><td><b>Launch "
                       "Validity:</b></td><td class=r>%0.3f</td><td>&nbsp;</td><td><b>Max Distance "
                       "Points:</b></td><td class=r>%0.1f</td></tr>\r\n",
                       m_pilotsPresent, m_nomDist, m_lnchVal, m_available.distance * scale));
    write(text::Format("<tr><td><b>Pilots Landed Out:</b></td><td class=r>%0.0f</td><td>&nbsp;</td><td><b>Minimum "
                       "Distance:</b></td><td class=r>%0.1f km</td><td>&nbsp;</td><td><b>Distance "
                       "Validity:</b></td><td class=r>%0.3f</td><td>&nbsp;</td><td><b>Max Time Points:</b></td><td "
                       "class=r>%0.1f</td></tr>\r\n",
                       m_pilotsLandedOut, m_minDist, m_distVal, m_available.time * scale));
    write(text::Format("<tr><td><b>Pilots at ES:</b></td><td class=r>%0.0f</td><td>&nbsp;</td><td><b>Nominal "
                       "Goal:</b></td><td class=r>%0.0f %%</td><td>&nbsp;</td><td><b>Time Validity:</b></td><td "
                       "class=r>%0.3f</td><td>&nbsp;</td><td><b>Max %s Points:</b></td><td "
                       "class=r>%0.1f</td></tr>\r\n",
                       m_pilotsAtES, m_nomGoal * 100, m_timeVal, DepartureWord(m_usage),
                       m_available.departure * scale));
    write(text::Format("<tr><td><b>Pilots in Goal:</b></td><td class=r>%0.0f</td><td>&nbsp;</td><td><b>Nominal "
                       "Time:</b></td><td class=r>%s</td><td>&nbsp;</td><td><b>%s</b></td><td "
                       "class=r>%0.3f</td><td>&nbsp;</td><td><b>Max Arrival Points:</b></td><td "
                       "class=r>%0.1f</td></tr>\r\n",
                       m_pilotsInGoal, NominalTimeText(m_nomTime), validity[0].label, validity[0].value,
                       m_available.arrival * scale));
    // The filler spans three columns, as the label, value and spacer do, so the maximum points
    // stay in their column.
    const std::string second = validity.size() > 1
                                   ? text::Format("<td><b>%s</b></td><td class=r>%0.3f</td><td>&nbsp;</td>",
                                                  validity[1].label, validity[1].value)
                                   : std::string("<td colspan=3>&nbsp;</td>");
    write(text::Format("<tr><td colspan=6>&nbsp;</td>%s<td><b>Max Task Points:</b></td><td "
                       "class=r>%0.1f</td></tr>\r\n",
                       second, m_available.Sum() * scale));
    // Three rows occur only for a stopped task whose day quality differs from its computed
    // validity.
    if (validity.size() > 2)
        write(text::Format("<tr><td colspan=6>&nbsp;</td><td><b>%s</b></td><td class=r>%0.3f</td><td "
                           "colspan=3>&nbsp;</td></tr>\r\n",
                           validity[2].label, validity[2].value));
}

void CFormulaGAP::WriteStatsText(std::array<std::string, 4>& texts) const
{
    texts[0] = text::Format("Total Pilots: %0.0f\r\nPilots Landed Out: %0.0f\r\nPilots at ES: %0.0f\r\nPilots in "
                            "Goal: %0.0f\r\nTask Distance: %0.1f km\r\nMax Distance: %0.1f km\r\nTotal Distance: "
                            "%0.0f km",
                            m_pilotsPresent, m_pilotsLandedOut, m_pilotsAtES, m_pilotsInGoal, m_taskDist, m_maxDist,
                            m_totalDist);
    texts[1] = text::Format("LaunchThreshold: %0.0f\r\nMinimum Distance: %0.1f km\r\nNominal Distance: %0.1f "
                            "km\r\nNominal Goal: %0.0f %%\r\nNominal Time: %s",
                            m_dnfsAllowed, m_minDist, m_nomDist, m_nomGoal * 100, NominalTimeText(m_nomTime));
    texts[2] = text::Format("Launch Validity: %0.3f\r\nDistance Validity: %0.3f\r\nTime Validity: %0.3f", m_lnchVal,
                            m_distVal, m_timeVal);
    for (const ValidityRow& row : GetValidityRows())
        texts[2] += text::Format("\r\n%s %0.3f", row.label, row.value);
    // Unlike the HTML table, these maxima are not scaled to the task's available points: 1,000,000
    // prints as 1000.
    texts[3] = text::Format("Max Distance Points: %0.1f\r\nMax Time Points: %0.1f\r\nMax %s Points: %0.1f\r\nMax "
                            "Arrival Points: %0.1f\r\nMax Task Points: %0.0f",
                            m_available.distance / 1000, m_available.time / 1000, DepartureWord(m_usage),
                            m_available.departure / 1000, m_available.arrival / 1000, m_available.Sum() / 1000);
}

// ---- CFormulaGAP98

double CFormulaGAP98::DistanceWeight()
{
    m_goalCount = m_pilotsInGoal;
    const double x = m_pilotsFlown > 0 ? m_goalCount / m_pilotsFlown : 0;
    // With nobody in goal distance gets 0.9 of the points, with everyone in goal 0.2. When nobody
    // flew, x is 0 and the weight stays 0.9.
    return Cubic(0.9, -1.52, 1.243, -0.423, x);
}

double CFormulaGAP98::DepartureWeight() const
{
    // DistributePoints divides by 8, so departure receives 0.15 of what distance leaves over,
    // against 0.125 for an arrival weight of 1.
    return 1.2;
}
