#pragma once
// The one row of tblDatabaseInfo: what kind of database a file is and which schema it has.
#include <string>

#include "aerotally/db/CDBObject.h"

class CDBInfo : public CDBObject {
public:
    explicit CDBInfo(Database* database);

    std::string GetDefaultSQL() const override { return "[tblDatabaseInfo]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_dbiType; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return "dbiType"; }
    std::string GetName() override { return "DB"; }
    std::string GetShortName() override { return "DB"; }

    // True when the database may be opened by a program expecting the schema version given;
    // otherwise the reason has been shown to the user.
    bool CheckVersion(int expectedVersion);
    // The schema version of an older database: -1 when it is no competition database (after
    // telling the user), 0 when it has no version column.
    int GetVersion();
    // The comparison database's name, or empty.
    std::string GetGoldDb();
    int GetQuirks();

    int m_dbiType = 0;
    int m_dbiVersion = 0;
    int m_dbiGPSVer = 0;
    int m_dbiQuirks = 0;
    std::string m_dbiGoldDB;

private:
    // Opens with the first fields bound; false when the open fails.
    bool TryOpen(int fieldCount);
    bool IsCompetitionDatabase();
};
