#pragma once
// What a process form's controls show: the captions and enabled controls of each process state,
// and the interval typed while no process is attached.
#include <string_view>

#include "aerotally/live/ProcessObserver.h"

struct ProcessControls {
    std::string_view startCaption;
    bool intervalEnabled = false;
    bool startEnabled = false;
    bool finishEnabled = false;

    bool operator==(const ProcessControls&) const = default;
};

class ProcessFormState {
public:
    static ProcessControls ForState(ProcessState state);

    bool IsAttached() const { return m_attached; }
    void SetAttached(bool attached) { m_attached = attached; }
    int Interval() const { return m_interval; }
    void SetInterval(int interval) { m_interval = interval; }
    // Start may be pressed for a detached form only with a positive interval.
    bool CanStart() const { return m_interval > 0; }
    // The interval typed in the edit: taken only while no process is attached, whose countdown
    // the edit then shows; true when it was taken.
    bool TypeInterval(int interval);

private:
    bool m_attached = false;
    int m_interval = 0;
};
