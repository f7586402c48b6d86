#pragma once
// A document over competition files in a temporary folder, with the prompt, the main-window
// link, the clock and the settings replaced by test doubles, and a listener that records calls.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/DocumentListener.h"
#include "aerotally/records/results/CDBVersion.h"
#include "support/TempDir.h"
#include "support/TemplateCopy.h"
#include "support/TestServices.h"

// Runs SQL on a file through its own connection.
inline void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    // Another program writing to the open file waits for its lock, as the program's commits and
    // its emptying of the log hold it for a moment.
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(message);
}

inline long long QueryInt(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A worker on a real thread of the document's workers. It ends at a stop, or on its own at End;
// while held it has an item in hand and runs on after a stop until released.
class FakeWorker : public DocWorker, public std::enable_shared_from_this<FakeWorker> {
public:
    FakeWorker(DocWorkers& workers, WorkerKind kind, std::string status = {})
        : m_workers(workers), m_kind(kind), m_status(std::move(status))
    {
    }
    // Made, put in its slot and run.
    static std::shared_ptr<FakeWorker> Start(DocWorkers& workers, WorkerKind kind, std::string status = {})
    {
        auto worker = std::make_shared<FakeWorker>(workers, kind, std::move(status));
        if (kind == WorkerKind::PortMonitor) {
            workers.StartPortMonitor(worker);
        } else {
            workers.Attach(kind, worker);
            worker->RunOnNewThread();
        }
        return worker;
    }

    bool Stop() override
    {
        m_stoppedByRequest = true;
        ++stops;
        SignalStop();
        return m_running;
    }
    bool StoppedByRequest() const override { return m_stoppedByRequest; }
    bool SignalStop() override
    {
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
        return m_keepRunning.exchange(false);
    }
    bool RunOnNewThread() override
    {
        ++runs;
        m_keepRunning = true;
        if (m_running)
            return true;
        m_running = m_workers.RunThread(m_kind, [self = shared_from_this()] { self->Work(); });
        return m_running;
    }
    bool ItemInHand() const override { return m_held; }
    std::string StatusText() const override { return m_status; }

    bool KeepRunning() const { return m_keepRunning; }
    bool Running() const { return m_running; }
    void Hold() { m_held = true; }
    // Keeps running for a while after a stop with nothing in hand, till released.
    void Linger() { m_lingering = true; }
    void Release()
    {
        m_lingering = false;
        Set(m_held, false);
    }
    void End() { Set(m_ended, true); }

    std::atomic<int> stops = 0;
    std::atomic<int> runs = 0;

private:
    void Set(std::atomic<bool>& flag, bool value)
    {
        const std::lock_guard lock(m_mutex);
        flag = value;
        m_changed.notify_all();
    }
    void Work()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended || (!m_keepRunning && !m_held && !m_lingering); });
        m_running = false;
    }

    DocWorkers& m_workers;
    const WorkerKind m_kind;
    std::string m_status;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_keepRunning = false;
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_lingering = false;
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_stoppedByRequest = false;
};

class RecordingListener : public DocumentListener {
public:
    std::optional<std::string> AskNewDatabasePath() override
    {
        calls.push_back("AskNewDatabasePath");
        return newPath;
    }
    std::optional<std::string> AskOpenDatabasePath() override
    {
        calls.push_back("AskOpenDatabasePath");
        return openPath;
    }
    void CloseCompetition() override { calls.push_back("CloseCompetition"); }
    void ShowFullMenu() override { calls.push_back("ShowFullMenu"); }
    void RebuildTree() override { calls.push_back("RebuildTree"); }
    void SelectProgramNode() override { calls.push_back("SelectProgramNode"); }
    void PathChanged(std::string_view path) override { calls.push_back("PathChanged " + std::string(path)); }
    void ShowWaitCursor(bool) override {}
    void DocumentClosed() override { calls.push_back("DocumentClosed"); }
    void CloseProgram() override { calls.push_back("CloseProgram"); }

    std::optional<std::string> newPath;
    std::optional<std::string> openPath;
    std::vector<std::string> calls;
};

class DocTest : public ::testing::Test, protected DocServices {
protected:
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // A new competition file, not opened.
    std::string MakeCompetition(const std::string& name)
    {
        CopyNewCompetitionFile(PathOf(name));
        return PathOf(name);
    }

    TempDir dir;
    CAerotallyApp app;
    CAerotallyDoc doc{app, MakeVersionRecords};
};
