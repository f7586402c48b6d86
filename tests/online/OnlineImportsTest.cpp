// The online keys and registrations brought into a competition file from the web site's
// database (a real MariaDB server with the site's schema).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/OnlineImports.h"
#include "aerotally/publish/ImportSteps.h"
#include "online/SiteDatabase.h"
#include "support/CompetitionFile.h"

namespace {

class CursorHost : public ImportHost {
public:
    void FileNew() override {}
    void RebuildTree() override {}
    void ShowWaitCursor(bool show) override { waits.push_back(show); }
    std::vector<bool> waits;
};

// A competition of one event standing for online event 40, with a manufacturer, a glider and a
// pilot that the site knows, none of them keyed yet.
class OnlineImportsTest : public SiteDatabaseTest {
protected:
    void SetUp() override
    {
        SiteDatabaseTest::SetUp();
        file.Exec("insert into tblEvent (evtPk, evtEk) values (1, 40);"
                  "insert into tblManufacturer (manPk, manEk, manName) values (1, 0, 'Skyform');"
                  "insert into tblGlider (gliPk, gliEk, manPk, gliName) values (1, 0, 1, 'Nimbus 3');"
                  "insert into tblPilot (pilPk, pilEk, pilCompId, pilFirstName, pilLastName) values "
                  "(1, 0, 5, 'Anna', 'Novak')");
        PointAt("127.0.0.1:" + std::to_string(MariaDbServer::Shared().Port()));
    }
    void PointAt(const std::string& server)
    {
        CDBComp comp(file.db.get());
        comp.Open();
        comp.Edit();
        comp.m_comSqlActive = true;
        PointAtSite(comp, MariaDbServer::kPassword);
        comp.m_comSqlServer = server;
        comp.Update();
        comp.Close();
    }
    std::string Keys()
    {
        return file.Text(
            "select (select manEk from tblManufacturer where manPk=1)||' '||"
            "(select gliEk from tblGlider where gliPk=1)||' '||(select pilEk from tblPilot where pilPk=1)");
    }

    TestServices services;
    CompetitionFile file;
    OnlineDatabase online;
    CursorHost host;
};

TEST_F(OnlineImportsTest, ExternalKeysAreAssignedFromTheOnlineRows)
{
    // Every key again; each table's own question is accepted (and its list of rows left
    // unmatched read).
    services.prompt.Answer(PromptAnswer::No);
    for (int i = 0; i < 8; ++i)
        services.prompt.Answer(PromptAnswer::Yes);
    ImportOnlineKeys(*file.db, host, online);
    EXPECT_EQ(Keys(), "10 20 100") << testing::PrintToString(services.prompt.Texts());
    const auto shown = services.prompt.Messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, kKeysQuestion);
    EXPECT_EQ(shown.front().buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(shown.back().text, kKeysFinished);
    EXPECT_EQ(host.waits, (std::vector<bool>{true, false}));
    EXPECT_FALSE(online.IsOpen());

    // Cancel does nothing at all.
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Cancel);
    ImportOnlineKeys(*file.db, host, online);
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{std::string(kKeysQuestion)});
}

TEST_F(OnlineImportsTest, AServerThatCannotBeReachedIsSaidSoAndNothingChanges)
{
    PointAt("127.0.0.1:1");
    services.prompt.Answer(PromptAnswer::Yes);
    ImportOnlineKeys(*file.db, host, online);
    EXPECT_EQ(Keys(), "0 0 0");
    const auto texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_TRUE(texts[1].starts_with(kKeysNotReached)) << texts[1];

    services.prompt.Clear();
    EXPECT_FALSE(UpdateEventPilots(*file.db, 1, online));
    EXPECT_EQ(file.Number("select count(*) from tblPilot"), 1);
    ASSERT_EQ(services.prompt.Texts().size(), 1U);
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("Couldn't open database")) << services.prompt.Texts()[0];
}

TEST_F(OnlineImportsTest, UpdatePilotsBringsTheEventsRegistrations)
{
    // The site's manufacturer comes with the registrations under its own key and name.
    file.Exec("delete from tblGlider where gliPk=1; delete from tblManufacturer where manPk=1");
    std::vector<std::pair<int, int>> progress;
    EXPECT_TRUE(UpdateEventPilots(*file.db, 1, online, [&](int done, int total) {
        progress.emplace_back(done, total);
    })) << testing::PrintToString(services.prompt.Texts());
    EXPECT_FALSE(online.IsOpen());
    EXPECT_EQ(file.Number("select count(*) from tblPilot where pilRegistered<>0 and pilEk in (100, 102)"), 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
}

}  // namespace
