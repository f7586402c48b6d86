/*
 * Maps a process state to the controls of a form, and takes a typed interval as long as no process
 * is attached.
 */
#include "aerotally/ui/live/ProcessFormState.h"

// Controls not named in a case fall back to false, so a stopped process shows Start with
// everything disabled.
ProcessControls ProcessFormState::ForState(ProcessState state)
{
    switch (state) {
    case ProcessState::Idle: return {.startCaption = "Start", .intervalEnabled = true, .startEnabled = true};
    case ProcessState::Running: return {.startCaption = "Pause", .startEnabled = true};
    case ProcessState::Paused:
        return {.startCaption = "Continue", .intervalEnabled = true, .startEnabled = true, .finishEnabled = true};
    case ProcessState::Stopped: break;
    }
    return {.startCaption = "Start"};
}

bool ProcessFormState::TypeInterval(int interval)
{
    if (m_attached)
        return false;
    m_interval = interval;
    return true;
}
