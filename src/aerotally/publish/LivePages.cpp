/*
 * Builds the two forms of the live leader board, an HTML table fragment and a JSON array, and
 * hands each to the document to publish. Each public writer first checks that live upload is on,
 * then has a body method read the records and return the whole content as one string. The HTML
 * body reads the task, event, competition, pilots and results itself, ranks the rows as it writes
 * them, and also sets the document's live status. The JSON body takes its columns, rows and pilot
 * texts from the caller and reads only the task, for its time offset. The page layout follows from
 * the row count through ColumnCount and RowsPerColumn.
 */
#include "aerotally/publish/LivePages.h"

#include <algorithm>
#include <cmath>

#include <boost/regex.hpp>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "file/HtmlStream.h"
#include "platform/Mutex.h"
#include "platform/Text.h"

namespace {

// The pilot fields the live table shows, read for all pilots of a task at once.
struct LivePilot {
    std::string number;  // "%04d"
    std::string name;    // the long display name
    bool female = false;
};

// Fetches the pilots with one query before the rows are written, so that the result loop only
// looks them up by key and runs no query per row.
class LivePilotReader {
public:
    static std::map<int, LivePilot> ReadForTask(Database& database, int taskKey)
    {
        std::map<int, LivePilot> pilots;
        // The inner select keeps the map to pilots who have a result row for this task, whatever
        // type the result has; the narrower choice of shown results is made later by the results
        // filter.
        const auto rows = database.Query("select pilPk, pilCompId, pilName, pilFemale from qryPilot "
                                         "where pilPk in (select pilPk from tblResult where tasPk=?)",
                                         {taskKey});
        while (rows->Next()) {
            std::string name = rows->Get(2).AsText();
            // Underscores in the stored name are shown as spaces.
            std::replace(name.begin(), name.end(), '_', ' ');
            // Competition number 37 becomes "0037"; a number over four digits is written in full.
            pilots[static_cast<int>(rows->Get(0).AsInt())] =
                LivePilot{text::Format("%04d", rows->Get(1).AsInt()), std::move(name), rows->Get(3).AsInt() != 0};
        }
        return pilots;
    }
};

// The classes of a row's cells: downloaded results upright, live ones in italics.
struct CellClasses {
    // Each string is a whole attribute with its leading space, so it can follow the tag name
    // directly.
    const char* rankAndValue;
    const char* name;
};

// One class can stand without quotes, but a pair such as "r t" needs them, because a space ends an
// unquoted attribute value. The t marks a live row.
CellClasses ClassesOf(bool real, bool female)
{
    if (real)
        return {" class=r", female ? " class=f" : " class=m"};
    return {" class=\"r t\"", female ? " class=\"t f\"" : " class=\"t m\""};
}

// A cell written bare must be a JSON number; anything else is written as a string.
bool IsJsonNumber(const std::string& cell)
{
    // The whole cell has to match: "12", "-0.5" and "1e3" do, while "0012", "1." and an empty cell
    // do not and so end up quoted. The expression is compiled once, on first use.
    static const boost::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    return boost::regex_match(cell, number);
}

// Appends the lines of a page, each ending in CR LF.
void AppendLines(std::string& page, std::initializer_list<std::string_view> lines)
{
    for (const std::string_view line : lines) {
        page += line;
        page += "\r\n";
    }
}

}  // namespace

// The answer is at least 1, also for no results, so RowsPerColumn can divide by it.
int LivePages::ColumnCount(int results)
{
    if (results <= 10)
        return 1;
    if (results <= 30)
        return 2;
    return results <= 90 ? 3 : 4;
}

// Divides rounding up. For 31 results there are 3 columns, and 30 / 3 + 1 gives 11 rows, so the
// columns hold 11, 11 and 9.
int LivePages::RowsPerColumn(int results)
{
    return results > 0 ? (results - 1) / ColumnCount(results) + 1 : 0;
}

bool LivePages::WriteLivePage(const PassedTask& task)
{
    // The page and the live status it sets stay together.
    CSingleLock ftp(&m_doc.Locks().ftp, true);
    // Tested before the body is built, because building it would replace the live status even
    // though no page is published.
    if (!m_doc.Uploader().IsLiveUploading())
        return false;
    return m_doc.PublishLiveFile(kLivePage, WriteLivePageBody(task));
}

bool LivePages::WriteLiveFeed(const PassedTask& task, const LiveBoard& board, const LivePilotTexts& pilotTexts)
{
    if (!m_doc.Uploader().IsLiveUploading())
        return false;
    return m_doc.PublishLiveFile(kLiveFeed, WriteLiveFeedBody(task, board, pilotTexts));
}

std::string LivePages::WriteLivePageBody(const PassedTask& passed)
{
    const int taskKey = passed.Key();
    Database* database = m_doc.GetDatabase();
    CDBTask task(database);
    // The task stays open until the end, since the heading written after the result loop still
    // uses its name, date and distance.
    task.OpenOne(taskKey);
    CDBEvent event(database);
    event.OpenOne(task.m_evtPk);
    const std::string originTitle = event.GetOriginName(CDQOrigin::Field::Title);
    event.Close();
    CDBComp comp(database);
    comp.Open();
    const std::string competitionName = comp.IsEOF() ? std::string() : comp.m_comName;
    comp.Close();

    const std::map<int, LivePilot> pilots = LivePilotReader::ReadForTask(*database, taskKey);
    CDBResult results(database);
    // The low four bits of either type decide whether a row is shown, so a pilot appears from the
    // first flown live result and stays once a downloaded one exists.
    results.SetFilter("tasPk=? and ((resLiveType & 15) >= ? or (resRealType & 15) >= ?)",
                      {taskKey, kShownType, kShownType});
    // Downloaded results with a message last; then the farthest, then the fastest.
    results.SetSort(text::Format("case when (resRealType & 15) < %d or ifnull(resMessage, '') = '' then 0 else 1 end, "
                                 "resDistance desc, resESTime - resSSTime, resPk",
                                 kShownType));
    // Among equal distances the shorter time comes first, and resPk settles what is still equal,
    // so the order is the same each time the page is built.
    results.Open();
    // The count is needed before the first row is written, because it fixes how many columns there
    // are and where each one breaks.
    const int count = static_cast<int>(results.GetRecordCount());
    const int rowsPerColumn = RowsPerColumn(count);
    std::vector<std::string> columns(static_cast<size_t>(ColumnCount(count)));

    std::string status;
    std::string previousValue;
    int rank = 1;
    for (int position = 1; !results.IsEOF(); results.MoveNext(), ++position) {
        // A downloaded result of a shown type takes precedence over the live one for the type, the
        // message and the style of the row.
        const bool real = ResultTypeOf(results.m_resRealType) >= kShownType;
        const ResultType type = ResultTypeOf(real ? results.m_resRealType : results.m_resLiveType);
        std::string value;
        std::string cell;
        // A message replaces the time or distance only on a downloaded result; on a live row it is
        // ignored, just as the sort ignores it.
        if (real && !results.m_resMessage.empty()) {
            value = results.m_resMessage;
            cell = "<em>" + HtmlEscape(value) + "</em>";
        } else {
            // A goal result shows its speed section time, any other its distance: 45678 m becomes
            // "45.7 km".
            value = type == kGOAL ? results.GetSpeedSpan().Format("%H:%M:%S")
                                  : text::Format("%0.1f km", results.m_resDistance / 1000.0);
            cell = value;
        }
        // Rows that show the same text share a rank, even if the stored distances differ: 45680 m
        // and 45720 m both read "45.7 km". The row after a tie takes its position, so the ranks
        // run 1, 2, 2, 4.
        if (position == 1 || cell != previousValue)
            rank = position;
        previousValue = cell;

        const auto pilot = pilots.find(results.m_pilPk);
        // A result whose pilot was not found is still listed, with blank number and name, so the
        // positions of the others do not shift.
        const LivePilot shown = pilot != pilots.end() ? pilot->second : LivePilot{};
        const CellClasses classes = ClassesOf(real, shown.female);
        // With 11 rows per column, position 11 gives index 0 and position 12 index 1. With no
        // results rowsPerColumn is 0, but then the loop body does not run.
        columns[static_cast<size_t>((position - 1) / rowsPerColumn)] +=
            text::Format("<tr><td%s><b>%d</b></td><td%s>%s</td><td%s>%s</td><td%s>%s</td></tr>\r\n",
                         classes.rankAndValue, rank, classes.name, shown.number, classes.name,
                         CDBObject::ToHtml(HtmlEscape(shown.name)), classes.rankAndValue, cell);
        // The status goes by position, not rank, so a tie at fifth place does not lengthen it. It
        // takes the plain value, without the markup of the cell.
        if (position <= 5)
            status += text::Format("%d. %s %s %s ", rank, shown.number, shown.name, value);
    }
    results.Close();
    m_doc.SetLiveStatus(status);

    std::string page;
    AppendLines(page, {"<center><table>", "<tr><td>"});
    AppendLines(page, {text::Format("<h3>%s, %s, %0.1f km</h3>", HtmlEscape(task.m_tasName),
                                    task.m_tasDate.Format("%a %d-%b-%y"), task.m_tasDistance / 1000.0)});
    AppendLines(page, {"<b>The LIVE positions shown below are based on GPS information.</b><br>",
                       "These positions have not yet been scored or verified and will be affected<br>",
                       "by leadout and arrival points. <i>Italic text indicates live tracking data.</i><br>",
                       "Normal text shows positions after downloading.<br>&nbsp;", "</td><td valign=top class=r>"});
    page += text::Format("<h3>%s</h3><h4>%s</h4>", HtmlEscape(competitionName), HtmlEscape(originTitle));
    AppendLines(page, {"</td></tr>", "<tr><td colspan=2><table><tr>"});
    // Every column becomes a table of its own inside one cell of the outer row; with no results a
    // single empty one is written.
    for (const std::string& column : columns)
        page += text::Format("<td valign=top><table>\r\n%s</table></td>\r\n", column);
    AppendLines(page, {"</tr></table></td></tr>", "</table></center>"});
    task.Close();
    return page;
}

// The feed is one array: the time, the alignments, the titles, then an entry per row that pairs
// its cells with the pilot's text. A row reads [["1","0012"],""] when the pilot has no text.
std::string LivePages::WriteLiveFeedBody(const PassedTask& passed, const LiveBoard& board,
                                         const LivePilotTexts& pilotTexts)
{
    CDBTask task(m_doc.GetDatabase());
    task.OpenOne(passed.Key());
    // The time is moved by the task's local offset before it is turned into seconds, so the number
    // follows the task's clock.
    const COleDateTime now = GetApp().GetNow() + task.GetLocalOffset();
    task.Close();

    // Indexed by the numeric value of the alignment, so the order here must match that of the
    // enumeration.
    static constexpr const char* kAlignments[] = {"l", "r", "c"};
    std::string feed = text::Format("[\r\n%d,\r\n[[", static_cast<long long>(std::llround(now.ToUnixTime())));
    for (size_t i = 0; i < board.columns.size(); ++i)
        feed += text::Format("%s\"%s\"", i > 0 ? "," : "", kAlignments[static_cast<int>(board.columns[i].alignment)]);
    feed += "]],\r\n[[";
    for (size_t i = 0; i < board.columns.size(); ++i)
        feed += text::Format("%s\"%s\"", i > 0 ? "," : "", text::JsonEscape(board.columns[i].title));
    feed += "]]";
    for (const LiveBoard::Row& row : board.rows) {
        feed += ",\r\n[[";
        for (size_t i = 0; i < row.cells.size(); ++i) {
            // The size test comes first, so that a cell beyond the last column is quoted without
            // reading a column that does not exist. A bare column still gets quotes around a cell
            // such as "-", which would otherwise break the JSON.
            const bool quoted = i >= board.columns.size() || board.columns[i].quoted || !IsJsonNumber(row.cells[i]);
            const std::string cell = text::JsonEscape(row.cells[i]);
            feed += text::Format(quoted ? "%s\"%s\"" : "%s%s", i > 0 ? "," : "", cell);
        }
        const auto pilotText = pilotTexts.find(row.pilotKey);
        // The text is inserted as it is and must already be valid JSON; a missing or empty one is
        // written as an empty JSON string, to keep the pair complete.
        const bool hasText = pilotText != pilotTexts.end() && !pilotText->second.empty();
        feed += "],";
        feed += hasText ? pilotText->second : std::string("\"\"");
        feed += "]";
    }
    feed += "\r\n]\r\n";
    return feed;
}
