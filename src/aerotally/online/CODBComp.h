#pragma once
// The competition table of an older database, read in the current competition's terms.
#include <array>
#include <optional>
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/competition/CDBComp.h"

class CODBComp : public OlderReader<CDBComp> {
public:
    explicit CODBComp(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart.
    std::string m_comLocation;
    COleDateTime m_comDateFrom;
    COleDateTime m_comDateTo;
    int m_comFAIClass = 3;
    int m_comGPSDefSex = 1;
    int m_comTrkError = 0;
    std::string m_comTrkIDV;
    // attPk1 to attPk4, and a fifth key that no older schema stores.
    std::array<int, 5> m_attPks = {1, 2, 3, 4, 5};

private:
    void ConvertRow();
    int FormulaOfParameters();
    int SeasonOfFirstEvent();

    std::optional<int> m_parameterYear;  // read once, on the first row that needs it
};
