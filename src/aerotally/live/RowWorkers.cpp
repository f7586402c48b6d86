/*
 * Runs each row's job either on the row's own thread or on one shared thread that empties a queue
 * in order. Start claims the row through its busy flag, and Run releases it when the job returns.
 * Each job keeps the stop token it was started with, so a fresh stop source for later rows does
 * not revive stopped ones.
 */
#include "aerotally/live/RowWorkers.h"

#include <algorithm>

RowWorkers::~RowWorkers()
{
    Stop();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    if (m_serial.joinable())
        m_serial.join();
}

bool RowWorkers::Start(int row, Job job, bool oneAfterAnother, const DocJobs::Lease& lease)
{
    std::atomic<bool>& busy = m_busy.at(static_cast<std::size_t>(row));
    // The lease is asked first, so a refusal does not leave the row marked busy.
    if (!lease.Admits() || busy.exchange(true))
        return false;
    // A stop is for the work that ran when it was asked.
    if (m_stop.stop_requested())
        m_stop = std::stop_source();
    if (!oneAfterAnother) {
        // The row's earlier thread has ended its work and is at most returning.
        std::thread& thread = m_threads[static_cast<std::size_t>(row)];
        // Assigning to a thread that is still joinable would terminate the program.
        if (thread.joinable())
            thread.join();
        thread = std::thread([this, row, job = std::move(job), stop = m_stop.get_token()] { Run(row, job, stop); });
        return true;
    }
    std::lock_guard lock(m_mutex);
    m_queue.push_back({row, std::move(job), m_stop.get_token()});
    if (!std::exchange(m_serialRunning, true)) {
        // The old thread cleared the flag under this mutex and needs it no more, so joining while
        // holding it cannot deadlock.
        if (m_serial.joinable())
            m_serial.join();
        m_serial = std::thread([this] { RunQueue(); });
    }
    return true;
}

void RowWorkers::Run(int row, const Job& job, std::stop_token stop)
{
    job(std::move(stop));
    // Cleared before the callback, which may therefore see the row as free.
    m_busy[static_cast<std::size_t>(row)] = false;
    if (m_ended)
        m_ended(row);
}

void RowWorkers::RunQueue()
{
    for (;;) {
        Queued next;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                // Cleared under the lock that found the queue empty, so a row queued next starts a
                // new thread instead of being stranded.
                m_serialRunning = false;
                return;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs outside the lock, so Start can queue more rows meanwhile.
        Run(next.row, next.job, std::move(next.stop));
    }
}

bool RowWorkers::AnyBusy() const
{
    return std::ranges::any_of(m_busy, [](const std::atomic<bool>& busy) { return busy.load(); });
}

void RowWorkers::Stop()
{
    m_stop.request_stop();
}
