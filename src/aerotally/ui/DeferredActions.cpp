/*
 * Holds a single action number with its text until the workers have ended, then hands it to the
 * Performer; a later SetDeferred replaces the earlier action.
 */
#include "aerotally/ui/DeferredActions.h"

#include "platform/Trace.h"

void DeferredActions::SetDeferred(int action, std::string_view text)
{
    Trace("SetDeferred (%d)\r\n", action);
    m_action = action;
    // Copied, since the characters behind the view may be gone when the last worker ends.
    m_text = std::string(text);
}

void DeferredActions::OnWorkerFinished(int workersStillRunning, Performer& performer)
{
    Trace("Thread finished\r\n");
    // Repeating the action while other workers run would only be refused again.
    if (m_action != kNone && workersStillRunning > 0) {
        Trace("DoDeferred (%d) waits for %d workers\r\n", m_action, workersStillRunning);
        return;
    }
    DoDeferred(performer);
}

void DeferredActions::DoDeferred(Performer& performer)
{
    Trace("DoDeferred (%d)\r\n", m_action);
    switch (m_action) {
    case kCloseProgram: performer.CloseProgram(); break;
    case kNewDatabase: performer.NewDatabase(); break;
    case kOpenDatabase: performer.OpenDatabase(m_text); break;
    case kCloseDocument: performer.CloseDocument(); break;
    // kNone lands here too, so a worker ending with nothing pending only leaves trace lines.
    default: Trace("Bad deferred action: %d\r\n", m_action); break;
    }
}
