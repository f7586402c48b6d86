#pragma once
// The online tests' web-site database: the shared test server's database made afresh from the
// fixture script, and a connection to it as the site's user.
#include <gtest/gtest.h>

#include <memory>

#include "aerotally/db/MariaDbDatabase.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "support/MariaDbServer.h"
#include "support/ScriptedChoice.h"

inline MariaDbSettings SiteConnectionSettings(const MariaDbServer& server = MariaDbServer::Shared())
{
    MariaDbSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    settings.database = MariaDbServer::kDatabase;
    settings.user = MariaDbServer::kUser;
    settings.password = MariaDbServer::kPassword;
    // The test servers offer no TLS or TLS with a certificate no machine trusts: they are
    // reached with the scorer's words for both.
    settings.untrustedCertificateAllowed = true;
    settings.withoutTls = [](std::string_view) { return true; };
    return settings;
}

// The site database as the fixture script makes it; a failure is reported and gives null.
inline std::unique_ptr<MariaDbDatabase> FreshSiteDatabase()
{
    MariaDbServer& server = MariaDbServer::Shared();
    if (!server.IsRunning()) {
        ADD_FAILURE() << server.Error();
        return nullptr;
    }
    const std::string name = MariaDbServer::kDatabase;
    if (!server.RunAsRoot("drop database if exists " + name + "; create database " + name +
                          " character set utf8mb4;") ||
        !server.LoadScript("online-site.sql")) {
        ADD_FAILURE() << "The site database could not be made.";
        return nullptr;
    }
    return std::make_unique<MariaDbDatabase>(SiteConnectionSettings());
}

// The rows of a select on the site, "a,b;c,d;".
inline std::string SiteRows(Database& site, const std::string& sql)
{
    std::string out;
    auto rows = site.Query(sql);
    while (rows->Next()) {
        for (int i = 0; i < rows->ColumnCount(); ++i)
            out += (i ? "," : "") + rows->Get(i).AsText();
        out += ";";
    }
    return out;
}

// Points the competition record (in edit mode) at the test site as its user, with the password
// given, kept in the record as told, and gives the scorer's words for the server in the current
// settings.
inline void PointAtSite(CDBComp& comp, std::string_view password, bool inRecord = true,
                        const MariaDbServer& server = MariaDbServer::Shared())
{
    comp.m_comSqlServer = "127.0.0.1:" + std::to_string(server.Port());
    for (const ServerWord word : {ServerWord::UntrustedCertificate, ServerWord::WithoutTls})
        WriteServerWord(CurrentProfile(), OnlineDatabase::kSection, comp.m_comSqlServer, word, true);
    comp.m_comSqlDBase = MariaDbServer::kDatabase;
    comp.m_comSqlLogin = MariaDbServer::kUser;
    comp.m_comSqlDbPwd = inRecord;
    ASSERT_TRUE(comp.SetSqlPassword(password));
}

class SiteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site = FreshSiteDatabase();
        ASSERT_NE(site, nullptr);
    }
    static MariaDbSettings Settings() { return SiteConnectionSettings(); }

    std::unique_ptr<MariaDbDatabase> site;
};
