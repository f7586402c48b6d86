#include "aerotally/db/CDBObject.h"

#include <algorithm>
#include <utility>

#include "aerotally/db/ApprovedChange.h"
#include "aerotally/db/DBLog.h"
#include "aerotally/db/SqlDialect.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

namespace {

bool IsSelectStatement(std::string_view sql)
{
    return text::StartsWithNoCase(text::Trim(sql), "select");
}

std::string_view StripBrackets(std::string_view name)
{
    name = text::Trim(name);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    return name;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

}  // namespace

CDBObject::CDBObject(Database* database) : m_database(database) {}

CDBObject::~CDBObject() = default;

Database& CDBObject::Db() const
{
    if (m_database == nullptr)
        throw DBException("The recordset has no database.");
    return *m_database;
}

void CDBObject::Log(std::string_view line)
{
    DBLogService::Get().Write(line);
}

// ---- Buffer

std::vector<std::string> CDBObject::ColumnNames()
{
    std::vector<DBValue> unused;
    std::vector<std::string> names;
    FieldExchange fx(FieldExchange::Mode::Names, unused, &names, m_fieldCount);
    DoFieldExchange(fx);
    return names;
}

std::vector<DBValue> CDBObject::StoreValues()
{
    std::vector<DBValue> values;
    values.reserve(m_columns.size());
    FieldExchange fx(FieldExchange::Mode::Store, values, nullptr, m_fieldCount);
    DoFieldExchange(fx);
    return values;
}

void CDBObject::BindColumns()
{
    m_columns = ColumnNames();
    m_defaults.reset();
    m_insertSql.clear();
}

void CDBObject::LoadValues(std::span<const DBValue> values)
{
    FieldExchange fx(values, m_fieldCount);
    DoFieldExchange(fx);
}

void CDBObject::LoadValues(std::span<const DBValueRef> values)
{
    FieldExchange fx(values, m_fieldCount);
    DoFieldExchange(fx);
}

// ---- SQL pieces

std::string CDBObject::Source() const
{
    const std::string sql = GetDefaultSQL();
    return IsSelectStatement(sql) ? "(" + sql + ") as src" : sql;
}

std::string CDBObject::TableName() const
{
    return std::string(StripBrackets(GetDefaultSQL()));
}

std::string CDBObject::SelectSql(std::string_view columns) const
{
    return text::Format("select %s from %s", columns, Source());
}

std::string CDBObject::RowWhere() const
{
    return (m_keyset ? m_rowKey : GetPkName()) + "=?";
}

DBValue CDBObject::CurrentRowKey() const
{
    const auto index = static_cast<size_t>(m_position);
    if (m_keyset)
        return DBValue(m_keys[index]);
    std::vector<DBValueRef> row(m_rows.Width());
    m_rows.Read(index, row);
    return DBValue(row.front());
}

// ---- Open and navigation

bool CDBObject::Open()
{
    Close();
    Database& db = Db();
    BindColumns();
    if (m_columns.empty())
        throw DBException("The recordset binds no columns.");
    m_rows.Reset(m_columns.size());

    const std::string sql = GetDefaultSQL();
    if (m_tableKind < 0)
        m_tableKind = !IsSelectStatement(sql) && db.IsTable(TableName()) ? 1 : 0;
    m_keyset = m_openType == dynaset && m_tableKind == 1;

    // Outside a transaction the rows, their stamp and the first row shown come from one snapshot,
    // whose data version is read once.
    std::optional<ReadTransaction> snapshot;
    if (m_keyset && db.HasChangeStamps() && !db.InTransaction())
        snapshot.emplace(db);
    // Asked in the snapshot the rows are read in: the table may have been made again since.
    m_pkIsRowKey = m_keyset && db.IsRowKey(TableName(), GetPkName());
    m_rowKey = m_pkIsRowKey ? GetPkName() : db.Dialect().RowKey();
    if (m_rowKey.empty())
        m_rowKey = GetPkName();
    m_rowNamesSchema.reset();
    if (m_keyset && !m_pkIsRowKey && !db.Dialect().RowKey().empty())
        m_rowNamesSchema = db.SchemaVersion();
    // The row key is selected before the columns unless it is the first of them, the table's key.
    m_keyFirst = text::EqualsNoCase(StripBrackets(m_columns.front()), m_rowKey);
    const bool keySelected = m_keyset && !m_keyFirst;
    const std::string& select = Selects(keySelected ? m_rowKey : std::string()).rows;
    // A row's values go from the statement into the buffer, read where the statement holds them.
    if (m_keyset) {
        const std::optional<DataStamp> before = db.ChangeStamp();
        auto rows = db.Query(select, m_filterParams);
        DBValueRef key;
        while (rows->Next()) {
            if (keySelected) {
                rows->GetRefs(0, std::span(&key, 1));
                rows->AppendTo(1, m_rows);
            } else {
                rows->AppendTo(0, m_rows);
                key = m_rows.First(m_rows.Size() - 1);
            }
            m_keys.push_back(key.AsInt());
        }
        rows.reset();
        // The rows are of the stamp's moment only when nothing changed while they were read.
        if (db.ChangeStamp() == before)
            m_stamp = before;
    } else {
        auto rows = db.Query(select, m_filterParams);
        while (rows->Next())
            rows->AppendTo(0, m_rows);
    }
    m_states.assign(m_rows.Size(), RowState::Read);
    m_rowValues.resize(m_columns.size());
    m_open = true;
    m_position = -1;
    Seek(0, 1);
    return true;
}

const CDBObject::SelectTexts& CDBObject::Selects(const std::string& selectedKey)
{
    std::string source = Source();
    SelectTexts& texts = m_selects;
    if (texts.rows.empty() || texts.columns != m_columns || texts.source != source || texts.key != selectedKey ||
        texts.rowKey != m_rowKey || texts.filter != m_filter || texts.sort != m_sort) {
        texts.columns = m_columns;
        texts.source = std::move(source);
        texts.key = selectedKey;
        texts.rowKey = m_rowKey;
        texts.filter = m_filter;
        texts.sort = m_sort;
        const std::string columns = Join(m_columns, ",");
        texts.rows = SelectSql(selectedKey.empty() ? columns : selectedKey + "," + columns);
        if (!m_filter.empty())
            texts.rows += " where (" + m_filter + ")";
        if (!m_sort.empty())
            texts.rows += " order by " + m_sort;
        texts.row = SelectSql(columns) + " where " + m_rowKey + "=?";
    }
    return texts;
}

void CDBObject::Close()
{
    m_open = false;
    m_keys.clear();
    m_states.clear();
    m_stamp.reset();
    m_bufferStamp.reset();
    m_position = 0;
    m_editMode = noMode;
    m_keyPending = false;
}

long CDBObject::GetRecordCount() const
{
    return static_cast<long>(m_states.size());
}

bool CDBObject::LoadRow(long position)
{
    const auto index = static_cast<size_t>(position);
    if (!m_keyset) {
        LoadBufferedRow(index);
        return true;
    }
    const std::optional<DataStamp> now = Db().ChangeStamp();
    if (m_stamp && m_stamp != now)
        m_stamp.reset();
    if (!m_stamp || m_states[index] != RowState::Read)
        return ReadRowAfresh(index, now);
    LoadBufferedRow(index);
    m_bufferStamp = now;
    return true;
}

void CDBObject::LoadBufferedRow(size_t index)
{
    m_rows.Read(index, m_rowValues);
    LoadValues(std::span<const DBValueRef>(m_rowValues));
}

// Reads the row by its key into the buffer; false, marking it deleted, when it is gone.
bool CDBObject::ReadRowAfresh(size_t index, const std::optional<DataStamp>& now)
{
    std::optional<Transaction> checked;
    CheckRowNames(checked, TransactionKind::Deferred);
    auto rows = Db().Query(m_selects.row, {DBValue(m_keys[index])});
    if (!rows->Next()) {
        m_states[index] = RowState::Deleted;
        return false;
    }
    std::vector<DBValueRef> values(m_columns.size());
    rows->GetRefs(0, values);
    LoadValues(std::span<const DBValueRef>(values));
    m_bufferStamp = now;
    return true;
}

std::optional<DataStamp> CDBObject::StampBeforeOwnChange()
{
    return m_keyset && m_stamp ? Db().ChangeStamp() : std::nullopt;
}

namespace {

// True when the only change between the stamps is one row changed by the connection itself.
bool OneOwnChange(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after)
{
    return before && after && after->connection == before->connection && after->external == before->external &&
           after->own == before->own + 1;
}

}  // namespace

// The rows read stay current across this set's own one-row change when nothing else changed
// before or with it (a cascade or trigger changes more rows).
void CDBObject::KeepStampAfterOwnChange(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after)
{
    if (!m_stamp)
        return;
    if (before == m_stamp && OneOwnChange(before, after))
        m_stamp = after;
    else
        m_stamp.reset();
}

// The buffer shows the row as this set's own one-row change left it, when nothing else changed.
void CDBObject::KeepBufferStampAfterOwnChange(const std::optional<DataStamp>& before,
                                              const std::optional<DataStamp>& after)
{
    if (before != m_bufferStamp || !OneOwnChange(before, after))
        m_bufferStamp.reset();
    else
        m_bufferStamp = after;
}

std::optional<int> CDBObject::RememberedNextKey(const std::string& table)
{
    if (!m_nextKey || m_nextKey->table != table)
        return std::nullopt;
    if (Db().TransactionId() != m_nextKey->transaction || Db().ChangeStamp() != m_nextKey->stamp) {
        m_nextKey.reset();
        return std::nullopt;
    }
    return m_nextKey->key;
}

void CDBObject::RememberNextKey(std::string table, int next)
{
    const std::optional<long long> transaction = Db().TransactionId();
    const std::optional<DataStamp> stamp = Db().ChangeStamp();
    if (transaction && stamp)
        m_nextKey = NextKey{std::move(table), next, *stamp, *transaction};
    else
        m_nextKey.reset();
}

// After this set's own insert of one row, in the caller's transaction, the next free key is
// known without asking: the larger of the remembered one and the new row's key plus 1.
void CDBObject::KeepNextKeyAfterInsert(const std::optional<DataStamp>& before, const std::optional<DataStamp>& after,
                                       const std::vector<DBValue>& values)
{
    if (!m_nextKey)
        return;
    const std::string pk = GetPkName();
    const auto column = std::find_if(m_columns.begin(), m_columns.end(), [&pk](const std::string& name) {
        return text::EqualsNoCase(StripBrackets(name), pk);
    });
    const auto index = static_cast<size_t>(column - m_columns.begin());
    if (index < values.size() && before == m_nextKey->stamp && OneOwnChange(before, after) &&
        Db().TransactionId() == m_nextKey->transaction) {
        m_nextKey->key = std::max(m_nextKey->key, static_cast<int>(values[index].AsInt()) + 1);
        m_nextKey->stamp = *after;
    } else {
        m_nextKey.reset();  // a key column this set does not write, or other changes
    }
}

// Moves to the first row at or beyond position, in the direction of step, that still exists.
void CDBObject::Seek(long position, int step)
{
    m_editMode = noMode;
    const long count = GetRecordCount();
    for (; position >= 0 && position < count; position += step) {
        if (m_states[static_cast<size_t>(position)] != RowState::Deleted && LoadRow(position)) {
            m_position = position;
            return;
        }
    }
    m_position = position < 0 ? -1 : count;
    LoadValues(std::span<const DBValueRef>());  // off the ends the buffer is empty, as a null row
}

void CDBObject::Move(long rows)
{
    if (rows == 0 && m_open && !IsBOF() && !IsEOF())
        LoadRow(m_position);
    for (; rows > 0; --rows)
        MoveNext();
    for (; rows < 0; ++rows)
        MovePrev();
}

void CDBObject::MoveFirst()
{
    Seek(0, 1);
}

void CDBObject::MoveLast()
{
    Seek(GetRecordCount() - 1, -1);
}

void CDBObject::MoveNext()
{
    if (m_position < GetRecordCount())
        Seek(m_position + 1, 1);
}

void CDBObject::MovePrev()
{
    if (m_position >= 0)
        Seek(m_position - 1, -1);
}

bool CDBObject::IsBOF() const
{
    return GetRecordCount() == 0 || m_position < 0;
}

bool CDBObject::IsEOF() const
{
    return GetRecordCount() == 0 || m_position >= GetRecordCount();
}

bool CDBObject::IsDeleted() const
{
    return m_open && m_position >= 0 && m_position < GetRecordCount() &&
           m_states[static_cast<size_t>(m_position)] == RowState::Deleted;
}

// ---- Changes

const std::vector<DBValue>& CDBObject::DefaultValues()
{
    if (m_defaults)
        return *m_defaults;
    std::vector<DBValue>& values = m_defaults.emplace(m_columns.size());
    if (m_database == nullptr || IsSelectStatement(GetDefaultSQL()))
        return values;
    const auto defaults = m_database->ColumnDefaults(TableName());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const std::string_view column = StripBrackets(m_columns[i]);
        for (const auto& [name, value] : defaults)
            if (text::EqualsNoCase(name, column))
                values[i] = value;
    }
    return values;
}

void CDBObject::AddNew()
{
    if (!m_open)
        BindColumns();
    // A new row starts with the columns' declared defaults, as an insert without them would.
    LoadValues(DefaultValues());
    m_editMode = addnew;
    m_keyPending = false;
}

void CDBObject::Edit()
{
    if (!m_open || IsBOF() || IsEOF() || IsDeleted())
        throw DBException("There is no current record to edit.");
    // The edit starts from the row as it is now when anything changed since it was shown.
    if (m_keyset) {
        const std::optional<DataStamp> now = Db().ChangeStamp();
        if (m_bufferStamp != now && !ReadRowAfresh(static_cast<size_t>(m_position), now))
            throw DBException("There is no current record to edit.");
    }
    m_editMode = edit;
    m_before = StoreValues();
}

bool CDBObject::Update()
{
    switch (m_editMode) {
    case noMode: throw DBException("Update without AddNew or Edit.");
    case addnew:
        Insert();
        m_editMode = noMode;
        return true;
    case edit: break;
    }
    if (!WriteChanges())
        return false;
    m_editMode = noMode;
    return true;
}

const std::string& CDBObject::InsertSql()
{
    std::string source = Source();
    if (m_insertSql.empty() || source != m_insertSource) {
        const std::vector<std::string> marks(m_columns.size(), "?");
        m_insertSql = text::Format("insert into %s (%s) values (%s)", source, Join(m_columns, ","), Join(marks, ","));
        m_insertSource = std::move(source);
    }
    return m_insertSql;
}

void CDBObject::Insert()
{
    Database& db = Db();
    // Inside the caller's transaction the single statement needs no savepoint of its own. The
    // stamps around it are taken within the transaction, where the data version is read once,
    // rather than each outside it with a snapshot of its own: the commit moves no stamp of this
    // connection's, and another's commit after it moves the next one taken.
    std::optional<Transaction> transaction;
    if (!db.InTransaction())
        transaction.emplace(db, TransactionKind::Immediate);
    // The new row joins the open set by its name: refused before it is written when the names
    // of the set's rows no longer hold.
    if (m_open)
        CheckRowNames(transaction, TransactionKind::Immediate);
    const std::optional<DataStamp> before = db.ChangeStamp();
    // Taken again under the write lock: another connection may have used the provisional key.
    if (m_keyPending && GetPk() == m_provisionalKey) {
        m_keyPending = false;
        SetPk(-1);
    }
    m_keyPending = false;
    auto values = StoreValues();
    db.Execute(InsertSql(), values);
    // The row key SQLite gave the row (the key itself where the key is the row key, also when it
    // was inserted empty); without row keys, the first column, the key.
    const long long rowKey = m_keyset && !db.Dialect().RowKey().empty() ? db.LastInsertId() : values.front().AsInt();
    const std::optional<DataStamp> after = db.ChangeStamp();
    if (transaction)
        transaction->Commit();
    m_lastNewPk = static_cast<int>(values.front().AsInt());
    KeepNextKeyAfterInsert(before, after, values);

    if (!m_open)
        return;
    // The new row joins the end of the set; the cursor and its row stay where they were.
    if (m_keyset) {
        m_keys.push_back(rowKey);
        m_states.push_back(RowState::Unread);
    } else {
        m_rows.Append(std::span<const DBValue>(values));
        m_states.push_back(RowState::Read);
    }
    KeepStampAfterOwnChange(m_keyset && m_stamp ? before : std::nullopt, after);
    if (m_position >= 0 && m_position < GetRecordCount() - 1)
        LoadRow(m_position);
    else if (m_position >= GetRecordCount() - 1)
        m_position = GetRecordCount();
}

bool CDBObject::WriteChanges()
{
    const auto after = StoreValues();
    std::vector<std::string> assignments;
    DBParams params;
    for (size_t i = 0; i < after.size() && i < m_columns.size(); ++i) {
        if (i < m_before.size() && after[i] == m_before[i])
            continue;
        assignments.push_back(m_columns[i] + "=?");
        params.push_back(after[i]);
    }
    if (assignments.empty())
        return false;
    params.push_back(CurrentRowKey());
    std::optional<Transaction> checked;
    CheckRowNames(checked, TransactionKind::Immediate);
    const std::optional<DataStamp> before = m_keyset ? Db().ChangeStamp() : std::nullopt;
    const int changed =
        Db().Execute(text::Format("update %s set %s where %s", Source(), Join(assignments, ","), RowWhere()), params);
    if (changed == 0) {
        m_stamp.reset();
        throw DBException("The record to update no longer exists.");
    }
    const auto index = static_cast<size_t>(m_position);
    if (m_states[index] == RowState::Read)
        m_rows.Replace(index, after);
    const std::optional<DataStamp> stampAfter = m_keyset ? Db().ChangeStamp() : std::nullopt;
    KeepBufferStampAfterOwnChange(before, stampAfter);
    KeepStampAfterOwnChange(before, stampAfter);
    if (checked)
        checked->Commit();
    return true;
}

void CDBObject::CheckRowNames(std::optional<Transaction>& own, TransactionKind kind)
{
    if (!m_rowNamesSchema)
        return;
    if (!Db().InTransaction())
        own.emplace(Db(), kind);
    if (Db().SchemaVersion() != m_rowNamesSchema)
        throw DBException(
            text::Format("The table %s was changed since its rows were read: open it again.", TableName()));
}

void CDBObject::CancelUpdate()
{
    const EditMode cancelled = std::exchange(m_editMode, noMode);
    m_keyPending = false;
    if (cancelled == edit) {
        LoadValues(m_before);
    } else if (cancelled == addnew && m_open && !IsBOF() && !IsEOF()) {
        // Callers cancel in their error handling: a row shown that cannot be read again is said
        // by the next read or move, not here.
        try {
            LoadRow(m_position);
        } catch (const DBException& e) {
            Trace("CancelUpdate: the row shown was not read again: %s\r\n", e.what());
        }
    }
}

void CDBObject::Delete()
{
    if (!m_open || IsBOF() || IsEOF() || IsDeleted())
        throw DBException("There is no current record to delete.");
    std::optional<Transaction> checked;
    CheckRowNames(checked, TransactionKind::Immediate);
    const std::optional<DataStamp> before = StampBeforeOwnChange();
    Db().Execute(text::Format("delete from %s where %s", Source(), RowWhere()), {CurrentRowKey()});
    m_states[static_cast<size_t>(m_position)] = RowState::Deleted;
    KeepStampAfterOwnChange(before, before ? Db().ChangeStamp() : std::nullopt);
    if (checked)
        checked->Commit();
    m_editMode = noMode;
}

void CDBObject::SetFilter(std::string filter, DBParams params)
{
    m_filter = std::move(filter);
    m_filterParams = std::move(params);
}

// ---- Defaults of the table classes' answers

bool CDBObject::IsInUse(std::string& reasons)
{
    reasons.clear();
    return false;
}

void CDBObject::DeleteDependents(ExplorerLink*) {}

std::string CDBObject::GetIifName() const
{
    return Dialect().Iif();
}

void CDBObject::AddNewWithPk(int key)
{
    AddNew();
    InitFields();
    SetPk(key);
}

void CDBObject::AddNewRecord()
{
    AddNewWithPk(-1);
}

void CDBObject::EditLocked(CMutex* lock)
{
    if (lock != nullptr)
        lock->Lock();
    try {
        Edit();
    } catch (...) {
        if (lock != nullptr)
            lock->Unlock();
        throw;
    }
}

bool CDBObject::UpdateLocked(CMutex* lock)
{
    // The caller holds no scoped owner of the lock: release it also when Update throws.
    struct Release {
        CMutex* lock;
        ~Release()
        {
            if (lock != nullptr)
                lock->Unlock();
        }
    } release{lock};
    const bool written = Update();
    if (!written)
        CancelUpdate();
    return written;
}

LockedEdit::LockedEdit(CDBObject& row, CMutex* lock) : m_row(row), m_lock(lock, true)
{
    m_row.EditLocked(nullptr);
    m_editing = true;
}

LockedEdit::~LockedEdit()
{
    if (m_editing)
        m_row.CancelUpdate();
}

bool LockedEdit::Commit()
{
    const bool written = m_row.UpdateLocked(nullptr);
    m_editing = false;
    m_lock.Unlock();
    return written;
}

int CDBObject::GetEk() const
{
    Trace("GetEk: %s has no online key\r\n", GetDefaultSQL());
    return GetPk();
}

std::string CDBObject::GetEkName() const
{
    Trace("GetEkName: %s has no online key\r\n", GetDefaultSQL());
    return GetPkName();
}

void CDBObject::CopyFrom(CDBObject&) {}

std::vector<MatchFilter> CDBObject::GetMatchFilters()
{
    return {};
}

bool CDBObject::Fix()
{
    ShowMessage("Couldn't fix the problem.\r\n\r\nThe queries 'chkBasic' and 'chkCounts' in the DB file will give more "
                "information.",
                PromptIcon::Warning);
    return false;
}

// ---- Keys

int CDBObject::NewKey(int key)
{
    if (key >= 0)
        return key;
    std::string table = GetDefaultSQL();
    if (const std::optional<int> remembered = RememberedNextKey(table))
        return *remembered;
    // max() reads the key index; counting rows first would scan the whole table.
    const auto largest =
        Db().QueryValue(text::Format("select ifnull(max(%s),0) as sqlVal from %s", GetPkName(), table));
    const int next = static_cast<int>(largest ? largest->AsInt() : 0) + 1;
    // Inside a transaction the key is final: under its write lock nobody else adds rows, and
    // under a read snapshot another connection's commit makes this one's insert fail instead
    // of sharing the key. Outside one, the insert takes the key again under the write lock.
    if (m_editMode == addnew && !Db().InTransaction()) {
        m_keyPending = true;
        m_provisionalKey = next;
    }
    RememberNextKey(std::move(table), next);
    return next;
}

int CDBObject::NewKeyBelow(int key, int limit, std::string_view what)
{
    const int next = NewKey(key);
    if (next >= limit)
        throw DBException(text::Format("A competition holds at most %d %s.", limit - 1, what));
    return next;
}

int CDBObject::AddCopyOpen(CDBObject& source, int key)
{
    AddNewWithPk(key);
    CopyFrom(source);
    UpdateLocked(nullptr);
    MoveLast();
    return GetPk();
}

int CDBObject::AddCopy(CDBObject& source, int key)
{
    Open();
    const int newKey = AddCopyOpen(source, key);
    Close();
    return newKey;
}

// ---- Opening and positioning

void CDBObject::OpenWithKeyFilter(std::string_view column, int key, std::string_view what)
{
    // Bound, so that every key runs the same prepared statement.
    SetFilter(text::Format("%s=?", column), {key});
    Open();
    if (IsEOF())
        Log(text::Format("%s(%d): %s at EOF\r\n", what, key, GetDefaultSQL()));
}

void CDBObject::OpenOne(int key)
{
    OpenWithKeyFilter(GetPkName(), key, "OpenOne");
}

bool CDBObject::OpenWithFallback(std::string filter, std::string fallback, const DBParams& params)
{
    SetFilter(std::move(filter), params);
    Open();
    if (!IsEOF())
        return false;
    SetFilter(std::move(fallback), params);
    Requery();
    return true;
}

void CDBObject::OpenOneOrAll(int key)
{
    if (key != 0) {
        OpenWithKeyFilter(GetPkName(), key, "OpenOneOrAll");
        return;
    }
    Open();
    if (IsEOF())
        Log(text::Format("OpenOneOrAll(%d): %s at EOF\r\n", key, GetDefaultSQL()));
}

void CDBObject::OpenExt(int onlineKey)
{
    OpenWithKeyFilter(GetEkName(), onlineKey, "OpenExt");
}

bool CDBObject::StepTo(int key, std::string_view what)
{
    while (!IsEOF() && GetPk() != key)
        MoveNext();
    if (!IsEOF())
        return true;
    Log(text::Format("%s(%d): %s at EOF\r\n", what, key, GetDefaultSQL()));
    return false;
}

void CDBObject::OpenAt(int key)
{
    Open();
    StepTo(key, "OpenAt");
}

void CDBObject::MoveTo(int key)
{
    MoveFirst();
    StepTo(key, "MoveTo");
}

void CDBObject::Rewind()
{
    if (IsNotEmpty())
        MoveFirst();
}

bool CDBObject::IsNotEmpty() const
{
    return !(IsBOF() && IsEOF());
}

bool CDBObject::IsLast()
{
    if (IsEOF())
        return false;
    MoveNext();
    const bool last = IsEOF();
    MovePrev();
    return last;
}

int CDBObject::PkBySort(std::string_view format)
{
    SetSort(text::Format(format, GetPkName()));
    Open();
    const int key = GetPk();
    Close();
    return key;
}

// ---- Counting

int CDBObject::CountToEnd()
{
    if (m_open && !IsEOF())
        Seek(GetRecordCount(), 1);
    return static_cast<int>(GetRecordCount());
}

int CDBObject::Count()
{
    Open();
    const int count = CountToEnd();
    Close();
    return count;
}

bool CDBObject::HasRecords()
{
    Open();
    const bool any = IsNotEmpty();
    Close();
    return any;
}

bool CDBObject::Exists(std::string filter, DBParams params)
{
    SetFilter(std::move(filter), std::move(params));
    return HasRecords();
}

bool CDBObject::ExistsPk(int key)
{
    return Exists(GetPkName() + "=?", {key});
}

int CDBObject::CountMatches(int key)
{
    OpenOneOrAll(key);
    if (!IsNotEmpty())
        return 0;
    const int first = GetPk();
    MoveLast();
    return GetPk() == first ? 1 : 2;
}

int CDBObject::PkFromEk(int onlineKey)
{
    if (onlineKey == 0)
        return 0;
    OpenExt(onlineKey);
    const int key = IsEOF() ? 0 : GetPk();
    Close();
    return key;
}

int CDBObject::EkFromPk(int key)
{
    if (key == 0)
        return 0;
    OpenOne(key);
    const int onlineKey = IsEOF() ? 0 : GetEk();
    Close();
    return onlineKey;
}

// ---- Statements

int CDBObject::ExecBound(std::string_view sql, const DBParams& params)
{
    return Db().Execute(sql, params);
}

int CDBObject::ExecDeleteBound(std::string_view tail, const DBParams& params)
{
    const int changed = Db().Execute(text::Format("delete from %s %s", GetDefaultSQL(), tail), params);
    SetPk(-2);
    return changed;
}

int CDBObject::ExecInsertBound(std::string_view tail, const DBParams& params)
{
    const int changed = Db().Execute(text::Format("insert into %s %s", GetDefaultSQL(), tail), params);
    SetPk(-2);
    return changed;
}

int CDBObject::DeleteAll()
{
    return ExecDeleteBound("");
}

int CDBObject::DeletePk(int key)
{
    return ExecDeleteBound(text::Format("where %s=?", GetPkName()), {key});
}

std::string CDBObject::WhereClause(std::string_view condition)
{
    return condition.empty() ? std::string() : text::Format("where %s", condition);
}

// ---- Composite keys

std::string CDBObject::TscPkSql(std::string_view taskColumn, std::string_view scoringColumn)
{
    return text::Format("%s * 1000 + %s as tscPk", scoringColumn, taskColumn);
}

std::string CDBObject::EscPkSql(std::string_view eventColumn, std::string_view summingColumn,
                                std::string_view scoringColumn)
{
    return text::Format("%s * 10000 + %s * 100 + %s as escPk", scoringColumn, summingColumn, eventColumn);
}

namespace {

std::string Qualified(std::string_view table, std::string_view column)
{
    return table.empty() ? std::string(column) : text::Format("%s.%s", table, column);
}

}  // namespace

const SqlDialect& CDBObject::Dialect() const
{
    static const SqliteDialect competitionFile;
    return m_database != nullptr ? m_database->Dialect() : competitionFile;
}

std::string CDBObject::TscScoringSql(std::string_view table) const
{
    return Dialect().IntDiv(Qualified(table, "tscPk"), "1000");
}

std::string CDBObject::TscTaskSql(std::string_view table) const
{
    return Dialect().Mod(Qualified(table, "tscPk"), "1000");
}

std::string CDBObject::EscEventSql(std::string_view table) const
{
    return Dialect().Mod(Qualified(table, "escPk"), "100");
}

std::string CDBObject::EscSummingSql(std::string_view table) const
{
    const SqlDialect& dialect = Dialect();
    return dialect.Mod(dialect.IntDiv(Qualified(table, "escPk"), "100"), "100");
}

std::string CDBObject::EscScoringSql(std::string_view table) const
{
    return Dialect().IntDiv(Qualified(table, "escPk"), "10000");
}

std::string CDBObject::EscScoringSummingSql(std::string_view table) const
{
    return Dialect().IntDiv(Qualified(table, "escPk"), "100");
}

std::string CDBObject::EventFilter(int event, unsigned mask)
{
    if (event != 0)
        return text::Format("evtPk=%d", event);
    if (mask == 0)
        return "true";
    std::string filter;
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            filter += text::Format("evtPk=%d or ", bit + 1);
    filter.resize(filter.size() - 4);
    return filter;
}

// ---- Deleting

std::string CDBObject::DeletionRefusal()
{
    std::string reasons;
    if (!IsInUse(reasons))
        return {};
    return text::Format("You cannot delete '%s'\r\nfor the following reasons:\r\n%s", GetShortName(), reasons);
}

std::string CDBObject::DeleteUnlessInUse(ExplorerLink* explorer)
{
    {
        // The row goes with everything that hangs on it, or nothing goes.
        Transaction transaction(Db());
        if (std::string refusal = DeletionRefusal(); !refusal.empty())
            return refusal;
        DeleteDependents(explorer);
        Delete();
        transaction.Commit();
    }
    MoveNext();
    return {};
}

std::string CDBObject::DeletionQuestion()
{
    return text::Format("Permanently delete '%s'?", GetShortName());
}

bool CDBObject::DeleteRecord(ExplorerLink* explorer, bool confirm)
{
    std::string refusal;
    bool deleted = false;
    if (!confirm) {
        refusal = DeleteUnlessInUse(explorer);
        deleted = refusal.empty();
    } else {
        // The scorer is asked only about a row that may go, with no transaction open. The
        // deletion judges again: the row may have come into use, or what goes with it changed,
        // while the question waited; a changed question is asked afresh.
        RunApprovedChange(
            Db(),
            [&](const std::string& approved) {
                refusal = DeletionRefusal();
                if (!refusal.empty())
                    return std::string();
                std::string question = DeletionQuestion();
                if (question == approved) {
                    DeleteDependents(explorer);
                    Delete();
                    deleted = true;
                }
                return question;
            },
            [](const std::string& question) { return AskYesDefaultNo(question, PromptIcon::Question); });
        if (deleted)
            MoveNext();
    }
    if (!refusal.empty())
        ShowMessage(refusal, PromptIcon::Warning);
    return deleted;
}

void CDBObject::OpenMarked()
{
    SetFilter(text::Format("%s<0", GetEkName()));
    Open();
}

int CDBObject::ListMarked(std::string& list)
{
    constexpr int kListed = 50;
    int count = 0;
    for (OpenMarked(); !IsEOF(); MoveNext()) {
        if (count < kListed)
            list += "\r\n- " + GetName();
        else if (count == kListed)
            list += "truncated...";
        ++count;
    }
    Close();
    return count;
}

std::vector<std::string> CDBObject::DeleteMarked(ExplorerLink* explorer)
{
    std::vector<std::string> refusals;
    for (OpenMarked(); !IsEOF();) {
        std::string refusal = DeleteUnlessInUse(explorer);
        if (!refusal.empty()) {
            refusals.push_back(std::move(refusal));
            MoveNext();
        }
    }
    Close();
    return refusals;
}

std::string CDBObject::GetTableName() const
{
    const std::string sql = GetDefaultSQL();
    return IsSelectStatement(sql) ? std::string() : std::string(StripBrackets(sql));
}

std::string CDBObject::GetDbName() const
{
    std::string name = Db().GetDatabaseName();
    for (std::string_view extension : {".mdb", ".aer"})
        if (text::EndsWithNoCase(name, extension))
            name.resize(name.size() - extension.size());
    return name;
}
