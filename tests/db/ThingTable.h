/*
 * Supplies database tests with a small table, a view on it, a recordset class mapped to the table
 * and a file that holds both. ThingFile creates the database and runs the schema, after which
 * Insert can add rows with plain SQL, bypassing CThing. CThing binds its members to the columns by
 * name, so the schema and DoFieldExchange must change together.
 */
#pragma once
// A small table and its recordset class for the database tests.
#include <memory>
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/SqliteDatabase.h"
#include "support/TempDir.h"

// A row inserted without thiCount gets 7, so qryThing shows 14 as thiDouble. Names compare without
// regard to ASCII case, and a null name passes the length check.
inline constexpr const char* kThingSchema = R"(
create table tblThing (
  thiPk integer primary key,
  thiEk integer not null default 0,
  thiName text collate nocase check (length(thiName) <= 20),
  thiCount integer default 7,
  thiFlag integer default 0,
  thiWhen real,
  thiScore real default 0
);
create view qryThing as select thiPk, thiName, thiCount * 2 as thiDouble from tblThing;
)";

class CThing : public CDBObject {
public:
    explicit CThing(Database* db) : CDBObject(db) {}

    std::string GetDefaultSQL() const override { return "[tblThing]"; }
    void DoFieldExchange(FieldExchange& fx) override
    {
        fx.Field("thiPk", m_thiPk);
        fx.Field("thiEk", m_thiEk);
        fx.Field("thiName", m_thiName, 20);
        fx.Field("thiCount", m_thiCount);
        fx.Field("thiFlag", m_thiFlag);
        fx.Field("thiWhen", m_thiWhen);
        fx.Field("thiScore", m_thiScore);
    }
    // Differs from the schema default of 7, so a stored count shows which of the two supplied it.
    void InitFields() override { m_thiCount = 3; }
    int GetPk() const override { return m_thiPk; }
    void SetPk(int key) override { m_thiPk = NewKey(key); }
    std::string GetPkName() const override { return "thiPk"; }
    std::string GetName() override { return "Thing " + m_thiName; }
    std::string GetShortName() override { return m_thiName; }
    int GetEk() const override { return m_thiEk; }
    std::string GetEkName() const override { return "thiEk"; }
    bool IsInUse(std::string& reasons) override
    {
        reasons.clear();
        // Matches only at the start and by exact case: "busy bee" is in use, "not busy" and "Busy"
        // are not.
        if (m_thiName.rfind("busy", 0) == 0)
            reasons += "\r\n- it is busy";
        return !reasons.empty();
    }
    // The source must be a CThing, since the cast is unchecked. Only name and count are taken; the
    // keys and other fields keep their values.
    void CopyFrom(CDBObject& source) override
    {
        auto& other = static_cast<CThing&>(source);
        m_thiName = other.m_thiName;
        m_thiCount = other.m_thiCount;
    }

    int m_thiPk = 0;
    int m_thiEk = 0;
    std::string m_thiName;
    int m_thiCount = 0;
    bool m_thiFlag = false;
    COleDateTime m_thiWhen;
    double m_thiScore = 0;
};

// A fresh competition-like file holding tblThing.
struct ThingFile {
    // Declared before db because the database path is built from it; it is also destroyed after
    // db.
    TempDir dir;
    std::unique_ptr<SqliteDatabase> db;

    ThingFile() : db(std::make_unique<SqliteDatabase>(dir / "comp.aer", SqliteDatabase::OpenMode::Create))
    {
        db->ExecuteScript(kThingSchema);
    }
    // Inserts a row directly; returns its key.
    int Insert(int key, const std::string& name, int ek = 0, int count = 0)
    {
        db->Execute("insert into tblThing (thiPk, thiEk, thiName, thiCount) values (?,?,?,?)", {key, ek, name, count});
        return key;
    }
};
