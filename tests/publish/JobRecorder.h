/*
 * Keeps the reports of a job in plain containers that a test compares afterwards. The callbacks
 * that store something take one mutex, so several workers may report at once. The public fields
 * are read without it, so look at them once the job's threads have finished; LogStarting locks and
 * also works during the run. The upload switch is atomic because the test sets it while workers
 * poll it.
 */
#pragma once
// A results form stand-in: records what a job reports, from any thread, and lets the test
// tick "Upload to Website:" while the job runs.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aerotally/publish/ResultJob.h"

class JobRecorder : public JobReport {
public:
    void JobStarted(int steps) override
    {
        std::lock_guard lock(m_mutex);
        range = steps;
        // Only the records of the run are reset; ended keeps counting across jobs.
        progress.clear();
        log.clear();
        status.clear();
    }
    void SetProgress(int position) override
    {
        std::lock_guard lock(m_mutex);
        progress.push_back(position);
    }
    void SetStatus(int worker, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        status[worker].push_back(text);
    }
    void AppendLog(const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        log.push_back(text);
    }
    bool UploadRequested() override { return upload; }
    void JobEnded(const std::vector<std::string>& jobWarnings) override
    {
        std::lock_guard lock(m_mutex);
        warnings = jobWarnings;
        ++ended;
    }

    // Log lines that begin with the text.
    std::vector<std::string> LogStarting(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line.starts_with(text))
                lines.push_back(line);
        return lines;
    }

    std::atomic<bool> upload = false;
    // Stays -1 until a job has started, which tells that apart from a job of 0 steps.
    int range = -1;
    std::vector<int> progress;
    std::vector<std::string> log;
    std::map<int, std::vector<std::string>> status;
    std::vector<std::string> warnings;
    int ended = 0;

private:
    std::mutex m_mutex;
};
