#pragma once
// Collects the program-log lines of the database layer, from any thread, while it lives.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/DBLog.h"
#include "platform/Service.h"

class DBLogCapture : public DBLog {
public:
    void Write(std::string_view line) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Every line written, one after the other.
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : Lines())
            text += line;
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    ServiceScope<DBLog> m_scope{*this};
};
