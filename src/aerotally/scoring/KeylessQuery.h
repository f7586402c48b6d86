#pragma once
// A saved query whose rows have no unique key: asking for one is an error of the caller.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "file/FileException.h"

class KeylessQuery : public CDBObject {
public:
    explicit KeylessQuery(Database* database) : CDBObject(database) { SetOpenType(snapshot); }

    // Throw FileException "This query does not have a unique ID".
    int GetPk() const override { throw NoKey(); }
    std::string GetPkName() const override { throw NoKey(); }
    void SetPk(int) override {}

private:
    static FileException NoKey() { return FileException("This query does not have a unique ID", 0); }
};
