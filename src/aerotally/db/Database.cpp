/*
 * Converts database values between their held and referenced forms, and supplies the
 * backend-independent parts of row reading and transactions. DBValue's conversions go through a
 * DBValueRef, so both types follow the same rules. Default row reading copies values into the
 * cursor and hands out references to those copies.
 */
#include "aerotally/db/Database.h"

#include <cmath>

#include "aerotally/db/RowBuffer.h"
#include "platform/Text.h"

long long DBValueRef::ConvertedInt() const
{
    switch (m_kind) {
    case Kind::Int: return m_int;
    // The cast drops the fraction, so 2.9 gives 2 and -2.9 gives -2; NaN and infinity give 0.
    case Kind::Real: return std::isfinite(m_real) ? static_cast<long long>(m_real) : 0;
    case Kind::Text:
        if (auto v = text::ParseInt(Text()))
            return *v;
        if (auto d = text::ParseDouble(Text()))
            return static_cast<long long>(*d);
        return 0;
    case Kind::Null: break;
    }
    return 0;
}

double DBValueRef::ConvertedDouble() const
{
    switch (m_kind) {
    case Kind::Int: return static_cast<double>(m_int);
    case Kind::Real: return m_real;
    case Kind::Text: return text::ParseDouble(Text()).value_or(0.0);
    case Kind::Null: break;
    }
    return 0.0;
}

std::string DBValueRef::AsText() const
{
    switch (m_kind) {
    case Kind::Int: return std::to_string(m_int);
    case Kind::Real: return text::FormatDouble(m_real);
    case Kind::Text: return std::string(Text());
    case Kind::Null: break;
    }
    return {};
}

// Copies the text, so the new value outlives what the reference pointed into. The date mark stays
// off.
DBValue::DBValue(const DBValueRef& v)
{
    switch (v.GetKind()) {
    case DBValueRef::Kind::Int: m_value = v.AsInt(); break;
    case DBValueRef::Kind::Real: m_value = v.AsDouble(); break;
    case DBValueRef::Kind::Text: m_value = std::string(v.Text()); break;
    case DBValueRef::Kind::Null: break;
    }
}

DBValueRef DBValue::Ref() const
{
    if (const auto* i = std::get_if<long long>(&m_value))
        return DBValueRef(*i);
    if (const auto* d = std::get_if<double>(&m_value))
        return DBValueRef(*d);
    if (const auto* s = std::get_if<std::string>(&m_value))
        return DBValueRef(std::string_view(*s));
    return {};
}

long long DBValue::AsInt() const
{
    return Ref().AsInt();
}

double DBValue::AsDouble() const
{
    return Ref().AsDouble();
}

std::string DBValue::AsText() const
{
    return Ref().AsText();
}

void DBRows::GetRefs(int first, std::span<DBValueRef> refs) const
{
    // Sized before the loop: growing the vector later would move the values and leave earlier text
    // references dangling.
    m_held.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        m_held[i] = Get(first + static_cast<int>(i));
        refs[i] = m_held[i].Ref();
    }
}

void DBRows::AppendTo(int first, RowBuffer& rows) const
{
    m_refs.resize(rows.Width());
    GetRefs(first, m_refs);
    rows.Append(std::span<const DBValueRef>(m_refs));
}

std::optional<DBValue> Database::QueryValue(std::string_view sql, const DBParams& params)
{
    auto rows = Query(sql, params);
    // No row gives nothing, while a row whose first column is Null gives a value that is Null.
    if (!rows->Next() || rows->ColumnCount() == 0)
        return std::nullopt;
    return rows->Get(0);
}

// If Begin throws, the destructor does not run, so no rollback is tried for a transaction that
// never began.
Transaction::Transaction(Database& db, TransactionKind kind) : m_db(db)
{
    m_db.Begin(kind);
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.Rollback();
        } catch (const DBException&) {
            // The connection reports the failure that brought us here; nothing more to do.
        }
    }
}

void Transaction::Commit()
{
    // The mark is set only after the commit succeeds; if it throws, the destructor still rolls
    // back.
    m_db.Commit();
    m_done = true;
}
