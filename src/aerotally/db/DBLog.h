#pragma once
// Lines for the program log written by the database layer ("OpenOne(5): [tblTask] at EOF").
// The document installs an implementation that writes them to its log file; until then the
// lines go nowhere.
#include <string_view>

#include "platform/Service.h"

class DBLog {
public:
    virtual ~DBLog() = default;
    virtual void Write(std::string_view line) = 0;

    // Discards every line.
    static DBLog& Fallback();
};

using DBLogService = Service<DBLog>;
