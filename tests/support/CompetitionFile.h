#pragma once
// A new competition file in a temporary folder, opened through the database layer, with the
// user's settings, prompts and clock replaced for the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "support/TempDir.h"
#include "support/TemplateCopy.h"
#include "support/TestServices.h"

struct CompetitionFile {
    CompetitionFile()
    {
        CopyNewCompetitionFile(Path());
        db = std::make_unique<SqliteDatabase>(Path());
    }

    std::filesystem::path Path() const { return dir / "comp.aer"; }
    void Exec(const std::string& sql) { db->ExecuteScript(sql); }
    long long Number(const std::string& sql)
    {
        const auto value = db->QueryValue(sql);
        return value ? value->AsInt() : -1;
    }
    std::string Text(const std::string& sql)
    {
        const auto value = db->QueryValue(sql);
        return value ? value->AsText() : "none";
    }

    TempDir dir;
    std::unique_ptr<SqliteDatabase> db;
};

// Names an online database on a competition record in edit mode, its password kept in the record.
inline void SetOnlineDatabase(CDBComp& comp)
{
    comp.m_comSqlServer = "srv";
    comp.m_comSqlDBase = "league";
    comp.m_comSqlLogin = "scorer";
    comp.m_comSqlDbPwd = true;
}
