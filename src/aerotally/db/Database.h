#pragma once
// A connection to a competition database, independent of the backend that serves it: statements
// with bound parameters, row cursors, transactions. Errors are thrown as DBException.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/OleDateTime.h"
#include "platform/Prompt.h"

class RowBuffer;
class SqlDialect;

// A database error: the backend's own message, and its error code where it has one.
class DBException : public std::runtime_error {
public:
    explicit DBException(const std::string& message, int code = 0) : std::runtime_error(message), m_code(code) {}
    int GetCode() const { return m_code; }
    // MFC-style spelling used throughout the record code.
    std::string GetErrorMessage() const { return what(); }

private:
    int m_code;
};

// A write refused for a reason the user is to read: its message says why and what to do.
class DBRefusal : public DBException {
public:
    using DBException::DBException;
};

// One value as it is held elsewhere (a row read, a recordset's rows), without a copy of its text:
// Null, an integer, a real or a text. It is valid while what holds the value does not change.
class DBValueRef {
public:
    // As wide as the length beside it, so that the value has no padding: a copy of one moves
    // two whole words, where copying around padding bytes stalls on the partial stores.
    enum class Kind : std::uint32_t { Null, Int, Real, Text };

    DBValueRef() = default;
    explicit DBValueRef(long long v) : m_int(v), m_kind(Kind::Int) {}
    explicit DBValueRef(double v) : m_real(v), m_kind(Kind::Real) {}
    explicit DBValueRef(std::string_view v)
        : m_text(v.data()), m_length(static_cast<std::uint32_t>(v.size())), m_kind(Kind::Text)
    {
    }

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsText() const { return m_kind == Kind::Text; }
    // The text of a text value; empty for any other value.
    std::string_view Text() const { return IsText() ? std::string_view(m_text, m_length) : std::string_view(); }

    // Conversions as the database would make them; Null gives 0 or "".
    long long AsInt() const { return m_kind == Kind::Int ? m_int : ConvertedInt(); }
    double AsDouble() const { return m_kind == Kind::Real ? m_real : ConvertedDouble(); }
    std::string AsText() const;

private:
    long long ConvertedInt() const;
    double ConvertedDouble() const;

    union {
        long long m_int = 0;
        double m_real;
        const char* m_text;
    };
    std::uint32_t m_length = 0;  // of a text: SQLite's and MariaDB's values stay below 4 GB
    Kind m_kind = Kind::Null;
};

// One value bound to a statement or read from a row: Null, an integer, a real or a text.
class DBValue {
public:
    DBValue() = default;
    DBValue(std::nullptr_t) {}
    DBValue(int v) : m_value(static_cast<long long>(v)) {}
    DBValue(long v) : m_value(static_cast<long long>(v)) {}
    DBValue(long long v) : m_value(v) {}
    DBValue(bool v) : m_value(static_cast<long long>(v ? 1 : 0)) {}
    DBValue(double v) : m_value(v) {}
    DBValue(std::string v) : m_value(std::move(v)) {}
    DBValue(std::string_view v) : m_value(std::string(v)) {}
    DBValue(const char* v) : m_value(std::string(v)) {}
    explicit DBValue(const DBValueRef& v);
    // A date as days since 1899-12-30; a null or invalid date is Null. The value remains a real
    // number, marked as a date for a backend whose date columns take no numbers.
    DBValue(const COleDateTime& v)
    {
        if (v.GetStatus() == COleDateTime::valid) {
            m_value = v.GetValue();
            m_date = true;
        }
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool IsInt() const { return std::holds_alternative<long long>(m_value); }
    bool IsReal() const { return std::holds_alternative<double>(m_value); }
    bool IsText() const { return std::holds_alternative<std::string>(m_value); }
    bool IsDate() const { return m_date; }

    // Conversions as the database would make them; Null gives 0 or "".
    long long AsInt() const;
    double AsDouble() const;
    std::string AsText() const;
    // The text of a text value without a copy; null for any other value.
    const std::string* GetText() const { return std::get_if<std::string>(&m_value); }
    // The value where it is, valid while this value is unchanged.
    DBValueRef Ref() const;

    // The date mark is how the value travels, not what it is.
    bool operator==(const DBValue& other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, long long, double, std::string> m_value;
    bool m_date = false;
};

using DBParams = std::vector<DBValue>;

// The rows of one query, read forwards. Column values are valid until the next call of Next.
class DBRows {
public:
    virtual ~DBRows() = default;
    virtual bool Next() = 0;
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    virtual DBValue Get(int column) const = 0;
    // The columns from first on, as many as refs hold, where the rows hold them: valid until the
    // next call of Next or of this.
    virtual void GetRefs(int first, std::span<DBValueRef> refs) const;
    // The columns from first on, as many as the buffer's rows are wide, as its new last row.
    virtual void AppendTo(int first, RowBuffer& rows) const;

private:
    mutable std::vector<DBValue> m_held;     // the values GetRefs refers to, where Get copies them
    mutable std::vector<DBValueRef> m_refs;  // of the values AppendTo reads
};

enum class TransactionKind { Deferred, Immediate };

// What a connection's view of the data was at one moment: it changes when another connection,
// of this program or of another, commits or this one changes a row. Rows read under a stamp that
// still holds are current. Within a transaction it holds from its snapshot's start to its end but
// for the connection's own changes; outside one, each stamp is read afresh.
struct DataStamp {
    const void* connection = nullptr;
    long long external = 0;  // moves with the commits of other connections
    long long own = 0;       // rows changed by this connection
    bool operator==(const DataStamp&) const = default;
};

// What the file's data was at one moment for every thread of this program: it changes with
// every commit to the file, by any connection of this or another program, and while the calling
// thread's connection has a write transaction open, with each change of a row or of the schema
// it makes. Stamps taken on different threads compare; rows read under a stamp that still holds
// are current.
struct FileStamp {
    const void* file = nullptr;         // the database object, never reused while it lives
    long long commits = 0;              // the file's commits, as the object counts them
    const void* transaction = nullptr;  // the calling thread's open write transaction, if any
    long long changes = 0;              // rows changed within it
    long long schema = 0;               // the schema's version within it
    const void* connection = nullptr;   // the calling thread's connection
    long long othersCommits = 0;        // the commits of every other connection, as it counts them

    // Whether the data is the same as under the other stamp, whichever thread took it.
    bool SameData(const FileStamp& other) const
    {
        return file == other.file && commits == other.commits && transaction == other.transaction &&
               changes == other.changes && schema == other.schema;
    }
    // Whether no other connection, of this program or another, committed since the earlier stamp
    // of the same thread: what changed since, the calling thread changed.
    bool OnlyOwnChangesSince(const FileStamp& earlier) const
    {
        return file == earlier.file && connection == earlier.connection && othersCommits == earlier.othersCommits;
    }
};

class Database {
public:
    virtual ~Database() = default;
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement; returns the number of rows it changed.
    virtual int Execute(std::string_view sql, const DBParams& params = {}) = 0;
    // Runs a script of statements separated by semicolons (no parameters).
    virtual void ExecuteScript(std::string_view sql) = 0;
    virtual std::unique_ptr<DBRows> Query(std::string_view sql, const DBParams& params = {}) = 0;

    // Transactions belong to the calling thread's connection. A transaction begun while one is
    // open on that connection nests as a savepoint.
    virtual void Begin(TransactionKind kind) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // True while the calling thread's connection holds a lock other writers wait on; where the
    // database cannot tell, while it is in a transaction.
    virtual bool HoldsWriteLock() const { return InTransaction(); }

    virtual const SqlDialect& Dialect() const = 0;
    // The name of the open database as its driver reports it (the file path for SQLite).
    virtual std::string GetDatabaseName() const = 0;
    // True when the table or view exists; IsTable only for a table.
    virtual bool HasTable(std::string_view name) = 0;
    virtual bool IsTable(std::string_view name) = 0;
    // The default value of each column of a table that declares one (by column name).
    virtual std::vector<std::pair<std::string, DBValue>> ColumnDefaults(std::string_view table) = 0;
    // True when the table's column is its hidden row key (Dialect().RowKey()) under a name of its
    // own: reading the column reads the row key, and a row is found by it as fast.
    virtual bool IsRowKey(std::string_view /*table*/, std::string_view /*column*/) { return false; }
    // The version of the schema the calling thread's connection sees: it moves with every change
    // of a table's definition and with VACUUM. Nothing when the database cannot tell.
    virtual std::optional<long long> SchemaVersion() { return std::nullopt; }
    // The row key of the calling thread's last insert.
    virtual long long LastInsertId() = 0;
    // The calling thread's connection's stamp; nothing when the database cannot tell.
    virtual std::optional<DataStamp> ChangeStamp() { return std::nullopt; }
    // Whether ChangeStamp tells: then reads that keep their rows are cheaper in one snapshot.
    virtual bool HasChangeStamps() const { return false; }
    // The file's stamp as the calling thread sees it; nothing when the database cannot tell
    // (then nothing read may be taken as current later).
    virtual std::optional<FileStamp> FileChangeStamp() { return std::nullopt; }
    // Runs work with the file's log kept as it is, not begun anew meanwhile: the calling
    // thread's FileChangeStamp then moves only with commits (a log begun anew moves it as one).
    virtual void KeepingTheLog(const std::function<void()>& work) { work(); }
    // Tells the calling thread's transactions apart: the number changes whenever one ends
    // (committed, rolled back, or rolled back to a savepoint). Nothing outside a transaction or
    // when the database cannot tell.
    virtual std::optional<long long> TransactionId() { return std::nullopt; }
    // Throws DBException when the open file was replaced or removed on disk, then at every use:
    // nothing more is written into what is there.
    virtual void CheckFileOnDisk() {}

    // The first column of the first row, or nothing when there is no row.
    std::optional<DBValue> QueryValue(std::string_view sql, const DBParams& params = {});
};

// Begins a transaction and rolls it back when left without Commit (an exception, an early return).
// No question may be asked while it holds the write lock: other writers wait for it.
class Transaction {
public:
    explicit Transaction(Database& db, TransactionKind kind = TransactionKind::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& m_db;
    bool m_done = false;
    // A question asked meanwhile fails the transaction as a database error naming it.
    WriteHold m_hold{[this] { return !m_done && m_db.HoldsWriteLock(); },
                     [](const std::string& message) { throw DBException(message); }};
};

// A job's reads in one snapshot of the data: what they read belongs together, and rows kept
// from one read to the next need no check of their freshness each (the data version holds for
// a transaction). A job that writes takes a Transaction of its own instead.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db) : m_transaction(db, TransactionKind::Deferred) {}

private:
    Transaction m_transaction;  // rolled back at the end: it changed nothing
};
