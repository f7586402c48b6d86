/*
 * Keeps at most one attached worker per kind and runs worker bodies on threads that each hold a
 * lease from the document's jobs. RunThread takes the lease and starts the thread; when the body
 * returns, ThreadEnded updates the kind's slot and posts a message to the main window, and Join
 * later joins the thread and gives the lease back. Slots and the port monitor's state are kept
 * under m_mutex, the thread list under m_threadsMutex. A KindJob per kind lets DocJobs name, stop
 * and release these workers like other jobs.
 */
#include "aerotally/doc/DocWorkers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

// A kind of worker as the document's jobs see it.
class DocWorkers::KindJob : public DocJob {
public:
    KindJob(DocWorkers& workers, WorkerKind kind) : m_workers(workers), m_kind(kind) {}

    std::string JobName() const override { return m_workers.JobName(m_kind); }
    void StopJob() override { m_workers.StopKind(m_kind); }
    bool JobRunning() const override { return m_workers.ThreadRunning(m_kind); }
    // With no worker attached there is nothing to cut short, so the answer is false.
    bool JobHasItemInHand() const override
    {
        const std::shared_ptr<DocWorker> worker = m_workers.Get(m_kind);
        return worker != nullptr && worker->ItemInHand();
    }
    // Joins without waiting: DocJobs calls this once no thread of the kind runs, and dropping the
    // joined threads gives back their leases.
    void ReleaseDocument() override { m_workers.Join(m_kind, false); }

private:
    DocWorkers& m_workers;
    const WorkerKind m_kind;
};

// A worker's thread and the lease it runs under, given back once the thread is joined.
struct DocWorkers::Thread {
    Thread(WorkerKind kind, DocJobs::Lease lease) : kind(kind), lease(std::move(lease)) {}

    const WorkerKind kind;
    DocJobs::Lease lease;
    std::thread thread;
    // Set by the thread itself without m_threadsMutex and read by others, hence atomic.
    std::atomic<bool> ended = false;
};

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

// The jobs are made once and kept, because DocJobs holds plain pointers to them while a lease is
// out.
DocWorkers::DocWorkers(DocJobs& jobs) : m_jobs(jobs)
{
    for (std::size_t slot = 0; slot < kKinds; ++slot)
        m_kindJobs[slot] = std::make_unique<KindJob>(*this, static_cast<WorkerKind>(slot));
}

// The threads capture this object, so they must be joined before its members go.
DocWorkers::~DocWorkers()
{
    JoinAll();
}

// Every kind is told to stop before the first join, so the workers wind down side by side rather
// than one after another.
void DocWorkers::JoinAll()
{
    for (std::size_t slot = 0; slot < kKinds; ++slot)
        StopKind(static_cast<WorkerKind>(slot));
    Join(std::nullopt, true);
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

// An attached worker whose SignalStop returns false is run again; a new one is made only when the
// slot is empty. A create that returns null leaves everything as it was.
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

// When Stop returns true the worker stays attached, and ThreadEnded comes back here with stop
// false to detach it. A worker that ended without being asked stays in its slot, where Toggle can
// run it again.
void DocWorkers::Free(WorkerKind kind, bool stop)
{
    const std::shared_ptr<DocWorker> worker = Get(kind);
    if (!worker)
        return;
    if (stop && worker->Stop())
        return;
    if (worker->StoppedByRequest())
        Detach(kind, worker);
}

void DocWorkers::Detach(WorkerKind kind, const std::shared_ptr<DocWorker>& worker)
{
    std::lock_guard lock(m_mutex);
    // The slot may have been given another worker since the caller read it; that one must stay.
    if (m_workers[Slot(kind)] == worker)
        m_workers[Slot(kind)].reset();
}

// Two monitors never run at once: while one runs, the new one waits in m_nextMonitor and
// ThreadEnded starts it. Only the latest request is kept: if A runs and B then C are asked for, B
// is dropped and C follows A.
void DocWorkers::StartPortMonitor(std::shared_ptr<DocWorker> monitor)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_workers[Slot(WorkerKind::PortMonitor)];
    if (m_monitorRunning) {
        slot->Stop();
        m_nextMonitor = std::move(monitor);
        return;
    }
    slot = std::move(monitor);
    m_monitorRunning = slot->RunOnNewThread();
}

void DocWorkers::SignalPortMonitorStop()
{
    std::lock_guard lock(m_mutex);
    // The waiting monitor is dropped first, or ThreadEnded would start it as soon as the running
    // one stopped.
    m_nextMonitor.reset();
    if (const auto& running = m_workers[Slot(WorkerKind::PortMonitor)])
        running->Stop();
}

void DocWorkers::SetPortMonitorMaker(std::weak_ptr<const MonitorMaker> make)
{
    std::lock_guard lock(m_mutex);
    m_makeMonitor = std::move(make);
}

void DocWorkers::RemakePortMonitor()
{
    std::shared_ptr<const MonitorMaker> make;
    {
        std::lock_guard lock(m_mutex);
        make = m_makeMonitor.lock();
    }
    // Called after the lock is released, since StartPortMonitor takes the same mutex. Once the
    // maker's owner has let it go, this does nothing.
    if (make != nullptr)
        StartPortMonitor((*make)());
}

// Runs on the ending worker's own thread. The monitor's slot passes to the waiting monitor, the
// uploader's is emptied however it ended, and other kinds are detached only if they were asked to
// stop.
void DocWorkers::ThreadEnded(WorkerKind kind)
{
    if (kind == WorkerKind::PortMonitor) {
        std::lock_guard lock(m_mutex);
        auto& slot = m_workers[Slot(kind)];
        slot = std::exchange(m_nextMonitor, nullptr);
        m_monitorRunning = slot != nullptr && slot->RunOnNewThread();
    } else if (kind == WorkerKind::Uploader) {
        std::lock_guard lock(m_mutex);
        m_workers[Slot(kind)].reset();
    } else {
        Free(kind, false);
    }
    MainWindowLinkService::Get().PostWorkerFinished(WorkerName(kind));
}

bool DocWorkers::StopAnimator(const WaitCursor& waitCursor)
{
    Free(WorkerKind::Animator, true);
    const auto running = [this] { return Exists(WorkerKind::Animator); };
    if (running()) {
        if (waitCursor)
            waitCursor(true);
        // Polls up to kWaits times and leaves early once the slot is empty, which happens when the
        // animator's thread reaches ThreadEnded.
        for (int i = 0; i < kWaits && running(); ++i)
            CurrentClock().Sleep(kWaitSeconds);
        if (waitCursor)
            waitCursor(false);
    }
    if (!running())
        return true;
    ShowMessage("The animator was signalled to stop when still running.");
    return false;
}

// Returns false without running the body when DocJobs gives no lease, as once a stop is asked.
bool DocWorkers::RunThread(WorkerKind kind, std::function<void()> body)
{
    std::optional<DocJobs::Lease> lease = m_jobs.Take(*m_kindJobs[Slot(kind)]);
    if (!lease)
        return false;
    // Held until the std::thread is stored, so a body that returns at once cannot be joined before
    // there is a thread to join.
    std::lock_guard lock(m_threadsMutex);
    // The reference stays valid while other threads are added or removed, because the list never
    // moves its elements.
    Thread& thread = m_threads.emplace_back(kind, std::move(*lease));
    thread.thread = std::thread([this, &thread, kind, body = std::move(body)] {
        body();
        // Marked before its end is told, so the reap the message brings joins it; the join waits
        // for the little left below.
        thread.ended = true;
        ThreadEnded(kind);
    });
    return true;
}

void DocWorkers::Reap()
{
    Join(std::nullopt, false);
}

// Without wait, makes one pass over threads already marked as ended; with wait, repeats until no
// matching thread is listed. No kind means every kind.
void DocWorkers::Join(std::optional<WorkerKind> kind, bool wait)
{
    for (;;) {
        std::list<Thread> joined;
        {
            std::lock_guard lock(m_threadsMutex);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                const auto next = std::next(it);
                // Splicing moves the node itself, so the reference its thread uses to set ended
                // stays good.
                if ((wait || it->ended) && (!kind || it->kind == *kind))
                    joined.splice(joined.end(), m_threads, it);
                it = next;
            }
        }
        if (joined.empty())
            return;
        // Joined outside the lock, so that RunThread and ThreadRunning are not held up meanwhile.
        // The leases go back when the local list is destroyed.
        for (Thread& thread : joined)
            thread.thread.join();
        // A monitor's thread may have started the one waiting for it.
        if (!wait)
            return;
    }
}

// Leaves out the animator, and lists the port monitor only while its maker is alive, since
// RemakePortMonitor could not bring it back otherwise.
std::vector<WorkerKind> DocWorkers::RunningServices() const
{
    std::vector<WorkerKind> running;
    for (const WorkerKind kind : {WorkerKind::SmsServer, WorkerKind::LiveTracker, WorkerKind::Uploader})
        if (Exists(kind) && ThreadRunning(kind))
            running.push_back(kind);
    bool monitorMade = false;
    {
        std::lock_guard lock(m_mutex);
        monitorMade = !m_makeMonitor.expired();
    }
    if (monitorMade && Exists(WorkerKind::PortMonitor) && ThreadRunning(WorkerKind::PortMonitor))
        running.push_back(WorkerKind::PortMonitor);
    return running;
}

bool DocWorkers::ThreadRunning(WorkerKind kind) const
{
    std::lock_guard lock(m_threadsMutex);
    return std::any_of(m_threads.begin(), m_threads.end(),
                       [kind](const Thread& thread) { return thread.kind == kind && !thread.ended; });
}

const DocJob& DocWorkers::Job(WorkerKind kind) const
{
    return *m_kindJobs[Slot(kind)];
}

void DocWorkers::StopKind(WorkerKind kind)
{
    switch (kind) {
    case WorkerKind::PortMonitor: SignalPortMonitorStop(); break;
    case WorkerKind::Uploader:
        if (const auto uploader = Get(kind))
            uploader->Stop();
        break;
    case WorkerKind::SmsServer:
    case WorkerKind::LiveTracker:
    case WorkerKind::Animator: Free(kind, true); break;
    }
}

void DocWorkers::Clear()
{
    std::array<std::shared_ptr<DocWorker>, kKinds> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
        m_nextMonitor.reset();
    }
    // Stopped after the swap and outside the lock; the threads are not joined here.
    for (const auto& worker : workers)
        if (worker != nullptr)
            worker->Stop();
}

// A worker with the status "3 waiting" would give "FTP Connection (3 waiting)"; without a status
// the plain name is used.
std::string DocWorkers::JobName(WorkerKind kind) const
{
    const std::shared_ptr<DocWorker> worker = Get(kind);
    const std::string status = worker != nullptr ? worker->StatusText() : std::string();
    if (status.empty())
        return std::string(WorkerName(kind));
    return text::Format("%s (%s)", WorkerName(kind), status);
}
