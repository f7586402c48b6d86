#include "aerotally/db/TemplateDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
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

// A statement of the template that makes an object of one kind: its text without the ";", and
// the part after "CREATE <kind> ".
struct TemplateStatement {
    std::string name;
    std::string_view text;
    std::string_view definition;
};

// The template's statements making objects of the kind ("INDEX", "VIEW", "TRIGGER"): the
// template begins each on a line of its own, "CREATE <kind> <name> ...", and ends it with ";" at
// the end of a line (a trigger, whose body holds statements, with a line "END;").
std::vector<TemplateStatement> TemplateStatements(std::string_view kind)
{
    const std::string head = "CREATE " + std::string(kind) + " ";
    const bool trigger = kind == "TRIGGER";
    std::vector<TemplateStatement> statements;
    const std::string_view script = TemplateScript();
    for (size_t at = 0; at < script.size();) {
        const size_t lineEnd = std::min(script.find('\n', at), script.size());
        if (script.substr(at, head.size()) != head) {
            at = lineEnd + 1;
            continue;
        }
        size_t end = at;
        while (end < script.size()) {
            const size_t lineStart = end;
            end = std::min(script.find('\n', end), script.size());
            if (script[end - 1] == ';' && (!trigger || script.substr(lineStart, end - lineStart) == "END;"))
                break;
            ++end;
        }
        const std::string_view text = script.substr(at, end - 1 - at);
        const std::string_view definition = text.substr(head.size());
        statements.push_back({std::string(definition.substr(0, definition.find_first_of(" \n"))), text, definition});
        at = end + 1;
    }
    return statements;
}

// One column of a template table: its table, name and definition as ADD COLUMN takes it.
struct TemplateColumn {
    std::string table;
    std::string name;
    std::string definition;
};

std::vector<TemplateColumn> TemplateColumns()
{
    std::vector<TemplateColumn> columns;
    for (const TemplateStatement& table : TemplateStatements("TABLE")) {
        const std::string_view body = table.text.substr(table.text.find('(') + 1);
        for (const std::string& line : text::Split(body, '\n')) {
            std::string definition(text::Trim(std::string_view(line).substr(0, line.find("--"))));
            if (definition.ends_with(','))
                definition.pop_back();
            if (definition.empty() || definition.starts_with(')'))
                continue;
            columns.push_back({table.name, definition.substr(0, definition.find(' ')), definition});
        }
    }
    return columns;
}

std::vector<TemplateColumn> MissingColumns(Database& database)
{
    std::vector<TemplateColumn> missing;
    for (TemplateColumn& column : TemplateColumns())
        if (!database.QueryValue("select 1 from pragma_table_info(?) where name=?", {column.table, column.name}))
            missing.push_back(std::move(column));
    return missing;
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

int CreateMissingTables(Database& database)
{
    const auto missing = [&database] {
        std::vector<TemplateStatement> tables = TemplateStatements("TABLE");
        std::erase_if(tables, [&database](const TemplateStatement& table) { return database.IsTable(table.name); });
        return tables;
    };
    if (missing().empty())
        return 0;
    // Looked for again under the write lock: another program opening the same file may have made
    // them since.
    Transaction transaction(database);
    const std::vector<TemplateStatement> tables = missing();
    for (const TemplateStatement& table : tables)
        database.Execute(std::string(table.text));
    transaction.Commit();
    return static_cast<int>(tables.size());
}

int CreateMissingIndexes(Database& database)
{
    std::vector<std::string> missing;
    for (const TemplateStatement& index : TemplateStatements("INDEX")) {
        // Another program opening the same file may make it meanwhile.
        if (!database.QueryValue("select 1 from sqlite_master where type='index' and name=?", {index.name}))
            missing.push_back(text::Format("CREATE INDEX IF NOT EXISTS %s", index.definition));
    }
    if (missing.empty())
        return 0;
    Transaction transaction(database);
    for (const std::string& statement : missing)
        database.Execute(statement);
    transaction.Commit();
    return static_cast<int>(missing.size());
}

std::vector<std::string> CreateMissingColumns(Database& database,
                                              const std::function<void(const std::vector<std::string>&)>& fillNew)
{
    if (MissingColumns(database).empty())
        return {};
    // Looked for again under the write lock: another program opening the same file may have
    // added them since, and a column cannot be added twice.
    Transaction transaction(database);
    std::vector<std::string> added;
    for (const TemplateColumn& column : MissingColumns(database)) {
        database.Execute(text::Format("ALTER TABLE %s ADD COLUMN %s", column.table, column.definition));
        added.push_back(column.table + "." + column.name);
    }
    if (!added.empty() && fillNew)
        fillNew(added);
    transaction.Commit();
    return added;
}

int UpdateViews(Database& database)
{
    std::vector<TemplateStatement> changed;
    for (const TemplateStatement& view : TemplateStatements("VIEW")) {
        // SQLite keeps a view's statement as it was written.
        const auto stored =
            database.QueryValue("select sql from sqlite_master where type='view' and name=?", {view.name});
        if (!stored || stored->AsText() != view.text)
            changed.push_back(view);
    }
    if (changed.empty())
        return 0;
    Transaction transaction(database);
    for (const TemplateStatement& view : changed) {
        database.Execute(text::Format("DROP VIEW IF EXISTS %s", view.name));
        database.Execute(std::string(view.text));
    }
    // A dropped view takes its triggers with it.
    for (const TemplateStatement& trigger : TemplateStatements("TRIGGER"))
        if (!database.QueryValue("select 1 from sqlite_master where type='trigger' and name=?", {trigger.name}))
            database.Execute(std::string(trigger.text));
    transaction.Commit();
    return static_cast<int>(changed.size());
}

void RemoveStaleTemporaries(const fs::path& path)
{
    // Its journals go first: a kill between the two leaves the temporary, found again next time,
    // rather than a journal no name finds.
    for (const std::string& stale : StaleTemporariesOf(fs::absolute(path).string())) {
        RemoveJournals(stale);
        std::error_code ignored;
        fs::remove(stale, ignored);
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
