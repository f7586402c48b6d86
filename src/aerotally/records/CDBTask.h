#pragma once
// A task of an event (tblTask): its course (CDBTaskWp rows), type, time window and start
// schedule. Its times of day are stored as the event's local wall-clock time on the task date;
// every getter answers them as local time or, with the event's offset taken off, as UTC.
// Deleting a task deletes everything that hangs on it and on its results, in one transaction.
#include <memory>
#include <string>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "geodesy/LocalGrid.h"

class GPS;

class CDBTask : public CDBObject {
public:
    // tasTimes: which optional times are set.
    enum TimesMask {
        kFirstStart = 1,
        kLastStart = 2,
        kStartClose = 4,
        kESClose = 8,
        kStopped = 16,
    };
    static constexpr std::string_view kExportSection = "ExportFS";

    explicit CDBTask(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTask]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    // A new task: empty name, the current date and time, type 0, no times.
    void InitFields() override;
    int GetPk() const override { return m_tasPk; }
    void SetPk(int key) override { m_tasPk = NewKey(key); }
    std::string GetPkName() const override { return "tasPk"; }
    std::string GetName() override { return "Task"; }
    // "<new task>" for the name "<new>", else "name. Sat 02 Jul 16".
    std::string GetShortName() override;
    void DeleteDependents(ExplorerLink* explorer) override;
    int GetEk() const override { return m_tasEk; }
    std::string GetEkName() const override { return "tasEk"; }
    // From an event (CDBEvent): its key and its parameter set; the rest stays new.
    void CopyFrom(CDBObject& source) override;

    void OpenForEvent(int eventKey);
    // "<db>\\<event>\\<task>", relative to the competition folder.
    std::string GetTaskFolder() const;
    std::string GetTypeName() const;

    // ---- Times: the task date at the column's hour and minute; UTC unless local.
    COleDateTime GetDateTime() const;
    COleDateTime GetWindowOpenTime(bool local) const;
    COleDateTime GetWindowCloseTime(bool local) const;
    COleDateTime GetStartOpenTime(bool local) const;
    COleDateTime GetFirstStartTime(bool local) const;
    COleDateTime GetLastStartTime(bool local) const;
    COleDateTime GetStartCloseTime(bool local) const;
    COleDateTime GetESCloseTime(bool local) const;
    COleDateTime GetLandByTime(bool local) const;
    COleDateTime GetStoppedTime(bool local) const;
    // The event's local-time offset (east of UTC positive), read from the event row.
    COleDateTimeSpan GetLocalOffset() const;
    // The start gates from the last start back to the start open (UTC), latest first, at most
    // maximum of them.
    int GetStartTimes(std::vector<COleDateTime>& times, int maximum) const;

    // ---- Verification set-up
    // The task's grid, centred on its first turnpoint (in order); null without turnpoints.
    std::shared_ptr<const LocalGrid> SetLocalGrid();
    const std::shared_ptr<const LocalGrid>& GetLocalGrid() const { return m_grid; }
    // The driver's intake limits from the event and its window from the task (UTC): window
    // open to task end, filtered to an hour after.
    void SetFlightLimits(GPS& driver) const;

    // ---- Rescoring and the FS-export flag
    // Marks the task's scoring rows of the method (0: all) for recomputing; clears the flag.
    void MarkForRescore(int scoringKey);
    void SetFsExportFlag() const;
    bool IsFsExported() const;
    void ClearFsExportFlag() const;

    int m_tasPk;
    int m_tasEk;
    int m_evtPk;
    int m_gapPk;
    std::string m_tasName;
    COleDateTime m_tasDate;
    bool m_tasGround;
    int m_tasTaskType;
    int m_tasDistance;
    int m_tasSSDistance;
    int m_tasESDistance;
    int m_tasGPSDistance;
    int m_tasTimes;
    TIMESTAMP_STRUCT m_tasWOpen;
    TIMESTAMP_STRUCT m_tasWClose;
    TIMESTAMP_STRUCT m_tasSSOpen;
    TIMESTAMP_STRUCT m_tasSSFirst;
    TIMESTAMP_STRUCT m_tasSSLast;
    TIMESTAMP_STRUCT m_tasSSClose;
    TIMESTAMP_STRUCT m_tasESClose;
    TIMESTAMP_STRUCT m_tasLandBy;
    TIMESTAMP_STRUCT m_tasStopped;
    std::string m_tasSSClock;
    int m_tasCeiling;
    bool m_tasVerify;
    std::string m_tasLiveId;

private:
    COleDateTime At(const TIMESTAMP_STRUCT& time, bool local) const;
    std::string ExportEntry() const;

    std::shared_ptr<const LocalGrid> m_grid;
};
