/*
 * Turns the tracker rows of one task into a ranked live board with selectable columns.
 * PrepareLeaderBoard comes first: it sets the filter, the sort, the columns and the goal and task
 * values that the rest relies on. Then BuildRow, called for each row the set stands on, works out
 * track flag, tracker age, progress and rank, and only after that fills the cells, which read
 * those values. The mode decides how progress is shown: one status column in mode 0, otherwise
 * four columns that FormatCell replaces with one joined text.
 */
#include "aerotally/records/live/CDQTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <boost/regex.hpp>

#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "platform/AppClock.h"
#include "platform/Text.h"

// What a column shows. m_columnCells holds one of these per chosen column, so a cell can be filled
// whatever columns the mask leaves out.
enum class CDQTracker::Cell {
    Flags,
    Rank,
    Id,
    Name,
    Nation,
    Glider,
    Amsl,
    Agl,
    Speed,
    Vario,
    Bearing,
    GlideToGoal,
    PilotGlide,
    ArrivalOverGoal,
    Tracker,
    Landed,
    Result,
    Passed,
    Target,
    Distance,
    Time,
};

// One possible column. The bit selects it in the caller's mask; it is 0 for the result and
// progress columns, which the mode selects instead.
struct CDQTracker::ColumnSpec {
    unsigned bit;
    const char* header;
    Alignment alignment;
    bool quoted;
    Cell cell;
};

namespace {

// A flight whose glide ratio to goal is this or more shows no arrival height.
constexpr double kArrivalGlideLimit = 20.0;
// The glide ratio taken for a pilot who is not sinking.
constexpr double kLevelGlide = 12.0;
// The glide ratio to a goal that is not below the pilot.
constexpr double kNoGlide = 1e99;
// Above this the cell reads ">999". kNoGlide lies far beyond it, so a goal that is not below the
// pilot shows that text too.
constexpr double kMostGlideShown = 999.0;

// Bits of the Flags cell.
enum RowFlag { kFemale = 1, kFlown = 2, kReachedES = 4, kInGoal = 8, kHasLanded = 16, kHasTrack = 32 };

// "- " below zero, "+ " above, nothing at zero.
const char* SignPrefix(double value)
{
    // Callers print the absolute value after it, or the minus would appear twice.
    return value < 0 ? "- " : value > 0 ? "+ " : "";
}

// The whole seconds from one time to another, rounded half away from zero.
long long SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    // COleDateTime counts days in a double, so a minute may come out as 59.9999 seconds;
    // truncating would lose a second.
    return std::llround((to - from).GetTotalSeconds());
}

// What the course verification writes: the points passed, then the distance to the next one.
const boost::regex& StatusPattern()
{
    // "Passed: SS(2) TP3, 12.3 km to TP4" gives "SS(2) TP3" and "12.3 km to TP4". The distance
    // needs exactly one decimal to match.
    static const boost::regex pattern(R"(.*Passed: ([\w() ]+), +(\d+\.\d km to [\w() ]+).*)");
    return pattern;
}

}  // namespace

CDQTracker::CDQTracker(Database* database) : CDBTracker(database)
{
    // Null rather than the valid default date, so that GetSpeedSeconds answers -1 until both times
    // are known.
    m_resSSTime.SetStatus(COleDateTime::null);
    m_resESTime.SetStatus(COleDateTime::null);
    m_resLandTime.SetStatus(COleDateTime::null);
}

void CDQTracker::DoFieldExchange(FieldExchange& fx)
{
    // The base class binds the tracker's own columns; the ones below are not among them, so the
    // query behind this set has to deliver them as well.
    CDBTracker::DoFieldExchange(fx);
    fx.Field("pilPk", m_pilPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("resLiveType", m_resLiveType);
    fx.Field("resFlags", m_resFlags);
    fx.Field("resReached", m_resReached);
    fx.Field("resDistance", m_resDistance);
    fx.Field("resSSTime", m_resSSTime);
    fx.Field("resESTime", m_resESTime);
    fx.Field("resLandTime", m_resLandTime);
    fx.Field("pilCompId", m_pilCompId);
    fx.Field("pilName", m_pilName, 255);
    fx.Field("pilFemale", m_pilFemale);
    fx.Field("natCode", m_natCode, 255);
    fx.Field("gliString", m_gliString, 255);
}

// ---- The board

void CDQTracker::PrepareLeaderBoard(CDBTask& task, unsigned mask)
{
    // The board follows the order of this table, not that of the mask bits a caller names: mask
    // 0x16 gives Flags, Rank, Name.
    static const ColumnSpec kOptional[] = {
        {0x2, "Flags", Alignment::Right, false, Cell::Flags},
        {0x4, "Rank", Alignment::Right, false, Cell::Rank},
        {0x8, "ID", Alignment::Centre, true, Cell::Id},
        {0x10, "Name", Alignment::Left, true, Cell::Name},
        {0x20, "Nation", Alignment::Centre, true, Cell::Nation},
        {0x40, "Glider", Alignment::Left, true, Cell::Glider},
        {0x80, "AMSL", Alignment::Right, false, Cell::Amsl},
        {0x100, "AGL", Alignment::Right, false, Cell::Agl},
        {0x200, "Speed", Alignment::Right, false, Cell::Speed},
        {0x400, "Vario", Alignment::Right, true, Cell::Vario},
        {0x800, "Bearing", Alignment::Right, false, Cell::Bearing},
        {0x1000, "GR Goal", Alignment::Right, true, Cell::GlideToGoal},
        {0x2000, "GR Pilot", Alignment::Right, true, Cell::PilotGlide},
        {0x4000, "Arr Goal", Alignment::Right, true, Cell::ArrivalOverGoal},
        {0x8000, "Tracker", Alignment::Left, true, Cell::Tracker},
        {0x10000, "Landed", Alignment::Centre, true, Cell::Landed},
    };
    static const ColumnSpec kResult{0, "Result", Alignment::Left, true, Cell::Result};
    static const ColumnSpec kProgress[] = {
        {0, "Passed", Alignment::Left, true, Cell::Passed},
        {0, "Target", Alignment::Left, true, Cell::Target},
        {0, "Distance", Alignment::Left, false, Cell::Distance},
        {0, "Time", Alignment::Left, true, Cell::Time},
    };

    // Stays 0 when the task has no goal point or its waypoint is not found; the glide cells then
    // work with the height above sea level.
    m_goalAltitude = 0;
    CDBTaskWp goal(GetDatabase());
    goal.OpenFlagged(task.m_tasPk, CDBTaskWp::kGoal);
    if (!goal.IsEOF()) {
        CDBWaypt waypoint(GetDatabase());
        waypoint.OpenOne(goal.m_trnPk);
        if (!waypoint.IsEOF())
            m_goalAltitude = waypoint.m_trnAltitude;
    }
    m_taskDistance = task.m_tasDistance;
    m_localOffset = task.GetLocalOffset();

    // Rank, last place and group start afresh together, or a second board would go on from the
    // places of the one before.
    ResetRank();
    m_lastPlace = BoardPlace{};
    m_placeGroup = 0;

    SetFilter("tasPk=? and resLiveType & 15 >= ?", {task.m_tasPk, kListedType});
    // RankRow compares a row only with the one before it, so rows with equal type, distance and
    // speed-section time must come out next to each other.
    SetSort("resLiveType desc, resDistance desc, resESTime-resSSTime");

    m_mask = mask;
    m_columns.clear();
    m_columnCells.clear();
    // Fills both lists in step: one index means the same column in m_columns, m_columnCells and
    // m_cells.
    auto add = [this](const ColumnSpec& spec) {
        m_columns.push_back({spec.header, spec.alignment, spec.quoted});
        m_columnCells.push_back(spec.cell);
    };
    for (const ColumnSpec& spec : kOptional)
        if ((mask & spec.bit) != 0)
            add(spec);
    // Mode 0 ends in one column, the other modes in four. GetColumnCount and FormatCell count on
    // exactly these numbers.
    if (GetMode() == 0)
        add(kResult);
    else
        for (const ColumnSpec& spec : kProgress)
            add(spec);
    m_cells.assign(m_columns.size(), std::string());
}

void CDQTracker::BuildRow(int freshSeconds, const PilotTrackTexts* trackTexts)
{
    m_hasTrack = false;
    if (trackTexts != nullptr) {
        // A pilot's text is an empty track ("") until the tracker has sent a fix.
        const auto found = trackTexts->find(m_pilPk);
        // Two entries ("],[") make a track, and so does a text without an empty string in it. A
        // text of just two quotes does not.
        if (found != trackTexts->end() && !found->second.empty())
            m_hasTrack =
                found->second.find("],[") != std::string::npos || found->second.find("\"\"") == std::string::npos;
    }
    m_age = HasFix() ? TrackerAge(freshSeconds) : std::string();
    ReadProgress();
    // Has to run before the cells are filled, since the Rank cell reads its result.
    RankRow();
    for (size_t i = 0; i < m_columnCells.size(); ++i)
        m_cells[i] = CellText(m_columnCells[i]);
}

int CDQTracker::GetColumnCount() const
{
    const int count = static_cast<int>(m_columns.size());
    // The four progress columns count as one here: with all 16 optional columns m_columns holds
    // 20, and this gives 17.
    return GetMode() != 0 ? count - 3 : count;
}

std::string CDQTracker::FormatCell(int column) const
{
    // Size less 4 is the first progress column, "Passed". With 20 columns that is index 16, the
    // last one within GetColumnCount, and it takes the joined text.
    if (GetMode() == 0 || column != static_cast<int>(m_columns.size()) - 4)
        return GetCell(column);
    return ProgressCell();
}

COleDateTime CDQTracker::GetNow() const
{
    return ProgramClock().GetLocalNow(m_localOffset);
}

// ---- The current row

bool CDQTracker::IsLanded() const
{
    return (m_resFlags & ResultFlag::kLiveLanded) != 0;
}

long long CDQTracker::GetSpeedSeconds() const
{
    // -1 stands for a missing start or end time, so two such rows with equal type and distance
    // share a place.
    if (!m_resSSTime.IsValid() || !m_resESTime.IsValid())
        return -1;
    return SecondsBetween(m_resSSTime, m_resESTime);
}

// Rows come in the board's order (type, distance, speed-section time); a row starts a new place
// unless all three equal those of the row before.
void CDQTracker::RankRow()
{
    // At equal type and distance, times of 3600, 3600 and 3700 seconds put the first two rows in
    // one group and the third in the next.
    const BoardPlace place{m_resLiveType, m_resDistance, GetSpeedSeconds()};
    if (place != m_lastPlace) {
        ++m_placeGroup;
        m_lastPlace = place;
    }
    Rank(m_placeGroup);
}

void CDQTracker::ReadProgress()
{
    m_passed.clear();
    m_target.clear();
    boost::smatch match;
    // Goal goes before the status text, whatever that says, and leaves the target empty.
    if (GetType() == kGOAL) {
        m_passed = "GOAL";
    } else if (boost::regex_match(m_trkStatus, match, StatusPattern())) {
        m_passed = match[1];
        m_target = match[2];
    } else {
        // A status in any other form is shown whole, without a target.
        m_passed = m_trkStatus;
    }
}

std::string CDQTracker::TrackerAge(int freshSeconds) const
{
    if (IsLanded())
        return "Landed";
    // trkTime is UTC; the clock is read in the event's local time.
    const long long age = SecondsBetween(m_trkTime + m_localOffset, GetNow());
    // With freshSeconds at 60, an age of 119 seconds is "OK", 125 gives "2 min" and 3725 gives "01
    // h 02". A fix time ahead of the clock makes the age negative and counts as "OK".
    if (age < 2LL * freshSeconds)
        return "OK";
    if (age < 3600)
        return text::Format("%d min", static_cast<int>(age / 60));
    return text::Format("%02d h %02d", static_cast<int>(age / 3600), static_cast<int>(age % 3600 / 60));
}

std::string CDQTracker::CellText(Cell cell) const
{
    const bool landed = IsLanded();
    const double remaining = m_taskDistance - m_resDistance;
    const double height = m_trkAltGPS - m_goalAltitude;
    // With 8000 m to go and 1000 m above goal the glide is 8.0. The test on height keeps zero and
    // negative heights out of the division.
    const double glideToGoal = height > 0 ? remaining / height : kNoGlide;
    // Speed and climb are both in thousandths, so the units cancel: 10000 over 1250 of sink gives
    // 8.0. Level or climbing flight takes kLevelGlide, as there is no sink to divide by.
    const double pilotGlide = m_trkVario < 0 ? m_trkSpeed / -static_cast<double>(m_trkVario) : kLevelGlide;
    switch (cell) {
    case Cell::Flags: {
        const ResultType type = GetType();
        // The cell is the sum of the RowFlag bits: a woman who has landed and has a track adds 1 +
        // 16 + 32 = 49 to what her result type sets.
        int flags = 0;
        flags |= m_pilFemale ? kFemale : 0;
        flags |= type >= kMIN ? kFlown : 0;
        flags |= type >= kMISS ? kReachedES : 0;
        flags |= type == kGOAL ? kInGoal : 0;
        flags |= landed ? kHasLanded : 0;
        flags |= m_hasTrack ? kHasTrack : 0;
        return text::Format("%d", flags);
    }
    case Cell::Rank: return text::Format("%d", GetRank());
    case Cell::Id: return text::Format("%04d", m_pilCompId);
    case Cell::Name: return m_pilName;
    case Cell::Nation: return m_natCode;
    case Cell::Glider: return m_gliString;
    case Cell::Amsl: return text::Format("%d", m_trkAltGPS);
    case Cell::Agl: return landed ? "0" : text::Format("%d", m_trkAltAGL);
    // From thousandths of a metre per second to km/h: 12500 * 0.0036 = 45.
    case Cell::Speed: return landed ? "0" : text::Format("%0.0f", m_trkSpeed * 0.0036);
    case Cell::Vario: {
        if (landed)
            return "0";
        // Rounded before the sign is chosen, so that -40 becomes 0 tenths and shows "0.0" without
        // a minus, while -1260 shows "- 1.3".
        const int tenths = points::RoundHalfAway(m_trkVario / 100.0);
        return SignPrefix(tenths) + text::Format("%0.1f", std::abs(tenths) / 10.0);
    }
    case Cell::Bearing: return landed ? "0" : text::Format("%0.0f", m_trkAngle / 1000.0);
    case Cell::GlideToGoal:
        if (landed)
            return {};
        return glideToGoal > kMostGlideShown ? ">999" : text::Format("%0.1f", glideToGoal);
    case Cell::PilotGlide: return landed || m_trkVario >= 0 ? std::string() : text::Format("%0.1f", pilotGlide);
    case Cell::ArrivalOverGoal: {
        // kNoGlide is above the limit as well, so a pilot at or below goal height shows no arrival
        // height.
        if (landed || glideToGoal >= kArrivalGlideLimit)
            return {};
        // Height over goal less the height the remaining distance costs: 1000 m up with 6000 m to
        // go at a glide of 8 gives 1000 - 750, shown as "+ 250".
        const int arrival = points::RoundHalfAway(height - remaining / pilotGlide);
        return SignPrefix(arrival) + text::Format("%d", std::abs(arrival));
    }
    case Cell::Tracker: return m_age;
    case Cell::Landed: return landed && HasFix() ? m_resLandTime.Format("%H:%M") : std::string();
    case Cell::Result: return m_trkStatus;
    case Cell::Passed: return m_passed;
    case Cell::Target: return m_target;
    case Cell::Distance: return GetDistanceText();
    case Cell::Time: return GetTimeText();
    }
    return {};
}

// ---- The progress cells

std::string CDQTracker::GetPassedText(bool cut, int keptLength) const
{
    if (GetMode() == 0)
        return "Done ERR";
    if (!cut)
        return m_passed;
    // From the start of the speed section on, less the first keptLength characters.
    const size_t start = m_passed.find("SS(");
    // Empty without an "SS(" or when keptLength uses up the rest. "TO SS(2) TP3" with keptLength 0
    // gives "SS(2) TP3" plus the separator for the text that follows; a negative keptLength counts
    // as 0.
    if (start == std::string::npos || m_passed.size() - start <= static_cast<size_t>(std::max(keptLength, 0)))
        return {};
    return m_passed.substr(start + static_cast<size_t>(std::max(keptLength, 0))) + ",  ";
}

std::string CDQTracker::GetTargetText(bool cut) const
{
    if (GetMode() == 0)
        return "Targ ERR";
    // "12.3 km to ES(4)" is cut to "12.3 km to ES". Without a bracket find gives npos, and substr
    // then keeps the whole text.
    return cut ? m_target.substr(0, m_target.find('(')) : m_target;
}

std::string CDQTracker::GetDistanceText() const
{
    if (GetMode() == 0)
        return "Dist ERR";
    return text::Format("%0.1f", m_resDistance / 1000.0);
}

std::string CDQTracker::GetTimeText() const
{
    if (GetMode() == 0)
        return "TStr ERR";
    if (GetType() < kMISS)
        return {};
    return (m_resESTime - m_resSSTime).Format("%H:%M:%S");
}

std::string CDQTracker::ProgressCell() const
{
    // Mode 1 tells the points passed, the target and the distance; mode 2 replaces the points by a
    // place number in the target; mode 3 shows only a time or a distance.
    const ResultType type = GetType();
    const int mode = GetMode();
    if (mode < 1 || mode > 3)
        return "ERROR";
    if (mode == 3) {
        // Goal is tested before the wider test on kMISS, which would strike its time through.
        if (type == kGOAL)
            return GetTimeText();
        if (type >= kMISS)
            return "<del>" + GetTimeText() + "</del>";
        return GetDistanceText() + " km";
    }
    if (type == kGOAL)
        return "GOAL,  " + GetTimeText();
    std::string target = GetTargetText(true);
    if (mode == 2) {
        // The next point as its place after the start of the speed section ("#2").
        std::string passed = GetPassedText(true, 0);
        // The separator from GetPassedText ends in two blanks, which would count as two more
        // points. For an empty text npos + 1 wraps to 0, and nothing is erased.
        passed.erase(passed.find_last_not_of(' ') + 1);
        // The blanks between the names count the points: "SS(2) TP3," holds one, so the place is
        // 2.
        const auto place = std::count(passed.begin(), passed.end(), ' ') + 1;
        // Only a target that ends in a blank and three characters is renumbered: "12.3 km to TP3"
        // becomes "12.3 km to #2". Others keep their name.
        if (target.size() > 4 && target[target.size() - 4] == ' ')
            target = text::Format("%s#%d", target.substr(0, target.size() - 3), static_cast<int>(place));
    }
    if (type >= kMISS)
        return text::Format("ES,  %s,  %s", GetTimeText(), target);
    if (type >= kMIN)
        return mode == 1 ? text::Format("%s%s,  %s km", GetPassedText(true, 0), target, GetDistanceText())
                         : text::Format("%s,  %s km", target, GetDistanceText());
    return m_passed;
}
