#pragma once
// A test clock whose waits block: Sleep advances it at once, as TestClock's does, but WaitFor
// blocks until the test has moved it past the deadline or the condition holds, so that a worker
// runs one cycle for each step of the test.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/Clock.h"

class ManualClock : public TestClock {
public:
    using TestClock::TestClock;

    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double seconds,
                 const std::function<bool()>& done) override;

    // Waits (in real time, up to 30 s) until a thread waits on this clock, advances the clock by
    // seconds, and waits until that thread has done its work and waits again; false when it did
    // not (it ended, or took too long).
    bool Step(double seconds);
    // As Step, for a step after which the thread ends: does not wait for it to wait again.
    bool StepLast(double seconds);

private:
    // Waits until a thread waits on this clock and advances it; lock holds m_waitMutex.
    bool AdvanceWhenWaiting(std::unique_lock<std::mutex>& lock, double seconds);

    std::mutex m_waitMutex;
    std::condition_variable m_waitsChanged;
    int m_waiting = 0;  // threads inside WaitFor
    int m_waits = 0;    // calls of WaitFor so far
};
