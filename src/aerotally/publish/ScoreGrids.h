#pragma once
// The score grids shown on screen: a task's ranked results under one scoring method and the
// overall standings of an event or the competition. Each grid fills a plain model (columns and
// rows of cell texts) that the user interface shows as it stands.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDBScoring;
class CDBSumming;
class CDQPoints;
class COleDateTime;

enum class CellAlign { Left, Centre, Right };

struct GridColumn {
    std::string header;
    CellAlign align = CellAlign::Left;
    bool operator==(const GridColumn&) const = default;
};

class GridModel {
public:
    const std::vector<GridColumn>& Columns() const { return m_columns; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Counts the changes of the column layout, so that a view rebuilds its header only then.
    int LayoutVersion() const { return m_layoutVersion; }

    // Deletes the rows; replaces the columns only when the layout differs.
    void Reset(std::vector<GridColumn> columns);
    // The text of a cell; empty for a cell never written.
    const std::string& Cell(int row, int column) const;
    // Writes a cell, adding rows up to the row.
    void SetCell(int row, int column, std::string text);
    // Adds an empty row; returns its index.
    int AddRow();
    // Replaces the rows by one row with the text: why the grid shows nothing.
    void ShowMessage(std::string_view text);

private:
    std::vector<GridColumn> m_columns;
    std::vector<std::vector<std::string>> m_rows;
    int m_layoutVersion = 0;
};

// ---- Cells that compare a current (test) value with a reference (gold) one. Each writes the
// reference cell of its column and answers whether the values differ.
// Bits of CompareKey's answer.
namespace key_difference {
constexpr int kName = 1;
constexpr int kKey = 2;
}  // namespace key_difference
// Writes the row's key cell (column 0: the key, or "test != gold") and name cell (column 1).
int CompareKey(GridModel& grid, int testKey, int goldKey, const std::string& testName, const std::string& goldName,
               int row, std::string_view keyFormat);
bool CompareText(GridModel& grid, const std::string& test, const std::string& gold, int row, int column);
// Valid times are compared to the second; a time valid on one side only differs, and is marked
// unless validity is tolerated.
bool CompareTime(GridModel& grid, const COleDateTime& test, const COleDateTime& gold, int row, int column,
                 bool tolerateValidity);
bool CompareNumber(GridModel& grid, double test, double gold, int decimals, int row, int column);

// Shown instead of a grid whose scoring method is not in the database.
std::string MissingMethodText(int methodKey);

// The results of a task under one scoring method: its pilots ranked, or its teams with their
// pilots for a team method.
class TaskGrid {
public:
    explicit TaskGrid(GridModel& model) : m_model(model) {}
    virtual ~TaskGrid() = default;

    // Scores the task under the method (positioned on the method key; nothing is scored when it
    // is not) and shows it.
    void Fill(CDBScoring& method, int methodKey, int taskKey);

    // Which of the result columns a task shows.
    struct ResultColumnOptions {
        bool stopped = false;  // the altitude and adjusted distance of a stopped task
        bool leadOut = false;  // lead-out points in place of departure points
    };
    // The options for a task scored by the method.
    static ResultColumnOptions ResultColumnsFor(const CDBScoring& method, bool stopped);
    // The columns from "Start" to "Score", each `copies` times, then an empty column.
    static void AddResultColumns(std::vector<GridColumn>& columns, int copies, ResultColumnOptions options);
    // The result cells of a row: the n-th at firstColumn + n * step, the score at scoreColumn.
    static void FillResultCells(GridModel& model, CDQPoints& row, int listRow, int firstColumn, int scoreColumn,
                                int step, bool stopped);

protected:
    virtual void ShowPilots(CDBScoring& method, int taskKey, bool stopped);
    virtual void ShowTeams(CDBScoring& method, int taskKey);
    // Why the grid cannot be filled at all; none when it can.
    virtual std::optional<std::string> Unavailable() const { return std::nullopt; }
    // Sets the columns; false, with a message in the grid, when they are not the expected number.
    bool SetColumns(std::vector<GridColumn> columns, int expected);

    GridModel& m_model;
};

// The overall standings of one scoring method in one summing: the pilots ranked with their
// counted task (or, for a ranking summing, event) scores, or the teams with their pilots.
class OverallGrid {
public:
    explicit OverallGrid(GridModel& model) : m_model(model) {}
    virtual ~OverallGrid() = default;

    // Computes the overall of the event (0: the competition) and shows it. The method is the
    // form's, positioned on the method key; nothing is computed when it is not.
    void Fill(CDBScoring& method, int methodKey, int summingKey, int eventKey);

    // The task names (or "E1", "E2" ... for a ranking summing), each `copies` times, then
    // "Score" as often and an empty column.
    static void AddTaskColumns(std::vector<GridColumn>& columns, CDBSumming& summing, const std::vector<int>& keys,
                               int copies);

protected:
    // The column keys of the overall; sets the pilot layout.
    virtual std::vector<int> MakeColumns(CDBSumming& summing, int eventKey, int n);
    // Rows of the individual overall from the summing's cell grids; returns the column count.
    virtual int FillRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method);
    int FillTeamRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method);
    // The competition's teams by their summed task team scores, down to the first without any.
    int FillTeamAggregateRows(CDBSumming& summing, const std::vector<int>& keys, CDBScoring& method);
    virtual std::optional<std::string> Unavailable() const { return std::nullopt; }

    GridModel& m_model;

private:
    void ShowGrid(CDBSumming& summing, CDBScoring& method, int eventKey, int n, bool teams);
};
