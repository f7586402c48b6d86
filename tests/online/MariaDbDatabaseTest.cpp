#include <errmsg.h>
#include <gtest/gtest.h>

#include "aerotally/online/OnlineDatabase.h"
#include "online/SiteDatabase.h"
#include "platform/Profile.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

class MariaDbDatabaseTest : public SiteDatabaseTest {
protected:
    void SetUp() override
    {
        SiteDatabaseTest::SetUp();
        site->Execute("create table [thing] (id int auto_increment primary key, name varchar(40) not null unique, "
                      "`order` int default 7, made datetime, weight double)");
    }

    std::string NameOf(long long id)
    {
        return site->QueryValue("select name from [thing] where id=?", {id}).value_or(DBValue()).AsText();
    }
};

TEST_F(MariaDbDatabaseTest, BoundValuesTravelAsTheyAre)
{
    // Four-byte characters, a dotted capital I and SQL-looking text are all plain values.
    const std::string names[] = {"Ölüdeniz 🪂", "YİLMAZ", "x'); drop table thing; --", "a\\b"};
    for (const std::string& name : names) {
        ASSERT_EQ(site->Execute("insert into [thing] (name, [order], made, weight) values (?, ?, ?, ?)",
                                {name, 3, COleDateTime(2026, 7, 5, 14, 30, 15), 2.5}),
                  1);
        EXPECT_EQ(NameOf(site->LastInsertId()), name);
    }
    auto rows = site->Query("select id, [order], made, weight, name from [thing] where name=?", {names[1]});
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->ColumnName(1), "order");
    EXPECT_TRUE(rows->Get(0).IsInt());
    EXPECT_EQ(rows->Get(1).AsInt(), 3);
    EXPECT_EQ(COleDateTime(rows->Get(2).AsDouble()), COleDateTime(2026, 7, 5, 14, 30, 15));
    EXPECT_EQ(rows->Get(3).AsDouble(), 2.5);
    EXPECT_FALSE(rows->Next());
    EXPECT_EQ(site->QueryValue("select count(*) from [thing]")->AsInt(), 4);

    // Null in, Null out; an update that writes equal values still counts its row.
    site->Execute("insert into [thing] (name, made) values (?, ?)", {"empty", DBValue()});
    EXPECT_TRUE(site->QueryValue("select made from [thing] where name='empty'")->IsNull());
    EXPECT_EQ(site->Execute("update [thing] set [order]=3 where name=?", {names[1]}), 1);
}

TEST_F(MariaDbDatabaseTest, LastInsertIdFollowsEachInsert)
{
    site->Execute("insert into [thing] (name) values (?)", {"one"});
    const long long first = site->LastInsertId();
    site->Execute("insert into [thing] (name) values (?)", {"two"});
    EXPECT_EQ(site->LastInsertId(), first + 1);
    EXPECT_EQ(NameOf(first + 1), "two");
}

TEST_F(MariaDbDatabaseTest, RollbackUndoesAndSavepointsNest)
{
    site->Begin(TransactionKind::Immediate);
    site->Execute("insert into [thing] (name) values ('kept')");
    site->Begin(TransactionKind::Immediate);
    site->Execute("insert into [thing] (name) values ('undone')");
    site->Rollback();
    EXPECT_TRUE(site->InTransaction());
    site->Commit();
    EXPECT_FALSE(site->InTransaction());
    {
        Transaction transaction(*site);
        site->Execute("insert into [thing] (name) values ('abandoned')");
    }  // left without Commit
    auto rows = site->Query("select name from [thing] order by name");
    std::vector<std::string> names;
    while (rows->Next())
        names.push_back(rows->Get(0).AsText());
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_THROW(site->Commit(), DBException);
}

TEST_F(MariaDbDatabaseTest, ErrorsCarryTheServersTextAndCode)
{
    site->Execute("insert into [thing] (name) values ('one')");
    struct Case {
        const char* sql;
        int code;
        const char* words;
    } cases[] = {
        {"insert into [thing] (name) values ('one')", 1062, "Duplicate entry"},
        {"select * from [missing]", 1146, "doesn't exist"},
        {"selec nothing", 1064, "SQL syntax"},
        {"insert into [thing] (name) values (null)", 1048, "cannot be null"},
    };
    for (const Case& c : cases) {
        try {
            site->Execute(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const DBException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.sql;
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // A wrong count of parameters is refused before the server sees it.
    EXPECT_THROW(site->Execute("insert into [thing] (name) values (?)"), DBException);
    // The connection stays usable after the errors.
    EXPECT_EQ(site->QueryValue("select count(*) from [thing]")->AsInt(), 1);
}

TEST_F(MariaDbDatabaseTest, TablesViewsAndDefaults)
{
    site->Execute("create view [thing_view] as select name from [thing]");
    EXPECT_TRUE(site->HasTable("thing"));
    EXPECT_TRUE(site->IsTable("thing"));
    EXPECT_TRUE(site->HasTable("thing_view"));
    EXPECT_FALSE(site->IsTable("thing_view"));
    EXPECT_FALSE(site->HasTable("nothing"));
    EXPECT_FALSE(site->HasTable("thing' or '1'='1"));

    const auto defaults = site->ColumnDefaults("thing");
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].first, "order");
    EXPECT_EQ(defaults[0].second.AsInt(), 7);
}

TEST_F(MariaDbDatabaseTest, BracketedNamesBecomeBacktickedOutsideLiterals)
{
    EXPECT_EQ(MariaDbDatabase::BacktickNames("select [a b] from [t] where x='[not]' and y=\"[no]\""),
              "select `a b` from `t` where x='[not]' and y=\"[no]\"");
    EXPECT_EQ(MariaDbDatabase::BacktickNames("select 'it\\'s [x]', [odd`name]"), "select 'it\\'s [x]', `odd``name`");
}

TEST_F(MariaDbDatabaseTest, AWrongPasswordIsRefusedWithTheServersCode)
{
    MariaDbSettings settings = Settings();
    settings.password = "wrong";
    try {
        MariaDbDatabase refused(settings);
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const DBException& e) {
        EXPECT_EQ(e.GetCode(), 1045);
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
    }
}

// The server's code of a refused connection; 0 when it connected.
int Refusal(const MariaDbSettings& settings)
{
    try {
        MariaDbDatabase connected(settings);
        return 0;
    } catch (const DBException& e) {
        return e.GetCode();
    }
}

// The test server offers no TLS, as a server would whose offer an attacker on the path hid. The
// word for an untrusted certificate does not cover that: only the word for no TLS does.
TEST_F(MariaDbDatabaseTest, AServerWithoutTlsIsReachedOnlyWithTheScorersWordForThatAndNotWhereTlsIsRequired)
{
    MariaDbSettings settings = Settings();
    settings.withoutTls = {};
    EXPECT_EQ(Refusal(settings), CR_SSL_CONNECTION_ERROR);
    int asked = 0;
    bool given = false;
    settings.withoutTls = [&](std::string_view) {
        ++asked;
        return given;
    };
    EXPECT_EQ(Refusal(settings), CR_SSL_CONNECTION_ERROR);
    EXPECT_EQ(asked, 1);
    given = true;
    EXPECT_EQ(MariaDbDatabase(settings).Security(), ConnectionSecurity::Clear);

    MemoryProfile profile;
    EXPECT_EQ(OnlineDatabase::ReadConnectionOptions(profile).tls, TlsUse::WhenOffered);
    profile.WriteInt(OnlineDatabase::kSection, "TLS", 1);
    settings.tls = OnlineDatabase::ReadConnectionOptions(profile).tls;
    ASSERT_EQ(settings.tls, TlsUse::Required);
    try {
        MariaDbDatabase refused(settings);
        ADD_FAILURE() << "connected without TLS";
    } catch (const DBException& e) {
        EXPECT_NE(std::string(e.what()).find("SSL is required, but the server does not support it"), std::string::npos)
            << e.what();
    }
}

// Someone on the path shows the server offering TLS and breaks off the handshake. Neither word
// lets the login go in clear, nobody is asked, and no login reaches him.
TEST_F(MariaDbDatabaseTest, AServerThatOffersTlsAndBreaksTheHandshakeGetsNoLoginWhateverTheWords)
{
    TempDir folder;
    const std::string log = (folder / "proxy.log").string();
    TestServer proxy{"broken_tls_proxy.py", {std::to_string(MariaDbServer::Shared().Port()), log}};
    ASSERT_NE(proxy.Port(), 0);
    MariaDbSettings settings = Settings();
    settings.port = static_cast<unsigned>(proxy.Port());
    int asked = 0;
    for (const bool untrusted : {false, true}) {
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(text::Format("untrusted %d, clear %d", untrusted, clear));
            settings.untrustedCertificateAllowed = untrusted;
            settings.withoutTls = [&asked, clear](std::string_view) {
                ++asked;
                return clear;
            };
            EXPECT_EQ(Refusal(settings), CR_SSL_CONNECTION_ERROR);
            const std::string requests = ReadFileBytes(log);
            EXPECT_EQ(requests, untrusted ? "tls-request\ntls-request\n" : "tls-request\n");
            std::filesystem::remove(log);
        }
    }
    EXPECT_EQ(asked, 0);
}

// A server that asks for the password itself (PAM, through the client's dialog) gets it only
// over TLS with a trusted certificate: elsewhere the client refuses that way of logging in.
TEST_F(MariaDbDatabaseTest, WithoutVerifiedTlsThePasswordIsNeverHandedOver)
{
    MariaDbServer tlsServer(MariaDbServer::Tls::SelfSigned);
    ASSERT_TRUE(tlsServer.IsRunning()) << tlsServer.Error();
    for (MariaDbServer* server : {&MariaDbServer::Shared(), &tlsServer}) {
        server->RunAsRoot("install soname 'auth_pam_v1'");  // fails where it is installed already
        ASSERT_TRUE(server->RunAsRoot("create or replace user 'pam'@'%' identified via pam using 'aerotally-none'"));
    }
    MariaDbSettings settings = Settings();
    settings.user = "pam";
    EXPECT_EQ(Refusal(settings), CR_PLUGIN_NOT_ALLOWED);  // no TLS

    settings = SiteConnectionSettings(tlsServer);
    settings.user = "pam";
    EXPECT_EQ(Refusal(settings), CR_PLUGIN_NOT_ALLOWED);  // a certificate that is not trusted
    settings.certificateAuthorities = tlsServer.CertificatePath();
    EXPECT_EQ(Refusal(settings), 1045);  // the server's own refusal of the password
}

// An attacker on the path presents a certificate of his own: the connection, and the password
// with it, go nowhere unless the scorer gave word for the server (and TLS is not required).
TEST(MariaDbTls, AServerCertificateThatIsNotTrustedIsRefused)
{
    MariaDbServer server(MariaDbServer::Tls::SelfSigned);
    ASSERT_TRUE(server.IsRunning()) << server.Error();
    // The word for a server without TLS (which the settings carry) does not cover a certificate.
    MariaDbSettings settings = SiteConnectionSettings(server);
    settings.untrustedCertificateAllowed = false;
    for (const TlsUse use : {TlsUse::WhenOffered, TlsUse::Required}) {
        settings.tls = use;
        try {
            MariaDbDatabase refused(settings);
            ADD_FAILURE() << "connected to a server whose certificate is not trusted";
        } catch (const DBException& e) {
            EXPECT_EQ(e.GetCode(), 2026) << e.what();
        }
        settings.untrustedCertificateAllowed = true;
        if (use == TlsUse::Required)
            EXPECT_THROW(MariaDbDatabase{settings}, DBException);
        else
            EXPECT_EQ(MariaDbDatabase(settings).Security(), ConnectionSecurity::Unverified);
        settings.untrustedCertificateAllowed = false;
    }
    settings.certificateAuthorities = server.CertificatePath();
    EXPECT_EQ(MariaDbDatabase(settings).Security(), ConnectionSecurity::Verified);

    // The online database takes the word from the user's settings, for the server named only.
    MemoryProfile profile;
    const ServiceScope<Profile> profileScope(profile);
    const SqlConnectSettings site{"127.0.0.1:" + std::to_string(server.Port()), MariaDbServer::kDatabase,
                                  MariaDbServer::kUser, MariaDbServer::kPassword};
    OnlineDatabase online;
    WriteServerWord(profile, OnlineDatabase::kSection, "127.0.0.1", ServerWord::UntrustedCertificate, true);
    EXPECT_FALSE(online.OpenSql(site));
    WriteServerWord(profile, OnlineDatabase::kSection, site.server, ServerWord::UntrustedCertificate, true);
    ASSERT_TRUE(online.OpenSql(site)) << online.GetLastError();
    EXPECT_EQ(online.Security(), ConnectionSecurity::Unverified);
}

}  // namespace
