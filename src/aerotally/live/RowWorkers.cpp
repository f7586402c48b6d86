#include "aerotally/live/RowWorkers.h"

#include <algorithm>
#include <thread>

bool RowWorkers::Start(int row, Job job, bool oneAfterAnother)
{
    std::atomic<bool>& busy = m_state->busy.at(static_cast<std::size_t>(row));
    if (busy.exchange(true))
        return false;
    if (!oneAfterAnother) {
        std::thread([state = m_state, row, job = std::move(job)] {
            job();
            state->busy[static_cast<std::size_t>(row)] = false;
        }).detach();
        return true;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->queue.emplace_back(row, std::move(job));
    if (!std::exchange(m_state->serialRunning, true))
        std::thread([state = m_state] { RunQueue(state); }).detach();
    return true;
}

void RowWorkers::RunQueue(const std::shared_ptr<State>& state)
{
    for (;;) {
        std::pair<int, Job> next;
        {
            std::lock_guard lock(state->mutex);
            if (state->queue.empty()) {
                state->serialRunning = false;
                return;
            }
            next = std::move(state->queue.front());
            state->queue.pop_front();
        }
        next.second();
        state->busy[static_cast<std::size_t>(next.first)] = false;
    }
}

bool RowWorkers::AnyBusy() const
{
    return std::ranges::any_of(m_state->busy, [](const std::atomic<bool>& busy) { return busy.load(); });
}
