#pragma once
// The worker threads of the port rows: one per started row, or, when the rows run one after
// another, one thread that works through the started rows in order. A row whose work has not
// ended cannot be started again. The threads share this table with the form and outlive
// neither their work nor the table (they hold it), so a form may go while a row's work ends.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class RowWorkers {
public:
    static constexpr int kRows = 16;
    using Job = std::function<void()>;

    RowWorkers() : m_state(std::make_shared<State>()) {}

    // False, starting nothing, while the row's earlier work is queued or runs.
    bool Start(int row, Job job, bool oneAfterAnother);
    bool IsBusy(int row) const { return m_state->busy.at(static_cast<std::size_t>(row)); }
    bool AnyBusy() const;

private:
    struct State {
        std::array<std::atomic<bool>, kRows> busy{};
        std::mutex mutex;
        std::deque<std::pair<int, Job>> queue;
        bool serialRunning = false;
    };
    static void RunQueue(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
