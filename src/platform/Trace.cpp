/*
 * Sends trace lines to an installed sink or else to stderr, with a mutex guarding the sink and an
 * atomic flag letting Enabled answer without that lock.
 */
#include "platform/Trace.h"

#include <atomic>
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
    // Read once, at the first call; later changes to the environment have no effect.
    static const bool enabled = std::getenv("AEROTALLY_TRACE") != nullptr;
    return enabled;
}

// Whether a sink is installed, read without the sink's lock.
std::atomic<bool>& HasSink()
{
    static std::atomic<bool> has = false;
    return has;
}

}  // namespace

Sink SetSink(Sink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    HasSink() = static_cast<bool>(CurrentSink());
    return previous;
}

bool Enabled()
{
    return HasSink() || TraceToStderr();
}

void Write(std::string_view line)
{
    // The lock is held while the sink runs, so a sink must not trace or call SetSink itself.
    std::lock_guard lock(SinkMutex());
    if (CurrentSink())
        CurrentSink()(line);
    else if (TraceToStderr())
        std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace trace
