#pragma once
// Text logs of the competition folder: one row a line, columns separated by ";", newest last
// in the file. A column holding ";" or a quote is written in double quotes (quotes doubled),
// so it reads back as one column; other columns are written as they are.
#include <string>
#include <string_view>
#include <vector>

class LogFile {
public:
    struct Rows {
        // Newest first.
        std::vector<std::vector<std::string>> rows;
        // Columns of the last line read; 1 when none was read, 0 when the file cannot be read.
        int columns = 0;
    };

    static std::string JoinColumns(const std::vector<std::string>& columns);
    static std::vector<std::string> SplitColumns(std::string_view line);

    // Appends the text and "\r\n"; a file that cannot be opened loses the line.
    static void Append(const std::string& path, std::string_view text);
    // Reads every line, or with kilobytes the last kilobytes×1024 bytes from the first whole line.
    static Rows Read(const std::string& path, int kilobytes = 0);
};
