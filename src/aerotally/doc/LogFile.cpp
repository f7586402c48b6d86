/*
 * Turns rows of columns into semicolon-separated lines and back, and keeps such lines in text
 * files. JoinColumns quotes through QuoteColumn, and SplitColumns undoes that quoting. Append
 * writes its text as given, so columns must be joined first, while Read splits each line it finds
 * and returns the rows in reverse file order.
 */
#include "aerotally/doc/LogFile.h"

#include <algorithm>
#include <fstream>

#include "platform/Text.h"

namespace {

std::string QuoteColumn(std::string_view column)
{
    // Control characters go first, so a line break inside a column cannot split the row in two.
    std::string plain = text::StripControl(column);
    if (plain.find_first_of(";\"") == std::string::npos)
        return plain;
    std::string quoted = "\"";
    for (const char c : plain) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string LogFile::JoinColumns(const std::vector<std::string>& columns)
{
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += ';';
        line += QuoteColumn(columns[i]);
    }
    return line;
}

std::vector<std::string> LogFile::SplitColumns(std::string_view line)
{
    // Starting with one column makes an empty line give one empty column, not none.
    std::vector<std::string> columns(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        std::string& column = columns.back();
        // Inside quotes a semicolon is text and a doubled quote is one quote: a;"b;""c""" gives
        // the columns a and b;"c".
        if (quoted) {
            if (c != '"')
                column += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                column += line[++i];
            else
                quoted = false;
        } else if (c == '"' && column.empty()) {
            quoted = true;
        } else if (c == ';') {
            columns.emplace_back();
        } else {
            column += c;
        }
    }
    return columns;
}

void LogFile::Append(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out)
        out << text << "\r\n";
}

LogFile::Rows LogFile::Read(const std::string& path, int kilobytes)
{
    Rows result;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return result;
    std::string line;
    if (kilobytes > 0) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        const std::streamoff tail = static_cast<std::streamoff>(kilobytes) * 1024;
        // With kilobytes 2 and a file of 5000 bytes, reading starts at byte 2952.
        if (size > tail) {
            in.seekg(size - tail);
            std::getline(in, line);  // the first line may be cut
        } else {
            in.seekg(0);
        }
    }
    result.columns = 1;
    while (std::getline(in, line)) {
        // Binary mode leaves in place the '\r' that Append writes.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.rows.push_back(SplitColumns(line));
        result.columns = static_cast<int>(result.rows.back().size());
    }
    std::reverse(result.rows.begin(), result.rows.end());
    return result;
}
