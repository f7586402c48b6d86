#pragma once
// The origin (region) table of an older database, read in the current origin's terms.
#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/pilots/CDBNation.h"

class CODBOrigin : public OlderReader<CDBOrigin> {
public:
    explicit CODBOrigin(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;
};
