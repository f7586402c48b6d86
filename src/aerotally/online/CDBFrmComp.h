#pragma once
// The formula tables of the older database schema, read by the import: the competition's GAP
// settings as one parameter string (tblFormulaCompetition) and the per-task formula strings
// (tblFormulaTask). The current template database has neither table.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

// The seven fields of the competition's parameter string, "10.0; 60.0; 30.0; 2.0; 1; 2002; 1".
struct FormulaParameters {
    double minDistanceKm = 0;
    double nominalDistanceKm = 0;
    double nominalGoalPercent = 0;
    double nominalTimeHours = 0;
    bool flag = false;
    int gapYear = 0;                // 1998, 2000 or 2002
    int timeLostAtESPercent = 100;  // 20 when the field says "1"

    // Numbers in the C locale; a field that does not read as its number counts as 0.
    static FormulaParameters Parse(std::string_view text);
    std::string Format() const;
};

class CDBFrmComp : public CDBObject {
public:
    explicit CDBFrmComp(Database* database);

    std::string GetDefaultSQL() const override { return "[tblFormulaCompetition]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_forPk; }
    void SetPk(int key) override { m_forPk = key; }
    std::string GetPkName() const override { return "forPk"; }
    std::string GetName() override { return "FrmComp"; }
    std::string GetShortName() override { return "FrmComp"; }

    // Reads the string of the first row; without a row, the values of an empty string.
    void LoadParameters();

    int m_forPk;
    std::string m_forParameter;
    FormulaParameters m_parameters;
};

class CDBFrmTask : public CDBObject {
public:
    explicit CDBFrmTask(Database* database);

    std::string GetDefaultSQL() const override { return "[tblFormulaTask]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_fotPk; }
    void SetPk(int key) override { m_fotPk = key; }
    std::string GetPkName() const override { return "fotPk"; }
    std::string GetName() override { return "FrmTask"; }
    std::string GetShortName() override { return "FrmTask"; }

    int m_fotPk;
    int m_fotFormulaID;
    int m_tasPk;
    std::string m_fotParameter;
};
