/*
 * Writes the HTML pages of overall standings, for pilots or teams, of an event or the whole
 * competition. The public methods differ only in the table they pass to WriteStandings, which
 * picks the columns, fills the summing's score grids, writes the common head and then calls the
 * table back. The grids exist only between AllocateGrids and FreeGrids, so the table writers
 * depend on being called from there. The pilot and event team tables also append the top places to
 * the caller's crib text while they write their rows.
 */
#include "aerotally/publish/OverallPages.h"

#include <algorithm>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQAggr.h"
#include "aerotally/scoring/CDQOveralls.h"

namespace {

constexpr const char* kMissingCell = "-";

// The cells of one grid row, one per column, with the grid's pilot or team text; a cell the grid
// lacks shows "-".
std::string GridCells(const ScoreGrid& grid, int row, const std::vector<int>& columns, std::string GridCell::*text)
{
    // The member pointer lets the same loop serve pilot rows and team rows. Cells follow the order
    // of the columns, and each column yields exactly one, so that the score after them stays in
    // its place.
    std::string cells;
    for (int column : columns) {
        const GridCell* cell = grid.Find(row, column);
        // An empty text is treated like a cell that is not there.
        const bool shown = cell != nullptr && !(cell->*text).empty();
        cells += text::Format("<td class=r>%s</td>", shown ? cell->*text : std::string(kMissingCell));
    }
    return cells;
}

std::string CribMethodRow(const CDQScoring& method)
{
    // Spans the five columns of a crib row: rank, nation, name, glider and sponsor.
    return text::Format("<tr><td class=h1 colspan=5>%s</td></tr>\r\n", HtmlEscape(method.m_scrName));
}

// The glider and sponsor cells of a crib row.
std::string CribPilotCells(const CDQOveralls& row, const char* style)
{
    return text::Format("<td class=%s>%s</td><td class=%s>%s</td><td class=%s>%s</td>", style,
                        HtmlEscape(row.m_pilName), style, HtmlEscape(row.m_gliString), style,
                        HtmlEscape(row.m_pilSponsor));
}

std::string CompetitionShortName(Database& database)
{
    CDBComp comp(&database);
    comp.Open();
    const std::string name = comp.IsEOF() ? std::string() : comp.GetShortName();
    comp.Close();
    return name;
}

}  // namespace

// Runs the steps all standings pages share. The grids are filled before the page is begun, and the
// head and the table get the same column list, so both show the same tasks or events.
bool OverallPageWriter::WriteStandings(const std::string& path, const std::string& heading, CDBSumming& summing,
                                       CDQScoring& method, const OverallPageSubject& overall,
                                       const std::function<void(Stream&, const std::vector<int>&)>& table)
{
    // The list is cut to the summing's count: with six entries and a count of 4 the first four
    // stay. A negative count is taken as 0, because a cast to size_t would turn it into a huge
    // size.
    std::vector<int> columns = summing.MakeColumnList(overall.eventKey);
    // The summing's count of columns rules; the list never holds more.
    if (static_cast<int>(columns.size()) > overall.columns)
        columns.resize(static_cast<size_t>(std::max(overall.columns, 0)));
    summing.AllocateGrids(method);
    // A standard summing has a column per task; any other has a column per event.
    if (summing.IsStandard())
        summing.FillTaskGrid(method, overall.eventKey, false);
    else
        summing.FillEventGrid(method, false);

    // WriteOverallHead leaves its outer table open for the rows, and the closing tag written after
    // the callback ends it.
    const bool written = WritePage(path, heading, [&](Stream& stream) {
        WriteOverallHead(stream, heading, summing, method, overall, columns);
        table(stream, columns);
        stream.WriteString("</table>\r\n", "Write");
    });
    // Reached also when the page could not be written, so the grids do not outlast a failed page.
    summing.FreeGrids();
    return written;
}

// Writes the heading, the list of tasks, the competition and event names, and the row of column
// titles. The titles of the score columns are gathered on the way and written last.
void OverallPageWriter::WriteOverallHead(Stream& stream, const std::string& heading, CDBSumming& summing,
                                         const CDQScoring& method, const OverallPageSubject& overall,
                                         const std::vector<int>& columns)
{
    stream.WriteFormat("<center><table><tr><td colspan=4><h3>%s</h3><table>\r\n", HtmlEscape(heading));
    std::string columnHeaders;
    if (summing.IsStandard()) {
        stream.WriteString("<tr><th>Task</th><th class=c>Date</th><th class=r>Distance</th></tr>\r\n", "Write");
        // One record object is reopened for each task in turn and closed after the loop.
        CDBTask task(&GetDatabase());
        for (int taskKey : columns) {
            task.OpenOne(taskKey);
            if (task.IsEOF())
                continue;
            // Escaped once and used twice, in the task list and as the title of the task's score
            // column.
            const std::string name = HtmlEscape(task.m_tasName);
            stream.WriteFormat("<tr><td>%s</td><td class=c>%s</td><td class=r>%0.1f km</td></tr>\r\n", name,
                               task.m_tasDate.Format("%a %d-%b-%y"), task.m_tasDistance / 1000.0);
            columnHeaders += text::Format("<th class=r>%s</th>", name);
        }
        task.Close();
    } else {
        // Events have no list of their own above the table; their columns are simply titled E1, E2
        // and so on up to the count.
        for (int event = 1; event <= overall.columns; ++event)
            columnHeaders += text::Format("<th class=c>E%d</th>", event);
    }
    // The left cell spans 4 and this one columns + 3, together the full width of a pilot table:
    // six fixed columns, the score columns and the total. With 5 tasks that is 4 + 8 = 12. The
    // doubled percent sign prints a single one.
    stream.WriteFormat("</table></td><td class=r colspan=%d valign=top><table width=100%%>\r\n", overall.columns + 3);
    stream.WriteFormat("<tr><td class=r><h1>%s</h1></td></tr>\r\n", HtmlEscape(CompetitionShortName(GetDatabase())));
    if (!overall.IsCompetition()) {
        const EventHeading event = EventHeading::Read(GetDatabase(), overall.eventKey);
        stream.WriteFormat("<tr><td class=r><h2>%s</h2><br>%s</td></tr>\r\n", event.origin, event.signature);
    }
    stream.WriteFormat("</table></td></tr>\r\n<tr><td colspan=%d>&nbsp;</td></tr>\r\n", overall.columns + 7);

    // Only the competition's team table lacks pilot rows. An event's team page lists the members
    // under each team and so keeps the pilot titles.
    const bool teamsOnly = method.GetTeamKind() != TeamKind::None && overall.IsCompetition();
    stream.WriteFormat("%s%s<th class=r>Score</th></tr>\r\n",
                       teamsOnly ? "<tr><th>Rank</th><th>Name</th>"
                                 : "<tr><th>Rank</th><th class=c>ID</th><th>Name</th><th class=c>Nation</th>"
                                   "<th>Glider</th><th>Sponsor</th>",
                       columnHeaders);
}

bool OverallPageWriter::WriteOverallPage(std::string& crib, const std::string& path, const std::string& heading,
                                         CDBSumming& summing, CDQScoring& method, const OverallPageSubject& overall)
{
    // The callback holds references to the arguments, which works because it is used before
    // WriteStandings returns.
    return WriteStandings(path, heading, summing, method, overall,
                          [&](Stream& stream, const std::vector<int>& columns) {
                              WritePilotTable(crib, stream, summing, method, overall, columns);
                          });
}

bool OverallPageWriter::WriteTeamOverallPage(std::string& crib, const std::string& path, const std::string& heading,
                                             CDBSumming& summing, CDQScoring& method, const OverallPageSubject& overall)
{
    return WriteStandings(path, heading, summing, method, overall,
                          [&](Stream& stream, const std::vector<int>& columns) {
                              // The competition's team table takes no crib text, so such a method
                              // adds nothing to the crib sheet.
                              if (overall.IsCompetition())
                                  WriteCompetitionTeamTable(stream, summing, method, columns);
                              else
                                  WriteEventTeamTable(crib, stream, summing, method, overall, columns);
                          });
}

void OverallPageWriter::WritePilotTable(std::string& crib, Stream& stream, const CDBSumming& summing,
                                        CDQScoring& method, const OverallPageSubject& overall,
                                        const std::vector<int>& columns)
{
    // The number of places the method wants on the crib sheet. With 0 the heading is left out as
    // well, and no row passes the rank test below.
    const int cribPlaces = method.m_scrCrib;
    if (cribPlaces != 0)
        crib += CribMethodRow(method);
    CDQOveralls row(&GetDatabase());
    for (row.OpenRanked(method, summing.m_sumPk, overall.eventKey); !row.IsEOF(); row.MoveNextRanked()) {
        // The test is on the rank, not on the number of rows: with 3 places and ranks 1, 2, 3, 3
        // four pilots are listed.
        if (row.GetRank() <= cribPlaces)
            crib += text::Format("<tr><td class=\"h2 r\">%d</td><td class=\"h2 c\">%s</td>%s</tr>\r\n", row.GetRank(),
                                 HtmlEscape(row.m_natCode), CribPilotCells(row, "h2"));
        stream.WriteFormat("<tr><td>%d</td>%s%s<td class=r>%d</td></tr>\r\n", row.GetRank(), PilotCells(row),
                           GridCells(summing.GetGrid(), row.m_pilPk, columns, &GridCell::text), row.GetScore());
    }
    row.Close();
}

// Writes a heading row for each team, followed by a row for each of its pilots. The ranked read
// returns the pilots grouped by team and says, on opening and on each move, whether the row begins
// a new team.
void OverallPageWriter::WriteEventTeamTable(std::string& crib, Stream& stream, const CDBSumming& summing,
                                            CDQScoring& method, const OverallPageSubject& overall,
                                            const std::vector<int>& columns)
{
    const int cribPlaces = method.m_scrCrib;
    if (cribPlaces != 0)
        crib += CribMethodRow(method);
    const ScoreGrid& grid = summing.GetGrid();
    CDQOveralls row(&GetDatabase());
    for (bool startsTeam = row.OpenTeamRanked(method, summing.m_sumPk, overall.eventKey); !row.IsEOF();
         startsTeam = row.MoveNextTeamRanked()) {
        // The rank here is the team's, so the members of a team within the crib places are listed
        // with it, whatever their own standing.
        const bool inCrib = row.GetRank() <= cribPlaces;
        if (startsTeam) {
            // An empty row sets a team off from the one above; a team whose m_ovrTeam is 0 gets
            // none.
            if (row.m_ovrTeam != 0)
                stream.WriteString("<tr></tr>\r\n", "Write");
            if (inCrib)
                crib += text::Format("<tr><td class=\"h2 r\">%d</td><td class=h2 colspan=4>%s</td></tr>\r\n",
                                     row.GetRank(), HtmlEscape(method.GetTeamName(row.m_avaTeam)));
            // The spans of 2 and 4 cover the six fixed columns, which puts the team's scores under
            // the same titles as the pilots'. The team texts are looked up under the pilot of the
            // row that begins the team.
            stream.WriteFormat("<tr><td colspan=2><b>%d</b></td><td colspan=4>%s</td>%s<td class=r><b>%d</b></td>"
                               "</tr>\r\n",
                               row.GetRank(), method.GetTeamNameHtml(row.m_avaTeam),
                               GridCells(grid, row.m_pilPk, columns, &GridCell::teamText), row.GetTeamScore(method));
        }
        // The blank first cell stands under the team's rank, so that team and member rows both
        // fill five crib columns.
        if (inCrib)
            crib += text::Format("<tr><td>&nbsp;</td><td class=\"h3 c\">%s</td>%s</tr>\r\n", HtmlEscape(row.m_natCode),
                                 CribPilotCells(row, "h3"));
        // The last cell stays blank, because the total is shown once, on the team's row.
        stream.WriteFormat("<tr><td>&nbsp;</td>%s%s<td>&nbsp;</td></tr>\r\n", PilotCells(row),
                           GridCells(grid, row.m_pilPk, columns, &GridCell::text));
    }
    row.Close();
}

void OverallPageWriter::WriteCompetitionTeamTable(Stream& stream, const CDBSumming& summing, CDQScoring& method,
                                                  const std::vector<int>& columns)
{
    // Decides which sum counts, rank points or team score. The sort, the value compared and the
    // way it is printed all have to follow the same choice.
    const bool ranked = method.RanksTeams();
    CDQAggr team(&GetDatabase());
    // The highest sum comes first, which both the tie check and the early end of the loop rely on.
    team.SetSort(ranked ? "aggSumRnkTm desc" : "aggSumTeam desc");
    team.OpenTeamAggregate(method, 0, {});
    // The place counts every team, while the rank moves only when the value changes: sums of 900,
    // 850, 850 and 700 give ranks 1, 2, 2 and 4.
    int place = 1;
    int rank = 1;
    // A value of 0 ends the loop before the comparison, so the first team listed can never be
    // taken for a tie with this start value.
    int previous = 0;
    for (; !team.IsEOF(); team.MoveNext(), ++place) {
        const int value = ranked ? team.m_aggSumRnkTm : team.m_aggSumTeam;
        // Teams without points, and the teams after them, are left out.
        if (value == 0)
            break;
        if (value != previous)
            rank = place;
        // Ties are judged on the stored sum, before a team score is rounded for display, so two
        // teams can show the same score under different ranks.
        previous = value;
        // Rank points stand as they are; team scores are thousandths.
        stream.WriteFormat("<tr><td><b>%d</b></td><td>%s</td>%s<td class=r><b>%d</b></td></tr>\r\n", rank,
                           method.GetTeamNameHtml(team.m_avaTeam),
                           GridCells(summing.GetGrid(), team.m_avaTeam, columns, &GridCell::teamText),
                           ranked ? value : points::ShownWhole(value));
    }
    team.Close();
}
