#pragma once
// The rows of a live leader board: qryTracker joins each live position with its result, pilot,
// nation and glider. PrepareLeaderBoard chooses the task and the columns of a column mask; after
// Open, BuildRow ranks the current row and computes its cells.
#include <map>
#include <string>
#include <vector>

#include "aerotally/records/live/CDBTracker.h"
#include "aerotally/store/ResultType.h"

class CDBTask;

// The live track text of each pilot, by pilot key, as the live-tracking server keeps it.
using PilotTrackTexts = std::map<int, std::string>;

class CDQTracker : public CDBTracker {
public:
    // Column mask: one bit per optional column, and the progress mode in bits 20-22.
    static constexpr unsigned kModeMask = 0x700000;
    static constexpr int kModeShift = 20;
    // Only pilots whose live type is at least this (flown) are listed.
    static constexpr int kListedType = 3;

    enum class Alignment { Left = 0, Right = 1, Centre = 2 };
    struct Column {
        std::string header;
        Alignment alignment = Alignment::Left;
        bool quoted = true;  // the cell is text, else a number
    };

    explicit CDQTracker(Database* database);

    std::string GetDefaultSQL() const override { return "[qryTracker]"; }
    void DoFieldExchange(FieldExchange& fx) override;

    // Reads the task's goal altitude, distance and local-time offset, resets the ranking, sets the
    // filter and sort for the task and makes the columns of the mask.
    void PrepareLeaderBoard(CDBTask& task, unsigned mask);
    // Ranks the current row and computes its cells. A fix younger than twice freshSeconds reads
    // "OK"; without track texts no pilot counts as having a track.
    void BuildRow(int freshSeconds, const PilotTrackTexts* trackTexts);

    const std::vector<Column>& GetColumns() const { return m_columns; }
    const std::string& GetCell(int column) const { return m_cells.at(static_cast<size_t>(column)); }
    // The columns of a list: in a mode the last four show as one.
    int GetColumnCount() const;
    // The cell of a list column; in a mode the first of the last four is the progress cell.
    std::string FormatCell(int column) const;
    // The cells of the last four columns; outside a mode each says so ("Done ERR", ...).
    std::string GetPassedText(bool cut, int keptLength) const;
    std::string GetTargetText(bool cut) const;
    std::string GetDistanceText() const;
    std::string GetTimeText() const;
    // The application clock in the event's local time.
    COleDateTime GetNow() const;

    int m_pilPk = 0;
    int m_tasPk = 0;
    int m_resLiveType = 0;
    int m_resFlags = 0;
    int m_resReached = 0;
    int m_resDistance = 0;
    COleDateTime m_resSSTime;  // event's local time
    COleDateTime m_resESTime;
    COleDateTime m_resLandTime;
    int m_pilCompId = 0;
    std::string m_pilName;
    bool m_pilFemale = false;
    std::string m_natCode;
    std::string m_gliString;

private:
    enum class Cell;
    struct ColumnSpec;
    // Where the current row stands on the board's order; rows share a rank only when equal.
    struct BoardPlace {
        int type = -1;
        int distance = 0;
        long long speedSeconds = -1;
        bool operator==(const BoardPlace&) const = default;
    };

    int GetMode() const { return static_cast<int>((m_mask & kModeMask) >> kModeShift); }
    ResultType GetType() const { return ResultTypeOf(m_resLiveType); }
    bool IsLanded() const;
    bool HasFix() const { return m_trkCurrLat != 0 || m_trkCurrLon != 0; }
    long long GetSpeedSeconds() const;
    void RankRow();
    void ReadProgress();
    std::string TrackerAge(int freshSeconds) const;
    std::string CellText(Cell cell) const;
    std::string ProgressCell() const;

    int m_goalAltitude = 0;
    int m_taskDistance = 0;
    COleDateTimeSpan m_localOffset;
    unsigned m_mask = 0;
    std::vector<Column> m_columns;
    std::vector<Cell> m_columnCells;
    std::vector<std::string> m_cells;

    // Values of the current row behind its cells.
    bool m_hasTrack = false;
    std::string m_age;
    std::string m_passed;
    std::string m_target;
    BoardPlace m_lastPlace;
    int m_placeGroup = 0;
};
