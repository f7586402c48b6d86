/*
 * Turns the current row of a recordset into a map from column name to value by running the set's
 * own field exchange twice, first for the names, then for the values.
 */
#include "aerotally/records/exchange/OnlineRow.h"

#include <vector>

#include "platform/Text.h"

OnlineRow::OnlineRow(CDBObject& set)
{
    std::vector<std::string> names;
    std::vector<DBValue> unused;
    FieldExchange collectNames(FieldExchange::Mode::Names, unused, &names, set.GetFieldCount());
    set.DoFieldExchange(collectNames);
    std::vector<DBValue> values;
    FieldExchange store(FieldExchange::Mode::Store, values, nullptr, set.GetFieldCount());
    set.DoFieldExchange(store);
    // Both passes run the same binding, so equal positions belong together. If a name came twice,
    // emplace would keep the first value.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        m_values.emplace(names[i], values[i]);
}

const DBValue& OnlineRow::Value(std::string_view column) const
{
    const auto found = m_values.find(column);
    if (found == m_values.end())
        throw DBException(text::Format("The online table has no column %s.", column));
    return found->second;
}

int OnlineRow::Int(std::string_view column) const
{
    const DBValue& value = Value(column);
    // NULL reads as 0; only a column that is not bound throws.
    return value.IsNull() ? 0 : static_cast<int>(value.AsInt());
}

std::string OnlineRow::Text(std::string_view column) const
{
    const DBValue& value = Value(column);
    return value.IsNull() ? std::string() : value.AsText();
}
