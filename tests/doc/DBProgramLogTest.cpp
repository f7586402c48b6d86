/*
 * Checks that a line written through the database log service lands in aerotally.log in a
 * temporary folder.
 */
#include "aerotally/doc/DBProgramLog.h"

#include <gtest/gtest.h>

#include "file/Log.h"
#include "support/TempDir.h"

TEST(DBProgramLog, DatabaseLinesReachTheProgramLog)
{
    TempDir folder;
    const programlog::FolderScope scope(folder.Path());
    DBProgramLog log;
    // Declared after log, so this scope ends before the log it was given.
    const ServiceScope<DBLog> installed(log);
    DBLogService::Get().Write("OpenOne(5): [tblTask] at EOF\r\n");
    EXPECT_NE(ReadFileBytes(folder / "aerotally.log").find("OpenOne(5): [tblTask] at EOF"), std::string::npos);
}
