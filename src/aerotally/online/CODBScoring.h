#pragma once
// The scoring-method and summing tables of an older database, read in the current terms.
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"

class CODBScoring : public OlderReader<CDBScoring> {
public:
    explicit CODBScoring(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

private:
    void ConvertRow();
};

class CODBSumming : public OlderReader<CDBSumming> {
public:
    explicit CODBSumming(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    bool m_sumUseWinner = false;  // no current counterpart
};
