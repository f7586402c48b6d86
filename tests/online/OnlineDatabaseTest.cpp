/*
 * Opens the site's database with the settings stored in a competition record and checks what comes
 * of it against a MariaDB server. PointAtServer writes server, login and password through CDBComp
 * and leaves the record open; OpenSql, OpenSqlIfActive or ChooseOnlineEvent then work on the
 * fixture's OnlineDatabase. Results are judged by the return value, by whether the connection is
 * open and by the messages or questions collected in the services. The settings test at the end
 * connects to nothing.
 */
#include <gtest/gtest.h>

#include "aerotally/online/CVDBEvent.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "online/SiteDatabase.h"
#include "support/CompetitionFile.h"

namespace {

class OnlineDatabaseTest : public SiteDatabaseTest {
protected:
    // The competition's settings pointing at the test server, the password stored as told.
    void PointAtServer(std::string_view password, bool inRecord = true)
    {
        // The record stays open after Update, so a test can read the stored server name or edit
        // further; tests that need it closed do so themselves.
        comp.Open();
        comp.Edit();
        comp.m_comSqlActive = true;
        PointAtSite(comp, password, inRecord);
        comp.Update();
    }

    // Declaration order matters: comp holds a pointer into file's database, so file has to be
    // built before it and destroyed after it.
    TestServices services;
    CompetitionFile file;
    CDBComp comp{file.db.get()};
    OnlineDatabase online;
};

TEST_F(OnlineDatabaseTest, OpensWithThePasswordItsCharactersIntact)
{
    PointAtServer(MariaDbServer::kPassword);
    ASSERT_TRUE(comp.OpenSql(online, false));
    // current_user() gives the user followed by "@" and a host, so only the start is compared;
    // rfind with position 0 matches nowhere else.
    EXPECT_EQ(online.Get().QueryValue("select current_user()")->AsText().rfind(MariaDbServer::kUser, 0), 0u);
    EXPECT_EQ(online.Get().GetDatabaseName(), MariaDbServer::kDatabase);
    comp.Close();
    EXPECT_TRUE(services.prompt.Texts().empty());

    // The competition record was closed above, so this second opening starts with both the record
    // and the connection closed.
    online.Close();
    EXPECT_TRUE(comp.OpenSqlIfActive(online, true));
    EXPECT_TRUE(online.IsOpen());
}

TEST_F(OnlineDatabaseTest, AWrongPasswordIsReportedUnlessQuiet)
{
    PointAtServer("not the password");
    // The second argument silences the error message: the same failure shows nothing with true and
    // one message with false.
    EXPECT_FALSE(comp.OpenSql(online, true));
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_FALSE(comp.OpenSql(online, false));
    const std::string expected =
        "Couldn't open database: 'site@127.0.0.1:" + std::to_string(MariaDbServer::Shared().Port()) + "'.";
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{expected});
    EXPECT_FALSE(online.IsOpen());
    // The server's refusal is kept, without the password.
    EXPECT_NE(online.GetLastError().find("Access denied"), std::string::npos);
    EXPECT_EQ(online.GetLastError().find("not the password"), std::string::npos);
    EXPECT_THROW(online.Get(), DBException);
}

// The server was allowed for its certificate alone, and offers no TLS: the scorer is asked, by
// the thread that connects and never inside a write transaction, and the word given is kept.
TEST_F(OnlineDatabaseTest, AServerWithoutTlsIsAskedForOutsideWriteTransactionsAndTheWordKept)
{
    PointAtServer(MariaDbServer::kPassword);
    const std::string server = comp.m_comSqlServer;
    WriteServerWord(services.profile, OnlineDatabase::kSection, server, ServerWord::WithoutTls, false);
    {
        // The hold lasts until the end of this block. Opening inside it fails without a question,
        // although no word for this server is stored.
        const WriteHold hold([] { return true; });
        EXPECT_FALSE(comp.OpenSql(online, true));
    }
    EXPECT_TRUE(services.prompt.Texts().empty());

    // One answer is queued per question. No fails the opening and stores nothing, so the next call
    // asks again; Yes lets it connect in clear. The quiet argument is true throughout and does not
    // suppress this question.
    services.prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(comp.OpenSql(online, true));
    services.prompt.Answer(PromptAnswer::Yes);
    ASSERT_TRUE(comp.OpenSql(online, true)) << online.GetLastError();
    EXPECT_EQ(online.Security(), ConnectionSecurity::Clear);
    ASSERT_EQ(services.prompt.Texts().size(), 2u);
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("The database server " + server + " does not take TLS: "))
        << services.prompt.Texts()[0];
    EXPECT_TRUE(ReadServerWord(services.profile, OnlineDatabase::kSection, server, ServerWord::WithoutTls));
    ASSERT_TRUE(comp.OpenSql(online, true));
    EXPECT_EQ(services.prompt.Texts().size(), 2u);
    comp.Close();
}

TEST_F(OnlineDatabaseTest, IncompleteSettingsAndPasswordsOfOtherServersOpenNothing)
{
    // The password kept in the user's settings under this server's name, then the server renamed.
    PointAtServer(MariaDbServer::kPassword, false);
    comp.Edit();
    comp.m_comSqlServer = "localhost:" + std::to_string(MariaDbServer::Shared().Port());
    comp.Update();
    EXPECT_FALSE(comp.OpenSql(online, false));
    EXPECT_TRUE(services.prompt.Texts().empty());

    comp.Edit();
    comp.m_comSqlServer = "127.0.0.1:" + std::to_string(MariaDbServer::Shared().Port());
    // With the old server name back, the kept password applies again, and the empty login alone
    // stops the opening.
    comp.m_comSqlLogin.clear();
    comp.Update();
    EXPECT_FALSE(comp.OpenSql(online, false));
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_FALSE(online.IsOpen());
    comp.Close();
}

TEST_F(OnlineDatabaseTest, ANewEventTakesTheChosenOnlineEvent)
{
    PointAtServer(MariaDbServer::kPassword);
    comp.Close();
    const int event = CDBEvent(file.db.get()).CreateEvent();
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> scope(choice);
    // The answer is a zero-based index into the offered list, which runs by start date: event 41
    // in May, then event 40 in July, so 1 takes event 40.
    choice.answer = 1;
    EXPECT_TRUE(ChooseOnlineEvent(*file.db, event, online));
    EXPECT_FALSE(online.IsOpen());
    EXPECT_EQ(file.Number(text::Format("select evtEk from tblEvent where evtPk=%d", event)), 40);
    // Its sign-ups are the new event's registered pilots.
    EXPECT_GT(file.Number("select count(*) from tblPilot where pilRegistered<>0 and pilEk>0"), 0);

    // Inactive: nobody is asked.
    file.Exec("update tblCompetition set comSqlActive=0");
    choice.asked.clear();
    EXPECT_FALSE(ChooseOnlineEvent(*file.db, event, online));
    EXPECT_TRUE(choice.asked.empty());
}

// A port is split off where one colon is followed by a usable number: "db.example.org:3307" gives
// the host and 3307. Port 0, 99999 (above 65535) and "abc" leave the text whole with port 0. "::1"
// must stay whole too, although its end looks like a colon and port 1.
TEST(OnlineDatabaseSettings, TheServersPortIsSplitOff)
{
    struct Case {
        const char* server;
        const char* host;
        unsigned port;
    } cases[] = {
        {"db.example.org", "db.example.org", 0},
        {"db.example.org:3307", "db.example.org", 3307},
        {"127.0.0.1:0", "127.0.0.1:0", 0},
        {"host:99999", "host:99999", 0},
        {"::1", "::1", 0},
        {"host:abc", "host:abc", 0},
    };
    for (const Case& c : cases) {
        const MariaDbSettings settings = OnlineDatabase::MakeSettings({c.server, "db", "user", "pw"});
        EXPECT_EQ(settings.host, c.host) << c.server;
        EXPECT_EQ(settings.port, c.port) << c.server;
        EXPECT_EQ(settings.password, "pw");
    }
}

}  // namespace
