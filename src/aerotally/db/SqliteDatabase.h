#pragma once
// A competition file served by SQLite: WAL journal, a busy time-out, foreign keys enforced,
// double-quoted strings refused as literals, and one connection per thread that uses it.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "aerotally/db/Database.h"
#include "aerotally/db/SqlDialect.h"

struct sqlite3;

class SqliteDatabase : public Database {
public:
    // Memory: a database in this program's memory alone, shared by the connections of its
    // threads and gone with the object; the path names it within the program. Image: a
    // read-only database over a file image the object keeps (OverImage).
    enum class OpenMode { ReadWrite, Create, ReadOnly, Memory, Image };
    static constexpr int kDefaultBusyTimeoutMs = 10000;
    // Said after SQLite's "database is locked" once the busy time-out has passed.
    static constexpr const char* kBusyWhy =
        "another copy of the program, or another program, held the file for writing longer than the program "
        "waits. Try again when it is done.";

    // Opens (or, with Create, makes) the file; throws DBException when it is not a database.
    explicit SqliteDatabase(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWrite,
                            int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqliteDatabase() override;

    // A new empty database in memory (OpenMode::Memory).
    static std::unique_ptr<SqliteDatabase> InMemory();
    // A read-only database over a file image, which may come from another process: every
    // connection reads the one image in place, so that a large one is held once. Throws
    // DBException when it is no sound database.
    static std::unique_ptr<SqliteDatabase> OverImage(std::string image);
    // The whole database as SQLite's file image.
    std::string SaveImage();

    int Execute(std::string_view sql, const DBParams& params = {}) override;
    void ExecuteScript(std::string_view sql) override;
    std::unique_ptr<DBRows> Query(std::string_view sql, const DBParams& params = {}) override;
    void Begin(TransactionKind kind) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool HoldsWriteLock() const override;
    const SqlDialect& Dialect() const override { return m_dialect; }
    std::string GetDatabaseName() const override;
    bool HasTable(std::string_view name) override;
    bool IsTable(std::string_view name) override;
    std::vector<std::pair<std::string, DBValue>> ColumnDefaults(std::string_view table) override;
    bool IsRowKey(std::string_view table, std::string_view column) override;
    std::optional<long long> SchemaVersion() override;
    long long LastInsertId() override;
    std::optional<DataStamp> ChangeStamp() override;
    bool HasChangeStamps() const override { return true; }
    std::optional<FileStamp> FileChangeStamp() override;
    void KeepingTheLog(const std::function<void()>& work) override;
    std::optional<long long> TransactionId() override;
    void CheckFileOnDisk() override;

    const std::filesystem::path& GetPath() const;
    // The statements prepared by every connection so far; and, for each text prepared since
    // CountPreparationsByText, the most times one connection prepared it: what shows whether
    // statements are reused rather than prepared again (for tests and benchmarks: counting by
    // text keeps every text).
    long long PreparedStatements() const;
    void CountPreparationsByText();
    std::map<std::string, int> PreparationsByText() const;
    // The calling thread's connection, opened on first use. A transaction statement (begin,
    // commit, rollback, savepoint) prepared on it is seen by TransactionId when it is prepared,
    // not when it runs: one prepared once and stepped again is seen once. The change stamps
    // read each transaction's data version afresh whatever began it.
    sqlite3* Handle();

    struct Connection;
    struct Preparations;
    struct Shared;

private:
    struct ImageTag {};
    SqliteDatabase(ImageTag, std::string image);
    Connection& Current() const;

    std::shared_ptr<Shared> m_shared;
    SqliteDialect m_dialect;
};
