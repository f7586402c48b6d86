/*
 * Prepares a task's zones and routes, answers questions about its distances, start gates and end
 * times, flags fixes that break airspace or ceiling, draws and exports the task, and reads one
 * from compact text. Distances depend on Prepare: it places the touch points, then
 * ComputeDistances leaves the remaining distance on the points, where the getters merely look it
 * up. Times are worked out afresh on each call from the window fields, the start clock and the
 * crossings held in the points' m_Check. A flight's results sit on the same points as the task's
 * routes, so ResetValidation belongs between flights. Parse fills in fields and points but does
 * not call Prepare.
 */
#include "verify/Task.h"
#include "geodesy/TMGridRef.h"

#include <boost/regex.hpp>
#include <cmath>
#include <optional>

#include "file/KmlDoc.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Sector.h"

namespace {

constexpr long long kSecondsPerMinute = 60;

// The whole seconds of the span, rounded down: a gate found for a moment is never after it.
// A span between two whole-second times may come out a hair short of its whole value.
long long WholeSecondsDown(const COleDateTimeSpan& span)
{
    // A span of 600 s may arrive as 599.9999999, which floor alone would turn into 599 and so miss
    // a gate at exactly 600.
    constexpr double kHair = 1e-5;  // seconds; time stamps carry milliseconds at most
    return static_cast<long long>(std::floor(span.GetTotalSeconds() + kHair));
}

COleDateTime PlusSeconds(const COleDateTime& time, long long seconds)
{
    // The span constructor takes days, hence the division. Negative seconds step back, as
    // GetStartGates needs.
    return time + COleDateTimeSpan(static_cast<double>(seconds) / 86400.0);
}

// One token of the start clock.
struct ClockToken {
    char prefix = 0;
    bool repeat = false;
    long long interval = 0;  // seconds
};

// Nothing for a token that is not a prefix and whole minutes, or a repeat under a minute.
std::optional<ClockToken> ReadClockToken(std::string_view token)
{
    // The token must not be empty, since front() reads its first character; GetStartTime skips
    // empty ones. For example "+15*" gives prefix '+', repeat set and an interval of 900 s.
    ClockToken t;
    t.prefix = token.front();
    token.remove_prefix(1);
    if (!token.empty() && token.back() == '*') {
        t.repeat = true;
        token.remove_suffix(1);
    }
    // Accepting digits alone rules out signs and fractions, and six digits at most keep the
    // minutes, and the seconds made from them, small.
    if (token.empty() || token.size() > 6 || token.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto minutes = text::ParseInt(token);
    // A repeat of zero minutes would make GetStartTime take a remainder by zero. A single gate of
    // zero minutes is harmless and passes.
    if (!minutes || (t.repeat && *minutes < 1))
        return std::nullopt;
    t.interval = *minutes * kSecondsPerMinute;
    return t;
}

COleDateTime NullTime()
{
    // A default COleDateTime is a valid midnight of its day zero, so the status has to be set for
    // IsNull to tell "not given" from a time.
    COleDateTime time;
    time.SetStatus(COleDateTime::null);
    return time;
}

bool IsNull(const COleDateTime& time)
{
    return time.GetStatus() == COleDateTime::null;
}

// The compact text's problem lists.
struct ParseProblems {
    std::string invalid;
    std::string missing;
    std::string badParameters;
    std::string incompatible;

    std::string Text() const
    {
        // Lists without entries add nothing, so the result is empty exactly when no problem was
        // noted. Parse relies on that to report success.
        std::string out;
        const auto add = [&out](const char* format, const std::string& list) {
            if (!list.empty())
                out += text::Format(format, list);
        };
        add("Invalid: %s ", invalid);
        add("Missing: %s ", missing);
        add("Bad WP params: %s ", badParameters);
        add("Incompatible: %s ", incompatible);
        return out;
    }
};

// A time token of the compact text into field: "xxHHMM" absolute (a time of day), or, with a
// base, "xx+HMM" or "xx+MM" after the base.
void ParseTimeToken(const std::string& token, COleDateTime& field, const COleDateTime* base, ParseProblems& problems)
{
    // The two leading characters may be anything here, because the caller has already chosen the
    // field by them. In the relative form "wc+130" means 1 h 30 min after the base and "wc+45"
    // means 45 minutes.
    static const boost::regex absolute("^(..)(\\d\\d)(\\d\\d)$");
    static const boost::regex relative("^(..)\\+(\\d?)(\\d\\d)$");
    boost::smatch m;
    if (base != nullptr && boost::regex_match(token, m, relative)) {
        const int hours = m[2].length() > 0 ? std::stoi(m[2].str()) : 0;
        const int minutes = std::stoi(m[3].str());
        if (hours < 24 && minutes < 60) {
            // A base that is still null leaves the field as it was, without calling the token
            // invalid. So "wc+130" with no earlier "wo" shows up in Parse as a missing WC.
            if (!IsNull(*base))
                field = *base + COleDateTimeSpan(0, hours, minutes, 0);
            return;
        }
    }
    if (boost::regex_match(token, m, absolute)) {
        const int hours = std::stoi(m[2].str());
        const int minutes = std::stoi(m[3].str());
        if (hours < 24 && minutes < 60) {
            // 30 December 1899 is day zero of COleDateTime, so the value holds a time of day and
            // no date.
            field = COleDateTime(1899, 12, 30, hours, minutes, 0);
            return;
        }
    }
    problems.invalid += token.substr(0, 2) + " ";
}

}  // namespace

Task::Task() = default;

Task::~Task() = default;

// --- Preparation -------------------------------------------------------------------------

void Task::Prepare()
{
    if (IsEmpty())
        return;
    // The grid stays current for the whole preparation. The order matters: Init builds the zones,
    // the routes are then fitted to them, and the distances are measured between the touch points
    // that result.
    const TaskGridScope scope(m_Grid);
    for (CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext())
        p->Init();
    OptimiseRoute();
    // One call is enough for both task routes, because ComputeDistances also fills the ES variant
    // that belongs to the one it is given.
    ComputeDistances(RteGoal, true);
    for (const CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext())
        Trace("%s: rde=%05.2f ode=%05.2f rdg=%05.2f odg=%05.2f\r\n", p->m_Name, p->m_CentreRemain[RteES],
              p->m_OptRemain[RteES], p->m_CentreRemain[RteGoal], p->m_OptRemain[RteGoal]);
}

void Task::ComputeDistances(RouteVariant variant, bool withCentres)
{
    // Routes are optimised on the grid plane but measured on the ground.
    const auto leg = [](const Position& a, const Position& b) { return TMGridRef::GroundDistance(a, b); };
    const RouteVariant w = ESVariantOf(variant);
    // Running sums from the back: g and gc cover the whole route, e and ec the speed section, by
    // touch points and by centres. With legs of 10 and 20 km, the middle point gets 20 and the
    // first 30. The last point is not written.
    double g = 0.0, e = 0.0, gc = 0.0, ec = 0.0;
    bool inSection = false;
    for (CtrlPoint* p = GetLast(); p != nullptr && p->GetPrev() != nullptr; p = p->GetPrev()) {
        CtrlPoint* q = p->GetPrev();
        if (p->IsES())
            inSection = true;
        // The leg leading to the start lies outside the section. From there on e stops growing, so
        // the points ahead of the start all carry the full section length. This test comes second,
        // so a point that is both ES and start closes the section.
        if (p->IsStart())
            inSection = false;
        g += leg(q->m_Touch[variant], p->m_Touch[variant]);
        if (inSection)
            e += leg(q->m_Touch[w], p->m_Touch[w]);
        q->m_OptRemain[variant] = g;
        q->m_OptRemain[w] = e;
        if (!withCentres)
            continue;
        const double centres = leg(q->GetCentre(), p->GetCentre());
        gc += centres;
        if (inSection)
            ec += centres;
        // Centre distances are corrected by the radii at both ends of the section. With centres 50
        // km apart, a start radius of 3 km and an ES radius of 1 km, an exit start gives 50 + 3 -
        // 1 = 52 km and another start 50 - 3 - 1 = 46 km.
        if (q->IsStart())
            ec += q->IsExitStart() ? q->m_Radius : -q->m_Radius;
        if (p->IsES())
            ec -= p->m_Radius;
        q->m_CentreRemain[variant] = gc;
        q->m_CentreRemain[w] = ec;
    }
}

// --- Distances ---------------------------------------------------------------------------

double Task::GetGoalDistance(bool optimised) const
{
    // The remaining distance at the first point is the length of the whole route. An empty task
    // has length 0.
    const CtrlPoint* first = GetFirst();
    if (first == nullptr)
        return 0.0;
    return optimised ? first->m_OptRemain[RteGoal] : first->m_CentreRemain[RteGoal];
}

double Task::GetESDistance(bool optimised) const
{
    const CtrlPoint* first = GetFirst();
    if (first == nullptr)
        return 0.0;
    // The first point holds the full speed section, because the sum is carried unchanged past the
    // start.
    return optimised ? first->m_OptRemain[RteES] : first->m_CentreRemain[RteES];
}

double Task::GetDistanceToES(bool optimised) const
{
    // Takes the last ES point, without the zone test that GetESPoint applies, and subtracts what
    // remains after it: a route of 80 km with 5 km left at the ES gives 75 km. Without an ES the
    // whole route counts.
    const CtrlPoint* es = GetLast();
    while (es != nullptr && !es->IsES())
        es = es->GetPrev();
    const double goal = GetGoalDistance(optimised);
    if (es == nullptr)
        return goal;
    return goal - (optimised ? es->m_OptRemain[RteGoal] : es->m_CentreRemain[RteGoal]);
}

// --- Lookups -----------------------------------------------------------------------------

CtrlPoint* Task::GetStartPoint() const
{
    for (CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsStart())
            return p;
    return nullptr;
}

CtrlPoint* Task::GetESPoint() const
{
    // The task's own grid is made current for the zone test below, so callers need not set one.
    const TaskGridScope scope(m_Grid);
    for (CtrlPoint* p = GetLast(); p != nullptr; p = p->GetPrev())
        if (p->IsES() && !p->CentreInPreviousZone())
            return p;
    return nullptr;
}

// --- Times -------------------------------------------------------------------------------

COleDateTime Task::GetStartTime(const COleDateTime& t) const
{
    // Times after the last start are treated as the last start, so no gate beyond it can be
    // returned.
    const COleDateTime until = t < m_StartLast ? t : m_StartLast;
    const long long s = WholeSecondsDown(until - m_StartOpen);
    if (s <= 0)
        return m_StartOpen;
    // Both count seconds from the start opening: c is where the single gates have brought the
    // clock, g the gate found so far. With an empty clock g stays 0 and the opening itself is the
    // gate.
    long long c = 0;
    long long g = 0;
    std::string_view rest = m_StartClock;
    while (!rest.empty() && c < s) {
        const std::size_t end = rest.find_first_of("; ");
        const std::string_view token = rest.substr(0, end);
        // The last token has no separator after it; taking the whole rest then empties the view
        // and ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Two separators in a row give an empty token, which ReadClockToken must not be handed.
        if (token.empty())
            continue;
        const std::optional<ClockToken> gate = ReadClockToken(token);
        if (!gate)
            continue;
        if (gate->repeat) {
            // Rounds s down to a whole number of intervals after c. With "+15;+10*" and s = 4000,
            // the first token sets c to 900, and then 4000 - 3100 % 600 = 3900, five intervals on.
            // A repeat leaves c alone, so a later token still counts from the last single gate.
            g = s - (s - c) % gate->interval;
        } else {
            // "@30" puts the clock at 1800 s whatever came before, while another prefix adds to c.
            // A gate later than s leaves g on the earlier one, and the loop then stops because c
            // has passed s.
            c = gate->prefix == '@' ? gate->interval : c + gate->interval;
            if (c <= s)
                g = c;
        }
    }
    return PlusSeconds(m_StartOpen, g);
}

int Task::GetStartGates(std::vector<COleDateTime>& out, int max) const
{
    // Gates are appended latest first, and out is not cleared, so the count covers just the ones
    // added here.
    int count = 0;
    COleDateTime cursor = m_StartLast;
    while (count < max && cursor >= m_StartOpen) {
        const COleDateTime gate = GetStartTime(cursor);
        if (gate < m_StartOpen)
            break;
        out.push_back(gate);
        ++count;
        // One second before a gate, GetStartTime falls to the gate before it. With an opening at
        // 12:00, a last start at 12:30 and "+15*", this yields 12:30, 12:15 and 12:00; the cursor
        // is then 11:59:59 and the loop ends.
        cursor = PlusSeconds(gate, -1);
    }
    return count;
}

COleDateTime Task::GetLastStartTime() const
{
    // In a race the last start is a gate, and GetStartTime already limits the task close to
    // m_StartLast. The other types have no gates to round to.
    return m_Type == kRace ? GetStartTime(m_TaskClose) : m_StartLast;
}

COleDateTime Task::GetSSTime() const
{
    const CtrlPoint* start = GetStartPoint();
    if (start == nullptr)
        start = GetFirst();
    if (start == nullptr)
        return m_StartOpen;
    // The pilot starts where the start region was left; without a start, at the opening.
    const CtrlPoint::Check& c = start->m_Check;
    if (!c.m_LaterRecorded)
        return m_StartOpen;
    const COleDateTime crossing = c.m_LaterTime;
    // A race start counts from the gate before the crossing: with gates every 15 minutes from
    // 12:00, leaving at 12:17 gives 12:15.
    if (m_Type == kRace)
        return GetStartTime(crossing);
    // In an elapsed-time task the clock starts no later than the last start, even for a pilot who
    // leaves after it. Open and headed tasks keep the crossing as it is.
    if (m_Type == kElapsed && crossing > m_StartLast)
        return m_StartLast;
    return crossing;
}

COleDateTime Task::GetESTime() const
{
    const CtrlPoint* es = GetESPoint();
    // The task close stands in when GetESPoint finds nothing, which also happens if each ES centre
    // lies within the zone before it.
    return es != nullptr ? es->m_Check.m_EarlierTime : m_TaskClose;
}

COleDateTime Task::GetTaskEnd(bool started) const
{
    if (!m_Stopped)
        return m_TaskClose;
    if (!started)
        return m_StoppedTime;
    const COleDateTime start = GetSSTime();
    if (start < m_WindowOpen)
        return m_StoppedTime;
    // With a last start at 13:00 and a stop at 15:00, everyone gets two hours: a pilot who started
    // at 12:30 is counted until 14:30, one who started at 13:00 until the stop itself.
    return start + (m_StoppedTime - GetLastStartTime());
}

COleDateTime Task::GetLaunchEnd() const
{
    return m_Stopped ? m_StoppedTime : m_TaskClose;
}

// --- Validation --------------------------------------------------------------------------

bool Task::CheckFix(Flight& flight, TrackPoint& fix)
{
    // The airspace check runs before the ceiling test, whatever that will say, because
    // m_AirspaceCheck also keeps the findings IsInfringed later reports.
    bool infringed = m_Airspace != nullptr && m_AirspaceCheck.CheckFix(*m_Airspace, fix, flight.m_AltSelector);
    if (m_Ceiling > 0 && fix.GetAltitude(flight.m_AltSelector) > m_Ceiling)
        infringed = true;
    if (infringed) {
        // The marks are only ever set here. A later fix in order does not clear the flight's mark.
        fix.m_Infringement = true;
        flight.m_Infringed = true;
    }
    return infringed;
}

void Task::ResetValidation()
{
    m_PilotOptimised = false;
    m_LaunchFix = nullptr;
    m_AirspaceCheck.Reset();
    for (CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext()) {
        p->ResetCheck();
        // Just the two pilot variants are wiped. The task routes and their distances come from
        // Prepare and hold for the next flight too.
        for (const int v : {PilGoal, PilES}) {
            p->m_Touch[v] = p->m_InitTouch[v] = MetricGrid();
            p->m_OptRemain[v] = p->m_CentreRemain[v] = 0.0;
        }
    }
}

// --- Outputs -----------------------------------------------------------------------------

void Task::Draw(Plotter* plotter)
{
    if (plotter == nullptr || !plotter->HasCanvas())
        return;
    Canvas& canvas = *plotter->GetCanvas();
    if (m_Airspace != nullptr)
        for (const Airspace* a = m_Airspace->GetHead(); a != nullptr; a = a->GetNext())
            a->Draw(plotter, IsInfringed(*a));
    // Draws from one point on to another inclusive, or to the end of the task when to is null. The
    // from point must exist.
    const auto route = [plotter](const CtrlPoint* from, const CtrlPoint* to, RouteVariant variant) {
        plotter->MoveTo(from->m_Touch[variant]);
        for (const CtrlPoint* p = from->GetNext(); p != nullptr; p = p->GetNext()) {
            plotter->LineTo(p->m_Touch[variant]);
            if (p == to)
                break;
        }
    };
    {
        const ScopedPen pen(canvas, Pen::Solid(MakeColour(0xA0, 0xA0, 0xFF), 1));
        for (CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext())
            p->Draw(plotter);
    }
    // Airspace is drawn even for a task without points, but the routes below need a first and a
    // last point.
    if (IsEmpty())
        return;
    {
        const ScopedPen pen(canvas, Pen::Solid(MakeColour(0xFF, 0xA0, 0xA0), 1));
        route(GetFirst(), nullptr, RteGoal);
    }
    if (const CtrlPoint* start = GetStartPoint()) {
        const CtrlPoint* es = start;
        while (es != nullptr && !es->IsES())
            es = es->GetNext();
        // A start that is its own ES has no section to draw.
        if (es != nullptr && es != start) {
            const ScopedPen pen(canvas, Pen::Solid(MakeColour(0x8C, 0xC8, 0x8C), 1));
            route(start, es, RteES);
        }
    }
    // The pilot route exists once a validation has computed it.
    if (m_PilotOptimised && !GetLast()->m_Check.m_Achieved) {
        // Drawn only while the last point has not been achieved, as the route shows what was left
        // to fly.
        const ScopedPen pen(canvas, Pen::Solid(MakeColour(0xA0, 0xA0, 0xFF), 1));
        route(GetFirst(), nullptr, PilGoal);
    }
}

void Task::WriteKml(KmlDoc& doc, int altitude) const
{
    // FromGrid turns grid coordinates back into positions, so the grid they were computed on has
    // to be current.
    const TaskGridScope scope(m_Grid);
    for (const CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext()) {
        p->WriteKml(doc, altitude);
        const CtrlPoint* next = p->GetNext();
        // A leg joins a point to its successor, so the last point writes its zone but no line.
        if (next == nullptr)
            continue;
        const TMGridRef a = TMGridRef::FromGrid(p->m_Touch[RteGoal]);
        const TMGridRef b = TMGridRef::FromGrid(next->m_Touch[RteGoal]);
        std::string text2d;
        std::string text3d;
        KmlDoc::AddLineString(a, b, text2d, text3d, altitude);
        const std::string name =
            text::Format("%s - %s:  %0.2f km", p->m_Name, next->m_Name, TMGridRef::GroundDistance(a, b) / 1000.0);
        CtrlPoint::AddKmlLine(doc.RouteFolder(), name, "#rtStyle", {}, text2d);
    }
}

void Task::AppendLiveJson(std::string& text) const
{
    for (const CtrlPoint* p = GetFirst(); p != nullptr; p = p->GetNext())
        p->AppendLiveJson(text);
}

// --- Compact task text -------------------------------------------------------------------

std::string Task::Parse(std::string_view input)
{
    static const boost::regex radius("^r(\\d+)(k?)$");
    static const boost::regex value("^g(\\d|\\d\\d)$");

    ParseProblems problems;
    std::vector<std::string> tokens;
    // Empty pieces are dropped, so extra spaces do no harm and the first real token is taken as
    // the type.
    for (const std::string& token : text::Split(input, ' '))
        if (!token.empty())
            tokens.push_back(token);

    const std::string type = tokens.empty() ? std::string() : tokens.front();
    m_Type = type == "race"   ? kRace
             : type == "elap" ? kElapsed
             : type == "open" ? kOpen
             : type == "head" ? kHeaded
                              : kNoType;
    // The first token is used up even when it is no known type; it is not tried again as a time or
    // a point.
    if (m_Type == kNoType)
        problems.missing += "type ";
    // Clearing every time first lets the checks at the end see which ones the text never gave.
    for (COleDateTime* field : {&m_WindowOpen, &m_WindowClose, &m_StartOpen, &m_StartFirst, &m_StartLast, &m_StartClose,
                                &m_ESClose, &m_TaskClose})
        *field = NullTime();

    struct TimeField {
        const char* prefix;
        COleDateTime* field;
        // The base is read when the token is met, so a relative time needs its base earlier in the
        // text: "wo" before "wc+130".
        const COleDateTime* base;
    };
    const TimeField timeFields[] = {
        {"wo", &m_WindowOpen, nullptr},      {"wc", &m_WindowClose, &m_WindowOpen}, {"so", &m_StartOpen, &m_WindowOpen},
        {"sf", &m_StartFirst, &m_StartOpen}, {"sl", &m_StartLast, &m_StartOpen},    {"sc", &m_StartClose, &m_StartOpen},
        {"gc", &m_ESClose, &m_WindowOpen},   {"tc", &m_TaskClose, &m_WindowOpen},
    };

    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const std::string_view prefix = std::string_view(token).substr(0, 2);
        // The text is already split at spaces, so a start clock has to separate its gates with ';'
        // here, as in "cs+15;+10*".
        if (prefix == "cs") {
            m_StartClock = token.substr(2);
            continue;
        }
        const TimeField* timeField = nullptr;
        // Two characters decide, so a point's name must not begin with one of these prefixes or
        // with "cs", or it is read as a time or a clock.
        for (const TimeField& f : timeFields)
            if (prefix == f.prefix)
                timeField = &f;
        if (timeField != nullptr) {
            ParseTimeToken(token, *timeField->field, timeField->base, problems);
            continue;
        }

        const std::vector<std::string> parts = text::Split(token, '.');
        auto point = std::make_unique<EndPoint>();
        // A refused name is reported, yet the point is still added under a shortened one, so that
        // the rest of the text is checked as well.
        if (!point->SetNames(parts.front(), {})) {
            problems.badParameters += parts.front() + " ";
            point->SetNames(parts.front().substr(0, CtrlPoint::kMaxName), {});
        }
        for (std::size_t k = 1; k < parts.size(); ++k) {
            const std::string& part = parts[k];
            boost::smatch m;
            // Options combine by setting bits: "ce" includes the bit that "es" sets. A radius is
            // in metres unless followed by k, so "r400" is 400 and "r2k" is 2000. Its nine-digit
            // limit sends longer numbers to the bad parameters.
            if (part == "ss")
                point->m_Kind |= 1;
            else if (part == "es")
                point->m_Kind |= 2;
            else if (part == "ce")
                point->m_Kind |= 0x22;
            else if (part == "gl")
                point->m_Kind |= 4;
            else if (part == "ga")
                point->m_Kind |= 0x40;
            else if (boost::regex_match(part, m, radius) && m[1].length() <= 9)
                point->m_Radius = std::stod(m[1].str()) * (m[2].length() > 0 ? 1000.0 : 1.0);
            else if (boost::regex_match(part, m, value)) {
                const int g = std::stoi(m[1].str());
                // Values above 9 are read as tenths: "g7" gives 7 and "g75" gives 7.5.
                point->m_ESValue = g > 9 ? g / 10.0 : g;
            } else
                problems.badParameters += part + " ";
        }
        // Append takes over the point, so from here on it is reached through the returned pointer.
        CtrlPoint* added = static_cast<CtrlPoint*>(Append(std::move(point)));

        CtrlPoint* p = added->GetPrev();
        CtrlPoint* pp = p != nullptr ? p->GetPrev() : nullptr;
        // A start's direction bit depends on the point after it, so it is set one step late.
        // "A.r3k.ss" followed by "A.r1k" gets 0x10; followed by another name, or by a larger
        // radius, it gets 8.
        if (p != nullptr && (p->m_Kind & 1) != 0)
            p->m_Kind |= p->m_Name != added->m_Name || added->m_Radius > p->m_Radius ? 8 : 0x10;
        // The middle one of three points with the same name gets both bits when its radius is the
        // largest, as with 1, 5 and 2 km. A point already marked 0x10 is passed over.
        if (pp != nullptr && (p->m_Kind & 0x10) == 0 && pp->m_Name == p->m_Name && p->m_Name == added->m_Name &&
            p->m_Radius > pp->m_Radius && p->m_Radius > added->m_Radius)
            p->m_Kind |= 0x18;
        // A start may not also be an ES or a goal: "A.ss" leaves just bit 1 and passes, while
        // "A.ss.es" gives 3 and is reported.
        if ((added->m_Kind & (1 | 8)) != 0 && (added->m_Kind & (1 | 2 | 4 | 0x40)) != 1)
            problems.incompatible += added->m_Name + " ";
    }

    if (IsNull(m_WindowOpen))
        problems.missing += "WO ";
    if (IsNull(m_WindowClose))
        problems.missing += "WC ";
    if (IsNull(m_TaskClose))
        problems.missing += "TC ";
    // A race whose first point is a start is not asked for a start opening.
    if (m_Type == kRace && (GetFirst() == nullptr || (GetFirst()->m_Kind & 1) == 0) && IsNull(m_StartOpen))
        problems.missing += "SS ";
    // Whatever could be read stays in the task even when problems are returned, so the caller has
    // to look at the text before using it.
    return problems.Text();
}
