#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace trace {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink& CurrentSink()
{
    static Sink sink;
    return sink;
}

bool TraceToStderr()
{
    static const bool enabled = std::getenv("AEROTALLY_TRACE") != nullptr;
    return enabled;
}

}  // namespace

Sink SetSink(Sink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void Write(std::string_view line)
{
    std::lock_guard lock(SinkMutex());
    if (CurrentSink())
        CurrentSink()(line);
    else if (TraceToStderr())
        std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace trace
