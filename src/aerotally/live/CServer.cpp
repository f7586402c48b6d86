#include "aerotally/live/CServer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "aerotally/doc/CAerotallyDoc.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

// The download locks of every port row, taken together without ever holding some while waiting
// for another: the first is awaited without limit, the rest only tried; on a miss all are
// released and the busy lock moves to the front, so that the next attempt waits for it.
class CServer::DownloadLocks {
public:
    static constexpr double kTrySeconds = 0.001;

    DownloadLocks(DocLocks& locks, std::string_view name) : m_name(name)
    {
        for (int row = 0; row < DocLocks::kPortRows; ++row)
            m_entries[row] = {row, std::make_unique<CSingleLock>(&locks.dnl[row])};
    }

    // Returns once all are held or keepRunning no longer holds.
    template <typename KeepRunning> void AcquireAll(const KeepRunning& keepRunning)
    {
        while (keepRunning() && !m_entries.back().lock->IsLocked()) {
            Trace("%s: Getting DNL Lock (ALL)\r\n", m_name);
            Trace("%s: Getting DNL Lock (0) {%x,%x}\r\n", m_name, m_entries[0].row, Identity(m_entries[0]));
            m_entries[0].lock->Lock();
            Trace("%s: Acquired DNL Lock (0) {%x,%x}\r\n", m_name, m_entries[0].row, Identity(m_entries[0]));
            for (size_t k = 1; k < m_entries.size(); ++k) {
                if (!TryLock(*m_entries[k].lock)) {
                    ReleaseAll();
                    std::rotate(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(k), m_entries.end());
                    break;
                }
            }
        }
        if (m_entries.back().lock->IsLocked())
            Trace("%s: Acquired DNL Lock (ALL)\r\n", m_name);
    }

    void ReleaseAll()
    {
        for (Entry& entry : m_entries)
            entry.lock->Unlock();
    }

    void TraceRelease() const
    {
        Trace("%s: Releasing DNL Lock (ALL) {%x,%x}\r\n", m_name, m_entries[0].row, Identity(m_entries[0]));
    }

private:
    struct Entry {
        int row = 0;
        std::unique_ptr<CSingleLock> lock;
    };

    // A try of 1 ms on the installed clock, so a test clock makes it cost nothing.
    static bool TryLock(CSingleLock& lock)
    {
        if (lock.Lock(0))
            return true;
        CurrentClock().Sleep(kTrySeconds);
        return lock.Lock(0);
    }
    static unsigned Identity(const Entry& entry)
    {
        return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(entry.lock.get()));
    }

    std::string m_name;
    std::array<Entry, DocLocks::kPortRows> m_entries;
};

bool CServer::Run()
{
    if (AbortRequested())
        return Abort();
    SetState(ProcessState::Running);
    {
        DownloadLocks locks(Document().Locks(), Name());
        while (KeepRunning()) {
            {
                // From the device's read to its answers: a stop lets the cycle finish.
                const InHand cycle(*this);
                if (Guarded([this] { return Gather(); })) {
                    locks.AcquireAll([this] { return KeepRunning(); });
                    if (KeepRunning()) {
                        GuardedCycle();
                        locks.TraceRelease();
                    }
                    locks.ReleaseAll();
                }
                Guarded([this] {
                    Deliver();
                    return true;
                });
            }
            if (KeepRunning())
                CountDown();
        }
    }
    const bool stopped = StoppedByRequest();
    SetState(stopped ? ProcessState::Stopped : ProcessState::Paused);
    return stopped;
}

void CServer::CountDown()
{
    Clock& clock = CurrentClock();
    for (int n = Interval(); KeepRunning(); --n) {
        ShowCountdown(n);
        if (n <= 0)
            break;
        clock.Sleep(0.5);
        if (!KeepRunning())
            break;
        clock.Sleep(0.5);
    }
}

void CServer::LogToDocument(std::vector<std::string> columns, std::string_view logName)
{
    columns = Document().LogLine(EventKey(), TaskKey(), std::move(columns), logName, 0);
    if (const auto observer = Observer())
        observer->AddLogRow(columns);
}
