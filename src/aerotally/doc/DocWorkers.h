#pragma once
// The long-running workers the document owns (SMS server, live tracker, animator, port monitor,
// upload worker), one slot each, and the protocol that stops them all before a competition is
// opened or closed. An action refused because a worker still runs stays pending and is carried
// out once every worker has reported its end.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

enum class WorkerKind { SmsServer, LiveTracker, Animator, PortMonitor, Uploader };

// The worker's title in lists and on the status bar ("SMS Server", "Live Tracking", ...).
std::string_view WorkerName(WorkerKind kind);

// What waits for the workers to end: 1 close the program, 2 new database, 3 open the database
// named by the text, 4 close the document.
enum class DeferredAction { None = 0, CloseProgram = 1, NewDatabase = 2, OpenDatabase = 3, CloseDocument = 4 };

struct PendingAction {
    DeferredAction action = DeferredAction::None;
    std::string text;
};

// A worker as the document sees it. The worker runs on a thread of its own that keeps a
// reference to it, and calls DocWorkers::ThreadEnded as the last thing it does.
class DocWorker {
public:
    virtual ~DocWorker() = default;
    // Asks the worker to end after its current cycle and marks it stopped by request; true when
    // its thread still runs.
    virtual bool Stop() = 0;
    // Whether the last Stop asked it to end (a worker that ended on its own keeps its slot).
    virtual bool StoppedByRequest() const = 0;
    // Clears the keep-running flag; true when it was set (the worker was running).
    virtual bool SignalStop() = 0;
    // Sets the keep-running flag and runs the worker on a new thread.
    virtual void RunOnNewThread() = 0;
    // Shown in the list of workers still running (the servers give their state).
    virtual std::string StatusText() const { return {}; }
};

class DocWorkers {
public:
    // Shows (true) or removes (false) the wait cursor while the workers are waited for.
    using WaitCursor = std::function<void(bool)>;
    static constexpr int kWaits = 10;
    static constexpr double kWaitSeconds = 0.1;

    // Stores a started worker in its empty slot.
    void Attach(WorkerKind kind, std::shared_ptr<DocWorker> worker);
    std::shared_ptr<DocWorker> Get(WorkerKind kind) const;
    bool Exists(WorkerKind kind) const { return Get(kind) != nullptr; }
    bool AnyExists() const;

    // Start of a process worker from its form: a running worker is signalled to stop (a second
    // Start stops it); otherwise the worker, made by create when there is none, runs again on a
    // new thread.
    void Toggle(WorkerKind kind, const std::function<std::shared_ptr<DocWorker>()>& create);
    // With stop: asks the worker to end. Frees it when it is no longer running and was stopped by
    // request; a running worker is freed by its thread.
    void Free(WorkerKind kind, bool stop);
    // Runs the monitor of a newly shown port-row form. A monitor of an earlier form still running
    // is told to stop, and the new one starts when the old one has ended: nobody waits for it.
    void StartPortMonitor(std::shared_ptr<DocWorker> monitor);
    // The form is left: its monitor (or the one waiting to start) is told to stop.
    void SignalPortMonitorStop();

    // Called by a worker's thread as it ends: frees the port monitor (starting the one waiting
    // for it) and the upload worker, and a process worker stopped by request; then reports the
    // end to the main window.
    void ThreadEnded(WorkerKind kind);

    // Stops every worker, waiting up to kWaits × kWaitSeconds for all but the port monitor. When
    // one still runs the list of them is shown (the port monitor is not listed), the action stays
    // pending and the result is false; otherwise the pending action is cleared.
    bool StopAll(DeferredAction action, std::string_view text, const WaitCursor& waitCursor = {});
    // Stops the animator when its form is left, waiting as StopAll does; warns and gives false
    // when it still runs.
    bool StopAnimator(const WaitCursor& waitCursor = {});

    std::optional<PendingAction> Pending() const;
    // The pending action, taken, when no worker is left; nothing otherwise.
    std::optional<PendingAction> TakePendingWhenIdle();
    void ClearPending();

    // "- SMS Server (...)\r\n" and the like for the waited-for workers still present.
    std::string RunningList() const;

private:
    static size_t Slot(WorkerKind kind) { return static_cast<size_t>(kind); }
    bool AnyWaitedForExists() const;
    // Polls up to kWaits times, kWaitSeconds apart, while busy holds.
    static void WaitWhile(const std::function<bool()>& busy, const WaitCursor& waitCursor);

    mutable std::mutex m_mutex;
    std::array<std::shared_ptr<DocWorker>, 5> m_workers;
    std::shared_ptr<DocWorker> m_nextMonitor;
    PendingAction m_pending;
};
