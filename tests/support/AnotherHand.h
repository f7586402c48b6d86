#pragma once
// What another hand does to the competition while a job's worker runs (the window's user, a
// download row, live tracking): at the first trace line that starts with a given text, written
// by whichever thread, the action runs on a thread of its own, as the other hand's would, and
// the worker waits for it.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Trace.h"

class AnotherHand {
public:
    AnotherHand(std::string when, std::function<void()> action)
        : m_when(std::move(when)), m_action(std::move(action)),
          m_previous(trace::SetSink([this](std::string_view line) {
              if (line.starts_with(m_when))
                  std::call_once(m_once, [this] { std::thread(m_action).join(); });
          }))
    {
    }
    ~AnotherHand() { trace::SetSink(std::move(m_previous)); }
    AnotherHand(const AnotherHand&) = delete;
    AnotherHand& operator=(const AnotherHand&) = delete;

private:
    const std::string m_when;
    const std::function<void()> m_action;
    std::once_flag m_once;
    trace::Sink m_previous;
};
