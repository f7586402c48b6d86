/*
 * Passes a fault line to the trace, then to the fault log in use.
 */
#include "platform/FaultLog.h"

#include <cstdio>

#include "platform/Trace.h"

namespace {

class StderrFaultLog : public FaultLog {
public:
    // Written by length, as a string_view need not end in a null.
    void Write(std::string_view line) override { std::fwrite(line.data(), 1, line.size(), stderr); }
};

}  // namespace

FaultLog& FaultLog::Fallback()
{
    static StderrFaultLog log;
    return log;
}

void ReportFault(std::string_view line)
{
    Trace(line);
    FaultLogService::Get().Write(line);
}
