/*
 * Runs SQL through the sqlite3 program in a separate process, either checking that it finished or
 * ignoring the result.
 */
#include "support/SqliteTool.h"

#include <gtest/gtest.h>

#include "platform/ChildProcess.h"

std::string RunSqliteTool(const std::filesystem::path& file, const std::string& sql)
{
    // The tool retries a locked file for up to 10000 ms before it gives up.
    const ChildResult result =
        RunProgram("/usr/bin/sqlite3", {"-bail", "-cmd", ".timeout 10000", file.string(), sql}, ChildLimits{});
    EXPECT_EQ(result.outcome, ChildOutcome::Finished) << "sqlite3 " << sql << ": " << result.message;
    return result.output;
}

void TrySqliteTool(const std::filesystem::path& file, const std::string& sql)
{
    RunProgram("/usr/bin/sqlite3", {"-cmd", ".timeout 10000", file.string(), sql}, ChildLimits{});
}
