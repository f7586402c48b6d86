#pragma once
// The base of every recordset: a table class names its table and binds its columns through one
// DoFieldExchange, and answers a few questions (its key, its names, its delete checks); the base
// opens, navigates, adds, edits and deletes rows by key and offers the operations built on them.
//
// A recordset over a table is a keyset: Open selects the row keys under the current filter and
// sort, and every move shows the row under the cursor as it is now: a row deleted meanwhile is
// skipped. Open steps one statement that reads the rows with their keys, and a move uses what
// it read while the database's change stamp says nothing changed since (or only this set's own
// edits, the change of another connection or process counting as a change); otherwise it reads the
// row afresh, as Edit does when anything changed since the move. A recordset over a view or a select
// statement (or opened as a snapshot) reads all its rows at Open and shows them as they were.
//
//     class CDBTask : public CDBObject {
//     public:
//         explicit CDBTask(Database* db) : CDBObject(db) {}
//         std::string GetDefaultSQL() const override { return "[tblTask]"; }
//         void DoFieldExchange(FieldExchange& fx) override
//         {
//             fx.Field("tasPk", m_tasPk);
//             fx.Field("tasName", m_tasName, 50);
//         }
//         int GetPk() const override { return m_tasPk; }
//         void SetPk(int key) override { m_tasPk = NewKey(key); }
//         std::string GetPkName() const override { return "tasPk"; }
//         std::string GetName() override { return "Task"; }
//         std::string GetShortName() override { return m_tasName; }
//         int m_tasPk = 0;
//         std::string m_tasName;
//     };
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/db/FieldExchange.h"
#include "aerotally/db/PickList.h"
#include "aerotally/db/RowBuffer.h"
#include "platform/Mutex.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

class ExplorerLink;
class SqlDialect;

// A filter on another table that may find a row's counterpart there.
struct MatchFilter {
    std::string filter;
    DBParams params;
};

class CDBObject {
public:
    enum OpenType { dynaset, snapshot };
    enum EditMode { noMode, edit, addnew };

    // The recordset works on the database and never owns it; null for a list without one.
    explicit CDBObject(Database* database);
    virtual ~CDBObject();
    CDBObject(const CDBObject&) = delete;
    CDBObject& operator=(const CDBObject&) = delete;

    // ---- What a table class supplies
    // The table or view ("[tblTask]"), or a whole select statement.
    virtual std::string GetDefaultSQL() const = 0;
    virtual void DoFieldExchange(FieldExchange& fx) = 0;

    // ---- Recordset operations (virtual so that a list without a database can stand in)
    // Opens with the current filter and sort; throws DBException on a database error.
    virtual bool Open();
    virtual void Close();
    virtual bool IsOpen() const { return m_open; }
    virtual void Move(long rows);
    virtual void MoveFirst();
    virtual void MoveLast();
    virtual void MoveNext();
    virtual void MovePrev();
    virtual bool IsBOF() const;
    virtual bool IsEOF() const;
    // True when the row under the cursor has been deleted.
    bool IsDeleted() const;
    // Rows in the set (the keyset or snapshot, deleted rows included).
    long GetRecordCount() const;
    void Requery() { Open(); }

    // AddNew fills the buffer with the columns' declared defaults (0, "" or a null date where
    // a column has none); Edit starts changing the current row. Update inserts the new row with
    // every bound column, or writes the changed columns of the edited one; it returns false
    // when an edited row had nothing changed (the edit stays open; CancelUpdate ends it).
    void AddNew();
    void Edit();
    bool Update();
    void CancelUpdate();
    EditMode GetEditMode() const { return m_editMode; }
    // The key of the row the last Update inserted (the buffer returns to the current row).
    int GetLastNewPk() const { return m_lastNewPk; }
    // Deletes the current row; the cursor stays on it until the next move.
    void Delete();

    // ---- Filter and sort: they stay set after an operation returns, for the next Open.
    // Values from users, files, instruments or peers go in as parameters ("tasPk=? and pilPk=?").
    void SetFilter(std::string filter, DBParams params = {});
    const std::string& GetFilter() const { return m_filter; }
    const DBParams& GetFilterParams() const { return m_filterParams; }
    void SetSort(std::string sort) { m_sort = std::move(sort); }
    const std::string& GetSort() const { return m_sort; }
    void SetOpenType(OpenType type) { m_openType = type; }
    // How many fields, from the first, are bound (negative: all of them).
    void SetFieldCount(int count) { m_fieldCount = count; }
    int GetFieldCount() const { return m_fieldCount; }
    Database* GetDatabase() const { return m_database; }

    // ---- What every table class answers
    virtual void InitFields() {}
    virtual int GetPk() const = 0;
    virtual void SetPk(int key) = 0;
    virtual std::string GetPkName() const = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetShortName() = 0;
    virtual std::string GetListName() { return GetShortName(); }
    // Appends one "\r\n- reason" per reason; true when the record may not be deleted.
    virtual bool IsInUse(std::string& reasons);
    // What the scorer is asked before the current row is deleted: a class whose deletion takes
    // rows of consequence with it names them.
    virtual std::string DeletionQuestion();
    virtual void DeleteDependents(ExplorerLink* explorer);
    virtual std::string GetIifName() const;
    virtual void AddNewWithPk(int key);
    virtual void AddNewRecord();
    // The lock (a per-port download lock of a worker, or none) is taken before the edit and
    // released after the update, also when the update fails.
    virtual void EditLocked(CMutex* lock = nullptr);
    virtual bool UpdateLocked(CMutex* lock = nullptr);
    virtual int GetEk() const;
    virtual std::string GetEkName() const;
    virtual void CopyFrom(CDBObject& source);
    virtual int GetItemData(int key) { return key; }
    // The filters that find this row in the other table, strictest first; none when the class
    // cannot be matched.
    virtual std::vector<MatchFilter> GetMatchFilters();
    // Repairs the table where the class knows how; the base says it cannot.
    virtual bool Fix();

    // ---- Keys and new rows
    // A key of 0 or more unchanged; a negative key gives the table's largest key plus 1. While
    // a new row is being added, Update takes the key again under the write lock, so that two
    // connections never insert the same key.
    int NewKey(int key);
    // NewKey for a table whose keys must stay below limit (they are parts of composite keys);
    // throws DBException "A competition holds at most <limit - 1> <what>." beyond it.
    int NewKeyBelow(int key, int limit, std::string_view what);
    int AddCopyOpen(CDBObject& source, int key);
    int AddCopy(CDBObject& source, int key);

    // ---- Opening and positioning (these leave the set open)
    void OpenOne(int key);
    // Opens with the filter; when that gives no row, with the fallback filter (same parameters).
    // True when the fallback was taken.
    bool OpenWithFallback(std::string filter, std::string fallback, const DBParams& params = {});
    void OpenOneOrAll(int key);
    void OpenExt(int onlineKey);
    void OpenAt(int key);
    void MoveTo(int key);
    void Rewind();
    bool IsNotEmpty() const;
    bool IsLast();
    int PkBySort(std::string_view format);
    int GetFirstPk() { return PkBySort("%s"); }
    int GetLastPk() { return PkBySort("%s desc"); }

    // ---- Counting and existence
    int CountToEnd();
    int Count();
    bool HasRecords();
    bool Exists(std::string filter, DBParams params = {});
    bool ExistsPk(int key);
    int CountMatches(int key);

    // ---- Online keys
    int PkFromEk(int onlineKey);
    int EkFromPk(int key);

    // ---- Statements on the table. The printf forms are for text the program builds from its
    // own numbers and names; the Bound forms take outside values as parameters.
    template <typename... Args> int ExecSQL(std::string_view format, const Args&... args)
    {
        return ExecBound(FormatSql(format, args...));
    }
    template <typename... Args> int ExecDelete(std::string_view format, const Args&... args)
    {
        return ExecDeleteBound(FormatSql(format, args...));
    }
    template <typename... Args> int ExecInsert(std::string_view format, const Args&... args)
    {
        return ExecInsertBound(FormatSql(format, args...));
    }
    int ExecBound(std::string_view sql, const DBParams& params = {});
    // "delete from <table> <tail>" / "insert into <table> <tail>"; then the key member takes the
    // next free key.
    int ExecDeleteBound(std::string_view tail, const DBParams& params = {});
    int ExecInsertBound(std::string_view tail, const DBParams& params = {});
    int DeleteAll();
    int DeletePk(int key);
    static std::string WhereClause(std::string_view condition);

    // ---- Composite keys and their SQL (an empty table name writes the column bare)
    // A task-scoring key is method x 1000 + task; an event-scoring (overall) key is
    // method x 10000 + summing x 100 + event, event 0 being the competition level. So task keys
    // stay below 1000 and event and summing keys below 100.
    static constexpr int kTaskKeyLimit = 1000;
    static constexpr int kEventKeyLimit = 100;
    static constexpr int kSummingKeyLimit = 100;
    static int MakeTscPk(int task, int scoring) { return scoring * 1000 + task; }
    static int MakeEscPk(int event, int scoring, int summing) { return scoring * 10000 + summing * 100 + event; }
    static int MakePk100(int a, int b) { return a * 100 + b; }
    // "<scoring> * 1000 + <task> as tscPk"
    static std::string TscPkSql(std::string_view taskColumn, std::string_view scoringColumn);
    // "<scoring> * 10000 + <summing> * 100 + <event> as escPk"
    static std::string EscPkSql(std::string_view eventColumn, std::string_view summingColumn,
                                std::string_view scoringColumn);
    // The parts of a tscPk: the scoring method, the task.
    std::string TscScoringSql(std::string_view table = {}) const;
    std::string TscTaskSql(std::string_view table = {}) const;
    // The parts of an escPk: the event, the summing, the scoring method, and method x 100 +
    // summing (one summing of one method).
    std::string EscEventSql(std::string_view table = {}) const;
    std::string EscSummingSql(std::string_view table = {}) const;
    std::string EscScoringSql(std::string_view table = {}) const;
    std::string EscScoringSummingSql(std::string_view table = {}) const;
    static std::string EventFilter(int event, unsigned mask);

    // ---- Deleting
    // Deletes the current row with what hangs on it and moves on; asks first when confirm (No
    // the default answer). A row in use stays, with a message. Whether it is in use, and what
    // the question says, is judged before the question and again in the deletion's
    // transaction, which no message waits in.
    bool DeleteRecord(ExplorerLink* explorer, bool confirm);
    // The names of the rows whose online key is marked (negative), the first 50 of them, and
    // their number.
    int ListMarked(std::string& list);
    // Deletes the marked rows that are not in use. The refusals of the others are returned, for
    // the caller to show once no transaction of its own is open.
    std::vector<std::string> DeleteMarked(ExplorerLink* explorer);

    // The database's name without a final ".aer" or ".mdb".
    std::string GetDbName() const;
    // The table or view the set reads; empty for a select statement.
    std::string GetTableName() const;

    // ---- Matching, pick lists, duplicates
    int Match(CDBObject& other);
    void FillCombo(PickList& list, int selectedData, NoneItem none = NoneItem::Omit, std::string_view noneText = {});
    static int ComboSelData(const PickList& list) { return list.SelectedData(); }
    bool FindDuplicates(std::string& message, std::string_view title, std::string_view prefix, std::string_view column,
                        std::string_view where);

    // ---- Text and date conversions (texts are UTF-8)
    static std::string Abbreviate(std::string_view text, int n);
    // Valid UTF-8 stays as it is; stray Windows-1252 bytes become their characters.
    static std::string AnsiToUtf8(std::string_view text);
    // Windows-1252 bytes for a file or peer that needs them.
    static std::string Utf8ToAnsi(std::string_view text);
    static std::string EscapeUtf8(std::string_view text);
    static std::string ToHtml(std::string_view text);
    static COleDateTime TimestampToDateTime(const TIMESTAMP_STRUCT& ts);
    static bool SetTimestamp(const COleDateTime& dt, TIMESTAMP_STRUCT& ts);
    static bool SetTimestampFields(int year, int month, int day, int hour, int minute, int second,
                                   TIMESTAMP_STRUCT& ts);
    // Local midnight of a "YYYY-MM-DD" day as seconds since 1970, or 0.
    static std::time_t ParseDate(std::string_view text);
    static std::string FormatDate(std::time_t time);
    static COleDateTime ParseDateTime(std::string_view text, COleDateTimeSpan* offset = nullptr);
    static COleDateTime ParseDateTimeUtc(std::string_view text);
    static std::string FormatDateTime(const COleDateTime& dt, const COleDateTimeSpan& offset);
    static std::string FormatDateTimeNoOffset(const COleDateTime& dt);

protected:
    // Writes one line to the program log.
    static void Log(std::string_view line);

private:
    template <typename... Args> static std::string FormatSql(std::string_view format, const Args&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            return std::string(format);
        else
            return text::Format(format, args...);
    }

    Database& Db() const;
    const SqlDialect& Dialect() const;
    // The message that refuses deleting the current row; empty when it may go.
    std::string DeletionRefusal();
    // Deletes the current row unless it is in use, judged in the deletion's transaction, and
    // moves on; otherwise changes nothing and returns the refusal.
    std::string DeleteUnlessInUse(ExplorerLink* explorer);
    void OpenMarked();
    std::vector<std::string> ColumnNames();
    void BindColumns();
    std::vector<DBValue> StoreValues();
    // Of the bound columns: Null where a column declares no default.
    const std::vector<DBValue>& DefaultValues();
    void LoadValues(std::span<const DBValue> values);
    void LoadValues(std::span<const DBValueRef> values);
    std::string Source() const;
    std::string TableName() const;
    std::string SelectSql(std::string_view columns) const;
    struct SelectTexts;
    // The statements of an open on the bound columns, with the row key selected before them
    // unless selectedKey is empty.
    const SelectTexts& Selects(const std::string& selectedKey);
    std::string RowWhere() const;
    DBValue CurrentRowKey() const;
    bool LoadRow(long position);
    void LoadBufferedRow(size_t index);
    bool ReadRowAfresh(size_t index, const std::optional<DataStamp>& now);
    // Before a statement finds a row by its name: throws when the names no longer hold. Where
    // the caller has no transaction, own gets one of the kind, for the check and the statement.
    void CheckRowNames(std::optional<Transaction>& own, TransactionKind kind);
    void KeepBufferStampAfterOwnChange(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after);
    void Seek(long position, int step);
    void Insert();
    bool WriteChanges();
    const std::string& InsertSql();
    std::optional<DataStamp> StampBeforeOwnChange();
    void KeepStampAfterOwnChange(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after);
    std::optional<int> RememberedNextKey(const std::string& table);
    void RememberNextKey(std::string table, int next);
    void KeepNextKeyAfterInsert(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after,
                                const std::vector<DBValue>& values);
    void OpenWithKeyFilter(std::string_view column, int key, std::string_view what);
    bool StepTo(int key, std::string_view what);

    Database* m_database;
    std::string m_filter;
    DBParams m_filterParams;
    std::string m_sort;
    OpenType m_openType = dynaset;
    int m_fieldCount = -1;

    bool m_open = false;
    bool m_keyset = false;      // rows by row key, else all rows read at Open
    std::string m_rowKey;       // the column naming a row in the keyset
    bool m_pkIsRowKey = false;  // the table's key is its row key (asked at each open)
    bool m_keyFirst = false;    // the row key is the first bound column
    // The schema version rows named by the hidden row key were read under: a table made again,
    // or a VACUUM, gives them other row keys. Nothing for rows named by the table's own key.
    std::optional<long long> m_rowNamesSchema;
    // The statements an open runs, kept while what they are built from stays the same: a set
    // opened again and again under other filter values builds no text each time.
    struct SelectTexts {
        std::vector<std::string> columns;
        std::string source, key, rowKey, filter, sort;
        std::string rows;  // the rows under the filter and sort, the key column first where selected
        std::string row;   // one row by its row key
    };
    SelectTexts m_selects;
    std::vector<std::string> m_columns;              // bound columns of this open
    std::optional<std::vector<DBValue>> m_defaults;  // of m_columns, read on the first AddNew
    std::string m_insertSql;                         // of m_columns into m_insertSource
    std::string m_insertSource;
    enum class RowState : char { Read, Unread, Deleted };
    std::vector<long long> m_keys;  // keyset: row keys
    // The bound columns of the rows Open read (and of those a snapshot added), one row after
    // another. A keyset keeps no values of the rows it added: they are read when visited.
    RowBuffer m_rows;
    std::vector<DBValueRef> m_rowValues;  // one row of m_rows, as read or loaded
    std::vector<RowState> m_states;
    std::optional<DataStamp> m_stamp;        // keyset: m_rows are current while this holds
    std::optional<DataStamp> m_bufferStamp;  // keyset: the buffer shows the row as of this
    long m_position = 0;                     // -1 before the first row, size after the last

    EditMode m_editMode = noMode;
    std::vector<DBValue> m_before;  // the buffer as Edit or AddNew found it
    bool m_keyPending = false;      // the new row's key is provisional
    int m_provisionalKey = 0;
    int m_lastNewPk = 0;
    // The next free key as the last key query or this set's own inserts left it: it holds
    // within one transaction while the connection changed nothing else, so that rows added in a
    // row need no key query each.
    struct NextKey {
        std::string table;
        int key = 0;
        DataStamp stamp;
        long long transaction = 0;
    };
    std::optional<NextKey> m_nextKey;
    int m_tableKind = -1;  // -1 unknown, 0 view or select, 1 table
};

// An edit of an object's current row under a lock (a worker's record lock, or none): the lock
// is taken before the edit and held until Commit writes the row. A guard that ends without
// Commit, as when an exception passes, cancels the edit and releases the lock.
class LockedEdit {
public:
    LockedEdit(CDBObject& row, CMutex* lock);
    ~LockedEdit();
    LockedEdit(const LockedEdit&) = delete;
    LockedEdit& operator=(const LockedEdit&) = delete;

    // Writes the row (an unchanged row ends its edit) and releases the lock; true when written.
    bool Commit();

private:
    CDBObject& m_row;
    CSingleLock m_lock;
    bool m_editing = false;
};
