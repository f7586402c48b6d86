#pragma once
// The long-running workers the document owns (SMS server, live tracker, animator, port monitor,
// upload worker), one slot each, and their threads. Each kind is one job of the document's jobs:
// a worker's thread runs only under a lease of its kind, and is joined on the interface thread
// before the lease is given back, so the close, open, new file and quit stop the workers by the
// jobs' one rule (a question while one has an item in hand, one bounded wait, a refusal naming
// the one that did not end).
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/DocJobs.h"

enum class WorkerKind { SmsServer, LiveTracker, Animator, PortMonitor, Uploader };

// The worker's title in lists and on the status bar ("SMS Server", "Live Tracking", ...).
std::string_view WorkerName(WorkerKind kind);

// A worker as the document sees it. Its thread is one of DocWorkers::RunThread.
class DocWorker {
public:
    virtual ~DocWorker() = default;
    // Asks the worker to end after the item in hand and marks it stopped by request; true when
    // its thread still runs.
    virtual bool Stop() = 0;
    // Whether the last Stop asked it to end (a worker that ended on its own keeps its slot).
    virtual bool StoppedByRequest() const = 0;
    // Clears the keep-running flag; true when it was set (the worker was running).
    virtual bool SignalStop() = 0;
    // Sets the keep-running flag and runs the worker on a thread of DocWorkers::RunThread; false
    // when no thread of it runs (a stop of the document's jobs is asked).
    virtual bool RunOnNewThread() = 0;
    // Whether the worker is in the middle of an item (a message, a poll, a transfer) that a stop
    // lets it finish; one that only waits for work is stopped without a question.
    virtual bool ItemInHand() const { return false; }
    // Shown in the list of workers still running (the servers give their state).
    virtual std::string StatusText() const { return {}; }
};

class DocWorkers {
public:
    // Shows (true) or removes (false) the wait cursor while the animator is waited for.
    using WaitCursor = std::function<void(bool)>;
    static constexpr int kWaits = 10;
    static constexpr double kWaitSeconds = 0.1;

    explicit DocWorkers(DocJobs& jobs);
    // Stops the workers and joins their threads (JoinAll).
    ~DocWorkers();
    DocWorkers(const DocWorkers&) = delete;
    DocWorkers& operator=(const DocWorkers&) = delete;

    // Stores a started worker in its empty slot.
    void Attach(WorkerKind kind, std::shared_ptr<DocWorker> worker);
    // Empties the kind's slot when it still holds worker.
    void Detach(WorkerKind kind, const std::shared_ptr<DocWorker>& worker);
    std::shared_ptr<DocWorker> Get(WorkerKind kind) const;
    bool Exists(WorkerKind kind) const { return Get(kind) != nullptr; }
    bool AnyExists() const;
    // The services whose threads run: those the launcher makes without a form (SMS server, live
    // tracking, upload worker), and the port monitor while its form can make another. The
    // animator belongs to its view.
    std::vector<WorkerKind> RunningServices() const;
    // Whether a thread of the kind has yet to end.
    bool ThreadRunning(WorkerKind kind) const;
    // The kind as one of the document's jobs.
    const DocJob& Job(WorkerKind kind) const;

    // Start of a process worker from its form: a running worker is signalled to stop (a second
    // Start stops it); otherwise the worker, made by create when there is none, runs again on a
    // new thread.
    void Toggle(WorkerKind kind, const std::function<std::shared_ptr<DocWorker>()>& create);
    // With stop: asks the worker to end. Frees it when it is no longer running and was stopped by
    // request; a running worker is freed as its thread ends.
    void Free(WorkerKind kind, bool stop);
    // Runs the monitor of a newly shown port-row form. A monitor of an earlier form still running
    // is told to stop, and the new one starts when the old one has ended: nobody waits for it.
    void StartPortMonitor(std::shared_ptr<DocWorker> monitor);
    // The form is left: its monitor (or the one waiting to start) is told to stop.
    void SignalPortMonitorStop();
    // Makes the monitors of the port-row form shown, which owns it: a monitor a stop stopped while
    // the file stays open (a refused leave, a quit the program went on from) is made anew by it.
    using MonitorMaker = std::function<std::shared_ptr<DocWorker>()>;
    void SetPortMonitorMaker(std::weak_ptr<const MonitorMaker> make);
    // Runs a new monitor of the form still shown, if there is one.
    void RemakePortMonitor();

    // Runs body on a thread of the kind under a lease of the document's jobs; false, running
    // nothing, once a stop of them is asked. As the body ends the slot is freed as the kind's
    // rule says (the port monitor gives way to the one waiting, the upload worker and a process
    // stopped by request go) and the main window is told.
    bool RunThread(WorkerKind kind, std::function<void()> body);
    // On the interface thread, when a worker's thread has told its end: joins the threads that
    // have ended and gives back their leases.
    void Reap();
    // Once the jobs' stop has let the file go: stops and frees the workers left in their slots
    // (a paused process, the animator, a monitor that could not start).
    void Clear();
    // The document is going: stops every worker and waits for their threads, however long.
    void JoinAll();

    // Stops the animator when its form is left, waiting up to kWaits × kWaitSeconds; warns and
    // gives false when it still runs.
    bool StopAnimator(const WaitCursor& waitCursor = {});

private:
    class KindJob;
    struct Thread;
    static constexpr std::size_t kKinds = 5;
    static std::size_t Slot(WorkerKind kind) { return static_cast<std::size_t>(kind); }

    void ThreadEnded(WorkerKind kind);
    // Asks the kind's worker to end after the item in hand.
    void StopKind(WorkerKind kind);
    // Joins the ended threads, of the kind or of all; with wait, every thread, once it ends.
    void Join(std::optional<WorkerKind> kind, bool wait);
    // "SMS Server (Waiting for messages)", "FTP Connection".
    std::string JobName(WorkerKind kind) const;

    DocJobs& m_jobs;
    std::array<std::unique_ptr<KindJob>, kKinds> m_kindJobs;
    mutable std::mutex m_mutex;  // slots
    std::array<std::shared_ptr<DocWorker>, kKinds> m_workers;
    std::shared_ptr<DocWorker> m_nextMonitor;
    std::weak_ptr<const MonitorMaker> m_makeMonitor;
    // Whether the monitor's thread has yet to end: its end starts the one waiting.
    bool m_monitorRunning = false;
    mutable std::mutex m_threadsMutex;
    std::list<Thread> m_threads;
};
