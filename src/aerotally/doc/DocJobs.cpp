#include "aerotally/doc/DocJobs.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/Text.h"

// Shared with the leases, which a form may give back after the document is gone.
struct DocJobs::Registry {
    std::mutex mutex;
    std::vector<DocJob*> jobs;             // once per lease
    std::vector<const DocJob*> settingUp;  // once per set-up under way
    bool stopAsked = false;
    int leaves = 0;  // closes, opens and new files under way, one inside another
};

DocJobs::DocJobs() : m_registry(std::make_shared<Registry>()) {}

DocJobs::Lease::Lease(Lease&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_job(std::exchange(other.m_job, nullptr))
{
}

DocJobs::Lease& DocJobs::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        Release();
        m_registry = std::move(other.m_registry);
        m_job = std::exchange(other.m_job, nullptr);
    }
    return *this;
}

DocJobs::Lease::~Lease()
{
    Release();
}

void DocJobs::Lease::Release()
{
    const std::shared_ptr<Registry> registry = m_registry.lock();
    if (registry == nullptr || m_job == nullptr)
        return;
    const std::lock_guard lock(registry->mutex);
    if (const auto it = std::find(registry->jobs.begin(), registry->jobs.end(), m_job); it != registry->jobs.end())
        registry->jobs.erase(it);
    m_job = nullptr;
}

bool DocJobs::Lease::Admits() const
{
    const std::shared_ptr<Registry> registry = m_registry.lock();
    if (registry == nullptr || m_job == nullptr)
        return false;
    const std::lock_guard lock(registry->mutex);
    return !registry->stopAsked;
}

DocJobs::SetUp::SetUp(const Lease& lease) : m_registry(lease.m_registry), m_job(lease.m_job)
{
    const std::shared_ptr<Registry> registry = m_registry.lock();
    if (registry == nullptr || m_job == nullptr)
        return;
    const std::lock_guard lock(registry->mutex);
    registry->settingUp.push_back(m_job);
}

DocJobs::SetUp::~SetUp()
{
    const std::shared_ptr<Registry> registry = m_registry.lock();
    if (registry == nullptr || m_job == nullptr)
        return;
    const std::lock_guard lock(registry->mutex);
    if (const auto it = std::find(registry->settingUp.begin(), registry->settingUp.end(), m_job);
        it != registry->settingUp.end())
        registry->settingUp.erase(it);
}

std::optional<DocJobs::Lease> DocJobs::Take(DocJob& job)
{
    const std::lock_guard lock(m_registry->mutex);
    if (m_registry->stopAsked)
        return std::nullopt;
    m_registry->jobs.push_back(&job);
    return Lease(m_registry, &job);
}

bool DocJobs::StopAsked() const
{
    const std::lock_guard lock(m_registry->mutex);
    return m_registry->stopAsked;
}

void DocJobs::EndStop()
{
    const std::lock_guard lock(m_registry->mutex);
    if (m_registry->leaves == 0)
        m_registry->stopAsked = false;
}

bool DocJobs::Leaving() const
{
    const std::lock_guard lock(m_registry->mutex);
    return m_registry->leaves > 0;
}

void DocJobs::BeginLeave()
{
    const std::lock_guard lock(m_registry->mutex);
    ++m_registry->leaves;
}

void DocJobs::EndLeave()
{
    const std::lock_guard lock(m_registry->mutex);
    if (--m_registry->leaves == 0)
        m_registry->stopAsked = false;
}

bool DocJobs::Any() const
{
    const std::lock_guard lock(m_registry->mutex);
    return !m_registry->jobs.empty();
}

bool DocJobs::AnyRunning() const
{
    const std::vector<DocJob*> jobs = Listed();
    return std::any_of(jobs.begin(), jobs.end(), [](const DocJob* job) { return job->JobRunning(); });
}

bool DocJobs::AnyUnderWay() const
{
    const std::vector<DocJob*> jobs = Listed();
    return std::any_of(jobs.begin(), jobs.end(), [this](const DocJob* job) {
        return BeingSetUp(job) || job->JobRunning() || job->JobContinues();
    });
}

namespace {

bool HasItemInHand(const DocJob& job)
{
    return (job.JobRunning() || job.JobContinues()) && job.JobHasItemInHand();
}

std::string ListLine(const DocJob& job)
{
    return text::Format("- %s\r\n", job.JobName());
}

}  // namespace

bool DocJobs::AnyItemInHand() const
{
    const std::vector<DocJob*> jobs = Listed();
    return std::any_of(jobs.begin(), jobs.end(), [](const DocJob* job) { return HasItemInHand(*job); });
}

std::vector<DocJob*> DocJobs::Listed() const
{
    const std::lock_guard lock(m_registry->mutex);
    std::vector<DocJob*> jobs;
    for (DocJob* job : m_registry->jobs)
        if (std::find(jobs.begin(), jobs.end(), job) == jobs.end())
            jobs.push_back(job);
    return jobs;
}

bool DocJobs::Listed(const DocJob* job) const
{
    const std::lock_guard lock(m_registry->mutex);
    return std::find(m_registry->jobs.begin(), m_registry->jobs.end(), job) != m_registry->jobs.end();
}

bool DocJobs::BeingSetUp(const DocJob* job) const
{
    const std::lock_guard lock(m_registry->mutex);
    return std::find(m_registry->settingUp.begin(), m_registry->settingUp.end(), job) != m_registry->settingUp.end();
}

std::string DocJobs::RunningList() const
{
    std::string list;
    for (const DocJob* job : Listed())
        list += ListLine(*job);
    return list;
}

std::string DocJobs::ItemInHandList() const
{
    std::string list;
    for (const DocJob* job : Listed())
        if (HasItemInHand(*job))
            list += ListLine(*job);
    return list;
}

namespace {

// A service that only waits for work: stopped only once every other job has ended, so that a
// refused leave leaves it running.
bool OnlyWaits(const DocJob& job)
{
    return job.JobRunning() && !job.JobContinues() && !job.JobHasItemInHand();
}

}  // namespace

bool DocJobs::WaitForJobs(const std::vector<DocJob*>& jobs, int& step, const StopProgress& progress) const
{
    const auto anyRunning = [&jobs, this] {
        return std::any_of(jobs.begin(), jobs.end(), [this](DocJob* job) { return Listed(job) && job->JobRunning(); });
    };
    // A job's workers end after the file or page in hand; the wait is real time, whatever clock
    // the program runs on.
    for (; step < m_stopSteps && anyRunning(); ++step) {
        if (progress)
            progress(text::Format("Stopping:\r\n%s", RunningList()), step, m_stopSteps);
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopStepMilliseconds));
    }
    return !anyRunning();
}

bool DocJobs::StopOutcome::Asked(const DocJob& job) const
{
    return std::find(asked.begin(), asked.end(), &job) != asked.end();
}

DocJobs::StopOutcome DocJobs::StopAll(const StopProgress& progress)
{
    // A set-up goes on once the close that runs inside its question returns: its job cannot be
    // released, and stopping the others would not let the file go.
    StopOutcome outcome;
    for (const DocJob* job : Listed())
        if (BeingSetUp(job))
            outcome.settingUp.push_back(job->JobName());
    if (!outcome.settingUp.empty())
        return outcome;
    {
        const std::lock_guard lock(m_registry->mutex);
        m_registry->stopAsked = true;
    }
    std::vector<DocJob*> waiting;
    std::vector<DocJob*> first;
    for (DocJob* job : Listed())
        (OnlyWaits(*job) ? waiting : first).push_back(job);
    // Asked: a job still running when it was asked to stop (one that ended on its own is not).
    const auto stop = [&outcome](DocJob* job) {
        if (job->JobRunning())
            outcome.asked.push_back(job);
        job->StopJob();
    };
    std::for_each(first.begin(), first.end(), stop);
    int step = 0;
    // The waiting services are stopped only once the leave is sure.
    const bool sure = WaitForJobs(first, step, progress);
    if (sure) {
        std::for_each(waiting.begin(), waiting.end(), stop);
        WaitForJobs(waiting, step, progress);
    }
    if (progress)
        progress({}, m_stopSteps, 0);
    // The progress may have run the window's loop, where a job ended and gave back its lease.
    for (DocJob* job : Listed()) {
        const bool untouched =
            !sure && job->JobRunning() && std::find(waiting.begin(), waiting.end(), job) != waiting.end();
        if (Listed(job) && !job->JobRunning() && !BeingSetUp(job))
            job->ReleaseDocument();
        if (!untouched)
            (Listed(job) ? outcome.left : outcome.ended).push_back(job->JobName());
    }
    return outcome;
}
