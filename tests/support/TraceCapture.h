#pragma once
// Collects the trace lines written while it lives.
#include <string>
#include <string_view>

#include "platform/Trace.h"

struct TraceCapture {
    TraceCapture() : previous(trace::SetSink([this](std::string_view line) { lines += line; })) {}
    ~TraceCapture() { trace::SetSink(std::move(previous)); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string lines;
    trace::Sink previous;
};
