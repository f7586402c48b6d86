#include "aerotally/doc/DocWorkers.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr std::array kWaitedFor = {WorkerKind::SmsServer, WorkerKind::LiveTracker, WorkerKind::Animator,
                                   WorkerKind::Uploader};

std::string ListLine(WorkerKind kind, const DocWorker& worker)
{
    if (kind == WorkerKind::SmsServer || kind == WorkerKind::LiveTracker)
        return text::Format("- %s (%s)\r\n", WorkerName(kind), worker.StatusText());
    return text::Format("- %s\r\n", WorkerName(kind));
}

}  // namespace

std::string_view WorkerName(WorkerKind kind)
{
    switch (kind) {
    case WorkerKind::SmsServer: return "SMS Server";
    case WorkerKind::LiveTracker: return "Live Tracking";
    case WorkerKind::Animator: return "Animation";
    case WorkerKind::PortMonitor: return "Port Monitor";
    case WorkerKind::Uploader: return "FTP Connection";
    }
    return {};
}

void DocWorkers::Attach(WorkerKind kind, std::shared_ptr<DocWorker> worker)
{
    std::lock_guard lock(m_mutex);
    m_workers[Slot(kind)] = std::move(worker);
}

std::shared_ptr<DocWorker> DocWorkers::Get(WorkerKind kind) const
{
    std::lock_guard lock(m_mutex);
    return m_workers[Slot(kind)];
}

bool DocWorkers::AnyExists() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& worker : m_workers) {
        if (worker)
            return true;
    }
    return false;
}

bool DocWorkers::AnyWaitedForExists() const
{
    for (const WorkerKind kind : kWaitedFor) {
        if (Exists(kind))
            return true;
    }
    return false;
}

void DocWorkers::Toggle(WorkerKind kind, const std::function<std::shared_ptr<DocWorker>()>& create)
{
    std::shared_ptr<DocWorker> worker = Get(kind);
    if (worker && worker->SignalStop())
        return;
    if (!worker) {
        worker = create();
        if (!worker)
            return;
        Attach(kind, worker);
    }
    worker->RunOnNewThread();
}

void DocWorkers::Free(WorkerKind kind, bool stop)
{
    const std::shared_ptr<DocWorker> worker = Get(kind);
    if (!worker)
        return;
    if (stop && worker->Stop())
        return;
    if (worker->StoppedByRequest()) {
        std::lock_guard lock(m_mutex);
        if (m_workers[Slot(kind)] == worker)
            m_workers[Slot(kind)].reset();
    }
}

void DocWorkers::StartPortMonitor(std::shared_ptr<DocWorker> monitor)
{
    std::lock_guard lock(m_mutex);
    auto& running = m_workers[Slot(WorkerKind::PortMonitor)];
    if (running) {
        running->Stop();
        m_nextMonitor = std::move(monitor);
        return;
    }
    running = std::move(monitor);
    running->RunOnNewThread();
}

void DocWorkers::SignalPortMonitorStop()
{
    std::lock_guard lock(m_mutex);
    m_nextMonitor.reset();
    if (const auto& running = m_workers[Slot(WorkerKind::PortMonitor)])
        running->Stop();
}

void DocWorkers::ThreadEnded(WorkerKind kind)
{
    if (kind == WorkerKind::PortMonitor) {
        std::lock_guard lock(m_mutex);
        auto& slot = m_workers[Slot(kind)];
        slot = std::exchange(m_nextMonitor, nullptr);
        if (slot)
            slot->RunOnNewThread();
    } else if (kind == WorkerKind::Uploader) {
        std::lock_guard lock(m_mutex);
        m_workers[Slot(kind)].reset();
    } else {
        Free(kind, false);
    }
    MainWindowLinkService::Get().PostWorkerFinished(WorkerName(kind));
}

void DocWorkers::WaitWhile(const std::function<bool()>& busy, const WaitCursor& waitCursor)
{
    if (!busy())
        return;
    if (waitCursor)
        waitCursor(true);
    for (int i = 0; i < kWaits && busy(); ++i)
        CurrentClock().Sleep(kWaitSeconds);
    if (waitCursor)
        waitCursor(false);
}

bool DocWorkers::StopAll(DeferredAction action, std::string_view text, const WaitCursor& waitCursor)
{
    Free(WorkerKind::SmsServer, true);
    Free(WorkerKind::LiveTracker, true);
    Free(WorkerKind::Animator, true);
    SignalPortMonitorStop();
    if (const auto uploader = Get(WorkerKind::Uploader))
        uploader->Stop();
    {
        std::lock_guard lock(m_mutex);
        m_pending = {action, std::string(text)};
    }

    WaitWhile([this] { return AnyWaitedForExists(); }, waitCursor);
    const std::string running = RunningList();
    if (!running.empty()) {
        ShowMessage("The following threads have been signalled to stop, but are still running:\r\n" + running +
                    "\r\nThis database can be closed once they have completed.");
    }
    if (AnyExists())
        return false;
    ClearPending();
    return true;
}

bool DocWorkers::StopAnimator(const WaitCursor& waitCursor)
{
    Free(WorkerKind::Animator, true);
    WaitWhile([this] { return Exists(WorkerKind::Animator); }, waitCursor);
    if (!Exists(WorkerKind::Animator))
        return true;
    ShowMessage("The animator was signalled to stop when still running.");
    return false;
}

std::string DocWorkers::RunningList() const
{
    std::string list;
    for (const WorkerKind kind : kWaitedFor) {
        if (const auto worker = Get(kind))
            list += ListLine(kind, *worker);
    }
    return list;
}

std::optional<PendingAction> DocWorkers::Pending() const
{
    std::lock_guard lock(m_mutex);
    if (m_pending.action == DeferredAction::None)
        return std::nullopt;
    return m_pending;
}

std::optional<PendingAction> DocWorkers::TakePendingWhenIdle()
{
    if (AnyExists())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_pending.action == DeferredAction::None)
        return std::nullopt;
    return std::exchange(m_pending, PendingAction{});
}

void DocWorkers::ClearPending()
{
    std::lock_guard lock(m_mutex);
    m_pending = {};
}
