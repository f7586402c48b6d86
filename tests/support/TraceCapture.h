#pragma once
// Collects the trace lines written, from any thread, while it lives or until Stop.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Trace.h"

class TraceCapture {
public:
    TraceCapture()
        : m_previous(trace::SetSink([this](std::string_view line) {
              std::lock_guard lock(m_mutex);
              m_lines.emplace_back(line);
          }))
    {
    }
    ~TraceCapture() { Stop(); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Gives the trace back to the sink it had before.
    void Stop()
    {
        if (m_capturing)
            trace::SetSink(std::move(m_previous));
        m_capturing = false;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : Lines())
            text += line;
        return text;
    }
    bool Contains(std::string_view part) const { return Text().find(part) != std::string::npos; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    trace::Sink m_previous;
    bool m_capturing = true;
};
