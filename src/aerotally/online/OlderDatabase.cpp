#include "aerotally/online/OlderDatabase.h"

#include <unistd.h>

#include <cstdlib>

#include "aerotally/online/MdbTableSource.h"
#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/SafeFile.h"
#include "platform/ChildProcess.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

namespace {

// Far above what a competition's database needs, far below what a runaway reader takes.
constexpr ChildLimits kReaderLimits{
    .extraMemoryBytes = std::uint64_t{2} << 30,
    .cpuTime = std::chrono::seconds(120),
    .wallTime = std::chrono::minutes(3),
    .fileBytes = std::uint64_t{4} << 30,
};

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

// A FIFO or a device would hold the reader until its time-out; a larger file is no Jet file.
void CheckAccessFile(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    try {
        OpenForeignFile(path.string(), file_limits::kAccessDatabase, text::Format("'%s'", name), LinkUse::Follow);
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

OlderDatabase::OlderDatabase(const std::filesystem::path& accessFile, const std::filesystem::path& tempFolder)
{
    CheckAccessFile(accessFile);
    Fill(tempFolder, [&] {
        // libmdb is not made for hostile files: it reads them in a child that may crash, run
        // out of memory or time without harm to the program and its open competition.
        const ChildResult copy = RunInChild(kReaderLimits, [&] {
            MdbTableSource source(accessFile);
            CopyInto(source);
            m_database.reset();
        });
        switch (copy.outcome) {
        case ChildOutcome::Finished: break;
        case ChildOutcome::NotStarted:
        case ChildOutcome::Failed: throw DBException(copy.message);
        case ChildOutcome::Died:
            throw DBException(text::Format("'%s' is not a readable Access database.", accessFile.filename().string()));
        }
        m_database = std::make_unique<SqliteDatabase>(m_tempPath);
    });
}

OlderDatabase::OlderDatabase(OlderTableSource& source, const std::filesystem::path& tempFolder)
{
    Fill(tempFolder, [&] { CopyInto(source); });
}

void OlderDatabase::Fill(const std::filesystem::path& tempFolder, const std::function<void()>& copy)
{
    MakeTempFile(tempFolder);
    try {
        copy();
    } catch (...) {
        RemoveTempFile();
        throw;
    }
}

OlderDatabase::~OlderDatabase()
{
    RemoveTempFile();
}

void OlderDatabase::RemoveTempFile()
{
    m_database.reset();
    if (m_tempPath.empty())
        return;
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(m_tempPath.string() + suffix, ignored);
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

void OlderDatabase::MakeTempFile(const std::filesystem::path& tempFolder)
{
    std::string pattern = (tempFolder / "aerotally-older-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw DBException(text::Format("No temporary file can be made in %s.", tempFolder.string()));
    close(fd);
    m_tempPath = pattern;
}

void OlderDatabase::CopyInto(OlderTableSource& source)
{
    m_database = std::make_unique<SqliteDatabase>(m_tempPath, SqliteDatabase::OpenMode::Create);
    Transaction transaction(*m_database);
    for (const std::string& table : source.TableNames())
        CopyTable(source, table);
    transaction.Commit();
}
