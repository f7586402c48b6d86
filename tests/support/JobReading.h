#pragma once
// A job reading the open competition on a thread of its own, as the program's jobs do, in one
// snapshot: while it reads, the program's frames in the log stay there, for the log is emptied
// into the main file only once no reader needs them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "platform/ChildProcess.h"

class JobReading {
public:
    explicit JobReading(SqliteDatabase& db)
        : m_thread([this, &db] {
              ReadTransaction snapshot(db);
              db.QueryValue("select count(*) from sqlite_master");
              m_began.set_value();
              m_stop.get_future().wait();
          })
    {
        m_began.get_future().wait();
    }
    JobReading(const JobReading&) = delete;
    JobReading& operator=(const JobReading&) = delete;
    ~JobReading()
    {
        m_stop.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_began;
    std::promise<void> m_stop;
    std::thread m_thread;  // last: it uses the promises
};

// The log's size on disk; 0 when there is none.
inline std::uintmax_t LogSize(const std::filesystem::path& file)
{
    std::error_code none;
    const std::uintmax_t size = std::filesystem::file_size(file.string() + "-wal", none);
    return none ? 0 : size;
}

// Writes, then has a job read while the frames written are still in the log, so that they stay:
// written again when the log was emptied before the job began.
inline std::unique_ptr<JobReading> WriteAndKeepInTheLog(SqliteDatabase& db, const std::function<void()>& write)
{
    for (int attempt = 1;; ++attempt) {
        write();
        auto reading = std::make_unique<JobReading>(db);
        if (LogSize(db.GetPath()) > 0 || attempt == 100)
            return reading;
    }
}

// Waits until the program has checkpointed its log into the main file, as it does once it has
// written nothing for a moment and no job reads: until the main file read alone, by another
// program, answers the query as expected. False when it has not within a minute.
inline bool WaitForTheMainFileToHold(const std::filesystem::path& file, const std::string& sql,
                                     const std::string& expected)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const std::string alone = "file:" + file.string() + "?immutable=1";
    while (RunProgram("/usr/bin/sqlite3", {alone, sql}, ChildLimits{}).output != expected) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits, a few seconds at most, until the log beside the file is empty, as the program leaves it
// once it has checkpointed it and no reader's snapshot keeps it: false when it is not.
inline bool WaitForTheLogTruncated(const std::filesystem::path& file)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (LogSize(file) > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
