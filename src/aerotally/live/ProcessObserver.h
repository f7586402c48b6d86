#pragma once
// What a background process tells the form that shows it. The process calls these from its
// worker thread; an implementation hands the values on (the window queues them to its form) and
// never lets the process reach a widget.
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

// Process states: not yet run, running, paused (the run ended without a stop request), stopped
// (stop request, abort or fatal error; the document then deletes the process).
enum class ProcessState { Idle = 0, Running = 1, Paused = 2, Stopped = 3 };

// Kinds of a log text; each but Unchanged is also the status light a server form shows.
enum class LogKind { Unchanged = -1, Neutral = 0, Idle = 1, Working = 2, Failure = 3 };

// The form's values that a process takes when it starts.
struct ProcessSettings {
    int eventKey = 0;
    int taskKey = 0;
    int interval = 0;
    int pilotKey = 0;    // the one pilot a live tracker follows; 0 for every pilot of the task
    bool reset = false;  // a live tracker discards the task's (or pilot's) earlier live data
};

class ProcessObserver {
public:
    virtual ~ProcessObserver() = default;

    virtual ProcessSettings Settings() const = 0;
    virtual void ShowLog(const std::string& text, LogKind kind) = 0;
    virtual void SetState(ProcessState state) = 0;
    virtual void ShowCountdown(int seconds) = 0;
    // The range of the progress bar, with the position at its lower bound.
    virtual void InitProgress(int lower, int upper) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void StepProgress(int step) = 0;
    // The position at the upper bound of the range.
    virtual void FillProgress() = 0;
    // A row of the server's log, to go on top of the form's list.
    virtual void AddLogRow(const std::vector<std::string>& columns) = 0;
    // A line for the form's message box (the SMS server's texts in work and its failures).
    virtual void AddMessage(const std::string& /*line*/) {}
    // The live tracker's latest fix time (local) and the pilots it validated in its last cycle.
    virtual void ShowLastUpdate(const COleDateTime& /*latestFix*/, int /*validated*/) {}
};
