/*
 * Lets a test drive a worker thread cycle by cycle: WaitFor counts the threads waiting and the
 * waits begun, and Step and StepLast use these counts to advance the clock only while a thread
 * waits.
 */
#include "support/ManualClock.h"

#include <chrono>

namespace {

// How often a waiting thread looks at its condition and at the clock, in real time.
constexpr std::chrono::milliseconds kPoll{2};
constexpr std::chrono::seconds kPatience{30};

}  // namespace

bool ManualClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double seconds,
                          const std::function<bool()>& done)
{
    // Taken before the wait is announced, so that a step made right after the announcement counts
    // towards this deadline.
    const double deadline = Steady() + seconds;
    {
        std::lock_guard guard(m_waitMutex);
        ++m_waiting;
        ++m_waits;
    }
    m_waitsChanged.notify_all();
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (Steady() >= deadline)
            break;
        cv.wait_for(lock, kPoll);
    }
    {
        std::lock_guard guard(m_waitMutex);
        --m_waiting;
    }
    m_waitsChanged.notify_all();
    return result;
}

bool ManualClock::Step(double seconds)
{
    std::unique_lock lock(m_waitMutex);
    if (!AdvanceWhenWaiting(lock, seconds))
        return false;
    // The lock has been held since the advance, and a new wait needs it to be counted, so the
    // woken thread cannot have raised the number yet.
    const int waits = m_waits;
    return m_waitsChanged.wait_for(lock, kPatience, [&] { return m_waits > waits; });
}

bool ManualClock::StepLast(double seconds)
{
    std::unique_lock lock(m_waitMutex);
    return AdvanceWhenWaiting(lock, seconds);
}

bool ManualClock::AdvanceWhenWaiting(std::unique_lock<std::mutex>& lock, double seconds)
{
    if (!m_waitsChanged.wait_for(lock, kPatience, [this] { return m_waiting > 0; }))
        return false;
    Advance(seconds);
    return true;
}
