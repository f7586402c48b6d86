/*
 * Reads the older formula tables and turns the competition's semicolon-separated string into
 * numbers. LoadParameters opens the table, parses the string of the current row and closes it
 * again, so callers find the result in m_parameters.
 */
#include "aerotally/online/CDBFrmComp.h"

#include <vector>

#include "platform/Text.h"

namespace {

constexpr int kParameterLength = 255;

// Field i of the parameter string, trimmed; empty when the string has fewer fields.
std::string_view FieldOf(const std::vector<std::string>& fields, std::size_t i)
{
    // The result is a view, not a copy, so the vector must outlive it.
    return i < fields.size() ? text::Trim(fields[i]) : std::string_view();
}

}  // namespace

FormulaParameters FormulaParameters::Parse(std::string_view parameter)
{
    const std::vector<std::string> fields = text::Split(parameter, ';');
    auto number = [&](std::size_t i) { return text::ParseDouble(FieldOf(fields, i)).value_or(0); };
    FormulaParameters p;
    p.minDistanceKm = number(0);
    p.nominalDistanceKm = number(1);
    p.nominalGoalPercent = number(2);
    p.nominalTimeHours = number(3);
    p.flag = FieldOf(fields, 4) == "1";
    p.gapYear = static_cast<int>(text::ParseInt(FieldOf(fields, 5)).value_or(0));
    // "1" gives 20; "0", other text or a missing field gives 100.
    p.timeLostAtESPercent = FieldOf(fields, 6) == "1" ? 20 : 100;
    return p;
}

std::string FormulaParameters::Format() const
{
    // The inverse of Parse with one decimal kept, so 62.34 comes back as 62.3. A percentage other
    // than 20 is written as 0 and reads back as 100.
    return text::Format("%0.1f; %0.1f; %0.1f; %0.1f; %d; %d; %d", minDistanceKm, nominalDistanceKm, nominalGoalPercent,
                        nominalTimeHours, flag ? 1 : 0, gapYear, timeLostAtESPercent == 20 ? 1 : 0);
}

CDBFrmComp::CDBFrmComp(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBFrmComp::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("forPk", m_forPk);
    fx.Field("forParameter", m_forParameter, kParameterLength);
}

void CDBFrmComp::InitFields()
{
    m_forPk = 0;
    m_forParameter.clear();
}

void CDBFrmComp::LoadParameters()
{
    Open();
    // Without a row the string is cleared, so Parse yields zeros, gapYear 0 and 100 per cent
    // rather than values left from an earlier load.
    if (IsEOF())
        InitFields();
    m_parameters = FormulaParameters::Parse(m_forParameter);
    Close();
}

CDBFrmTask::CDBFrmTask(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBFrmTask::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("fotPk", m_fotPk);
    fx.Field("fotFormulaID", m_fotFormulaID);
    fx.Field("tasPk", m_tasPk);
    fx.Field("fotParameter", m_fotParameter, kParameterLength);
}

void CDBFrmTask::InitFields()
{
    m_fotPk = 0;
    m_fotFormulaID = 0;
    m_tasPk = 0;
    m_fotParameter.clear();
}
