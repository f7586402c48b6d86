#pragma once
// Faults of the program's own making that a path no test reached shows (a question asked under
// a write hold): reported in every build, unlike the trace. The program installs its log file;
// without one they go to stderr.
#include <string_view>

#include "platform/Service.h"

class FaultLog {
public:
    virtual ~FaultLog() = default;
    virtual void Write(std::string_view line) = 0;

    static FaultLog& Fallback();
};

using FaultLogService = Service<FaultLog>;

// Writes the line (ended with "\r\n") to the installed fault log and to the trace.
void ReportFault(std::string_view line);
