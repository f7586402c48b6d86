/*
 * Maps a process state to its button caption and flags, and accepts a typed interval only while
 * m_attached is false.
 */
#include "aerotally/ui/ProcessFormState.h"

ProcessControls ProcessFormState::ForState(ProcessState state)
{
    switch (state) {
    case ProcessState::Idle: return {"Start", true, true, false};
    case ProcessState::Running: return {"Pause", false, true, false};
    case ProcessState::Paused: return {"Continue", true, true, true};
    case ProcessState::Stopped: break;
    }
    // Reached for Stopped.
    return {"Start", false, false, false};
}

bool ProcessFormState::TypeInterval(int interval)
{
    if (m_attached)
        return false;
    m_interval = interval;
    return true;
}
