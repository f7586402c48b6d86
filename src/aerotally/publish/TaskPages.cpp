/*
 * Writes the HTML result page of one task under one scoring method, either as a ranked list of
 * pilots or as teams with their pilots. Both public methods pass WritePage a callback that fills
 * the stream, and return its success. The pilot page is one wide table: WriteDefinition opens it
 * with the turnpoints and the competition heading, the ranked rows follow, and WriteTaskPage
 * closes it before the formula's statistics. The width chosen at the start governs the column
 * spans of all these parts, so a column added to the rows must be reflected there.
 */
#include "aerotally/publish/TaskPages.h"

#include <algorithm>
#include <map>

#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDQPoints.h"

namespace {

// The column spans are worked out from these widths. A stopped task's rows carry two more cells,
// Altitude and Adj Dist, hence 17 against 15.
constexpr int kBaseColumns = 15;
constexpr int kStoppedColumns = 17;
constexpr const char* kNoDeparturePoints =
    "This task has no departure points.\r\n\r\nYou should reverify the tracks for this task and re-output the results.";

// The check of a turnpoint by its zone kind (ttpType).
const char* CheckText(int zoneKind)
{
    // Indexed by the zone kind, so the order of the texts matters: kinds 5 and 6 both read "Line",
    // and a kind below 0 or above 7 gives an empty text instead of reading past the array.
    static constexpr const char* kChecks[] = {"", "Entry", "Exit", "FAI", "Beer", "Line", "Line", "4:1 Cone"};
    return zoneKind >= 0 && zoneKind < static_cast<int>(std::size(kChecks)) ? kChecks[zoneKind] : "";
}
// The index of "4:1 Cone" in the table above. Turnpoints of this kind are listed without a radius.
constexpr int kConeZone = 7;

// The name and description of every waypoint of the competition, by key.
std::map<int, std::pair<std::string, std::string>> ReadWaypoints(Database& database)
{
    // Read in one pass, so that the turnpoint rows find their names by key without a query for
    // each.
    std::map<int, std::pair<std::string, std::string>> waypoints;
    CDBWaypt waypoint(&database);
    waypoint.Open();
    for (; !waypoint.IsEOF(); waypoint.MoveNext())
        waypoints[waypoint.GetPk()] = {waypoint.m_trnName, waypoint.m_trnComment};
    waypoint.Close();
    return waypoints;
}

}  // namespace

// Opens the page's outer table and leaves it open, since the pilot rows continue it; the caller
// has to close it. The first row is split in two: the turnpoints take 5 columns on the left and
// the competition heading takes the rest on the right.
void TaskPageWriter::WriteDefinition(Stream& stream, const std::string& heading, const TaskPageSubject& task,
                                     int columns)
{
    stream.WriteFormat("<center><table><tr><td colspan=5><h3>%s</h3><table>\r\n", HtmlEscape(heading));
    stream.WriteString("<tr><th>Order</th><th class=c>Check</th><th class=r>Radius</th><th class=c>SS/ES</th>"
                       "<th class=r>Distance</th><th class=c>Name</th><th>Description</th></tr>\r\n",
                       "Write");
    const auto waypoints = ReadWaypoints(GetDatabase());
    CDBTaskWp turnpoint(&GetDatabase());
    turnpoint.OpenForTask(task.taskKey);
    for (; !turnpoint.IsEOF(); turnpoint.MoveNext()) {
        // The turnpoint of order 0 is the take-off, whose check and radius cells stay empty; other
        // radii are stored in metres, so 400 shows as "0.400 km".
        const bool takeOff = turnpoint.m_ttpOrder == 0;
        const std::string radius = takeOff || turnpoint.m_ttpType == kConeZone
                                       ? std::string()
                                       : text::Format("%0.3f km", turnpoint.m_ttpRadius / 1000.0);
        const auto found = waypoints.find(turnpoint.m_trnPk);
        // A key without a waypoint gives two empty texts, and the row is still written. The
        // conditional yields a temporary pair, which the reference keeps alive to the end of the
        // loop body.
        const auto& [name, description] =
            found != waypoints.end() ? found->second : std::pair<std::string, std::string>{};
        stream.WriteFormat("<tr><td>%s</td><td class=c>%s</td><td class=r>%s</td><td class=c>%s</td>"
                           "<td class=r>%0.1f km</td><td class=c>%s</td><td>%s</td></tr>\r\n",
                           turnpoint.GetOrderLabel(), takeOff ? "" : CheckText(turnpoint.m_ttpType), radius,
                           turnpoint.GetSectionMark(), turnpoint.m_ttpRouteDist / 1000.0, HtmlEscape(name),
                           HtmlEscape(description));
    }
    turnpoint.Close();
    // The heading takes what the 5 columns on the left leave: 10 of 15, or 12 of 17 for a stopped
    // task.
    stream.WriteFormat("</table></td><td class=r colspan=%d valign=top><table width=100%%>\r\n", columns - 5);

    const EventHeading event = EventHeading::Read(GetDatabase(), task.eventKey);
    stream.WriteFormat("<tr><td class=r><h1>%s</h1></td></tr>\r\n<tr><td class=r><h2>%s</h2><br>%s</td></tr>\r\n",
                       event.competition, event.origin, event.signature);
    stream.WriteFormat("</table></td></tr>\r\n<tr><td colspan=%d>&nbsp;</td></tr>\r\n", columns);
}

// The formula's usage flags decide once, before any row, whether departure and arrival columns
// exist; the header and the rows test the same flags, so that cells stay under their titles.
// Penalties are gathered during the walk over the rows and written below them.
bool TaskPageWriter::WriteTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                                   const TaskPageSubject& task)
{
    const bool stopped = method.IsTaskStopped();
    const int columns = stopped ? kStoppedColumns : kBaseColumns;
    const std::uint32_t usage = method.GetFormulaUsage();
    const bool departure = (usage & PointsUsage::kAnyDeparture) != 0;
    const bool arrival = (usage & PointsUsage::kAnyArrival) != 0;
    // Declared outside the callback because the warning about missing departure points is decided
    // after the page is written.
    int maxDeparture = 0;

    const bool written = WritePage(path, heading, [&](Stream& stream) {
        WriteDefinition(stream, heading, task, columns);

        stream.WriteString("<tr><th>Rank</th><th class=c>ID</th><th>Name</th><th class=c>Nation</th><th>Glider</th>"
                           "<th>Sponsor</th><th class=c>Start</th><th class=c>Finish</th><th class=c>Time</th>"
                           "<th class=r>Speed</th><th class=r>Distance</th>",
                           "Write");
        if (stopped)
            stream.WriteString("<th class=r>Altitude</th><th class=r>Adj Dist</th>", "Write");
        // Lead-out and other departure points share one column: the title is "LO P" when the
        // formula uses lead-out, "Dep P" for another kind, and the column is left out when it uses
        // neither.
        const char* departureHeader = !departure                             ? ""
                                      : (usage & PointsUsage::kLeadOut) != 0 ? "<th class=r>LO P</th>"
                                                                             : "<th class=r>Dep P</th>";
        stream.WriteFormat("<th class=r>Spd P</th>%s%s<th class=r>Dst P</th><th class=r>Score</th></tr>\r\n",
                           departureHeader, arrival ? "<th class=r>Arr P</th>" : "");

        int available = 0;
        std::string adjustments;
        CDQPoints row(&GetDatabase(), false);
        for (row.OpenRanked(method, task.taskKey); !row.IsEOF(); row.MoveNextRanked()) {
            // Taken from the ranked rows for the statistics at the foot of the page: the last
            // row's value stands, and a task without rows leaves 0.
            available = row.m_tscMaxAvail;
            stream.WriteFormat("<tr><td>%s</td>%s", row.GetRankText(0), PilotCells(row));
            // Three kinds of row follow: a flown result with its full set of cells, a pilot given
            // an average for landing to assist, and anyone else, whose cells after the sponsor are
            // one blank.
            if (row.HasFlownNotAverage(false)) {
                maxDeparture = std::max(maxDeparture, row.m_ptsDep);
                // A pilot at the end of the speed section started, also without a lead-out value
                // (an FS import gives none), as did one whose own start is known: the row keeps
                // its start cell.
                const bool started = row.m_resLeadOut > 0 || row.ReachedES(false) || row.HasOwnStart();
                if (started)
                    stream.WriteFormat("<td class=c>%s</td>", row.GetSSTime().Format(kTimeOfDayFormat));
                if (row.ReachedES(false)) {
                    // Reaching the end of the speed section without goal counts for nothing.
                    const bool goal = row.InGoal(false);
                    const char* open = goal ? "" : "<del>";
                    const char* close = goal ? "" : "</del>";
                    stream.WriteFormat("<td class=c>%s%s%s</td><td class=c>%s%s%s</td><td class=r>%s%0.2f%s</td>", open,
                                       row.GetESTime().Format(kTimeOfDayFormat), close, open,
                                       row.GetSpeedSpan().Format(kTimeOfDayFormat), close, open, row.GetSpeed(), close);
                } else {
                    // Start, finish, time and speed fill 4 columns in each case: a pilot who
                    // started but missed the end of the speed section has the start cell and a
                    // blank of 3, one without a start a blank of 4.
                    stream.WriteFormat("<td colspan=%d>&nbsp;</td>", started ? 3 : 4);
                }
                stream.WriteFormat("<td class=r>%0.2f</td>", row.GetScoredDistanceKm());
                // The altitude is struck out when the distance at the stop equals the plain
                // distance, that is, when it added nothing. Both format texts take the same two
                // values, so a change to one must keep their order.
                if (stopped)
                    stream.WriteFormat(row.m_resDistStop == row.m_resDistance
                                           ? "<td class=r><del>+%d</del></td><td class=r>%0.2f</td>"
                                           : "<td class=r>+%d</td><td class=r>%0.2f</td>",
                                       row.m_resAltStop, row.GetScoredAdjDistanceKm());
                stream.WriteFormat("<td class=r>%0.1f</td>", row.GetTimePoints());
                if (departure)
                    stream.WriteFormat("<td class=r>%0.1f</td>", row.GetDeparturePoints());
                if (arrival)
                    stream.WriteFormat("<td class=r>%0.1f</td>", row.GetArrivalPoints());
                stream.WriteFormat("<td class=r>%0.1f</td><td class=r>%s</td></tr>\r\n", row.GetDistancePoints(),
                                   row.FormatAdjustments());
            } else if (row.IsAverage()) {
                stream.WriteFormat("<td colspan=%d><i>Landed to Assist</i></td><td class=r>%s</td></tr>\r\n",
                                   columns - 6, row.FormatAdjustments());
            } else {
                stream.WriteFormat("<td colspan=%d>&nbsp;</td></tr>\r\n", columns - 6);
            }
            // Collected as text, since these rows belong under the whole ranking. Their cells span
            // 3 + 2 + (columns - 5), the full width. The comment is read from the record only if
            // one was found.
            if ((row.m_resFlags & ResultFlag::kAdjusted) != 0) {
                CDBAdjust adjustment(&GetDatabase());
                adjustment.OpenForResult(row.m_resPk);
                adjustments += text::Format(
                    "<tr><td>%s</td><td class=c>%s</td><td>%s</td><td colspan=2>%s</td><td colspan=%d>%s</td></tr>\r\n",
                    adjustment.FormatByType("ADJ", "PEN", 0), row.GetCompIdText(), HtmlEscape(row.m_pilName),
                    HtmlEscape(adjustment.GetText()), columns - 5,
                    HtmlEscape(adjustment.IsEOF() ? std::string() : adjustment.m_adjComment));
                adjustment.Close();
            }
        }
        row.Close();

        if (!adjustments.empty())
            stream.WriteFormat("<tr><td colspan=%d>&nbsp;</td></tr>\r\n<tr><td colspan=%d><b>Penalties/Adjustments</b>"
                               "</td></tr>\r\n%s",
                               columns, columns, adjustments);
        // Ends the outer table opened by WriteDefinition and starts a separate one for the
        // statistics, which come last because they need the available points found in the rows.
        stream.WriteString("</table></center>\r\n<br><br>\r\n<center><table>\r\n", "Write");
        method.WriteFormulaStatsHtml(stream, available);
        stream.WriteString("</table></center>\r\n", "Write");
    });
    // Tested for the default method alone, so that the task's other methods do not repeat the
    // warning. It also appears when nobody flew, as the maximum then stays 0.
    if (written && departure && maxDeparture == 0 && method.IsDefault())
        Warning(kNoDeparturePoints);
    return written;
}

bool TaskPageWriter::WriteTeamTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                                       const TaskPageSubject& task)
{
    return WritePage(path, heading, [&](Stream& stream) { WriteTeams(stream, heading, method, task); });
}

// Unlike the pilot page, this one writes its own heading and closes its own table. It has 7
// columns, and an eighth for ranking points if the method ranks teams.
void TaskPageWriter::WriteTeams(Stream& stream, const std::string& heading, CDQScoring& method,
                                const TaskPageSubject& task)
{
    const EventHeading event = EventHeading::Read(GetDatabase(), task.eventKey);
    stream.WriteFormat("<center><table><tr><td colspan=6><h1>%s</h1><h2>%s</h2><h3>%s</h3><br/><br/></td>"
                       "<td>%s</td></tr>\r\n",
                       event.competition, event.origin, HtmlEscape(heading), event.signature);
    const bool ranked = method.RanksTeams();
    stream.WriteFormat("<tr><th>Rank</th><th class=c>ID</th><th>Name</th><th class=c>Nation</th><th>Glider</th>"
                       "<th>Sponsor</th><th class=r>Score</th>%s</tr>\r\n",
                       ranked ? "<th class=r>R Pts</th>" : "");

    CDQPoints row(&GetDatabase(), true);
    // Each move tells whether the row now current is the first of another team. The team's line is
    // then written ahead of that pilot's, so the rows must arrive grouped by team.
    for (bool startsTeam = row.OpenTeamRanked(method, task.taskKey); !row.IsEOF();
         startsTeam = row.MoveNextTeamRanked()) {
        if (startsTeam) {
            // The empty row sets a team apart from what stands above it; teams with a score of 0
            // follow without one.
            if (row.m_tmpScore != 0)
                stream.WriteString("<tr></tr>\r\n", "Write");
            // The spans 2 and 4 cover the rank to the sponsor, which puts the team score in the
            // same column as the scores of its pilots.
            stream.WriteFormat("<tr><td colspan=2><b>%d</b></td><td colspan=4>%s</td><td class=r><b>%d</b>",
                               row.GetRank(), method.GetTeamNameHtml(row.m_avaTeam), row.GetTeamScore());
            if (ranked)
                stream.WriteFormat("<td class=r><b>%d</b></td>", row.m_tmpRnkPts);
            stream.WriteString("</tr>\r\n", "Write");
        }
        // The blank first cell stands under the rank, which belongs to the team and not to the
        // pilot.
        stream.WriteFormat("<tr><td>&nbsp;</td>%s<td class=r>%s</td></tr>\r\n", PilotCells(row),
                           row.FormatScore(false));
    }
    row.Close();
    stream.WriteString("</table>\r\n", "Write");
}
