/*
 * Fills grids of text with task scores, overall standings and the differences between test and
 * gold values. TaskGrid and OverallGrid follow the same path: check that the method is there,
 * score, set the columns, then copy ranked rows into the GridModel. Setting columns clears the
 * rows, so it has to come before any cell is written. Pilot rows share five leading columns, which
 * is why results start at column 5 throughout. When something is missing, the grid shows one
 * message in its first cell instead.
 */
#include "aerotally/publish/ScoreGrids.h"

#include <cmath>
#include <cstdlib>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQAggr.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

namespace {

// Five fixed columns, five for start to distance, four for points, the score and a blank one make
// 16. A stopped task adds altitude and adjusted distance, which makes 18. SetColumns checks these
// counts, so a column added in AddResultColumns has to be counted here too.
constexpr int kPilotColumns = 16;
constexpr int kStoppedPilotColumns = 18;

// The order has to match the cell numbers 0 to 4 in FillPilotCells.
const std::vector<GridColumn>& FixedColumns()
{
    static const std::vector<GridColumn> columns{{"Rank", CellAlign::Left},
                                                 {"ID", CellAlign::Centre},
                                                 {"Name", CellAlign::Left},
                                                 {"Nation", CellAlign::Centre},
                                                 {"Glider", CellAlign::Left}};
    return columns;
}

void AddCopies(std::vector<GridColumn>& columns, const GridColumn& column, int copies)
{
    columns.insert(columns.end(), copies, column);
}

// Rank, number, name, nation and glider of a pilot row.
template <typename Row> void FillPilotCells(GridModel& model, int listRow, const Row& row, std::string rank)
{
    // Team grids pass an empty rank here, since the rank stands on the team's own row.
    model.SetCell(listRow, 0, std::move(rank));
    model.SetCell(listRow, 1, row.GetCompIdText());
    model.SetCell(listRow, 2, row.m_pilName);
    model.SetCell(listRow, 3, row.m_natCode);
    model.SetCell(listRow, 4, row.m_gliString);
}

// A cell of the summing's grid for (row, column key): the pilot's text or the team's.
std::string GridText(const CDBSumming& summing, int row, int key, bool team)
{
    // A missing cell and a cell with empty text both show as "-", so a gap in the standings is
    // visible.
    const GridCell* cell = summing.GetGrid().Find(row, key);
    if (cell == nullptr)
        return "-";
    const std::string& text = team ? cell->teamText : cell->text;
    return text.empty() ? "-" : text;
}

void FillGridCells(GridModel& model, int listRow, const CDBSumming& summing, int row, const std::vector<int>& keys,
                   bool team)
{
    // The key at position k fills column 5 + k, so keys must be in the same order as when the
    // columns were made.
    for (size_t k = 0; k < keys.size(); ++k)
        model.SetCell(listRow, 5 + static_cast<int>(k), GridText(summing, row, keys[k], team));
}

}  // namespace

// ---- GridModel

void GridModel::Reset(std::vector<GridColumn> columns)
{
    // Rows always go, but the layout version rises only when the columns differ. Refilling the
    // same grid with new scores therefore does not count as a new layout.
    m_rows.clear();
    if (columns != m_columns) {
        m_columns = std::move(columns);
        ++m_layoutVersion;
    }
}

const std::string& GridModel::Cell(int row, int column) const
{
    // Static, so that the reference returned for a cell outside the grid stays valid. The row is
    // tested before its length is read, because rows can differ in length.
    static const std::string empty;
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(m_rows[row].size()))
        return empty;
    return m_rows[row][column];
}

void GridModel::SetCell(int row, int column, std::string text)
{
    if (row < 0 || column < 0)
        return;
    // Missing rows are added up to the one asked for: with two rows present, setting a cell in row
    // 4 adds three. The team grids rely on this for their empty rows, which they skip and never
    // write.
    while (RowCount() <= row)
        AddRow();
    std::vector<std::string>& cells = m_rows[row];
    // A column beyond the header's count lengthens this row only; the grid's columns stay as they
    // are.
    if (static_cast<int>(cells.size()) <= column)
        cells.resize(column + 1);
    cells[column] = std::move(text);
}

int GridModel::AddRow()
{
    // A new row starts with one empty text for each column.
    m_rows.emplace_back(m_columns.size());
    return RowCount() - 1;
}

void GridModel::ShowMessage(std::string_view text)
{
    m_rows.clear();
    // The message needs a column to stand in. Existing columns are kept, so the layout version
    // rises only when there were none.
    if (m_columns.empty()) {
        m_columns.push_back({});
        ++m_layoutVersion;
    }
    SetCell(0, 0, std::string(text));
}

// ---- Comparison cells

int CompareKey(GridModel& grid, int testKey, int goldKey, const std::string& testName, const std::string& goldName,
               int row, std::string_view keyFormat)
{
    const std::string testText = text::Format(keyFormat, testKey);
    // Collects one bit for the key and one for the name, so a caller can tell which differed, or
    // that both did. Keys 3 and 4 with the format "%d" show as "3 != 4".
    int differences = 0;
    if (testKey == goldKey) {
        grid.SetCell(row, 0, testText);
    } else {
        grid.SetCell(row, 0, text::Format("%s != %s", testText, text::Format(keyFormat, goldKey)));
        differences |= key_difference::kKey;
    }
    if (testName == goldName) {
        grid.SetCell(row, 1, testName);
    } else {
        grid.SetCell(row, 1, text::Format("%s != %s", testName, goldName));
        differences |= key_difference::kName;
    }
    return differences;
}

bool CompareText(GridModel& grid, const std::string& test, const std::string& gold, int row, int column)
{
    // Equal texts leave the cell untouched, so what it held before stays. On a difference only the
    // gold text is written.
    if (test == gold)
        return false;
    grid.SetCell(row, column, text::Format("!= %s", gold));
    return true;
}

bool CompareTime(GridModel& grid, const COleDateTime& test, const COleDateTime& gold, int row, int column,
                 bool tolerateValidity)
{
    // Two invalid times count as equal, since neither side has a time to compare.
    if (!test.IsValid() && !gold.IsValid())
        return false;
    if (test.IsValid() && gold.IsValid()) {
        // Rounded to whole seconds, so a difference of 0.4 s counts as equal. A test time 75 s
        // later than gold shows the gold time followed by "(+ 75 s)".
        const long long seconds = std::llround((test - gold).GetTotalSeconds());
        if (seconds == 0)
            return false;
        grid.SetCell(
            row, column,
            text::Format("%s (%c %d s)", gold.Format(kTimeOfDayFormat), seconds > 0 ? '+' : '-', std::llabs(seconds)));
        return true;
    }
    // Tolerating validity only keeps the text out of the cell; the return value is true either
    // way.
    if (!tolerateValidity)
        grid.SetCell(row, column, test.IsValid() ? "TEST VALID, GOLD INVALID" : "TEST INVALID, GOLD VALID");
    return true;
}

bool CompareNumber(GridModel& grid, double test, double gold, int decimals, int row, int column)
{
    const double scale = std::pow(10.0, decimals);
    // The difference is rounded, not the two numbers. With one decimal, 12.34 against 12.31 scales
    // to 0.3 and counts as equal, while 12.5 against 12.3 gives 2 and shows "12.3 (+ 0.2)".
    const long long difference = std::llround((test - gold) * scale);
    if (difference == 0)
        return false;
    // The doubled percent signs survive this first formatting: one decimal yields "%0.1f (%c
    // %0.1f)", which the next line fills.
    const std::string format = text::Format("%%0.%df (%%c %%0.%df)", decimals, decimals);
    grid.SetCell(row, column, text::Format(format, gold, difference > 0 ? '+' : '-', std::llabs(difference) / scale));
    return true;
}

std::string MissingMethodText(int methodKey)
{
    return text::Format("Scoring method %d is not in the database.", methodKey);
}

// ---- TaskGrid

void TaskGrid::Fill(CDBScoring& method, int methodKey, int taskKey)
{
    if (std::optional<std::string> reason = Unavailable())
        return m_model.ShowMessage(*reason);
    // The caller opens the method beforehand. A query at its end, or standing on another key,
    // means the wanted method was not found.
    if (method.IsEOF() || method.m_scrPk != methodKey)
        return m_model.ShowMessage(MissingMethodText(methodKey));
    // Both scorings run before any row is read, because the grids show what they leave in the
    // database.
    method.ScoreTask(taskKey, nullptr);
    method.ScoreTeams(taskKey, nullptr);
    if (method.GetTeamKind() != TeamKind::None)
        ShowTeams(method, taskKey);
    else
        ShowPilots(method, taskKey, method.IsTaskStopped());
}

bool TaskGrid::SetColumns(std::vector<GridColumn> columns, int expected)
{
    // Counted before the move, after which the vector's size can no longer be relied on.
    const int built = static_cast<int>(columns.size());
    m_model.Reset(std::move(columns));
    if (built == expected)
        return true;
    // The message replaces the rows and the false return makes the caller stop, so no scores land
    // under the wrong headers.
    m_model.ShowMessage(text::Format("The grid was built with %d columns instead of %d.", built, expected));
    return false;
}

TaskGrid::ResultColumnOptions TaskGrid::ResultColumnsFor(const CDBScoring& method, bool stopped)
{
    return {.stopped = stopped, .leadOut = (method.GetFormulaUsage() & PointsUsage::kLeadOut) != 0};
}

// Copies of a column stand side by side: two copies give Start, Start, Finish, Finish.
// FillResultCells with a step of 2 then stays on one copy, beginning at the first or second
// column. The blank column at the end is added once, whatever the copies.
void TaskGrid::AddResultColumns(std::vector<GridColumn>& columns, int copies, ResultColumnOptions options)
{
    for (const char* header : {"Start", "Finish", "Time"})
        AddCopies(columns, {header, CellAlign::Centre}, copies);
    AddCopies(columns, {"Speed", CellAlign::Right}, copies);
    AddCopies(columns, {"Distance", CellAlign::Right}, copies);
    if (options.stopped) {
        AddCopies(columns, {"Altitude", CellAlign::Right}, copies);
        AddCopies(columns, {"Adj Dist", CellAlign::Right}, copies);
    }
    for (const char* header : {"Spd P", options.leadOut ? "LO P" : "Dep P", "Arr P", "Dst P", "Score"})
        AddCopies(columns, {header, CellAlign::Right}, copies);
    columns.push_back({});
}

void TaskGrid::FillResultCells(GridModel& model, CDQPoints& row, int listRow, int firstColumn, int scoreColumn,
                               int step, bool stopped)
{
    int next = firstColumn;
    // Moves on even when the text is empty, so a missing start still takes up its column.
    const auto put = [&](std::string text) {
        model.SetCell(listRow, next, std::move(text));
        next += step;
    };
    // A pilot who has not flown gets the type's name in the first result column and nothing else,
    // not even a score. An average row also shows its type there, but gets its score at the end.
    if (!row.HasFlown(false)) {
        model.SetCell(listRow, firstColumn, row.GetTypeName());
        return;
    }
    if (row.IsAverage()) {
        model.SetCell(listRow, firstColumn, row.GetTypeName());
    } else {
        // A pilot without a start has no lead-out value and no start time to show.
        put(row.m_resLeadOut > 0 ? row.GetSSTime().Format(kTimeOfDayFormat) : std::string());
        if (row.ReachedES(false)) {
            put(row.GetESTime().Format(kTimeOfDayFormat));
            put(row.GetSpeedSpan().Format(kTimeOfDayFormat));
            put(text::Format("%0.2f", row.GetSpeed()));
        } else {
            // Skips finish, time and speed so that the distance keeps its column: starting at 5
            // with step 1, it lands in 9 whether or not the pilot reached the end.
            next += 3 * step;
        }
        put(text::Format("%0.2f", row.GetScoredDistanceKm()));
        if (stopped) {
            // Brackets mark an altitude where the distance at the stop equals the result's
            // distance: 350 shows as "(+350)" there and as "+350" otherwise.
            put(text::Format(row.m_resDistStop == row.m_resDistance ? "(+%d)" : "+%d", row.m_resAltStop));
            put(text::Format("%0.2f", row.GetScoredAdjDistanceKm()));
        }
        // Same order as the point headers in AddResultColumns; both have to change together.
        for (double points :
             {row.GetTimePoints(), row.GetDeparturePoints(), row.GetArrivalPoints(), row.GetDistancePoints()})
            put(text::Format("%0.1f", points));
    }
    model.SetCell(listRow, scoreColumn, row.FormatAdjustments());
}

void TaskGrid::ShowPilots(CDBScoring& method, int taskKey, bool stopped)
{
    std::vector<GridColumn> columns = FixedColumns();
    AddResultColumns(columns, 1, ResultColumnsFor(method, stopped));
    const int count = stopped ? kStoppedPilotColumns : kPilotColumns;
    if (!SetColumns(std::move(columns), count))
        return;
    CDQPoints row(method.GetDatabase(), false);
    int listRow = 0;
    for (row.OpenRanked(method, taskKey); !row.IsEOF(); row.MoveNextRanked(), ++listRow) {
        FillPilotCells(m_model, listRow, row, row.GetRankText(0));
        // The score is the last column but one, before the blank: 14 of 16 columns, or 16 of 18
        // for a stopped task.
        FillResultCells(m_model, row, listRow, 5, count - 2, 1, stopped);
    }
}

void TaskGrid::ShowTeams(CDBScoring& method, int taskKey)
{
    const bool ranks = method.RanksTeams();
    std::vector<GridColumn> columns = FixedColumns();
    columns.push_back({"Score", CellAlign::Right});
    if (ranks)
        columns.push_back({"R Pts", CellAlign::Right});
    columns.push_back({"", CellAlign::Right});
    // Five fixed columns, the score and the closing one make 7; rank points make it 8.
    if (!SetColumns(std::move(columns), ranks ? 8 : 7))
        return;
    CDQPoints row(method.GetDatabase(), true);
    int listRow = 0;
    // Opening and moving on both tell whether the row now reached begins a new team. Two teams of
    // two pilots fill rows 0 to 2, leave 3 empty and go on from row 4.
    for (bool startsTeam = row.OpenTeamRanked(method, taskKey); !row.IsEOF(); startsTeam = row.MoveNextTeamRanked()) {
        if (startsTeam) {
            if (listRow > 0)
                ++listRow;  // an empty row between teams
            m_model.SetCell(listRow, 0, row.GetRankText(0));
            m_model.SetCell(listRow, 2, method.GetTeamName(row.m_avaTeam));
            // The team's row and its pilots' rows share column 5, the team's score above and each
            // pilot's own below.
            m_model.SetCell(listRow, 5, text::Format("%d", row.GetTeamScore()));
            if (ranks)
                m_model.SetCell(listRow, 6, text::Format("%d", row.m_tmpRnkPts));
            ++listRow;
        }
        FillPilotCells(m_model, listRow, row, std::string());
        m_model.SetCell(listRow, 5, row.FormatScore(true));
        ++listRow;
    }
}

// ---- OverallGrid

void OverallGrid::Fill(CDBScoring& method, int methodKey, int summingKey, int eventKey)
{
    if (std::optional<std::string> reason = Unavailable())
        return m_model.ShowMessage(*reason);
    if (method.IsEOF() || method.m_scrPk != methodKey)
        return m_model.ShowMessage(MissingMethodText(methodKey));
    CDBSumming summing(method.GetDatabase());
    summing.OpenOne(summingKey);
    if (summing.IsEOF())
        return m_model.ShowMessage(text::Format("Summing %d is not in the database.", summingKey));
    // Scoring comes first, then the pilot map, then the display, which reads both.
    const int n = summing.ScoreOverall(method, eventKey);
    // The standings name each pilot through the pilot map, which nothing else keeps current.
    CDBPilotMap(method.GetDatabase()).RebuildForEvent(eventKey, 0);
    ShowGrid(summing, method, eventKey, n, method.GetTeamKind() != TeamKind::None);
}

void OverallGrid::ShowGrid(CDBSumming& summing, CDBScoring& method, int eventKey, int n, bool teams)
{
    const std::vector<int> keys = MakeColumns(summing, eventKey, n);
    // The summing's grids exist only between this call and FreeGrids, and GridText reads them, so
    // every row has to be filled in between.
    summing.AllocateGrids(method);
    // A standard summing has a column for each task, any other a column for each event.
    if (summing.IsStandard())
        summing.FillTaskGrid(method, eventKey, true);
    else
        summing.FillEventGrid(method, true);
    // Within an event each team is listed with its pilots beneath. Over the season, where the
    // event key is 0, a team is one summed row.
    if (!teams)
        FillRows(summing, keys, eventKey, method);
    else if (eventKey != 0)
        FillTeamRows(summing, keys, eventKey, method);
    else
        FillTeamAggregateRows(summing, keys, method);
    summing.FreeGrids();
}

void OverallGrid::AddTaskColumns(std::vector<GridColumn>& columns, CDBSumming& summing, const std::vector<int>& keys,
                                 int copies)
{
    if (summing.IsStandard()) {
        CDBTask task(summing.GetDatabase());
        for (int key : keys) {
            task.OpenOne(key);
            // A key whose task is gone gets a blank header instead of no column. Dropping it would
            // move the later scores one column to the left of their headers.
            AddCopies(columns, {task.IsEOF() ? std::string() : task.m_tasName, CellAlign::Centre}, copies);
        }
    } else {
        for (size_t k = 0; k < keys.size(); ++k)
            AddCopies(columns, {text::Format("E%d", static_cast<int>(k) + 1), CellAlign::Centre}, copies);
    }
    AddCopies(columns, {"Score", CellAlign::Right}, copies);
    columns.push_back({});
}

std::vector<int> OverallGrid::MakeColumns(CDBSumming& summing, int eventKey, int /*n*/)
{
    // The same list makes the headers and is returned for filling the cells, which keeps the two
    // in step.
    std::vector<int> keys = summing.MakeColumnList(eventKey);
    std::vector<GridColumn> columns = FixedColumns();
    AddTaskColumns(columns, summing, keys, 1);
    m_model.Reset(std::move(columns));
    return keys;
}

int OverallGrid::FillRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method)
{
    const int n = static_cast<int>(keys.size());
    CDQOveralls row(method.GetDatabase());
    int listRow = 0;
    for (row.OpenRanked(method, summing.m_sumPk, eventKey); !row.IsEOF(); row.MoveNextRanked(), ++listRow) {
        FillPilotCells(m_model, listRow, row, text::Format("%d", row.GetRank()));
        FillGridCells(m_model, listRow, summing, row.m_pilPk, keys, false);
        // With three keys the tasks take columns 5 to 7 and the score column 8. The returned n + 7
        // counts the five fixed columns, the score and the blank one as well.
        m_model.SetCell(listRow, n + 5, text::Format("%d", row.GetScore()));
    }
    return n + 7;
}

int OverallGrid::FillTeamRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method)
{
    const int n = static_cast<int>(keys.size());
    CDQOveralls row(method.GetDatabase());
    int listRow = 0;
    for (bool startsTeam = row.OpenTeamRanked(method, summing.m_sumPk, eventKey); !row.IsEOF();
         startsTeam = row.MoveNextTeamRanked()) {
        if (startsTeam) {
            if (listRow > 0)
                ++listRow;  // an empty row between teams
            m_model.SetCell(listRow, 0, text::Format("%d", row.GetRank()));
            m_model.SetCell(listRow, 2, method.GetTeamName(row.m_avaTeam));
            // The team's text is looked up under the pilot of the team's first row, so it has to
            // be written before the query moves on to the next pilot.
            FillGridCells(m_model, listRow, summing, row.m_pilPk, keys, true);
            m_model.SetCell(listRow, n + 5, text::Format("%d", row.GetTeamScore(method)));
            ++listRow;
        }
        FillPilotCells(m_model, listRow, row, std::string());
        FillGridCells(m_model, listRow, summing, row.m_pilPk, keys, false);
        ++listRow;
    }
    return n + 7;
}

int OverallGrid::FillTeamAggregateRows(CDBSumming& summing, const std::vector<int>& keys, CDBScoring& method)
{
    const int n = static_cast<int>(keys.size());
    const bool ranks = method.RanksTeams();
    CDQAggr aggregate(method.GetDatabase());
    // Sorted by the same field that value is read from below. Both the ranking and the stop at
    // zero depend on this falling order.
    aggregate.SetSort(ranks ? "aggSumRnkTm desc" : "aggSumTeam desc");
    int position = 1;
    int rank = 1;
    // Zero never equals the first value compared, because a zero ends the loop before that.
    int previous = 0;
    for (aggregate.OpenTeamAggregate(method, 0, summing.ScoredEvents()); !aggregate.IsEOF(); aggregate.MoveNext()) {
        const int value = ranks ? aggregate.m_aggSumRnkTm : aggregate.m_aggSumTeam;
        // In falling order no positive value can follow a zero, so teams without points are left
        // out of the list.
        if (value == 0)
            break;
        // Equal values share a rank and the next one counts on by position: 900, 800, 800 and 700
        // give ranks 1, 2, 2 and 4.
        if (value != previous)
            rank = position;
        const int listRow = position - 1;
        m_model.SetCell(listRow, 0, text::Format("%d", rank));
        m_model.SetCell(listRow, 2, method.GetTeamName(aggregate.m_avaTeam));
        // The grid's rows are looked up by team here, not by pilot as in the event grids.
        FillGridCells(m_model, listRow, summing, aggregate.m_avaTeam, keys, true);
        // Team scores are kept in thousandths, rank points as they are.
        m_model.SetCell(listRow, n + 5, text::Format("%d", ranks ? value : points::ShownWhole(value)));
        previous = value;
        ++position;
    }
    return n + 7;
}
