#include "aerotally/db/TemplateDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "aerotally/db/Database.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "platform/Text.h"
#include "resources/Resources.h"

namespace fs = std::filesystem;

namespace {

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;

constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// The journal files SQLite may keep beside a database.
void RemoveJournals(const std::string& database)
{
    std::error_code ignored;
    for (const char* suffix : kJournalSuffixes)
        fs::remove(database + suffix, ignored);
}

[[noreturn]] void Fail(const fs::path& target, const std::string& reason)
{
    throw TemplateError(text::Format("Cannot create %s: %s", target.string(), reason));
}

void Exec(sqlite3* db, const char* sql, const fs::path& target)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return;
    std::string reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    Fail(target, reason);
}

// The first column of the statement's first row.
std::string QueryText(sqlite3* db, const char* sql, const fs::path& target)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        Fail(target, sqlite3_errmsg(db));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(target, sqlite3_errmsg(db));
    const auto* text = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)) : nullptr;
    return text != nullptr ? text : "";
}

// A temporary file beside the target, so that the final rename stays on one file system; it and
// the journals SQLite kept beside it go unless released.
class TemplateFile {
public:
    explicit TemplateFile(const fs::path& target)
    try : m_file(target.string()) {
    } catch (const FileException& e) {
        Fail(target, GetErrorText(e.SystemError()));
    }
    ~TemplateFile()
    {
        if (!m_file.Path().empty())
            RemoveJournals(m_file.Path());
    }

    fs::path Path() const { return m_file.Path(); }
    void Release() { m_file.Release(); }

private:
    TemporaryFile m_file;
};

void WriteTemplate(const fs::path& file, const fs::path& target)
{
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        Fail(target, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // Checked while the rows go in, so that only a whole and sound template is written.
    Exec(db.get(), "PRAGMA foreign_keys = ON", target);
    Exec(db.get(), "BEGIN IMMEDIATE", target);
    try {
        Exec(db.get(), TemplateScript().c_str(), target);
        Exec(db.get(), "COMMIT", target);
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // The file takes the journal mode every connection uses, so that no first open converts
    // it; only now, so that the rows are in the file itself, synced by their commit, rather
    // than in a log that closing would have to copy into it without reporting a failure.
    if (QueryText(db.get(), "PRAGMA journal_mode = WAL", target) != "wal")
        Fail(target, "the journal mode cannot be set");
}

}  // namespace

const std::string& TemplateScript()
{
    static const std::string script = [] {
        auto found = resources::Find("template.sql");
        if (!found)
            throw TemplateError("The template database is missing from the program");
        return std::string(*found);
    }();
    return script;
}

int CreateMissingIndexes(Database& database)
{
    // The template writes each index on a line of its own: "CREATE INDEX <name> ON ...;".
    constexpr std::string_view kCreateIndex = "CREATE INDEX ";
    std::vector<std::string> missing;
    std::string_view script = TemplateScript();
    while (!script.empty()) {
        const size_t end = std::min(script.find('\n'), script.size());
        const std::string_view line = script.substr(0, end);
        script.remove_prefix(std::min(end + 1, script.size()));
        if (!line.starts_with(kCreateIndex))
            continue;
        const std::string_view definition = line.substr(kCreateIndex.size());
        const std::string name(definition.substr(0, definition.find(' ')));
        // Another program opening the same file may make it meanwhile.
        if (!database.QueryValue("select 1 from sqlite_master where type='index' and name=?", {name}))
            missing.push_back(text::Format("CREATE INDEX IF NOT EXISTS %s", definition));
    }
    if (missing.empty())
        return 0;
    Transaction transaction(database);
    for (const std::string& statement : missing)
        database.Execute(statement);
    transaction.Commit();
    return static_cast<int>(missing.size());
}

void RemoveStaleTemporaries(const fs::path& path)
{
    for (const std::string& stale : StaleTemporariesOf(fs::absolute(path).string())) {
        std::error_code ignored;
        fs::remove(stale, ignored);
        RemoveJournals(stale);
    }
}

void CreateCompetitionFile(const fs::path& path)
{
    const fs::path target = fs::absolute(path);
    RemoveStaleTemporaries(target);
    TemplateFile temp(target);
    WriteTemplate(temp.Path(), target);

    // Journal or WAL files left by a replaced file would be replayed into the new one.
    std::error_code error;
    for (const char* suffix : kJournalSuffixes) {
        fs::remove(target.string() + suffix, error);
        if (error)
            Fail(target, error.message());
    }
    fs::rename(temp.Path(), target, error);
    if (error)
        Fail(target, error.message());
    temp.Release();
    try {
        SyncFolderOf(target.string());
    } catch (const FileException& e) {
        Fail(target, GetErrorText(e.SystemError()));
    }
}
