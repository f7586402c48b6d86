#pragma once
// The manufacturer and glider tables of an older database, read in the current terms.
#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"

class CODBMaker : public OlderReader<CDBMaker> {
public:
    explicit CODBMaker(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;
};

class CODBGlider : public OlderReader<CDBGlider> {
public:
    explicit CODBGlider(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;
};
