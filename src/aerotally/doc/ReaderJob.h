#pragma once
// A thread that reads from the open competition for a view (the tracks of a flight plot or an
// animation), under a lease of the document's jobs. Nothing of a read cut short is kept, so a
// close stops the reader without a question and waits for it as for any job.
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

    explicit ReaderJob(std::string name) : m_name(std::move(name)) {}
    // Cancels the reader and waits for it.
    ~ReaderJob() override;
    ReaderJob(const ReaderJob&) = delete;
    ReaderJob& operator=(const ReaderJob&) = delete;

    // On the interface thread: stops a reader still running, then runs read on a thread of its
    // own under a lease of jobs; false, running nothing, when no lease is given (a close, open or
    // new file is under way).
    bool Start(DocJobs& jobs, Read read);
    // Cancels the reader, waits for it and gives back its lease.
    void Stop();
    // Once the reader has posted what it read: waits for its thread and gives back its lease.
    void Finish() { Join(); }
    bool Reading() const { return m_thread.joinable(); }

    std::string JobName() const override { return m_name; }
    void StopJob() override { m_cancel = true; }
    bool JobRunning() const override { return m_running; }
    bool JobHasItemInHand() const override { return false; }
    void ReleaseDocument() override { Join(); }

private:
    void Join();

    const std::string m_name;
    std::thread m_thread;
    std::optional<DocJobs::Lease> m_lease;
    std::atomic<bool> m_cancel = false;
    std::atomic<bool> m_running = false;
};
