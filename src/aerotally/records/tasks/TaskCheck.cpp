/*
 * Turns the fields of a task form into a verdict, an error text and a separate warning text, all
 * worked out in the constructor. Missing entries are looked for first, and the order of the times
 * only when none is missing; the start schedule is checked in either case. Turnpoint warnings take
 * no part in the verdict. They rest on the rows ReadTurnpoints loads, which MarkHeldRoutePoints
 * compares with the optimised route of the same task.
 */
#include "aerotally/records/tasks/TaskCheck.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "aerotally/records/tasks/CDBTask.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace {

constexpr std::string_view kCritical = "Critical data still to be entered:";
constexpr std::string_view kInconsistent = "Inconsistent data have been entered:";
constexpr std::string_view kDoubtful = "Turnpoints that may not be what was meant:";
constexpr std::string_view kScheduleCharacters = "0123456789+@*; ";
// With a radius of 400 m, a route point 399.5 m from the centre does not count as inside, one at
// 398 m does.
constexpr double kEdgeMargin = 1.0;  // metres

void Add(std::string& lines, std::string_view problem)
{
    lines += "\r\n- ";
    lines += problem;
}

// Splits at semicolons and spaces alike: "@15; +10 +5*" gives "@15", "+10" and "+5*". The entries
// are views into the schedule, so its text must outlive them.
std::vector<std::string_view> ScheduleEntries(std::string_view schedule)
{
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    while ((at = schedule.find_first_not_of("; ", at)) != std::string_view::npos) {
        // The last entry may have no separator after it; npos then becomes the end of the text.
        const std::size_t end = std::min(schedule.find_first_of("; ", at), schedule.size());
        entries.push_back(schedule.substr(at, end - at));
        at = end;
    }
    return entries;
}

// The problem of one entry after the ones before it, or "".
std::string_view EntryProblem(std::string_view entry, bool afterRecurring, bool afterRelative, bool& recurring)
{
    if (afterRecurring)
        return "Task Drop: A '*' (recurring) entry must be the last entry.";
    const char sign = entry.front();
    if (sign != '@' && sign != '+')
        return "Task Drop: Entries must begin with '@' (absolute) or '+' (relative).";
    if (sign == '@' && afterRelative)
        return "Task Drop: '@' (absolute) entries cannot follow '+' (relative).";
    // Written through the reference for the caller, which needs it to refuse whatever follows a
    // recurring entry.
    recurring = entry.back() == '*';
    if (recurring && sign != '+')
        return "Task Drop: '*' (recurring) entries must be '+' (relative).";
    // Drops the sign and a trailing '*': "+15*" and "@15" both leave "15", and "+*" leaves
    // nothing, which is refused below. A recurring entry starts with '+' here, so it has at least
    // two characters and the subtraction cannot wrap.
    const std::string_view number = entry.substr(1, entry.size() - (recurring ? 2 : 1));
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(c) != 0; }))
        return "Task Drop: Entries must be an integer with a leading '@' or '+'.";
    return {};
}

// Where the task's optimised route leaves the point. The goal route touches a start where it
// reaches the start's region; the pilot leaves it where the speed section begins.
MetricGrid RouteLeaves(const CtrlPoint& point)
{
    return point.m_Touch[point.IsStart() ? RteES : RteGoal];
}

}  // namespace

TaskCheck::TaskCheck(const TaskFormState& state, const std::vector<TaskCheckTurnpoint>& turnpoints)
{
    if (const std::string doubtful = TurnpointLines(turnpoints); !doubtful.empty())
        m_warnings = std::string(kDoubtful) + doubtful;
    std::string lines = MissingLines(state);
    // Kept before the schedule's lines are added, because it selects the heading: a bad schedule
    // alone comes under the inconsistent one.
    const bool missing = !lines.empty();
    // A missing time is 0 and would fail the comparisons too: an opening at 600 without a closing
    // time would also be reported as opening after it closes.
    if (!missing)
        lines = OrderLines(state);
    lines += CheckSchedule(state.schedule);
    // Reached with no other problem left, so the scorer sees this sentence alone, without a
    // heading.
    if (lines.empty() && state.type == TaskFormState::Type::Headed) {
        m_valid = false;
        m_text = kHeadedDistance;
        return;
    }
    m_valid = lines.empty();
    if (!m_valid)
        m_text = std::string(missing ? kCritical : kInconsistent) + lines;
}

std::string TaskCheck::MissingLines(const TaskFormState& s)
{
    std::string lines;
    if (s.name.empty())
        Add(lines, "The task name must be entered.");
    if (s.type == TaskFormState::Type::None)
        Add(lines, "The task type must be entered.");
    if (s.windowOpen == 0 && s.windowClose == 0)
        Add(lines, "Both window times must be entered.");
    else if (s.windowOpen == 0)
        Add(lines, "The window opening time must be entered.");
    else if (s.windowClose == 0)
        Add(lines, "The window closing time must be entered.");
    // The ticks of these times count only with a start open of its own; otherwise they are
    // ignored, here and in OrderLines.
    if (s.startOpenEnabled) {
        if (s.startOpen == 0)
            Add(lines, "The start opening time must be entered.");
        if (s.lastStartTicked && s.lastStart == 0)
            Add(lines, "The last start time must be entered (or clear the check).");
        if (s.startCloseTicked && s.startClose == 0)
            Add(lines, "The start closing time must be entered (or clear the check).");
        if (s.goalCloseTicked && s.goalClose == 0)
            Add(lines, "The goal closing time must be entered (or clear the check).");
    }
    if (s.taskEnd == 0)
        Add(lines, "The land-by time must be entered.");
    if (s.stoppedTicked && s.stopped == 0)
        Add(lines, "The task stopped time must be entered (or clear the check).");
    return lines;
}

std::string TaskCheck::OrderLines(const TaskFormState& s)
{
    std::string lines;
    // Equal times are refused as well. Times are minutes of one day, so a window over midnight,
    // such as 1380 to 60, does not pass.
    if (s.windowClose <= s.windowOpen)
        Add(lines, "The window opens after it closes.");
    if (s.startOpenEnabled) {
        if (s.startOpen < s.windowOpen)
            Add(lines, "The start opens before the window opens.");
        if (s.goalCloseTicked && s.goalClose <= s.startOpen)
            Add(lines, "The start opens after the goal closes.");
        // Unlike the goal close above, a start close equal to the start open is accepted.
        if (s.startCloseTicked && s.startClose < s.startOpen)
            Add(lines, "The start opens after it closes.");
        if (s.lastStartTicked && s.lastStart < s.startOpen)
            Add(lines, "The last start time is before the start opens.");
        if (s.lastStartTicked && s.startCloseTicked && s.lastStart > s.startClose)
            Add(lines, "The last start time is after the start closes.");
        if (s.startCloseTicked && s.startClose > s.taskEnd)
            Add(lines, "The start closes after the land-by time.");
        if (s.goalCloseTicked && s.taskEnd < s.goalClose)
            Add(lines, "The goal closes after the land-by time.");
        if (s.lastStartTicked && s.type == TaskFormState::Type::Race && s.schedule.empty())
            Add(lines, "Last Start time is not useful in a race without a start schedule.");
    } else if (s.taskEnd < s.windowClose) {
        Add(lines, "The window closes after the land-by time.");
    }
    if (s.stoppedTicked && (s.stopped < s.windowOpen || s.stopped > s.taskEnd))
        Add(lines, "The task stop time is outside the task bounds.");
    return lines;
}

std::vector<TaskCheckTurnpoint> TaskCheck::ReadTurnpoints(Database* database, int taskKey)
{
    std::vector<TaskCheckTurnpoint> turnpoints;
    CDBTaskWp turnpoint(database);
    for (turnpoint.OpenForTask(taskKey); !turnpoint.IsEOF(); turnpoint.MoveNext())
        turnpoints.push_back({.name = turnpoint.GetWptName(),
                              .number = turnpoint.m_ttpOrder,
                              .zone = static_cast<CDBTaskWp::ZoneType>(turnpoint.m_ttpType),
                              .start = turnpoint.IsStart()});
    turnpoint.Close();
    // Needs the complete list in task order, since rows and route points are matched by position.
    MarkHeldRoutePoints(database, taskKey, turnpoints);
    return turnpoints;
}

void TaskCheck::MarkHeldRoutePoints(Database* database, int taskKey, std::vector<TaskCheckTurnpoint>& turnpoints)
{
    CDBTask record(database);
    record.OpenOne(taskKey);
    // Has to live until the end of the loop, which walks its points through plain pointers.
    const std::unique_ptr<Task> task = record.IsEOF() ? nullptr : record.MakeVerifyTask(false);
    record.Close();
    // Without a row, a verification task or a first point the flags stay false, so no turnpoint is
    // warned of.
    if (task == nullptr || task->GetFirst() == nullptr)
        return;
    const CtrlPoint* point = task->GetFirst();
    // Where the route is once the points before are reached: an entry cylinder that holds it is
    // reached there, whatever touch point the route gives a point it passes through.
    MetricGrid routeAt = RouteLeaves(*point);
    // Row and point advance together; should the points run out first, the remaining rows keep
    // their flag false.
    for (TaskCheckTurnpoint& turnpoint : turnpoints) {
        if (point == nullptr)
            break;
        // The first point has no route before it and only supplies the starting position.
        if (point != task->GetFirst()) {
            // A route point on the circle itself, as after an equal cylinder, is not inside it.
            turnpoint.holdsPreviousRoutePoint =
                point->GetCentre().Difference(routeAt).Distance() < point->m_Radius - kEdgeMargin;
            // A point that already holds the position is reached without moving, so the position
            // stays as it is for the next point; otherwise it moves to where the route leaves this
            // one.
            if (!point->HoldsOnCircle(routeAt))
                routeAt = RouteLeaves(*point);
        }
        // A row that is both ES and goal made two points.
        point = point->IsESAndGoal() && point->GetNext() != nullptr ? point->GetNext()->GetNext() : point->GetNext();
    }
}

std::string TaskCheck::TurnpointLines(const std::vector<TaskCheckTurnpoint>& turnpoints)
{
    std::string lines;
    // Starts at the second row because each message also names the row before. Starts are left
    // out, as their entry and exit have the opposite sense.
    for (size_t i = 1; i < turnpoints.size(); ++i) {
        const TaskCheckTurnpoint& turnpoint = turnpoints[i];
        const TaskCheckTurnpoint& previous = turnpoints[i - 1];
        if (turnpoint.zone == CDBTaskWp::kEntryCylinder && !turnpoint.start && turnpoint.holdsPreviousRoutePoint)
            Add(lines, text::Format("The entry cylinder of turnpoint %d (%s) holds where the route leaves turnpoint "
                                    "%d (%s), so it is reached at once; flight instruments take such a cylinder as "
                                    "one to leave.",
                                    turnpoint.number, turnpoint.name, previous.number, previous.name));
    }
    return lines;
}

std::string TaskCheck::CheckSchedule(std::string_view schedule)
{
    std::string lines;
    // Returning here also keeps the later steps to plain ASCII: std::isdigit must not be given a
    // negative char.
    if (schedule.find_first_not_of(kScheduleCharacters) != std::string_view::npos) {
        Add(lines, "Illegal characters in task dropping schedule.");
        return lines;
    }
    bool recurring = false;
    bool relative = false;
    for (const std::string_view entry : ScheduleEntries(schedule)) {
        // The state left by the entry before, taken before EntryProblem overwrites recurring with
        // that of this entry.
        const bool afterRecurring = recurring;
        const std::string_view problem = EntryProblem(entry, afterRecurring, relative, recurring);
        if (!problem.empty()) {
            Add(lines, problem);
            // Later entries are judged by the flags of earlier ones, so checking ends at the first
            // problem and reports one line.
            break;
        }
        // Once set it stays set: in "@30; +10; @50" the third entry is refused.
        relative = relative || entry.front() == '+';
    }
    return lines;
}
