#pragma once
// Collects the trace lines written, from any thread, while it lives or until Stop.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Trace.h"

// Stderr: each line is also written there, where a death test's child shows what it traced
// before it stopped.
enum class TraceEcho { None, Stderr };

class TraceCapture {
public:
    explicit TraceCapture(TraceEcho echo = TraceEcho::None)
        : m_previous(trace::SetSink([this, echo](std::string_view line) {
              if (echo == TraceEcho::Stderr)
                  std::fwrite(line.data(), 1, line.size(), stderr);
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
