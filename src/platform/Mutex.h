#pragma once
// Re-entrant mutex that can be waited on with a time-out, its scoped lock, and an event.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

class CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits up to timeoutMs (negative: without limit); true when the caller holds the mutex.
    bool Lock(long timeoutMs = -1)
    {
        if (timeoutMs < 0) {
            m_mutex.lock();
            return true;
        }
        return m_mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

// Holds a CMutex for its lifetime once locked; unlocks on destruction.
class CSingleLock {
public:
    explicit CSingleLock(CMutex* mutex, bool lockNow = false) : m_mutex(mutex)
    {
        if (lockNow)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    bool Lock(long timeoutMs = -1)
    {
        if (m_mutex == nullptr)
            return false;
        if (m_locked)
            return true;
        m_locked = m_mutex->Lock(timeoutMs);
        return m_locked;
    }
    // Waits in short tries until the lock is taken or a stop is asked; true when taken.
    bool LockUnlessStopped(const std::stop_token& stop)
    {
        constexpr long kTryMs = 100;
        while (!Lock(kTryMs)) {
            if (stop.stop_requested())
                return false;
        }
        return true;
    }
    void Unlock()
    {
        if (m_locked) {
            m_mutex->Unlock();
            m_locked = false;
        }
    }
    bool IsLocked() const { return m_locked; }

private:
    CMutex* m_mutex;
    bool m_locked = false;
};

// Whether an event starts set.
enum class EventState { Clear, Set };
// A manual-reset event stays set until ResetEvent; an automatic one is cleared by the wait it
// ends.
enum class EventReset { Manual, Automatic };

// A manual- or auto-reset event.
class CEvent {
public:
    explicit CEvent(EventState initial = EventState::Clear, EventReset reset = EventReset::Manual)
        : m_set(initial == EventState::Set), m_reset(reset)
    {
    }

    void SetEvent()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    void ResetEvent()
    {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    // True when the event was set within timeoutMs (negative: without limit).
    bool Wait(long timeoutMs = -1)
    {
        std::unique_lock lock(m_mutex);
        const auto isSet = [this] { return m_set; };
        if (timeoutMs < 0)
            m_changed.wait(lock, isSet);
        else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
            return false;
        if (m_reset == EventReset::Automatic)
            m_set = false;
        return true;
    }
    bool IsSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
    EventReset m_reset;
};
