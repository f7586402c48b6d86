#pragma once
// The worker threads of the port rows: one per started row, or, when the rows run one after
// another, one thread that works through the started rows in order. A row whose work has not
// ended cannot be started again. The threads belong to this object and are joined by it, never
// detached: what holds the rows (the form) outlives their work.
//
// A row's work refers to the document: it starts only under a lease of the document's jobs that
// admits new work, never once a stop of them is asked.
//
// A stop asks each row to end after the item in hand (a flight in transfer is stored); a row
// queued behind it ends without beginning. Rows started after a stop run as usual.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "aerotally/doc/DocJobs.h"

class RowWorkers {
public:
    static constexpr int kRows = 16;
    // The row's work; told by its token when a stop is asked.
    using Job = std::function<void(std::stop_token)>;
    // Told on the row's thread, once the row is no longer busy.
    using Ended = std::function<void(int row)>;

    explicit RowWorkers(Ended ended = {}) : m_ended(std::move(ended)) {}
    // Stops the rows and waits for them.
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // False, starting nothing, while the row's earlier work is queued or runs, or when the lease
    // does not admit new work.
    bool Start(int row, Job job, bool oneAfterAnother, const DocJobs::Lease& lease);
    bool IsBusy(int row) const { return m_busy.at(static_cast<std::size_t>(row)); }
    bool AnyBusy() const;
    // Asks every row's work to end after the item in hand.
    void Stop();

private:
    struct Queued {
        int row = 0;
        Job job;
        std::stop_token stop;
    };
    void Run(int row, const Job& job, std::stop_token stop);
    void RunQueue();

    Ended m_ended;
    std::array<std::atomic<bool>, kRows> m_busy{};
    std::stop_source m_stop;
    std::array<std::thread, kRows> m_threads;
    std::mutex m_mutex;
    std::deque<Queued> m_queue;
    bool m_serialRunning = false;
    std::thread m_serial;
};
