#pragma once
// A task of an event (tblTask): its course (CDBTaskWp rows), type, time window and start
// schedule. Its times of day are stored as the event's local wall-clock time on the task date;
// every getter answers them as local time or, with the event's offset taken off, as UTC.
// Deleting a task deletes everything that hangs on it and on its results, in one transaction.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/tasks/VerifySettings.h"
#include "aerotally/store/TrackStore.h"
#include "geodesy/LocalGrid.h"

class AirspList;
class CommandListSink;
class JobAirspace;
class ExplorerLink;
class Flight;
class GPS;
class KmlDoc;
class LiveFeedTarget;
class Task;
class TaskCommandHost;
struct TaskRow;
class XmlNode;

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
    void SetPk(int key) override { m_tasPk = NewKeyBelow(key, kTaskKeyLimit, "tasks"); }
    std::string GetPkName() const override { return "tasPk"; }
    std::string GetName() override { return "Task"; }
    // "<new task>" for the name "<new>", else "name. Sat 02 Jul 16".
    std::string GetShortName() override;
    // Also names how many of its results go with it.
    std::string DeletionQuestion() override;
    void DeleteDependents(ExplorerLink* explorer) override;
    int GetEk() const override { return m_tasEk; }
    std::string GetEkName() const override { return "tasEk"; }
    // From an event (CDBEvent): its key and its parameter set; the rest stays new.
    void CopyFrom(CDBObject& source) override;

    void OpenForEvent(int eventKey);
    // Appends "Tasks" naming by key each task of the event, or (event 0) each task of an event
    // that the overall counts.
    XmlNode ExportXmlRefs(const XmlNode& parent, int eventKey, const std::function<bool(int eventKey)>& countsEvent);
    // The date of a new task: the time it is made (a task set by text command is dated when the
    // command came), or the day after the event's last task, else the event's first day.
    enum class NewTaskDate { Now, NextEventDay };
    // A new task in the event (its key and parameter set) with its task-scoring rows and an
    // empty result and points row for every pilot registered with an instrument in the event,
    // in one transaction. The new task's key; 0 when the event does not exist.
    int AddToEvent(int eventKey, NewTaskDate date);
    // "<db>\\<event>\\<task>", relative to the competition folder.
    std::string GetTaskFolder() const;
    std::string GetTypeName() const;
    // "Task <name>" for titles, or the name alone when it says so already ("Task 7").
    static std::string TitleOf(std::string_view name);
    // The type word of the task parser: "race", "elap", "open", "head", "<type>" for none.
    std::string GetTypeWord() const;
    // The text command that recreates the task: "tsk name type wo.. wc.. so.. tc.." with the
    // optional times, the start schedule and the turnpoints in order with their suffixes.
    std::string GetCommandText() const;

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

    // ---- Verification task (CDBTaskVerify.cpp)
    // What PrepareVerify keeps of the event and the parameter set.
    struct VerifyDefaults {
        int defaultZone = 0;
        int defaultType = 0;
        int defaultRadius = 0;
        int minimumDistance = 0;
        bool esOnly = false;
        int eventParams = 0;
        int eventAttribute = 0;
        bool eventFinished = false;  // stored task distances are frozen
    };
    // The verification task of this row, prepared, with its own grid (SetLocalGrid) and times
    // in UTC. Null for a headed-distance task and for a task whose turnpoints lack a launch,
    // start, ES or goal (an open-distance task: a launch). With store, a race or elapsed-time
    // task writes its optimised distances and touch points back (not the task's distances
    // while the event is finished; then only rows without a route touch point).
    std::unique_ptr<Task> MakeVerifyTask(bool store);
    // Whether the row holds what storing verification writes: a race or elapsed-time task has
    // a task distance once its flights have been verified; a task of another type has none.
    bool HasTaskDistance() const;
    // What verification is handed from the competition, the event and the parameter set (the
    // task's, else the event's), read at once; with defaults, also what the task's upkeep keeps
    // of the same rows.
    VerifySettings ReadVerifySettings(VerifyDefaults* defaults) const;
    // What verification takes of the row itself, read at once.
    VerifyTaskFields ReadVerifyTask() const;
    // The turnpoint rows verification builds the task from, in order, their waypoints rounded to
    // the decimals.
    std::vector<TaskRow> ReadVerifyRows(int waypointDecimals) const;
    // SHA-256 (hex) over every value a verification of the task's flights reads, as it reads
    // them: each member of its settings (ReadVerifySettings), of the task's own fields
    // (ReadVerifyTask) and of each turnpoint row (ReadVerifyRows) but the row's key and names,
    // and the event's airspace. Keys and names are not in it: a copy of the task stamps the same.
    std::string DefinitionStamp() const;
    // Results stamped before the stamp was made from the settings carry the stamp of that
    // earlier computation: each one that still matches the task as it stands is given the
    // stamp of today, so that a change since, of any setting, is told as any other. Run as the
    // file opens, in one transaction.
    static void RestampEarlierForm(Database& database);
    // For the workers of a job that verifies many flights of the task: the stamp the job took
    // once (it reads every airspace segment of the event) rather than one for each verification
    // task; an empty stamp holds none. A definition changed while the job runs leaves its
    // results stamped with the earlier one, so they are refused until verified again, never
    // published as the new definition's.
    void HoldDefinitionStamp(std::string stamp)
    {
        if (!stamp.empty())
            m_heldStamp = std::move(stamp);
    }
    // Whether the task's results belong to the task as it now stands: a race or elapsed-time
    // task has its distance, and no result of a type above MIN but an average one was taken
    // under another definition: a verified result's own stamp (resVerified), else the task's
    // (tasVerified, StampResultsTaken) for the results no verification reached. A finished
    // event's results are frozen as they stand.
    enum class Verified { Yes, NoDistance, Changed };
    Verified CheckVerified() const;
    // Stamps the task's results of a type above MIN as verified against the task as it stands:
    // for results verified before results carried stamps.
    void StampVerifiedResults() const;
    // Stamps the task with the definition its results were taken under as a whole: by a
    // Reverify of every result, an import of the task, or for a file made before the stamps.
    // The results that carry no stamp of their own (imported without a track, or whose track a
    // Reverify did not find) belong to it.
    void StampResultsTaken(const std::string& stamp) const;
    // Reads the event and the parameter set (the task's, else the event's) into the defaults
    // and, on the given task and flight (either may be null), the settings of a validation: the
    // event's offset, airspace and lead-out quirk on the task; the offset, options, remaining
    // distances (with setDistances and a task) and the other pilots' speed-section distances
    // on the flight. Leaves the calling thread's state as it was: validation takes the offset
    // and grid from the task. The airspace is the job's (ShareAirspace), else the event's
    // loaded anew.
    void PrepareVerify(Task* task, Flight* flight, bool setDistances);
    const VerifyDefaults& GetVerifyDefaults() const { return m_defaults; }
    // The event's airspace as verification reads it, its shapes in the grid.
    std::shared_ptr<const AirspList> LoadAirspace(const std::shared_ptr<const LocalGrid>& grid) const;
    // From now on PrepareVerify gives verification tasks the job's airspace of this task, which
    // outlives the record; null loads it for each task again.
    void ShareAirspace(JobAirspace* airspace) { m_jobAirspace = airspace; }

    // ---- Turnpoint list upkeep (CDBTaskWpUpkeep.cpp)
    // Recomputes every turnpoint's role flags and cumulative distance (ttpGpsDist), tasGround
    // and tasGPSDistance, in one transaction. A key of 0 keeps the row that has the start (ES)
    // role; a key that matches no row (-1) leaves the task without it. Only a race keeps a
    // speed section; the first row is the take-off, the last (of two or more) the goal.
    // Each of these ends by handing the explorer (when given) the task's turnpoints in order.
    void UpdateTurnpoints(ExplorerLink* explorer, int startKey, int esKey);
    // Deletes every turnpoint of the task.
    void DeleteTurnpoints(ExplorerLink* explorer);
    // A task that is no longer a race: no row keeps a start or ES role, a goal line becomes a
    // plain goal of the event's default radius.
    void ClearSpeedSection(ExplorerLink* explorer);
    // Tells the explorer the task's turnpoints as they are stored now.
    void TellTurnpoints(ExplorerLink* explorer) const;

    // ---- Feeds for the live-tracking web site (CDBTaskFeeds.cpp)
    // The JSON description of this row and its verification task: date, name, type word, the
    // times in local time as the times mask has them, the start schedule, then the points.
    std::string GetFeedJson(const Task& task) const;
    // The task's zones and route, the 3D outlines reaching 3000 m.
    void WriteTaskKml(KmlDoc& kml, const Task& task);
    // The task JSON, the task KML, the pilot-position frame, the network links (which always
    // name the .kmz files) and the update stamp, in this order. Answers the stamp: UTC seconds
    // since 1970 from the application clock.
    int WriteFeedFiles(LiveFeedTarget& target, std::string_view baseUrl, const Task& task, bool plain);
    // The feed files of this row's verification task (built with store); without one nothing
    // is written and the answer is 0.
    int WriteLiveFeeds(LiveFeedTarget& target, std::string_view baseUrl, bool plain);

    // ---- Text commands (CDBTaskCommands.cpp); each answers its reply. They trust their
    // caller: which senders may change tasks is the caller's to decide.
    // "tsk <name> <task text>": creates or replaces the task of that name in the commands'
    // event, recomputes it and publishes its feeds, all or nothing. Lines for the caller's
    // list go to lines (when given).
    std::string CmdTask(TaskCommandHost& host, std::string_view text, CommandListSink* lines);
    // Name (upper case), type, times and start schedule of a parsed task into the current row.
    // The times mask only gains bits.
    void StoreParsedTask(const Task& task, std::string_view name);
    // "ltr [id]": the latest task's live-tracking identifier, then live tracking starts.
    std::string CmdLtr(ExplorerLink* explorer, std::string_view text);
    // "stp od|wi|ra|tb hhmm diff [code]": stops the latest task once the code is repeated.
    std::string CmdStp(std::uint16_t compHash, std::string_view text);
    // "tek <number>": the latest task's online key.
    std::string CmdTek(std::string_view text);
    // Three characters of 0-9 and A-Z that confirm one stop of one task of one competition.
    static std::string StopCode(std::uint16_t compHash, const COleDateTime& taskDate, int hour, int minute,
                                int minutes);

    // The owner of a pilot's track files in this task: keys, the event's offset and default
    // zone, and a copy of the task's flight limits (valid after this record is gone).
    TrackOwner MakeTrackOwner(std::optional<TrackOwner::Pilot> pilot) const;

    // ---- Import of an older database
    // The points an older task used beyond distance and time.
    struct OlderPointsUse {
        bool departure = false;
        bool arrival = false;
    };
    // Copies the tasks of an older database (the reader, version set) under their old keys.
    // Each task takes its event's new parameter set (paramsOfEvent, by old event key); one that
    // used departure points (pointsUsed() on the reader's row) while the set gives none, or
    // arrival points while it gives none, gets a copy of the set of its own from
    // copyParams(key), which answers the copy's key.
    void ImportFrom(CDBTask& reader, const std::map<int, int>& paramsOfEvent,
                    const std::function<OlderPointsUse()>& pointsUsed, const std::function<int(int)>& copyParams);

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
    struct FlightLimits {
        double maxJump = 0.0, maxSpeed = 0.0, maxClimb = 0.0;
        COleDateTime windowOpen, landBy;
        void Apply(GPS& driver) const;
    };
    FlightLimits ReadFlightLimits() const;
    static COleDateTimeSpan LocalOffsetOf(const VerifySettings& settings);
    // The stamp as files were stamped before it was made from the settings, which it leaves out
    // some of: kept to recognise those files' stamps (RestampEarlierForm).
    std::string EarlierDefinitionStamp() const;
    COleDateTime At(const TIMESTAMP_STRUCT& time, bool local) const;
    // Opens the row with the largest key, the latest task in storage order; false without tasks.
    bool OpenLatest();
    std::string ExportEntry() const;

    void StoreDistances(const Task& task);

    std::shared_ptr<const LocalGrid> m_grid;
    VerifyDefaults m_defaults;
    JobAirspace* m_jobAirspace = nullptr;
    std::optional<std::string> m_heldStamp;
};

// A task's airspace for the workers of a job that verifies many flights: the first worker that
// needs it loads it while the others read their tracks, and every worker's tasks share it,
// read-only. Each worker's record of the task is given it (CDBTask::ShareAirspace).
class JobAirspace {
public:
    // The airspace, in the grid of the task being verified (a job's tasks share one grid);
    // loaded by the first caller, whom the others wait for.
    std::shared_ptr<const AirspList> Get(const CDBTask& record, const std::shared_ptr<const LocalGrid>& grid)
    {
        std::call_once(m_loaded, [&] { m_airspace = record.LoadAirspace(grid); });
        return m_airspace;
    }

private:
    std::once_flag m_loaded;
    std::shared_ptr<const AirspList> m_airspace;
};
