/*
 * Runs a worker's cycles at an interval on a thread of its own and passes its state, log and
 * progress to an observer that may come and go. Two flags steer it: clearing m_keepRunning alone
 * pauses the run, while m_stoppedByRequest as well makes the end final. The mutex guards the
 * thread mark, the status text and the observer pointer. An exception from a cycle is reported and
 * ends the run for good.
 */
#include "aerotally/live/CProcess.h"

#include <thread>
#include <utility>

#include "aerotally/doc/CAerotallyDoc.h"
#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

namespace {

constexpr size_t kMaxErrorText = 1000;

}  // namespace

CProcess::CProcess(CAerotallyDoc& doc, WorkerKind kind, std::shared_ptr<ProcessObserver> observer)
    : m_doc(doc), m_kind(kind), m_observer(std::move(observer))
{
}

CProcess::~CProcess()
{
    Trace("~CProcess()\r\n");
}

bool CProcess::Stop()
{
    SetState(ProcessState::Stopped);
    // Set before the loop is told to end, or Run could take the stop for a pause and report
    // Paused.
    m_stoppedByRequest = true;
    SignalStop();
    // Taken this late because SetState locks the same mutex to fetch the observer. The result
    // tells whether a thread still has to wind down.
    std::lock_guard lock(m_mutex);
    return m_threadRunning;
}

bool CProcess::SignalStop()
{
    return m_keepRunning.exchange(false);
}

bool CProcess::RunOnNewThread()
{
    std::lock_guard lock(m_mutex);
    m_keepRunning = true;
    // A thread that has left its loop but not yet ended picks the flag up in RunAgainOrEnd, so no
    // second one is started.
    if (m_threadRunning)
        return true;
    // The thread keeps the process alive until it has ended.
    m_threadRunning = m_doc.Workers().RunThread(m_kind, [self = shared_from_this()] {
        do {
            self->Run();
        } while (self->RunAgainOrEnd());
    });
    if (!m_threadRunning)
        m_keepRunning = false;
    return m_threadRunning;
}

// Decides and clears the thread mark under one lock. A restart therefore comes either before it,
// and this thread runs again, or after it, and a new thread is started; it cannot fall between.
bool CProcess::RunAgainOrEnd()
{
    std::lock_guard lock(m_mutex);
    if (m_keepRunning && !m_stoppedByRequest)
        return true;
    m_threadRunning = false;
    return false;
}

std::string CProcess::StatusText() const
{
    std::lock_guard lock(m_mutex);
    return m_statusText;
}

void CProcess::Start()
{
    SetState(ProcessState::Running);
    // Without an observer the event and interval keep their earlier values.
    if (const auto observer = Observer()) {
        const ProcessSettings settings = observer->Settings();
        m_eventKey = settings.eventKey;
        m_interval = settings.interval;
    }
}

bool CProcess::Run()
{
    if (m_abort)
        return Abort();
    SetState(ProcessState::Running);
    while (m_keepRunning) {
        {
            // Lives in its own block so that it ends with the cycle and does not span the sleep.
            const InHand cycle(*this);
            GuardedCycle();
        }
        // The interval is in milliseconds and the sleep in seconds; dividing by 1000.0 keeps the
        // fraction, so 1500 gives 1.5.
        if (m_keepRunning)
            CurrentClock().Sleep(m_interval / 1000.0);
    }
    SetState(m_stoppedByRequest ? ProcessState::Stopped : ProcessState::Paused);
    return m_stoppedByRequest;
}

bool CProcess::Abort()
{
    m_stoppedByRequest = true;
    m_keepRunning = false;
    SetState(ProcessState::Stopped);
    return true;
}

// Starts no thread; it readies the flag and, through Start, rereads the observer's settings.
void CProcess::Resume()
{
    m_keepRunning = true;
    Start();
}

void CProcess::GuardedCycle()
{
    // The cycle's result is dropped: returning false does not end the run, an exception does.
    Guarded([this] { return Cycle(); });
}

bool CProcess::Guarded(const std::function<bool()>& work)
{
    try {
        return work();
    } catch (const std::exception& error) {
        HandleException(error, true);
        return false;
    }
}

void CProcess::EndRun(bool deleteAfter)
{
    // Set first, so that the loop, once it ends, reports Stopped rather than Paused.
    if (deleteAfter)
        m_stoppedByRequest = true;
    m_keepRunning = false;
}

void CProcess::ShowStatus(const std::string& text, LogKind /*kind*/)
{
    MainWindowLinkService::Get().PostStatusText(text::Format("%s: %s", Title(), text));
}

void CProcess::Log(const std::string& text, LogKind kind)
{
    if (const auto observer = Observer())
        observer->ShowLog(text, kind);
    else
        ShowStatus(text, kind);
    Trace("%s\r\n", text);
    // Locked only now, since Observer() above takes the same mutex.
    std::lock_guard lock(m_mutex);
    m_statusText = kind == LogKind::Idle ? "idle" : text;
}

void CProcess::Report(const std::string& text, LogKind kind)
{
    Log(text, kind);
}

void CProcess::HandleException(const std::exception& error, bool fatal)
{
    std::string message = error.what();
    // A text of 1500 characters is cut to its first 1000, for the message and the log alike.
    if (message.size() > kMaxErrorText)
        message.resize(kMaxErrorText);
    if (fatal) {
        ShowMessage(message, PromptIcon::Error);
        m_keepRunning = false;
        m_stoppedByRequest = true;
    }
    Report(text::Format("Exception: '%s'.", message), LogKind::Failure);
}

void CProcess::ShowCountdown(int seconds)
{
    if (const auto observer = Observer())
        observer->ShowCountdown(seconds);
}

void CProcess::SetState(ProcessState state)
{
    m_state = state;
    if (const auto observer = Observer())
        observer->SetState(state);
}

void CProcess::InitProgress(int lower, int upper)
{
    if (const auto observer = Observer())
        observer->InitProgress(lower, upper);
}

void CProcess::SetProgress(int position)
{
    if (const auto observer = Observer())
        observer->SetProgress(position);
}

void CProcess::StepProgress(int step)
{
    if (const auto observer = Observer())
        observer->StepProgress(step);
}

void CProcess::FillProgress()
{
    if (const auto observer = Observer())
        observer->FillProgress();
}

void CProcess::AttachObserver(std::shared_ptr<ProcessObserver> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void CProcess::DetachObserver(const ProcessObserver* observer)
{
    std::lock_guard lock(m_mutex);
    // Compared first, so a form that closes late cannot detach the one attached after it.
    if (m_observer.get() == observer)
        m_observer.reset();
}

// Hands out a shared copy, which keeps the observer alive through the caller's use even if it is
// detached meanwhile, and lets the call run outside the lock.
std::shared_ptr<ProcessObserver> CProcess::Observer() const
{
    std::lock_guard lock(m_mutex);
    return m_observer;
}
