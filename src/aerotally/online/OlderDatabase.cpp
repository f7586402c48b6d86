#include "aerotally/online/OlderDatabase.h"

#include <algorithm>
#include <optional>

#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/SafeFile.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

namespace {

// The first byte of the reader's output: a copy follows, or the failure's message.
constexpr char kCopied = 'C';
constexpr char kFailed = 'E';
constexpr std::size_t kMaxMessage = 4096;

// The copy is a SQLite image of the copied tables: without the Access file's indexes, system
// tables, free pages and unread columns (OLE, binary), a real database's copy is a fraction of
// the file (a third for the test's one-table file). Its worst valid case is a table of 255 Yes/No
// columns, a bit of a Jet row each and a byte of a SQLite row: under 7 times the file. The
// allowance covers a SQLite page per table for the smallest files.
constexpr std::uint64_t kOutputPerAccessByte = 8;
constexpr std::uint64_t kOutputAllowance = 64 * 1024;

std::string Unreadable(std::string_view fileName)
{
    return text::Format("'%s' is not a readable Access database.", fileName);
}

std::string Quoted(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// "3 minutes", "1 second": whole minutes as minutes, anything else in seconds (rounded up).
std::string DurationText(std::chrono::milliseconds time)
{
    const auto seconds = static_cast<long long>((time.count() + 999) / 1000);
    const bool minutes = seconds >= 60 && seconds % 60 == 0;
    const long long count = minutes ? seconds / 60 : seconds;
    return text::Format("%d %s%s", count, minutes ? "minute" : "second", count == 1 ? "" : "s");
}

bool IsCopied(AccessType type)
{
    return type != AccessType::Binary && type != AccessType::Ole && type != AccessType::Complex;
}

const char* SqliteType(AccessType type)
{
    switch (type) {
    case AccessType::Boolean:
    case AccessType::Byte:
    case AccessType::Integer:
    case AccessType::LongInteger: return "INTEGER";
    case AccessType::Currency:
    case AccessType::Single:
    case AccessType::Double:
    case AccessType::Numeric:
    case AccessType::DateTime: return "REAL";
    default: return "TEXT";
    }
}

// The value a cell of that type is stored as.
DBValue CellValue(AccessType type, const std::string& cell)
{
    switch (type) {
    case AccessType::Boolean:
        if (cell == "0" || cell == "1")
            return cell == "1";
        break;
    case AccessType::Byte:
    case AccessType::Integer:
    case AccessType::LongInteger:
        if (const auto value = text::ParseInt(cell))
            return *value;
        break;
    case AccessType::Currency:
    case AccessType::Single:
    case AccessType::Double:
    case AccessType::Numeric:
        if (const auto value = text::ParseDouble(cell))
            return *value;
        break;
    case AccessType::DateTime:
        if (const auto value = OlderDateValue(cell))
            return *value;
        break;
    default: return cell;
    }
    throw DBException(text::Format("'%s' is no valid value for its column.", text::StripControl(cell)));
}

// The file's size. A FIFO or a device would hold the reader until its time-out; a larger file
// is no Jet file.
std::uint64_t CheckAccessFile(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    try {
        return static_cast<std::uint64_t>(
            OpenForeignFile(path.string(), file_limits::kAccessDatabase, text::Format("'%s'", name), LinkUse::Follow)
                ->Size());
    } catch (const FileException& e) {
        if (e.SystemError() != 0)
            throw DBException(text::Format("'%s' cannot be opened.", name));
        throw DBException(e.Message());
    }
}

}  // namespace

std::optional<double> OlderDateValue(std::string_view cell)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string text(text::Trim(cell));
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) != 6)
        return std::nullopt;
    COleDateTime date;
    if (!date.SetDateTime(year, month, day, hour, minute, second))
        return std::nullopt;
    return date.GetValue();
}

std::uint64_t OlderReaderOutputLimit(std::uint64_t accessBytes)
{
    return std::min(kOlderReaderLimits.outputBytes, kOutputPerAccessByte * accessBytes + kOutputAllowance);
}

std::filesystem::path OlderReaderProgram()
{
    return HelperProgram(kOlderReaderName, AEROTALLY_OLDER_READER_BUILT);
}

OlderDatabase::OlderDatabase(const std::filesystem::path& accessFile, const std::filesystem::path& reader,
                             const ChildLimits& limits)
{
    ChildLimits bounded = limits;
    bounded.outputBytes = std::min(limits.outputBytes, OlderReaderOutputLimit(CheckAccessFile(accessFile)));
    const std::string name = accessFile.filename().string();
    ChildResult read = RunProgram(reader, {accessFile.string()}, bounded);
    switch (read.outcome) {
    case ChildOutcome::Finished: break;
    case ChildOutcome::NotStarted: throw DBException(read.message);
    case ChildOutcome::Died: throw DBException(Unreadable(name));
    case ChildOutcome::TooMuchOutput:
        throw DBException(
            text::Format("'%s' is not a readable Access database: its copy grew far beyond the file's size.", name));
    case ChildOutcome::TimedOut:
        throw DBException(text::Format("Reading '%s' did not finish within %s and was stopped: the file is damaged, "
                                       "or too large for the import.",
                                       name, DurationText(limits.wallTime)));
    }
    LoadReaderReport(std::move(read.output), name);
}

OlderDatabase::OlderDatabase(OlderTableSource& source)
{
    CopyInto(source);
}

std::string OlderDatabase::ReaderReport(OlderTableSource& source)
{
    OlderDatabase copy(source);
    std::string report = text::Format("%c%d\n", kCopied, static_cast<int>(copy.m_notes.size()));
    for (const std::string& note : copy.m_notes)
        report += text::StripControl(note) + "\n";
    return report + copy.m_database->SaveImage();
}

std::string OlderDatabase::FailureReport(std::string_view message)
{
    return kFailed + std::string(message);
}

std::unique_ptr<OlderDatabase> OlderDatabase::FromReaderReport(std::string report, std::string_view fileName)
{
    std::unique_ptr<OlderDatabase> older(new OlderDatabase);
    older->LoadReaderReport(std::move(report), fileName);
    return older;
}

void OlderDatabase::LoadReaderReport(std::string report, std::string_view fileName)
{
    if (report.starts_with(kFailed))
        throw DBException(text::StripControl(std::string_view(report).substr(1, kMaxMessage)));
    // A copy: its mark and the number of notes on the first line, a line per note, the image.
    const auto line = [&report](std::size_t& at) -> std::optional<std::string_view> {
        const std::size_t end = report.find('\n', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view content = std::string_view(report).substr(at, end - at);
        at = end + 1;
        return content;
    };
    std::size_t at = 0;
    const auto first = line(at);
    const auto count = first && first->starts_with(kCopied) ? text::ParseInt(first->substr(1)) : std::nullopt;
    if (!count || *count < 0)
        throw DBException(Unreadable(fileName));
    std::vector<std::string> notes;
    for (long long i = 0; i < *count; ++i) {
        const auto note = line(at);
        if (!note)
            throw DBException(Unreadable(fileName));
        notes.emplace_back(*note);
    }
    // A database's image holds a page at least.
    if (at == report.size())
        throw DBException(Unreadable(fileName));
    // The image moves to the front of the output, which the database keeps: no copy of it.
    report.erase(0, at);
    try {
        m_database = SqliteDatabase::OverImage(std::move(report));
    } catch (const DBException&) {
        throw DBException(Unreadable(fileName));
    }
    m_notes = std::move(notes);
}

void OlderDatabase::CopyTable(OlderTableSource& source, const std::string& table)
{
    const std::vector<OlderColumn> columns = source.Columns(table);
    std::vector<std::size_t> copied;
    std::string definitions, names, places;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!IsCopied(columns[i].type))
            continue;
        const char* comma = copied.empty() ? "" : ",";
        definitions += text::Format("%s%s %s", comma, Quoted(columns[i].name), SqliteType(columns[i].type));
        names += comma + Quoted(columns[i].name);
        places += std::string(comma) + "?";
        copied.push_back(i);
    }
    if (copied.empty())
        return;
    m_database->Execute(text::Format("create table %s (%s)", Quoted(table), definitions));
    // One statement for every row: the backend keeps it prepared.
    const std::string insert = text::Format("insert into %s (%s) values (%s)", Quoted(table), names, places);
    std::vector<int> unreadableDates(columns.size(), 0);
    source.ReadRows(table, [&](const OlderRow& row) {
        DBParams values;
        for (const std::size_t i : copied) {
            const AccessType type = columns[i].type;
            const OlderCell none;
            const OlderCell& cell = i < row.size() ? row[i] : none;
            if (type == AccessType::DateTime && cell == kUnreadableDate) {
                values.emplace_back();
                ++unreadableDates[i];
                continue;
            }
            try {
                values.push_back(cell ? CellValue(type, *cell) : DBValue());
            } catch (const DBException& e) {
                throw DBException(text::Format("%s.%s: %s", table, columns[i].name, e.what()));
            }
        }
        m_database->Execute(insert, values);
    });
    for (const std::size_t i : copied) {
        if (unreadableDates[i] > 0)
            m_notes.push_back(text::Format("%s.%s: %d dates out of the readable range were imported as no date.", table,
                                           columns[i].name, unreadableDates[i]));
    }
}

void OlderDatabase::CopyInto(OlderTableSource& source)
{
    m_database = SqliteDatabase::InMemory();
    Transaction transaction(*m_database);
    for (const std::string& table : source.TableNames())
        CopyTable(source, table);
    transaction.Commit();
}
