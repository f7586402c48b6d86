/*
 * Checks the competition record: its starting values, storage, name splitting, formula names,
 * error settings, online connection, comment table and import. The fixture gives each test its own
 * file and record. Stored values are checked through a second record or plain SQL, so that a value
 * still in memory cannot pass for a saved one. A fake connection takes the place of the online
 * server and keeps the settings it was given.
 */
#include <gtest/gtest.h>

#include "aerotally/records/competition/CDBComp.h"
#include "file/FileException.h"
#include "support/CompetitionFile.h"

namespace {

class CompTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the record, which is given the
    // file's database pointer, goes before the database does.
    TestServices services;
    CompetitionFile file;
    CDBComp comp{file.db.get()};
};

// Records what it was asked to open and answers as told.
struct FakeOnline : OnlineConnection {
    bool answer = true;
    int attempts = 0;
    SqlConnectSettings last;
    bool OpenSql(const SqlConnectSettings& settings) override
    {
        ++attempts;
        last = settings;
        return answer;
    }
};

TEST_F(CompTest, NewRecordAndTemplateRow)
{
    EXPECT_EQ(comp.m_comName, "New Competition");
    EXPECT_EQ(comp.m_comFormula, 5);
    EXPECT_EQ(comp.m_comWptAcc, 6);
    EXPECT_EQ(comp.m_comEllipsoid, 1);
    EXPECT_EQ(comp.m_comUpdate, 1);

    // The row already in the file differs from a new record: waypoint accuracy 2 against 6 above,
    // so reading 2 shows that the value came from the table.
    comp.Open();
    ASSERT_FALSE(comp.IsEOF());
    EXPECT_EQ(comp.m_comPk, 1);
    EXPECT_EQ(comp.GetShortName(), "New Competition");
    EXPECT_EQ(comp.m_comFormula, 5);
    EXPECT_EQ(comp.m_comAbsAcc, 10);
    EXPECT_EQ(comp.m_comDegrad, 500);
    EXPECT_EQ(comp.m_comWptAcc, 2);
    comp.Close();

    // A row added through the base starts from a new competition's values, not the columns'.
    file.Exec("delete from tblCompetition");
    comp.Open();
    // No field is set before the update, so the row shows what the record itself supplies. The
    // emptied table makes it the one row to find.
    comp.AddNewRecord();
    comp.UpdateLocked();
    comp.Close();
    EXPECT_EQ(file.Text("select comName||'/'||comFormula||'/'||comWptAcc||'/'||comEllipsoid from tblCompetition"),
              "New Competition/5/6/1");
}

TEST_F(CompTest, WritesAndReadsTheRow)
{
    comp.Open();
    comp.Edit();
    comp.m_comName = "Alpine Open";
    comp.m_comSeason = 2024;
    comp.m_comTrkActive = true;
    comp.m_comSqlServer = "db.example.org";
    comp.m_comWomens = 3;
    comp.Update();
    comp.Close();

    CDBComp again(file.db.get());
    again.Open();
    EXPECT_EQ(again.GetShortName(), "Alpine Open 2024");
    EXPECT_TRUE(again.m_comTrkActive);
    EXPECT_EQ(again.m_comSqlServer, "db.example.org");
    EXPECT_EQ(again.m_comWomens, 3);

    // An over-long name is refused by the database and leaves the row as it was.
    again.Edit();
    // The assignment itself succeeds with 51 characters; the refusal comes from Update, when the
    // row is written.
    again.m_comName = std::string(51, 'x');
    EXPECT_THROW(again.Update(), DBException);
    again.Close();
    EXPECT_EQ(file.Text("select comName from tblCompetition"), "Alpine Open");
}

// The season is taken from the name only if none is set and the name ends in a plausible year. "
// Alpine Cup 2016 " is trimmed, loses the year and the blank before it, and gives 2016. 1899 is
// too early, 20x6 is no number, and a season already set to 2015 leaves both members alone.
TEST_F(CompTest, SplitNameSeason)
{
    struct Case {
        const char* name;
        int season;
        const char* wantName;
        int wantSeason;
    } cases[] = {
        {"  Alpine Cup 2016 ", 0, "Alpine Cup", 2016},
        {"Alpine Cup 1899", 0, "Alpine Cup 1899", 0},
        {"Cup", 0, "Cup", 0},
        {"Alpine Cup 2016", 2015, "Alpine Cup 2016", 2015},
        {"Alpine Cup-2016", 0, "Alpine Cup", 2016},
        {"2016", 0, "", 2016},
        {"Alpine Cup 20x6", 0, "Alpine Cup 20x6", 0},
    };
    for (const auto& c : cases) {
        comp.m_comName = c.name;
        comp.m_comSeason = c.season;
        comp.SplitNameSeason();
        EXPECT_EQ(comp.m_comName, c.wantName) << c.name;
        EXPECT_EQ(comp.m_comSeason, c.wantSeason) << c.name;
    }
    comp.m_comName = "Cup";
    comp.m_comSeason = 0;
    EXPECT_EQ(comp.GetShortName(), "Cup");
}

TEST_F(CompTest, FormulaAndAccuracy)
{
    comp.m_comFormula = 13;
    EXPECT_EQ(comp.GetFormulaName(), "GAP 2014 HG");
    EXPECT_TRUE(comp.IsHangGliding());
    for (int formula : {1, 12, 14, 18}) {
        comp.m_comFormula = formula;
        EXPECT_FALSE(comp.IsHangGliding()) << formula;
    }
    comp.m_comFormula = 99;
    try {
        comp.GetFormulaName();
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Invalid Formula Type: 99");
    }

    comp.m_comAbsAcc = 10;
    comp.m_comRelAcc = 1;
    comp.m_comCorrel = 12;
    comp.m_comDegrad = 500;
    comp.m_comWptAcc = 3;
    const auto errors = comp.MakeErrors();
    EXPECT_EQ(errors.absolute, 10.0);
    EXPECT_EQ(errors.relative, 1.0);
    EXPECT_EQ(errors.correlation, 12.0);
    // Degradation is stored in hundred-thousandths: 500 / 100000 = 0.005. The other settings keep
    // their numbers. The quotient has no exact binary form, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(errors.degradation, 0.005);
    EXPECT_EQ(errors.waypointPrecision, 3);
}

TEST_F(CompTest, OnlineDatabaseConnection)
{
    EXPECT_EQ(CDBComp::GetSqlConnectString("srv", "dbase", "user", "pw"),
              "Driver={MySQL ODBC 3.51 Driver};Server=srv;Database=dbase;UID=user;PWD=pw");
    // An empty password gives no connection string at all, rather than one with a blank PWD.
    EXPECT_EQ(CDBComp::GetSqlConnectString("srv", "dbase", "user", ""), "");

    comp.Open();
    comp.Edit();
    SetOnlineDatabase(comp);
    comp.m_comSqlActive = true;
    comp.Update();

    // No stored password: no attempt at all.
    FakeOnline online;
    EXPECT_FALSE(comp.OpenSql(online, false));
    EXPECT_EQ(online.attempts, 0);
    EXPECT_TRUE(services.prompt.Texts().empty());

    comp.Edit();
    // A semicolon would start the next setting in a connection string. Here the settings travel as
    // separate values, so the password arrives whole and the server is still srv.
    ASSERT_TRUE(comp.SetSqlPassword("s3cret;Server=evil"));
    comp.Update();
    EXPECT_TRUE(comp.OpenSql(online, false));
    EXPECT_EQ(online.last.server, "srv");
    EXPECT_EQ(online.last.database, "league");
    EXPECT_EQ(online.last.login, "scorer");
    EXPECT_EQ(online.last.password, "s3cret;Server=evil");

    online.answer = false;
    // The second argument silences the message. A refused connection returns false either way, but
    // the user is told when it is false.
    EXPECT_FALSE(comp.OpenSql(online, true));
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_FALSE(comp.OpenSql(online, false));
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"Couldn't open database: 'league@srv'."});
    comp.Close();

    online.answer = true;
    EXPECT_TRUE(comp.OpenSqlIfActive(online, true));
    // The flag changes in the table alone, behind the record's back, so the false below shows that
    // OpenSqlIfActive reads the stored row.
    file.Exec("update tblCompetition set comSqlActive=0");
    online.attempts = 0;
    EXPECT_FALSE(comp.OpenSqlIfActive(online, true));
    EXPECT_EQ(online.attempts, 0);
}

TEST_F(CompTest, CommentTable)
{
    FakeOnline online;
    EXPECT_EQ(comp.GetCommentTable(online, false), "");  // local table
    EXPECT_EQ(online.attempts, 0);

    comp.Open();
    comp.Edit();
    SetOnlineDatabase(comp);
    comp.m_comSqlComTbl = "news";
    comp.m_comSqlExtCom = true;
    comp.SetSqlPassword("pw");
    comp.Update();
    comp.Close();

    EXPECT_EQ(comp.GetCommentTable(online, false), "news");

    online.answer = false;
    // An empty name stands for the local table, so a failed connection falls back to it although
    // news is configured. The message obeys the same argument as in OpenSql.
    EXPECT_EQ(comp.GetCommentTable(online, true), "");
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_EQ(comp.GetCommentTable(online, false), "");
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"Unable to contact commentary DB. Using local table"});
}

}  // namespace

namespace {

TEST_F(CompTest, ImportFromAnOlderDatabase)
{
    // The older rows as their reader presents them, here a competition file of its own.
    CompetitionFile older;
    older.Exec("update tblCompetition set comPk=4, comName='Old Cup', comSeason=2009, comFormula=3, "
               "comFtpServer='ftp.old', comWebRoot='www.old', comOveralls=7, comSqlActive=1");
    // The file's own row has to go so that the selects below see the imported one alone. That row
    // keeps its old key 4.
    file.Exec("delete from tblCompetition");

    CDBComp reader(older.db.get());
    comp.ImportFrom(reader);
    EXPECT_EQ(file.Text("select comPk||'/'||comName||'/'||comSeason||'/'||comFormula||'/'||comFtpServer||'/'||"
                        "comSqlActive from tblCompetition"),
              "4/Old Cup/2009/3/ftp.old/1");
    // Not copied: a new competition's values.
    EXPECT_EQ(file.Text("select ifnull(comWebRoot,'')||'/'||comOveralls||'/'||comEllipsoid from tblCompetition"),
              "/0/1");
}

}  // namespace
