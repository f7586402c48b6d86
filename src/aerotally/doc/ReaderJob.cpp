/*
 * Runs one read at a time on its own thread, holding the document's lease from before the thread
 * starts until it is joined.
 */
#include "aerotally/doc/ReaderJob.h"

#include <utility>

ReaderJob::~ReaderJob()
{
    Stop();
}

bool ReaderJob::Start(DocJobs& jobs, Read read)
{
    if (m_onStop == OnStop::Finish && Reading())
        return false;
    Stop();
    m_lease = jobs.Take(*this);
    if (!m_lease)
        return false;
    // Set before the thread exists, because a very short read could otherwise clear it first and
    // leave it true.
    m_running = true;
    m_thread = std::thread([this, read = std::move(read)] {
        read([this] { return m_cancel.load(); });
        m_running = false;
    });
    return true;
}

void ReaderJob::Stop()
{
    m_cancel = true;
    Join();
    m_cancel = false;
}

void ReaderJob::Finish()
{
    if (m_thread.joinable()) {
        m_thread.join();
        if (m_kept)
            m_kept();
    }
    m_lease.reset();
}

void ReaderJob::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_lease.reset();
}
