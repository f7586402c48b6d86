/*
 * Checks how CDBInfo judges a database file by its tblDatabaseInfo table. Each case builds a small
 * file from an SQL script, installs a ScriptedPrompt as the Prompt service and then compares both
 * the answers and the messages shown. The cases cover a current table, one without the newer
 * columns, one without any version column and a file with no such table, and the last test runs
 * the same calls on a freshly created competition file.
 */
#include <gtest/gtest.h>

#include "aerotally/db/CDBInfo.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace {

constexpr int kExpected = 42000;

// A database whose tblDatabaseInfo has the given columns and row (empty: no table at all).
struct InfoFile {
    // Declared before db, so the database is closed before the directory holding its file goes
    // away.
    TempDir dir;
    SqliteDatabase db{dir / "info.aer", SqliteDatabase::OpenMode::Create};
    explicit InfoFile(const std::string& script)
    {
        if (!script.empty())
            db.ExecuteScript(script);
    }
};

const std::string kFull =
    "create table tblDatabaseInfo (dbiType integer primary key default 0, dbiVersion integer default 0, "
    "dbiGPSVer integer default 0, dbiQuirks integer default 0, "
    "dbiGoldDB text collate nocase default '' check (length(dbiGoldDB) <= 50));";

std::string Row(int version)
{
    // The version under test goes into the third column, dbiGPSVer; dbiVersion stays at 600 in
    // each row, so a check that read the wrong column would fail.
    return kFull + "insert into tblDatabaseInfo values (1, 600, " + std::to_string(version) + ", 1, 'gold.aer');";
}

}  // namespace

TEST(CDBInfo, CheckVersion)
{
    // It has dbiVersion but not dbiGPSVer, which is what tells an obsolete database from one that
    // isn't valid at all.
    const std::string obsolete = "create table tblDatabaseInfo (dbiType integer, dbiVersion integer);"
                                 "insert into tblDatabaseInfo values (1, 400);";
    const std::string notOurs = "create table tblDatabaseInfo (dbiType integer);";
    struct Case {
        // Versions at or above the expected 42000 open, so 42017 passes. In the message 41999 is
        // split into 4, 1 and 999, and 41005 shows that the last part keeps its three digits, as
        // 005.
        std::string script;
        bool opens;
        std::string message;
    } cases[] = {
        {Row(42000), true, ""},
        {Row(42017), true, ""},
        {Row(41999), false, "Database version 4.1.999 requires updating.\r\nPlease import it into a new database."},
        {Row(41005), false, "Database version 4.1.005 requires updating.\r\nPlease import it into a new database."},
        {obsolete, false, "The database is an obsolete Aerotally database.\r\nPlease import it into a new database."},
        {notOurs, false, "The database is not a valid Aerotally database."},
        {"", false, "The database is not a valid Aerotally database."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        InfoFile file(c.script);
        ScriptedPrompt prompt;
        ServiceScope<Prompt> scope(prompt);
        CDBInfo info(&file.db);
        EXPECT_EQ(info.CheckVersion(kExpected), c.opens);
        const auto shown = prompt.Messages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            // An assertion rather than an expectation, because the next lines read shown[0].
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.message);
            EXPECT_EQ(shown[0].icon, PromptIcon::Warning);
        }
    }
}

TEST(CDBInfo, VersionGoldAndQuirks)
{
    // One prompt serves the three blocks below and gathers their messages. The second block finds
    // it still empty, so the single message in the third can only come from the file without the
    // table.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    {
        InfoFile file(Row(42000));
        CDBInfo info(&file.db);
        EXPECT_EQ(info.GetVersion(), 42000);
        EXPECT_EQ(info.GetGoldDb(), "gold.aer");
        EXPECT_EQ(info.GetQuirks(), 1);
    }
    {
        // The earlier product's file: no version column, no message.
        InfoFile file("create table tblDatabaseInfo (dbiType integer, dbiVersion integer);"
                      "insert into tblDatabaseInfo values (1, 400);");
        CDBInfo info(&file.db);
        EXPECT_EQ(info.GetVersion(), 0);
        EXPECT_EQ(info.GetGoldDb(), "");
        EXPECT_EQ(info.GetQuirks(), 0);
        EXPECT_TRUE(prompt.Texts().empty());
    }
    {
        InfoFile file("");
        CDBInfo info(&file.db);
        // -1 means that the table can't be read, while 0 above means a table without the version
        // column; only the first brings up a message.
        EXPECT_EQ(info.GetVersion(), -1);
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The database is not a valid Aerotally database."});
    }
}

TEST(CDBInfo, ANewCompetitionFileOpens)
{
    TempDir dir;
    CreateCompetitionFile(dir / "new.aer");
    SqliteDatabase db(dir / "new.aer");
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    CDBInfo info(&db);
    // Ties the template's schema version to the stored one: if the two drifted apart, new files
    // would be refused or report another version.
    EXPECT_TRUE(info.CheckVersion(kTemplateSchemaVersion));
    EXPECT_EQ(info.GetVersion(), 42000);
    EXPECT_EQ(info.GetGoldDb(), "");
    EXPECT_EQ(info.GetQuirks(), 0);
    EXPECT_TRUE(prompt.Texts().empty());
}
