#pragma once
// A background process: a worker of the document that repeats one cycle of work on a thread of
// its own, with an interval between cycles, until it is paused or finished. It reports to the
// observer of the form that shows it or, without one, to the main window's status bar.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "aerotally/doc/DocWorkers.h"
#include "aerotally/live/ProcessObserver.h"

class CAerotallyDoc;

class CProcess : public DocWorker, public std::enable_shared_from_this<CProcess> {
public:
    CProcess(CAerotallyDoc& doc, WorkerKind kind, std::shared_ptr<ProcessObserver> observer);
    ~CProcess() override;
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // The process's own title on the status bar ("SMS Server", "Live Tracking", "Animation").
    virtual std::string_view Title() const = 0;

    // DocWorker. Stop marks the process stopped (state 3) and asks it to end; true while its
    // thread still runs, which then frees it.
    bool Stop() override;
    bool StoppedByRequest() const override { return m_stoppedByRequest; }
    bool SignalStop() override;
    // Sets the keep-running flag and runs on a new thread, or lets the thread that is still
    // finishing its last cycle carry on, so that two threads never run one process.
    bool RunOnNewThread() override;
    // A cycle is under way.
    bool ItemInHand() const override { return m_inHand; }
    std::string StatusText() const override;

    // Takes the attached form's event key and interval and shows state 1. Subclasses that
    // refuse the run call SetAbort.
    virtual void Start();
    // The worker-thread body; returns the stopped-by-request flag.
    virtual bool Run();
    // Ends a run before its first cycle: state 3, to be deleted.
    bool Abort();
    // Runs again after a pause without a second Start.
    void SetRunning() { m_keepRunning = true; }
    void Resume();

    // Reporting, from the worker thread.
    virtual void ShowStatus(const std::string& text, LogKind kind);
    virtual void Log(const std::string& text, LogKind kind);
    virtual void Report(const std::string& text, LogKind kind);
    void ShowCountdown(int seconds);
    void SetState(ProcessState state);
    void InitProgress(int lower, int upper);
    void SetProgress(int position);
    void StepProgress(int step);
    void FillProgress();
    // Reports what a cycle threw; a fatal one is shown in an error box and ends the process.
    void HandleException(const std::exception& error, bool fatal);

    // The form that shows the process attaches its observer while shown and detaches it when
    // left; detaching an observer that is no longer attached changes nothing.
    void AttachObserver(std::shared_ptr<ProcessObserver> observer);
    void DetachObserver(const ProcessObserver* observer);

    WorkerKind Kind() const { return m_kind; }
    ProcessState State() const { return m_state; }
    bool KeepRunning() const { return m_keepRunning; }
    bool AbortRequested() const { return m_abort; }
    int EventKey() const { return m_eventKey; }
    int TaskKey() const { return m_taskKey; }
    int Interval() const { return m_interval; }
    void SetInterval(int interval) { m_interval = interval; }

protected:
    // Marks a cycle under way for its scope.
    class InHand {
    public:
        explicit InHand(CProcess& process) : m_process(process) { m_process.m_inHand = true; }
        ~InHand() { m_process.m_inHand = false; }
        InHand(const InHand&) = delete;
        InHand& operator=(const InHand&) = delete;

    private:
        CProcess& m_process;
    };

    // One cycle of work. A cycle that ends the run clears the keep-running flag (EndRun), and
    // also marks the process for deletion when it is not to run again.
    virtual bool Cycle() = 0;
    // Runs Cycle and reports what it throws as fatal.
    void GuardedCycle();
    // Runs work and reports what it throws as fatal; false when it threw.
    bool Guarded(const std::function<bool()>& work);
    void EndRun(bool deleteAfter);
    void SetAbort() { m_abort = true; }
    void SetTaskKey(int taskKey) { m_taskKey = taskKey; }
    void SetEventKey(int eventKey) { m_eventKey = eventKey; }
    std::shared_ptr<ProcessObserver> Observer() const;
    CAerotallyDoc& Document() const { return m_doc; }

private:
    // After Run: true when a Continue came while it was ending, so the same thread runs on.
    bool RunAgainOrEnd();

    CAerotallyDoc& m_doc;
    const WorkerKind m_kind;
    mutable std::mutex m_mutex;  // observer, status text, thread flag
    std::shared_ptr<ProcessObserver> m_observer;
    std::string m_statusText;
    bool m_threadRunning = false;
    std::atomic<ProcessState> m_state = ProcessState::Idle;
    std::atomic<int> m_eventKey = 0;
    std::atomic<int> m_taskKey = 0;
    std::atomic<int> m_interval = 0;
    std::atomic<bool> m_abort = false;
    std::atomic<bool> m_stoppedByRequest = false;
    std::atomic<bool> m_keepRunning = false;
    std::atomic<bool> m_inHand = false;
};
