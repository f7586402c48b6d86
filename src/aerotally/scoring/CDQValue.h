#pragma once
// A one-value statement: any SELECT whose single row names its value sqlVal (counts, keys,
// existence tests). Values from outside are bound as parameters.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

class CDQValue : public CDBObject {
public:
    explicit CDQValue(Database* database) : CDBObject(database) { SetOpenType(snapshot); }

    std::string GetDefaultSQL() const override { return m_sql; }
    void DoFieldExchange(FieldExchange& fx) override { fx.Field("sqlVal", m_sqlVal); }
    int GetPk() const override { return 0; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return {}; }
    std::string GetName() override { return {}; }
    std::string GetShortName() override { return GetName(); }

    // Opens the statement read-only.
    void OpenExpression(std::string_view statement, const DBParams& params = {});
    // The statement's value, 0 when it gives no row.
    int QueryValue(std::string_view statement, const DBParams& params = {});

    int m_sqlVal = 0;

private:
    static std::string Derived(std::string_view statement);

    std::string m_sql;
};
