#pragma once
// Background processes on an open competition with the test clock: a server and a plain
// process whose cycles the test scripts, an observer that records what the form would be told,
// and download locks held by other threads as downloads hold them.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aerotally/live/ProcessFactories.h"
#include "doc/DocFixture.h"
#include "live/ScriptedProcess.h"
#include "platform/Mutex.h"
#include "support/TraceCapture.h"

// Polls in real time, up to the limit (20 s by default), until done holds.
inline bool WaitUntilFor(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool WaitUntil(const std::function<bool()>& done)
{
    return WaitUntilFor(std::chrono::seconds(20), done);
}

class RecordingObserver : public ProcessObserver {
public:
    explicit RecordingObserver(ProcessSettings settings = {}) : m_settings(settings) {}

    ProcessSettings Settings() const override { return m_settings; }
    void ShowLog(const std::string& text, LogKind kind) override
    {
        Add("log " + std::to_string(static_cast<int>(kind)) + " " + text);
    }
    void SetState(ProcessState state) override { Add("state " + std::to_string(static_cast<int>(state))); }
    void ShowCountdown(int seconds) override { Add("countdown " + std::to_string(seconds)); }
    void InitProgress(int lower, int upper) override
    {
        Add("progress " + std::to_string(lower) + ".." + std::to_string(upper));
    }
    void SetProgress(int position) override { Add("position " + std::to_string(position)); }
    void StepProgress(int step) override { Add("step " + std::to_string(step)); }
    void FillProgress() override { Add("fill"); }
    void AddLogRow(const std::vector<std::string>& columns) override { Add("row " + columns.back()); }

    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void Add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    ProcessSettings m_settings;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A download lock held by a thread of its own until released.
class HeldLock {
public:
    explicit HeldLock(CMutex& mutex)
        : m_thread([this, &mutex] {
              CSingleLock lock(&mutex, true);
              m_held.SetEvent();
              m_release.Wait();
          })
    {
        m_held.Wait();
    }
    ~HeldLock() { Release(); }
    void Release()
    {
        m_release.SetEvent();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    CEvent m_held;
    CEvent m_release;
    std::thread m_thread;
};

// A gate that a cycle waits at until the test opens it.
struct Gate {
    CEvent reached;
    CEvent open;
    void Pass()
    {
        reached.SetEvent();
        open.Wait();
    }
};

class ProcessTest : public DocTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("comp.aer")));
        while (link.Take()) {
        }
        trace.emplace();
    }
    void TearDown() override { trace.reset(); }

    // Runs the process on the document's slot as its form's Start button does.
    template <typename Process> std::shared_ptr<Process> StartProcess(std::shared_ptr<Process> process)
    {
        doc.StartProcess(process->Kind(), [&] {
            process->Start();
            return process;
        });
        return process;
    }
    std::shared_ptr<ScriptedServer> MakeServer(int interval, ScriptedServer::Script script,
                                               std::shared_ptr<ProcessObserver> observer = nullptr)
    {
        auto server =
            std::make_shared<ScriptedServer>(doc, WorkerKind::SmsServer, std::move(observer), std::move(script));
        server->SetInterval(interval);
        return server;
    }
    // Waits until a worker's thread has reported its end to the main window.
    bool WaitForThreadEnd()
    {
        return WaitUntil([this] {
            while (const auto message = link.Take()) {
                if (std::holds_alternative<QueueLink::WorkerFinished>(*message))
                    return true;
                statusTexts.push_back(std::get<QueueLink::StatusText>(*message).text);
            }
            return false;
        });
    }
    bool Traced(std::string_view part) const { return trace->Contains(part); }
    // True when every download lock is free for another thread.
    bool AllDownloadLocksFree()
    {
        bool free = true;
        std::thread([&] {
            for (CMutex& mutex : doc.Locks().dnl) {
                CSingleLock lock(&mutex);
                free = lock.Lock(0) && free;
            }
        }).join();
        return free;
    }

    std::vector<std::string> statusTexts;
    std::optional<TraceCapture> trace;  // from SetUp to TearDown
};
