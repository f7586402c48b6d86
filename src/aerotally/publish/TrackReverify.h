#pragma once
// Reverification of a task's stored tracks as a results-form job: every result's track is
// verified again against the task as it now stands and written into the result. The workers
// share the task's results; the closer reports the live tracks it left out.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "aerotally/publish/ResultJob.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "platform/OleDateTime.h"

class CDBPilot;
class CDBResult;
class CMutex;
class CompetitionFolder;
class Database;
class ExplorerLink;
class Flight;
class IGCFile;
class Task;
class TrackStore;
struct TrackOwner;

struct ReverifyOptions {
    bool liveData = false;       // "Live Data: "
    bool scoreFromLive = false;  // "Score From LT: "
    bool leadingData = false;    // "Export Leading Data:"

    bool UseLiveTracks() const { return liveData || scoreFromLive; }
    bool LiveOnly() const { return liveData && !scoreFromLive; }
};

// Where the task's leading coefficient is measured: the fixed window (start open to ES close)
// or the span of the pilots' leading times, from the default method's totals.
struct LeadingWindow {
    COleDateTime start;
    COleDateTime end;

    static LeadingWindow ForTask(Database& database, int taskKey);
    int Seconds() const;
};

// The flags that decide whether "Score From LT: " turns a live track into a real result:
// excluded from scores, still flying (no landing), gaps, anomalies ignored.
int LiveTrackFlags(int resultFlags);
// A landed live track without gaps, or one whose gaps are ignored, of a result in the scores.
inline bool IsUsableLiveTrack(int resultFlags)
{
    const int flags = LiveTrackFlags(resultFlags);
    return flags == 0 || flags == ResultFlag::kIgnoreAnomalies;
}

class TrackReverify : public JobWork {
public:
    static constexpr std::string_view kNotVerifiable = "The task is incorrectly set up and cannot be verified.";
    static constexpr const char* kNothingReverified = "Nothing was reverified.";

    enum class Setup { NoTurnpoints, NotVerifiable, Ready };

    // recordLock: the document's lock of result rows written from worker threads. explorer may
    // be null.
    TrackReverify(Database& database, CMutex& recordLock, const CompetitionFolder& folder, TrackStore& tracks,
                  ExplorerLink* explorer, int taskKey, ReverifyOptions options);
    ~TrackReverify() override;

    // Places the tracks left staged whose results were written and settles a renumber left midway
    // (and says so), opens the task and builds a trial verification task; counts the task's
    // results. Throws DBException when the renumber cannot be settled (kNothingReverified).
    Setup Prepare();
    int Results() const { return m_results; }

    void RunWorker(ResultJob& job, WorkerSlot slot) override;
    // After a whole Reverify of the real results: stamps the task with the definition taken in
    // Prepare.
    void FinishWork(ResultJob& job) override;
    // With "Score From LT: ", warns of the live tracks that stayed without a real result.
    void CloseWork(ResultJob& job) override;

    // "Some live tracks were ignored:..." for the task's results, empty when none was.
    static std::string IgnoredLiveTracks(Database& database, int taskKey);

private:
    // Verifies the track's flight into the current result row; a pilot deleted meanwhile is
    // passed over. True when verified.
    bool VerifyTrack(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, IGCFile& track,
                     std::string& report);
    // The live track becomes the pilot's stored track and is verified from it, both with the row
    // read again under the record lock; a row or number changed meanwhile passes the pilot over.
    bool StoreLiveAndVerify(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot,
                            const TrackOwner& owner, IGCFile& live, std::string& report);
    // Verifies the flight into the current result row, writing the leading-data file when asked.
    // False when the pilot or the result was deleted meanwhile.
    bool VerifyFlight(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, Flight& flight,
                      std::string& report);
    void VerifyInto(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, Flight& flight,
                    std::string& report);

    Database& m_database;
    CMutex& m_recordLock;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    ExplorerLink* m_explorer;
    const int m_taskKey;
    const ReverifyOptions m_options;
    JobAirspace m_airspace;
    std::string m_definitionStamp;
    LeadingWindow m_window;
    int m_results = 0;
    // The stored tracks over which a track whose result was written still waits: their pilots are
    // passed over, their results kept as the store wrote them.
    std::set<std::string> m_waiting;
};

// Starts the reverification on the job. A task without turnpoints, or one that cannot be
// verified or prepared (the message is shown first, through the prompt), starts no worker but
// still ends the job. False while a job runs.
bool Reverify(ResultJob& job, std::unique_ptr<TrackReverify> reverify, int workers);
