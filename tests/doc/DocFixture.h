#pragma once
// A document over competition files in a temporary folder, with the prompt, the main-window
// link, the clock and the settings replaced by test doubles, and a listener that records calls.
#include <sqlite3.h>

#include <atomic>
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

// A worker whose thread the test plays: it keeps running after Stop until the test ends it.
class FakeWorker : public DocWorker {
public:
    explicit FakeWorker(std::string status = {}, bool running = true) : m_status(std::move(status)), m_running(running)
    {
    }
    bool Stop() override
    {
        m_stoppedByRequest = true;
        ++stops;
        SignalStop();
        return m_running;
    }
    bool StoppedByRequest() const override { return m_stoppedByRequest; }
    bool SignalStop() override { return m_keepRunning.exchange(false); }
    void RunOnNewThread() override
    {
        ++runs;
        m_keepRunning = true;
        m_running = true;
    }
    std::string StatusText() const override { return m_status; }
    bool KeepRunning() const { return m_keepRunning; }
    void End() { m_running = false; }

    std::atomic<int> stops = 0;
    std::atomic<int> runs = 0;

private:
    std::string m_status;
    std::atomic<bool> m_running;
    std::atomic<bool> m_keepRunning = true;
    std::atomic<bool> m_stoppedByRequest = false;
};

class RecordingListener : public DocumentListener {
public:
    std::optional<std::string> AskNewDatabasePath() override
    {
        calls.push_back("AskNewDatabasePath");
        return newPath;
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
