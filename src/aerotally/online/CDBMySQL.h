#pragma once
// The base of the online database's recordsets: read as snapshots, with MySQL's conditional
// function "if". A new row's key is the table's largest key plus one, as in the competition file.
#include "aerotally/db/CDBObject.h"

class CDBMySQL : public CDBObject {
public:
    explicit CDBMySQL(Database* database) : CDBObject(database) { SetOpenType(snapshot); }
    std::string GetIifName() const override { return "if"; }
};
