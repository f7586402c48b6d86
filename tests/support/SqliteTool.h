#pragma once
// The sqlite3 command-line tool run on a file, as another program writing to a competition
// file beside this one (a second copy of the program, a scorer's hand fix) would.
#include <filesystem>
#include <string>

// Runs the statements on the file in a process of its own, waiting for a lock as the program
// does; fails the test when the tool fails. What the tool printed (a row a line, columns
// separated by "|").
std::string RunSqliteTool(const std::filesystem::path& file, const std::string& sql);
// The same, whatever the tool answers: a statement it may refuse, such as another journal mode
// while the file is open elsewhere.
void TrySqliteTool(const std::filesystem::path& file, const std::string& sql);
