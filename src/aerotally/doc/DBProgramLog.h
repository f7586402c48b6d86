#pragma once
// Sends the database layer's log lines to the program log.
#include "aerotally/db/DBLog.h"

class DBProgramLog : public DBLog {
public:
    void Write(std::string_view line) override;
};
