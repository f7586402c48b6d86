#include "aerotally/db/FieldExchange.h"

FieldExchange::FieldExchange(Mode mode, std::vector<DBValue>& values, std::vector<std::string>* names, int limit)
    : m_mode(mode), m_values(values), m_names(names), m_limit(limit)
{
    if (m_mode == Mode::Store)
        m_values.clear();
}

DBValue* FieldExchange::Next(std::string_view column)
{
    if (m_limit >= 0 && m_index >= static_cast<size_t>(m_limit))
        return nullptr;
    const size_t index = m_index++;
    switch (m_mode) {
    case Mode::Names:
        if (m_names != nullptr)
            m_names->emplace_back(column);
        return nullptr;
    case Mode::Store: m_values.emplace_back(); return &m_values.back();
    case Mode::Load:
        if (index >= m_values.size())
            m_values.resize(index + 1);
        return &m_values[index];
    }
    return nullptr;
}

namespace {

// Loads or stores one member through a pair of conversions.
template <typename T, typename FromValue, typename ToValue>
void Exchange(FieldExchange::Mode mode, DBValue* slot, T& member, FromValue fromValue, ToValue toValue)
{
    if (slot == nullptr)
        return;
    if (mode == FieldExchange::Mode::Load)
        member = fromValue(*slot);
    else
        *slot = toValue(member);
}

}  // namespace

void FieldExchange::Field(std::string_view column, int& value)
{
    Exchange(
        m_mode, Next(column), value, [](const DBValue& v) { return static_cast<int>(v.AsInt()); },
        [](int m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, long long& value)
{
    Exchange(
        m_mode, Next(column), value, [](const DBValue& v) { return v.AsInt(); },
        [](long long m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, bool& value)
{
    // Yes/No columns are written 1 and read as any non-zero value.
    Exchange(
        m_mode, Next(column), value, [](const DBValue& v) { return v.AsInt() != 0; },
        [](bool m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, double& value)
{
    Exchange(
        m_mode, Next(column), value, [](const DBValue& v) { return v.AsDouble(); },
        [](double m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, std::string& value, int)
{
    Exchange(
        m_mode, Next(column), value, [](const DBValue& v) { return v.AsText(); },
        [](const std::string& m) { return m.empty() ? DBValue() : DBValue(m); });
}

void FieldExchange::Field(std::string_view column, COleDateTime& value)
{
    Exchange(
        m_mode, Next(column), value,
        [](const DBValue& v) {
            COleDateTime dt(v.AsDouble());
            if (v.IsNull())
                dt.SetStatus(COleDateTime::null);
            return dt;
        },
        [](const COleDateTime& m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, TIMESTAMP_STRUCT& value)
{
    Exchange(
        m_mode, Next(column), value,
        [](const DBValue& v) {
            TIMESTAMP_STRUCT ts;
            if (v.IsNull())
                return ts;
            const COleDateTime dt(v.AsDouble());
            ts.year = static_cast<short>(dt.GetYear());
            ts.month = static_cast<unsigned short>(dt.GetMonth());
            ts.day = static_cast<unsigned short>(dt.GetDay());
            ts.hour = static_cast<unsigned short>(dt.GetHour());
            ts.minute = static_cast<unsigned short>(dt.GetMinute());
            ts.second = static_cast<unsigned short>(dt.GetSecond());
            return ts;
        },
        [](const TIMESTAMP_STRUCT& m) {
            if (m.year == 0)
                return DBValue();
            return DBValue(COleDateTime(m.year, m.month, m.day, m.hour, m.minute, m.second));
        });
}

void FieldExchange::Field(std::string_view column, std::optional<int>& value)
{
    Exchange(
        m_mode, Next(column), value,
        [](const DBValue& v) { return v.IsNull() ? std::nullopt : std::optional<int>(static_cast<int>(v.AsInt())); },
        [](const std::optional<int>& m) { return m ? DBValue(*m) : DBValue(); });
}

void FieldExchange::Field(std::string_view column, std::optional<double>& value)
{
    Exchange(
        m_mode, Next(column), value,
        [](const DBValue& v) { return v.IsNull() ? std::nullopt : std::optional<double>(v.AsDouble()); },
        [](const std::optional<double>& m) { return m ? DBValue(*m) : DBValue(); });
}
