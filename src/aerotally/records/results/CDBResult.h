#pragma once
// One pilot's result in one task (tblResult). A result carries a live state (resLiveType and
// the live flag bits, from live tracking) and a real state (resRealType, the real flag bits and
// every distance, altitude and time column, from verified downloaded or imported tracks) side
// by side; scoring reads the real state.
//
// CDBResultBase holds the columns tblResult shares with the points query and the helpers that
// read them; CDBResult is the table itself with its further columns and the operations that
// change a result row, among them the update from a verified flight.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/points/CDBRankable.h"
#include "aerotally/store/ResultType.h"
#include "verify/Flight.h"
#include "verify/Task.h"

class CDBOrigin;
class CDBPilot;
class CDBResult;
class CMutex;
class TrackPoint;
class TrackStore;
class XmlNode;

class CDBResultBase : public CDBRankable {
public:
    explicit CDBResultBase(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;
    // The row defaults of the shared columns; the four times are not touched.
    void InitFields() override;

    int GetType(bool live) const { return live ? m_resLiveType : m_resRealType; }
    bool HasFlown(bool live) const { return GetType(live) > kDNF; }
    bool ReachedES(bool live) const { return GetType(live) > kSTPG; }
    bool InGoal(bool live) const { return GetType(live) == kGOAL; }
    bool IsAverage() const { return (m_resFlags & ResultFlag::kAverage) != 0; }
    bool HasFlownNotAverage(bool live) const { return HasFlown(live) && !IsAverage(); }
    // The short name of the real type.
    std::string GetTypeName() const { return TypeName(static_cast<ResultType>(m_resRealType)); }
    // The real type and flags, as a track version keeps them.
    ResultState GetRealState() const { return {static_cast<ResultType>(m_resRealType), m_resFlags}; }
    // "NYP" .. "GOAL"; "?" for a value outside the types.
    static std::string TypeName(ResultType type);

    COleDateTime GetSSTime() const { return TimestampToDateTime(m_resSSTime); }
    COleDateTime GetESTime() const { return TimestampToDateTime(m_resESTime); }
    COleDateTime GetMinTime() const { return TimestampToDateTime(m_resMinTime); }
    COleDateTime GetMaxTime() const { return TimestampToDateTime(m_resMaxTime); }
    COleDateTimeSpan GetSpeedSpan() const { return GetESTime() - GetSSTime(); }
    // The pilot's own start is known: the time a verification here began his lead-out, or the
    // start an FS file gives his flight (rows made empty hold the zero day).
    bool HasOwnStart() const { return GetMinTime().GetValue() >= 1.0; }
    // A result time as an FS file writes it, labelled with the event's local-time offset; empty
    // for none. Files imported before FS's empty times were kept empty hold the zero day plus
    // the offset for them: no time either.
    static std::string FsDateTime(const COleDateTime& localTime, const COleDateTimeSpan& offset);
    // Whole seconds of the speed section when the real state reached its end, else 1e99.
    double GetSpeedSeconds() const;
    // km/h over the speed section, 0 when not reached or no time.
    double GetSpeed() const;

    int m_resPk;
    int m_pilPk;
    int m_tasPk;
    int m_gliPk;
    int m_harPk;
    int m_resLiveType;
    int m_resRealType;
    int m_resFlags;
    int m_resDistance;
    int m_resDistSS;
    int m_resDistStop;
    bool m_resAltIsGps;
    int m_resAltStop;
    int m_resAltGoalG;
    int m_resAltGoalP;
    TIMESTAMP_STRUCT m_resSSTime;
    TIMESTAMP_STRUCT m_resESTime;
    TIMESTAMP_STRUCT m_resMinTime;
    TIMESTAMP_STRUCT m_resMaxTime;
    int m_resEstimate;
    double m_resLeadOut;
    double m_resLeadCoeff;
    std::string m_resMessage;
    int m_oriPk;
    int m_avaPk1;
    int m_avaPk2;
    int m_avaPk3;
    int m_avaPk4;
};

// This program's scoring of a flown result, which an FS file's result (FsResult) carries beside
// the result's own values. Distances in kilometres, points as FS writes them.
struct FsScore {
    int rank = 0;
    int points = 0;  // whole points, after the adjustment
    // Scored: at least the minimum distance; a stopped task's with the glide bonus.
    double distance = 0;
    double realDistance = 0;  // scored, without the glide bonus
    int arrivalPlace = 0;     // of arriving at the end of the speed section
    double distancePoints = 0;
    double timePoints = 0;
    double arrivalPoints = 0;
    double departurePoints = 0;
    double leadingPoints = 0;
    int winner = 0;  // the task's best score, thousandths
};

// Which state of a result an update from a verified flight writes: the real state from a
// downloaded or imported track, the live state from live positions, or the live state from a
// second set of positions, taken only where it flew further.
enum class FlightUpdateMode { Real, Live, SecondLive };

// What the update from a verified flight needs of the result's task record: the verification
// set-up, the event's cached settings and the rescore mark.
class ResultTaskLink {
public:
    virtual ~ResultTaskLink() = default;
    // Caches the event's settings, loads its airspace into the verification task and sets the
    // flight's options (and, with computeDistances, its task distances).
    virtual void PrepareVerify(Task& task, Flight& flight, bool computeDistances) = 0;
    // Verifies the flight against the task: from scratch with a null from fix, else resumed.
    virtual void Validate(Task& task, Flight& flight, TrackPoint* from, const Flight::RaceOutput* output,
                          int goalAltitude, ValidationMode mode) = 0;
    // The minimum distance of the task's scoring parameters, metres.
    virtual int GetMinDistance() const = 0;
    virtual bool FreezesResults() const = 0;
    // Marks the task's scoring rows for recomputing.
    virtual void MarkForRescore() = 0;
};

// The arguments and answers of one update from a verified flight.
struct FlightUpdate {
    FlightUpdateMode mode = FlightUpdateMode::Real;
    bool allowReal = true;
    // Edit the row before and update it after, under recordLock (the document's record lock
    // when a worker thread writes; null on the interface thread).
    bool editInside = true;
    CMutex* recordLock = nullptr;
    // When set, the row as the edit reads it afresh must pass it for anything to be written; with
    // editInside, the read and the write are then one transaction, so that no other hand's change
    // (a download, a scorer's entry) comes between the check and the write. None: the row is
    // written whatever it holds.
    std::function<bool(const CDBResult&)> writeIf;
    // Guards the task's scoring rows while the task is marked for rescoring.
    CMutex* scoringLock = nullptr;
    const Flight::RaceOutput* analysis = nullptr;
    TrackPoint* from = nullptr;
    std::string pilotName;    // in the report line
    std::string pilotNumber;  // in the trace lines

    // Out: the flight's verification text and the operator's report line.
    std::string text;
    std::string report;
    // Out: writeIf refused the row; nothing was written and the texts are empty.
    bool passedOver = false;
};

class CDBResult : public CDBResultBase {
public:
    static constexpr std::string_view kReturnTracker = "RETURN TRACKER";
    // The tables whose rows belong to one result, keyed by its resPk.
    static constexpr std::array<const char*, 7> kDependentTables = {
        "tblAdjust", "tblIncident", "tblRemind", "tblVersion", "tblTracker", "tblLevelCall", "tblPoints"};

    explicit CDBResult(Database* database);

    std::string GetDefaultSQL() const override { return "[tblResult]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_resPk; }
    void SetPk(int key) override { m_resPk = NewKey(key); }
    std::string GetPkName() const override { return "resPk"; }
    std::string GetName() override { return "Result"; }
    // The pilot's short name.
    std::string GetShortName() override;
    // Every row that belongs to the result: its points and their use in the overall rows, its
    // adjustments, incidents, reminders, track versions and live positions, and the pilot map
    // row that names it.
    void DeleteDependents(ExplorerLink* explorer) override;

    void OpenForTask(int taskKey);
    void OpenForTaskPilot(int taskKey, int pilotKey);
    int DeleteForTask(int taskKey);
    // One empty row per task of the event for the pilot; per pilot registered with an
    // instrument in the event for the task. Each returns the number of rows inserted.
    int InsertForPilot(int eventKey, int pilotKey);
    int InsertFromGps(int eventKey, int taskKey);
    bool EventChecksLiveTracking();
    // Appends the trackers more than one result of the task holds; true when there are any.
    bool CheckTrackers(std::string& report, std::string_view indent, int taskKey);

    // Sets the real state by hand (NYP, ABS, DNF or MIN), in one edit and update.
    void ResetToTracker(ResultType type);

    // ---- Rows that hang on a result (adjustment, incident, reminder), each marked by a flag
    // Toggles the row's kind on the current result: one with the flag loses its rows of the
    // row's table, the flag and the alsoCleared bits; one without gets a new row made from it
    // (fill completes it before it is written) and the flag. One transaction. The new row's
    // key, 0 when the rows were removed.
    int ToggleDependentRow(CDBObject& row, int flag, int alsoCleared = 0,
                           const std::function<void(CDBObject&)>& fill = {});
    // The same on the result of the key; none when there is no such result.
    static std::optional<int> ToggleDependentRow(Database& database, int resultKey, CDBObject& row, int flag,
                                                 int alsoCleared = 0);

    // How many of the results that condition (SQL on tblResult with one parameter, key)
    // selects a pilot flew or was marked in: did not fly and above.
    static int CountDecided(Database& database, std::string_view condition, int key);
    // Drops the result's definition stamp: no verification of the task as it stands reached it
    // (its track is gone), so it belongs to the task's stamp (CDBTask::StampResultsTaken).
    static void ForgetVerification(Database& database, int resultKey);

    // ---- From a verified flight
    // Verifies the flight and writes it into the live or real state of the current row, as the
    // edit reads it afresh (a live update writes the real columns only while the real state is
    // still empty); marks the task for rescoring when the real state changed. False in the second
    // live mode when the flight is not longer than the stored distance, and when writeIf
    // refused the row.
    bool UpdateFromFlight(ResultTaskLink& taskRecord, Task& task, Flight& flight, FlightUpdate& update);
    static ResultType TypeFromFlight(const Flight& flight, int minDistance);
    static int FlagsFromFlight(const Flight& flight, int oldFlags);
    int GetFlightFlags(const Flight& flight) const { return FlagsFromFlight(flight, m_resFlags); }
    int GetLiveFlags(const Flight& flight, int allowedGap) const;
    int GetSecondLiveFlags(const Flight& flight) const;

    // ---- Live state
    // Which of a pilot's live-state rows of a task to find; never an absent one.
    struct LiveRows {
        bool trackerOnly = false;   // only rows with a tracker
        bool includeEnded = false;  // also rows already live and no longer flying
    };
    enum class LiveStart { Resume, Reset };

    void OpenLive(int taskKey, int pilotKey, LiveRows rows);
    // The key of the row a live run starts from (0 when none). A reset takes the row whatever
    // its live state and clears that state and its level calls; the caller removes the pilot's
    // live track files.
    int DeleteLive(int taskKey, int pilotKey, bool trackerOnly, LiveStart start);

    // ---- Exchange (CDBResultExchange.cpp)
    // Appends the task's "FsParticipants" to parent, the current time (now, UTC) as the time of
    // writing; a null node when the task has no result of a type above NYP. Flown pilots
    // without a stored track or flight-result file are left out. scores: the task's scoring,
    // by result key (none where the task could not be scored).
    XmlNode ExportFs(const XmlNode& parent, int taskKey, TrackStore& tracks, const COleDateTime& now,
                     const std::map<int, FsScore>& scores);
    // The results of every task of an FS competition element, in one transaction: a row per
    // participant of the competition, filled from the task's participant as FS scored it, with
    // the track from the folder the task names (relative to the FS file's folder) stored for
    // verifying here. Answers the warnings for the scorer. Throws FileException, naming the
    // pilot, when a task's participant is not one of the competition's; nothing is then
    // imported.
    std::vector<std::string> ImportFs(const XmlNode& competition, const std::filesystem::path& folder,
                                      TrackStore& tracks);
    // The results of an older database, read by reader in the current terms, copied under their
    // keys; the origin becomes the nation the older origin's nation maps to (oldOrigins reads
    // the older origins), and the older penalty an adjustment.
    void ImportFrom(CDBResult& reader, CDBOrigin& oldOrigins);
    // What a reader of older results carries beyond the row: its penalty as an adjustment.
    struct OlderAdjustment {
        int type = 0;  // CDBAdjust kind; 0: none
        int value = 0;
        std::string comment;
    };
    virtual OlderAdjustment GetOlderAdjustment() const { return {}; }

    int m_resAltMax;
    int m_resAltManual;
    int m_resReached;
    int m_resMaxLift;
    int m_resMaxSink;
    int m_resTracker;
    TIMESTAMP_STRUCT m_resLandTime;
    // The task's definition stamp the real state was verified against (CDBTask::DefinitionStamp);
    // empty for a result never verified here.
    std::string m_resVerified;

private:
    int InsertRows(std::string_view head, std::string_view tail, const DBParams& params);
    // The pilot's glider, harness, origin and attributes, which the scoring queries join.
    void TakeEquipmentOf(const CDBPilot& pilot);
};
