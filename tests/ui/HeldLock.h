#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Mutex.h"

// Holds the lock on a thread of its own, as a download holds its row's lock, until released.
class HeldLock {
public:
    explicit HeldLock(CMutex& mutex)
        : m_thread([this, &mutex] {
              CSingleLock lock(&mutex, true);
              m_held = true;
              while (!m_release)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
          })
    {
        while (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_release = false;
    std::thread m_thread;
};
