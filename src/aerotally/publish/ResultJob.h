#pragma once
// A background job of a form (the results form's publishing, the task form's track import): up
// to eight workers share the job's items, then a closer waits for every worker, frees the job's
// work, queues the files the job produced for upload and reports the end. The job reports
// through JobReport, which the form implements with queued calls and tests with a recorder; no
// job thread touches a widget.
//
// Locks, in taking order: a worker's own mutex for its whole run; the form mutex (a worker's
// scoring phase, the produced-file list); the record of scorings; the document's locks inside
// these.
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "aerotally/publish/PassedOverList.h"
#include "aerotally/scoring/ScoredTasks.h"
#include "platform/Mutex.h"

class ResultJob;

// Why a job's worker passed a pilot over, in the order the job's end names them.
enum class PilotPassedOver { Deleted, NoTrack, Changed, TrackWaiting };

// What a running job shows. Called from the job's threads.
class JobReport {
public:
    virtual ~JobReport() = default;
    // A job begins: controls off, the form may not be left, progress 0 of steps, status lines
    // and log cleared.
    virtual void JobStarted(int steps) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetStatus(int worker, const std::string& text) = 0;
    virtual void AppendLog(const std::string& text) = 0;
    // Whether the produced files go to the web site; asked once, as the job ends.
    virtual bool UploadRequested() = 0;
    // The job has ended: controls on, the form may be left; the warnings its threads raised
    // are shown now, on the user interface's thread.
    virtual void JobEnded(const std::vector<std::string>& warnings) = 0;
};

// Which items a worker handles: worker index of workers takes the items whose number modulo
// workers is index. Its thread parameter is workers × 256 + index.
struct WorkerSlot {
    int workers = 1;
    int index = 0;

    static constexpr int kParameterBase = 256;
    int Parameter() const { return workers * kParameterBase + index; }
    static WorkerSlot FromParameter(int parameter) { return {parameter / kParameterBase, parameter % kParameterBase}; }
    bool Handles(int item) const { return item % workers == index; }
};

// The work of one job, run by each worker; freed by the closer once every worker has ended.
class JobWork {
public:
    virtual ~JobWork() = default;
    virtual void RunWorker(ResultJob& job, WorkerSlot slot) = 0;
    // On the closer, once every worker has ended and before the produced files are queued: the
    // job's single output file, made of the work of all its workers.
    virtual void FinishWork(ResultJob& /*job*/) {}
    // On the closer, once every worker has ended and the produced files were queued: what the
    // job writes from the work of all its workers, before the job is reported ended.
    virtual void CloseWork(ResultJob& /*job*/) {}
    // For the report of a stop before the end: what FinishWork and CloseWork would have made
    // ("The Google Earth file ... was not saved."), empty when nothing.
    virtual std::string NotMadeWhenStopped() const { return {}; }
    // Whether FinishWork indexes the produced files.
    virtual bool IndexesItsFiles() const { return false; }
};

class ResultJob {
public:
    static constexpr int kMaxWorkers = 8;
    static constexpr const char* kPassedOver = "These pilots were passed over: they were deleted while the job ran.";
    static constexpr const char* kNoTrackFound =
        "These pilots were passed over: no track of theirs was found. Their results stand as they were, not "
        "verified against the task as it now stands: import a pilot's track (Import Track) to verify his result.";
    static constexpr const char* kChangedMeanwhile =
        "These pilots were passed over: their result or number changed while the job ran; their tracks were left "
        "as they were.";
    static constexpr const char* kTrackWaiting =
        "These pilots were passed over: a track of theirs whose result was written has not taken its place yet "
        "(said above). Their results stand as that track's store wrote them: once it is placed, Reverify again.";
    // The stop report's list of the files written before the stop, with what was not done with
    // them where the job would have: ", but are neither in the index nor uploaded", ", but are
    // not in the index" or ", but are not uploaded".
    static constexpr const char* kWrittenBeforeTheStop = "These files were written before the stop%s:";
    // A job's single file that a stop left unmade: its kind and path; a file at the path is an
    // earlier run's, and is said to be.
    static constexpr const char* kNotSaved = "The %s %s was not saved.";
    static constexpr const char* kEarlierKept = " The file there is from an earlier run.";
    static std::string NotSaved(std::string_view kind, const std::string& path);
    // False when the file could not be queued (no connection to the web server).
    using UploadQueue = std::function<bool(const std::string& path)>;

    // Produced files go to queue (the document's upload queue) when the report asks for it.
    ResultJob(JobReport& report, UploadQueue queue);
    // Waits for a running job.
    ~ResultJob();
    ResultJob(const ResultJob&) = delete;
    ResultJob& operator=(const ResultJob&) = delete;

    // One worker when asked not to run in parallel, else one per processor up to eight.
    static int WorkerCount(bool noParallel, int processors)
    {
        return noParallel ? 1 : std::clamp(processors, 1, kMaxWorkers);
    }

    // Begins a job of steps progress steps and starts workers threads on the work (none when
    // its preconditions failed), then the closer. False, starting nothing, while a job runs.
    bool Start(int steps, int workers, std::unique_ptr<JobWork> work);
    bool IsRunning() const { return m_running; }
    // Waits until the running job, if any, has ended.
    void Wait();
    // Asks the running job to stop: its workers end after the item in hand, and nothing made
    // of the work of all of them (a KMZ or ZIP file, an index) is written or uploaded. Until
    // the next job starts, the job stands as stopped.
    void Stop()
    {
        m_stopping = true;
        if (m_running)
            m_stoppedBeforeItsEnd = true;
    }
    bool StopRequested() const { return m_stopping; }
    // Whether a stop reached the last job before its end, which then reports it as stopped. Its
    // work may have been whole already (the stop came while the file of all of it was made),
    // and is then finished as if no stop had come; a stop of a job that has ended counts for
    // nothing.
    bool StoppedBeforeItsEnd() const { return m_stoppedBeforeItsEnd; }

    // ---- For the workers
    void Step();
    void SetStatus(const WorkerSlot& slot, const std::string& text) { m_report.SetStatus(slot.index, text); }
    void Log(const std::string& text) { m_report.AppendLog(text); }
    // A warning for the user, shown once when the job ends.
    void Warn(std::string text);
    // A page the job could not write (a full disk, a file that cannot be created, rows that
    // are missing): the end of the job names every one.
    void NotWritten(std::string path);
    // A pilot the worker passed over (his record was deleted while the worker had him in hand,
    // or his track was not found): the end of the job names every one under its reason.
    void PassedOver(std::string pilot, PilotPassedOver why = PilotPassedOver::Deleted);
    // Serialises the workers' scoring phases and the produced-file list.
    CMutex& FormMutex() { return m_formMutex; }
    // The task scorings of every job run here: the standings' jobs take what the task pages'
    // jobs scored as done unless the file changed since.
    ScoredTasks& Scorings() { return m_scorings; }
    // Adds a file to the list, under the form mutex.
    void AddProducedFile(std::string path);

    // The files of the job last run, in the order they were added.
    std::vector<std::string> ProducedFiles() const;

    // Runs release on a low-priority thread of its own, so that freeing a job's large data
    // does not hold up the job's end; the next release, Wait and the job's end wait for it.
    void ReleaseInBackground(std::function<void()> release);
    // Waits until the last release has run.
    void WaitForRelease();

private:
    static constexpr int kCloserNiceness = 5;
    static constexpr int kReleaseNiceness = 10;

    void RunWorker(WorkerSlot slot);
    void Close(double startTime);
    // Runs a step of the work; an error it throws ends the job's output, not the program: the
    // user is told, and nothing made from the unfinished work is written or uploaded.
    void RunGuarded(const std::function<void()>& step);
    // What the job's end shows: the warnings, then the pages not written and the pilots passed
    // over.
    std::vector<std::string> TakeWarnings();
    void QueueProducedFiles();
    // What a stop before the end leaves: the files written and what was not done with them, and
    // what was not made.
    void ReportStop(const JobWork& work);

    JobReport& m_report;
    UploadQueue m_queue;
    std::array<CMutex, kMaxWorkers> m_workerMutexes;
    mutable CMutex m_formMutex;
    std::unique_ptr<JobWork> m_work;
    std::vector<std::thread> m_workers;
    std::thread m_closer;
    std::thread m_releaser;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_stoppedBeforeItsEnd = false;
    int m_steps = 0;
    std::atomic<int> m_progress = 0;
    std::vector<std::string> m_producedFiles;  // under the form mutex
    std::mutex m_warningsMutex;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_notWritten;  // under the warnings mutex
    PassedOverList<PilotPassedOver> m_passedOver;
    ScoredTasks m_scorings;
};
