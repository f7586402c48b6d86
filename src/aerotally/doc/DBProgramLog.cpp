/*
 * Hands each line on to WriteLog unchanged.
 */
#include "aerotally/doc/DBProgramLog.h"

#include "file/Log.h"

void DBProgramLog::Write(std::string_view line)
{
    WriteLog(line);
}
