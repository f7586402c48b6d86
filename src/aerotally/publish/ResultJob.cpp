/*
 * Start clears what the last job left, starts the workers and then a closer thread, and returns
 * without waiting for them. The closer joins the workers, finishes the work or reports why it
 * stopped, frees it and calls JobEnded. Progress goes straight to the report, while warnings,
 * unwritten pages and passed-over pilots gather under locks until the closer takes them. The
 * failed and stopping flags decide which of the closing steps run.
 */
#include "aerotally/publish/ResultJob.h"

#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Text.h"

ResultJob::ResultJob(JobReport& report, UploadQueue queue) : m_report(report), m_queue(std::move(queue)) {}

ResultJob::~ResultJob()
{
    // Both threads must be joined here, since destroying a joinable std::thread ends the program.
    // The closer goes first because the work it runs can still start a release.
    Wait();
    WaitForRelease();
}

bool ResultJob::Start(int steps, int workers, std::unique_ptr<JobWork> work)
{
    // The exchange tests and sets the flag in one step, so of two calls at the same moment only
    // one gets past.
    if (m_running.exchange(true))
        return false;
    // The closer of the previous job has ended (m_running was false), only its thread remains.
    if (m_closer.joinable())
        m_closer.join();

    const double startTime = GetTimeNow();
    m_steps = steps;
    m_progress = 0;
    m_failed = false;
    m_stopping = false;
    m_stoppedBeforeItsEnd = false;
    {
        CSingleLock lock(&m_formMutex, true);
        m_producedFiles.clear();
    }
    {
        std::lock_guard lock(m_warningsMutex);
        m_warnings.clear();
        m_notWritten.clear();
        m_passedOver.Clear();
    }
    m_report.JobStarted(steps);

    m_work = std::move(work);
    if (m_work != nullptr) {
        // Each slot's index picks its own mutex out of kMaxWorkers, hence the limit: asked for 12
        // workers it starts 8, asked for 0 it starts 1.
        const int count = std::clamp(workers, 1, kMaxWorkers);
        for (int i = 0; i < count; ++i)
            m_workers.emplace_back(&ResultJob::RunWorker, this, WorkerSlot{count, i});
    }
    // Started last, because Close walks m_workers, which must no longer grow by then. Without work
    // that list is empty and the closer goes straight on to the end report.
    m_closer = std::thread(&ResultJob::Close, this, startTime);
    return true;
}

void ResultJob::Wait()
{
    if (m_closer.joinable())
        m_closer.join();
}

void ResultJob::ReleaseInBackground(std::function<void()> release)
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous release
    // is joined first.
    WaitForRelease();
    m_releaser = std::thread([release = std::move(release)] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReleaseNiceness);
        release();
    });
}

void ResultJob::WaitForRelease()
{
    if (m_releaser.joinable())
        m_releaser.join();
}

void ResultJob::RunWorker(WorkerSlot slot)
{
    CSingleLock own(&m_workerMutexes[static_cast<size_t>(slot.index)], true);
    RunGuarded([&] { m_work->RunWorker(*this, slot); });
}

void ResultJob::RunGuarded(const std::function<void()>& step)
{
    // An exception that left a thread's function would end the program. Setting m_failed makes
    // Close skip its remaining steps, but does not by itself stop the other workers.
    try {
        step();
    } catch (const std::exception& e) {
        m_failed = true;
        Warn(text::Format("The job stopped on an error: %s", e.what()));
    }
}

void ResultJob::Close(double startTime)
{
    // The closer mostly waits: below normal priority it never competes with the workers.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kCloserNiceness);
    // Every worker ends before anything they share is freed.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    // A stopped job's work is unfinished: what it would make of all of it is not made.
    const bool whole = m_work != nullptr && !m_failed && !m_stopping;
    // With no failure, only a stop can have cleared whole. A failed job has already warned through
    // RunGuarded and gets no stop report.
    if (m_work != nullptr && !m_failed && !whole)
        ReportStop(*m_work);
    // The value of whole is fixed by now, so a later stop no longer holds these steps back.
    // m_failed is read again before each following step because the one before may have thrown.
    // FinishWork precedes the queueing so that a file it adds is uploaded too.
    if (whole)
        RunGuarded([this] { m_work->FinishWork(*this); });
    if (whole && !m_failed)
        QueueProducedFiles();
    if (whole && !m_failed)
        RunGuarded([this] { m_work->CloseWork(*this); });
    m_work.reset();

    m_report.SetProgress(m_steps);
    m_report.AppendLog(text::Format("Finished in %0.3f secs", GetTimeNow() - startTime));
    // Taken while m_running is still true, since the next Start clears these lists. The flag falls
    // before JobEnded, so the report already finds the job not running.
    std::vector<std::string> warnings = TakeWarnings();
    m_running = false;
    m_report.JobEnded(warnings);
}

std::vector<std::string> ResultJob::TakeWarnings()
{
    std::lock_guard lock(m_warningsMutex);
    std::vector<std::string> warnings;
    warnings.swap(m_warnings);
    const auto list = [&warnings](std::string heading, const std::vector<std::string>& lines) {
        if (lines.empty())
            return;
        for (const std::string& line : lines)
            heading += "\r\n" + line;
        warnings.push_back(std::move(heading));
    };
    list("Couldn't write these pages:", m_notWritten);
    if (!m_passedOver.IsEmpty())
        warnings.push_back(m_passedOver.Text([](PilotPassedOver why) {
            switch (why) {
            case PilotPassedOver::Deleted: return std::string(kPassedOver);
            case PilotPassedOver::NoTrack: return std::string(kNoTrackFound);
            case PilotPassedOver::Changed: return std::string(kChangedMeanwhile);
            case PilotPassedOver::TrackWaiting: return std::string(kTrackWaiting);
            }
            return std::string();
        }));
    return warnings;
}

std::string ResultJob::NotSaved(std::string_view kind, const std::string& path)
{
    // With an error code the check doesn't throw: a path that can't be examined counts as having
    // no earlier file.
    std::error_code ec;
    return text::Format(kNotSaved, kind, path) + (std::filesystem::exists(path, ec) ? kEarlierKept : "");
}

void ResultJob::ReportStop(const JobWork& work)
{
    // The ending names only what this job would have done: one that indexes, with no upload
    // requested, gets ", but are not in the index".
    if (const std::vector<std::string> files = ProducedFiles(); !files.empty()) {
        const bool upload = m_queue && m_report.UploadRequested();
        const bool index = work.IndexesItsFiles();
        std::string report =
            text::Format(kWrittenBeforeTheStop, upload && index ? ", but are neither in the index nor uploaded"
                                                : index         ? ", but are not in the index"
                                                : upload        ? ", but are not uploaded"
                                                                : "");
        for (const std::string& file : files)
            report += "\r\n" + file;
        Warn(std::move(report));
    }
    if (std::string notMade = work.NotMadeWhenStopped(); !notMade.empty())
        Warn(std::move(notMade));
}

void ResultJob::Step()
{
    // The atomic increment gives each worker its own position, though two workers' calls may reach
    // the report out of order.
    m_report.SetProgress(++m_progress);
}

void ResultJob::Warn(std::string text)
{
    std::lock_guard lock(m_warningsMutex);
    // Workers scoring several methods of one task meet the same problem each: it is told once.
    if (std::find(m_warnings.begin(), m_warnings.end(), text) == m_warnings.end())
        m_warnings.push_back(std::move(text));
}

void ResultJob::NotWritten(std::string path)
{
    std::lock_guard lock(m_warningsMutex);
    m_notWritten.push_back(std::move(path));
}

void ResultJob::PassedOver(std::string pilot, PilotPassedOver why)
{
    // The list locks itself, so the warnings mutex isn't needed here.
    m_passedOver.Add(why, std::move(pilot));
}

void ResultJob::AddProducedFile(std::string path)
{
    CSingleLock lock(&m_formMutex, true);
    m_producedFiles.push_back(std::move(path));
}

std::vector<std::string> ResultJob::ProducedFiles() const
{
    CSingleLock lock(&m_formMutex, true);
    return m_producedFiles;
}

void ResultJob::QueueProducedFiles()
{
    // Works on a copy, so the form mutex isn't held while files are queued.
    const std::vector<std::string> files = ProducedFiles();
    // The tick is read now, at the end of the job, not at its start.
    if (files.empty() || !m_queue || !m_report.UploadRequested())
        return;
    for (const std::string& file : files) {
        if (m_queue(file)) {
            m_report.AppendLog(text::Format("Queued %s for FTP transfer\r\n", file));
            continue;
        }
        m_report.AppendLog(text::Format("Not queued %s: no connection to the web server\r\n", file));
        // Warn drops repeats: three refused files give three log lines but one warning.
        Warn("The files were not uploaded: there is no connection to the web server.");
    }
}
