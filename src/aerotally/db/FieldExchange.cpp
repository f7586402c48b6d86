/*
 * Moves a record's members to and from a row through one sequence of Field calls, which loads
 * members, stores them as values or collects column names, depending on the mode. Columns are
 * matched by position and not by name, so the calls must come in the order of the row's columns.
 * Each Field overload supplies its two conversions to Exchange, which counts the position and
 * applies the limit. When loading, the row is only referenced and must stay unchanged until the
 * last Field call.
 */
#include "aerotally/db/FieldExchange.h"

FieldExchange::FieldExchange(Mode mode, std::vector<DBValue>& values, std::vector<std::string>* names, int limit)
    : m_mode(mode), m_names(names), m_limit(limit)
{
    if (m_mode == Mode::Store) {
        // Storing appends one value per field, so leftovers from an earlier use would shift every
        // position.
        m_values = &values;
        m_values->clear();
    } else {
        HoldRefs(values);
    }
}

FieldExchange::FieldExchange(std::span<const DBValue> row, int limit) : m_mode(Mode::Load), m_limit(limit)
{
    HoldRefs(row);
}

// Loads the values through refs to them, as a recordset's rows are loaded.
void FieldExchange::HoldRefs(std::span<const DBValue> values)
{
    m_held.reserve(values.size());
    for (const DBValue& value : values)
        m_held.push_back(value.Ref());
    // The span is taken once the vector is full, since growth during filling could move its
    // elements.
    m_row = m_held;
}

FieldExchange::FieldExchange(std::span<const DBValueRef> row, int limit)
    : m_mode(Mode::Load), m_row(row), m_limit(limit)
{
}

// A negative limit means no limit. With a limit of 2, the first two Field calls take positions 0
// and 1, and later ones return with their member untouched, in every mode.
template <typename T, typename Load, typename Store>
void FieldExchange::Exchange(std::string_view column, T& member, Load load, Store store)
{
    if (m_limit >= 0 && m_index >= static_cast<size_t>(m_limit))
        return;
    const size_t index = m_index++;
    // Loading runs for every row a walk shows: the other modes stay out of its way.
    if (m_mode == Mode::Load) [[likely]] {
        // A row shorter than the field list loads its missing columns as Null, so those members
        // are reset instead of keeping the previous row's values.
        load(index < m_row.size() ? m_row[index] : DBValueRef(), member);
        return;
    }
    NameOrStore(column, member, store);
}

// The column name is used only when names are collected; without a list to receive them the call
// does nothing.
template <typename T, typename Store>
[[gnu::noinline]] void FieldExchange::NameOrStore(std::string_view column, const T& member, Store store)
{
    if (m_mode == Mode::Store)
        m_values->push_back(store(member));
    else if (m_names != nullptr)
        m_names->emplace_back(column);
}

void FieldExchange::Field(std::string_view column, int& value)
{
    Exchange(
        column, value, [](const DBValueRef& v, int& m) { m = static_cast<int>(v.AsInt()); },
        [](int m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, long long& value)
{
    Exchange(
        column, value, [](const DBValueRef& v, long long& m) { m = v.AsInt(); },
        [](long long m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, bool& value)
{
    // Yes/No columns are written 1 and read as any non-zero value.
    Exchange(
        column, value, [](const DBValueRef& v, bool& m) { m = v.AsInt() != 0; }, [](bool m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, double& value)
{
    Exchange(
        column, value, [](const DBValueRef& v, double& m) { m = v.AsDouble(); }, [](double m) { return DBValue(m); });
}

// An empty text is stored as Null, and Null loads as an empty text, so the member does not tell
// the two apart. The last parameter is not used here.
void FieldExchange::Field(std::string_view column, std::string& value, int)
{
    // A text is copied into the member's own buffer, which a walk reuses from row to row.
    Exchange(
        column, value,
        [](const DBValueRef& v, std::string& m) {
            if (v.IsText())
                m.assign(v.Text());
            else
                m = v.AsText();
        },
        [](const std::string& m) { return m.empty() ? DBValue() : DBValue(m); });
}

void FieldExchange::Field(std::string_view column, COleDateTime& value)
{
    Exchange(
        column, value,
        [](const DBValueRef& v, COleDateTime& m) {
            m = COleDateTime(v.AsDouble());
            // Null converts to 0.0, which is the valid date 1899-12-30, so the status has to be
            // set for the member to count as null.
            if (v.IsNull())
                m.SetStatus(COleDateTime::null);
        },
        [](const COleDateTime& m) { return DBValue(m); });
}

void FieldExchange::Field(std::string_view column, TIMESTAMP_STRUCT& value)
{
    Exchange(
        column, value,
        [](const DBValueRef& v, TIMESTAMP_STRUCT& ts) {
            // Clearing first gives Null an all-zero timestamp, and leaves the fraction at zero for
            // a real date, since only the parts down to the second are filled in.
            ts = TIMESTAMP_STRUCT{};
            if (v.IsNull())
                return;
            const COleDateTime::Parts parts = COleDateTime(v.AsDouble()).Split();
            ts.year = static_cast<short>(parts.year);
            ts.month = static_cast<unsigned short>(parts.month);
            ts.day = static_cast<unsigned short>(parts.day);
            ts.hour = static_cast<unsigned short>(parts.hour);
            ts.minute = static_cast<unsigned short>(parts.minute);
            ts.second = static_cast<unsigned short>(parts.second);
        },
        [](const TIMESTAMP_STRUCT& m) {
            // Year 0 marks the empty timestamp that loading makes from Null, so it goes back as
            // Null.
            if (m.year == 0)
                return DBValue();
            return DBValue(COleDateTime(m.year, m.month, m.day, m.hour, m.minute, m.second));
        });
}

// Unlike the plain int overload, this keeps Null apart from 0: Null loads as an empty optional and
// is stored as Null again, while 0 stays 0.
void FieldExchange::Field(std::string_view column, std::optional<int>& value)
{
    Exchange(
        column, value,
        [](const DBValueRef& v, std::optional<int>& m) {
            m = v.IsNull() ? std::nullopt : std::optional<int>(static_cast<int>(v.AsInt()));
        },
        [](const std::optional<int>& m) { return m ? DBValue(*m) : DBValue(); });
}

void FieldExchange::Field(std::string_view column, std::optional<double>& value)
{
    Exchange(
        column, value,
        [](const DBValueRef& v, std::optional<double>& m) {
            // Null is tested before converting, because AsDouble would turn it into 0.0.
            m = v.IsNull() ? std::nullopt : std::optional<double>(v.AsDouble());
        },
        [](const std::optional<double>& m) { return m ? DBValue(*m) : DBValue(); });
}
