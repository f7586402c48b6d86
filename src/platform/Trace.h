#pragma once
// Debugger trace lines: silent unless AEROTALLY_TRACE is set in the environment or a test
// installs a sink that captures them.
#include <functional>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace trace {

using Sink = std::function<void(std::string_view)>;

// Replaces the sink (an empty sink restores the default); returns the previous one.
Sink SetSink(Sink sink);
void Write(std::string_view line);
// Whether a line written now goes anywhere: to a sink, or with AEROTALLY_TRACE to stderr.
bool Enabled();

}  // namespace trace

// Formats nothing while the lines go nowhere: hot paths trace freely.
template <typename... Args> void Trace(std::string_view format, const Args&... args)
{
    if (!trace::Enabled())
        return;
    if constexpr (sizeof...(Args) == 0)
        trace::Write(format);
    else
        trace::Write(text::Format(format, args...));
}
