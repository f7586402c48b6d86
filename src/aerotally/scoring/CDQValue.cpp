/*
 * Wraps a caller's SELECT as the derived table filt, so its sqlVal column can be opened as a row
 * or fetched directly.
 */
#include "aerotally/scoring/CDQValue.h"

std::string CDQValue::Derived(std::string_view statement)
{
    return text::Format("(%s) as filt", statement);
}

void CDQValue::OpenExpression(std::string_view statement, const DBParams& params)
{
    m_sql = Derived(statement);
    SetFilter({}, params);
    Open();
}

int CDQValue::QueryValue(std::string_view statement, const DBParams& params)
{
    const auto value = GetDatabase()->QueryValue(text::Format("select sqlVal from %s", Derived(statement)), params);
    // A missing row and a value of 0 look the same here.
    m_sqlVal = value ? static_cast<int>(value->AsInt()) : 0;
    return m_sqlVal;
}
