#pragma once
// A thread that reads for the open competition under a lease of the document's jobs: the tracks
// of a flight plot or an animation, cut short by a stop and nothing of them kept, so that a close
// stops the reader without a question; or an instrument's download, which a stop lets finish and
// whose result is kept in the competition it was started for before the lease is given back, so
// that a close asks first. A close waits for either as for any job.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "aerotally/doc/DocJobs.h"

class ReaderJob : public DocJob {
public:
    // Asked on the reader's thread: whether to give up.
    using Cancelled = std::function<bool()>;
    using Read = std::function<void(const Cancelled& cancelled)>;
    // What a stop does to the read in hand.
    enum class OnStop { Cancel, Finish };

    // kept: run on the interface thread once a finished read's thread has ended, before the
    // lease is given back.
    explicit ReaderJob(std::string name, OnStop onStop = OnStop::Cancel, std::function<void()> kept = {})
        : m_name(std::move(name)), m_onStop(onStop), m_kept(std::move(kept))
    {
    }
    // Cancels the reader and waits for it. A finishing read is never running by then: its form is
    // only let go once no read runs (Detach), or after a leave's stop has finished it.
    ~ReaderJob() override;
    ReaderJob(const ReaderJob&) = delete;
    ReaderJob& operator=(const ReaderJob&) = delete;

    // On the interface thread: stops a reader still running, then runs read on a thread of its
    // own under a lease of jobs; false, running nothing, when no lease is given (a close, open or
    // new file is under way) or a finishing read still runs (it cannot be cut short, and its
    // result is kept).
    bool Start(DocJobs& jobs, Read read);
    // Cancels the reader, waits for it and gives back its lease; nothing of the read is kept.
    void Stop();
    // Once the reader has posted what it read, or at a close's stop: waits for its thread, keeps
    // what it read and gives back its lease.
    void Finish();
    bool Reading() const { return m_thread.joinable(); }

    std::string JobName() const override { return m_name; }
    void StopJob() override
    {
        if (m_onStop == OnStop::Cancel)
            m_cancel = true;
    }
    bool JobRunning() const override { return m_running; }
    bool JobHasItemInHand() const override { return m_onStop == OnStop::Finish; }
    void ReleaseDocument() override { Finish(); }

private:
    void Join();

    const std::string m_name;
    const OnStop m_onStop;
    const std::function<void()> m_kept;
    std::thread m_thread;
    std::optional<DocJobs::Lease> m_lease;
    std::atomic<bool> m_cancel = false;
    std::atomic<bool> m_running = false;
};
