#include "aerotally/db/Database.h"

#include <cmath>

#include "platform/Text.h"

long long DBValue::AsInt() const
{
    if (const auto* i = std::get_if<long long>(&m_value))
        return *i;
    if (const auto* d = std::get_if<double>(&m_value))
        return std::isfinite(*d) ? static_cast<long long>(*d) : 0;
    if (const auto* s = std::get_if<std::string>(&m_value)) {
        if (auto v = text::ParseInt(*s))
            return *v;
        if (auto d = text::ParseDouble(*s))
            return static_cast<long long>(*d);
    }
    return 0;
}

double DBValue::AsDouble() const
{
    if (const auto* i = std::get_if<long long>(&m_value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&m_value))
        return *d;
    if (const auto* s = std::get_if<std::string>(&m_value))
        return text::ParseDouble(*s).value_or(0.0);
    return 0.0;
}

std::string DBValue::AsText() const
{
    if (const auto* i = std::get_if<long long>(&m_value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&m_value))
        return text::FormatDouble(*d);
    if (const auto* s = std::get_if<std::string>(&m_value))
        return *s;
    return {};
}

void DBRows::GetValues(int first, std::span<DBValue> values) const
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = Get(first + static_cast<int>(i));
}

std::optional<DBValue> Database::QueryValue(std::string_view sql, const DBParams& params)
{
    auto rows = Query(sql, params);
    if (!rows->Next() || rows->ColumnCount() == 0)
        return std::nullopt;
    return rows->Get(0);
}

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
    m_db.Commit();
    m_done = true;
}
