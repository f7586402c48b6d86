// Pilots, gliders and manufacturers brought over from the web site's database (a real MariaDB
// server with the site's schema) and from an older competition database; the online keys
// matched to the local rows.
#include <gtest/gtest.h>

#include "aerotally/online/CODBMaker.h"
#include "aerotally/online/CODBOrigin.h"
#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CVDBEvent.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "online/OlderSchema.h"
#include "online/SiteDatabase.h"
#include "support/CompetitionFile.h"

namespace {

// Online event 40 has the sign-ups of Anna Novak (user 100, confirmed) and Emre Yilmaz (102,
// waiting for payment); Bor's (101) is cancelled. Anna also flies harness 22 of the harness maker
// 11. The competition has event 1 with tasks 1 and 2, where local pilot 1 (Anna, online key
// 100) has results; local pilot 2 (online key 555) is registered but no longer signed up.
class PilotRegistrationTest : public SiteDatabaseTest {
protected:
    // The results start with glider, harness and origin 0, so other values found in them later
    // come from an import.
    void SetUp() override
    {
        SiteDatabaseTest::SetUp();
        site->Execute("insert into node values (22, 'harness', 'Pod X', 0)");
        site->Execute("insert into field_data_field_glider_manufacturer values (22, 11)");
        site->Execute("insert into field_data_field_harness_model values (100, 22)");
        file.Exec(
            "insert into tblEvent (evtPk) values (1); insert into tblTask (tasPk, evtPk) values (1, 1), (2, 1);"
            "insert into tblPilot (pilPk, pilEk, pilCompId, pilFirstName, pilLastName, gliPk, harPk, oriPk, "
            "pilRegistered) values (1, 100, 5, 'Anna', 'Novak', 0, 0, 0, 1), (2, 555, 9, 'Old', 'Timer', 0, 0, 0, 1);"
            "insert into tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk) values "
            "(1, 1, 1, 0, 0, 0), (2, 1, 2, 0, 0, 0)");
    }
    // The import reads this mode from the competition's row: 0 leaves results alone, 1 gives the
    // equipment to the event's tasks without asking, and 2 asks first.
    void SetUpdateMode(int mode) { file.Exec(text::Format("update tblCompetition set comUpdate=%d", mode)); }
    // Imports online event 40 into the given local event, 0 meaning none. The recordsets are made
    // anew per call, so changes a test makes to the site beforehand are seen. Progress reports
    // pile up in the fixture from one call to the next.
    bool Import(int eventKey = 1)
    {
        CVDBPilot pilots(site.get(), true);
        CVDBGlider gliders(site.get());
        CVDBBrand brands(site.get());
        return CDBPilot(file.db.get())
            .ImportRegistrations({pilots, gliders, brands}, 40, eventKey,
                                 [this](int done, int total) { progress.emplace_back(done, total); });
    }
    // One text for the whole table, a pilot's fields joined by ":", for example
    // "2:555:9:0:Old:Timer:0:0:0:0:1" for pilot 2 before an import. The inner select fixes the
    // order of rows. A null in any of these columns would make the joined text null and drop that
    // pilot from the result.
    std::string Pilots()
    {
        return file.Text(
            "select group_concat(p, ' ') from (select pilPk||':'||pilEk||':'||pilCompId||':'||pilCivlId||"
            "':'||pilFirstName||':'||pilLastName||':'||pilFemale||':'||gliPk||':'||harPk||':'||oriPk||':'||"
            "pilRegistered as p from tblPilot order by pilPk)");
    }
    // Gives "task:glider:harness:origin" per result, "1:0:0:0 2:0:0:0" at the start of a test.
    std::string ResultGliders()
    {
        return file.Text("select group_concat(tasPk||':'||gliPk||':'||harPk||':'||oriPk, ' ') from "
                         "(select * from tblResult order by tasPk)");
    }

    TestServices services;
    CompetitionFile file;
    std::vector<std::pair<int, int>> progress;
};

TEST_F(PilotRegistrationTest, SignedUpPilotsAreRegisteredWithTheirEquipment)
{
    // Mode 1 asks nothing about tasks, so the question about Anna's number is the one question
    // left.
    SetUpdateMode(1);
    site->Execute("update field_data_field_first_name set field_first_name_value='anne marie' where entity_id=100");
    services.prompt.Answer(PromptAnswer::No);  // Anna keeps number 5
    // Pilot 2 has online key 555, which has no sign-up for event 40: the import clears his
    // registration but keeps his row. Bor's cancelled sign-up adds no pilot.
    ASSERT_TRUE(Import());
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"Change pilot number for Anna Novak from 5 to 7001"});
    // Anna's unset CIVL id is taken without a question; the new pilot takes the online number.
    // Names are title-cased or upper-cased, their blanks stored as "_".
    EXPECT_EQ(Pilots(), "1:100:5:12345:Anne_Marie:NOVAK:1:20:22:705:1 2:555:9:0:Old:Timer:0:0:0:0:0 "
                        "3:102:7002:0:Emre:YILMAZ:0:21:0:792:1");
    // Anna's results in both tasks take glider 20, harness 22 and origin 705. Emre is new and gets
    // no result rows.
    EXPECT_EQ(ResultGliders(), "1:20:22:705 2:20:22:705");
    // New gliders keep their online keys as local ones. The harness goes into the same table, with
    // 8192 in gliCert where the two gliders have 0. The condition leaves out the placeholder row
    // with key 0.
    EXPECT_EQ(file.Text("select group_concat(gliPk||':'||gliEk||':'||manPk||':'||gliName||':'||gliCert, ' ') from "
                        "tblGlider where gliPk>0"),
              "20:20:10:Nimbus 3:0 21:21:12:Zephyr:0 22:22:11:Pod X:8192");
    EXPECT_EQ(file.Text("select group_concat(manPk||':'||manEk||':'||manName, ' ') from tblManufacturer where manPk>0"),
              "10:10:Skyform 11:11:Skyform_H 12:12:Aerolite");
    // Progress is reported once before the first pilot and then after each of the two, so the last
    // report has done equal to total.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST_F(PilotRegistrationTest, TheUpdateModeChoosesTheTasksTakingTheEquipment)
{
    // The answer is empty for modes that ask nothing; the check on the number of texts below
    // relies on that.
    struct Case {
        int mode;
        std::optional<PromptAnswer> answer;
        std::string results;
    };
    // In mode 2, Yes gives the equipment to both tasks, No to task 2 alone and Cancel to neither.
    const Case cases[] = {
        {0, {}, "1:0:0:0 2:0:0:0"},
        {1, {}, "1:20:22:705 2:20:22:705"},
        {2, PromptAnswer::Yes, "1:20:22:705 2:20:22:705"},
        {2, PromptAnswer::No, "1:0:0:0 2:20:22:705"},
        {2, PromptAnswer::Cancel, "1:0:0:0 2:0:0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Clears what the previous case wrote into the results. Number 7001 equals Anna's online
        // number, so the question about changing it does not add to the count of texts.
        file.Exec("update tblResult set gliPk=0, harPk=0, oriPk=0; update tblPilot set pilCompId=7001 where pilPk=1");
        services.prompt.Clear();
        SetUpdateMode(c.mode);
        if (c.answer)
            services.prompt.Answer(*c.answer);
        // The import succeeds even when the question is cancelled: Cancel spares the tasks but
        // does not undo the registrations.
        ASSERT_TRUE(Import());
        EXPECT_EQ(ResultGliders(), c.results);
        EXPECT_EQ(services.prompt.Texts().size(), c.answer ? 1u : 0u);
    }
    // Without a local event no task is touched and nothing is asked.
    file.Exec("update tblResult set gliPk=0, harPk=0, oriPk=0");
    // Mode 2 is still set from the last case, so it is the missing event that keeps the import
    // from asking.
    services.prompt.Clear();
    ASSERT_TRUE(Import(0));
    EXPECT_EQ(ResultGliders(), "1:0:0:0 2:0:0:0");
    EXPECT_TRUE(services.prompt.Texts().empty());
}

TEST_F(PilotRegistrationTest, AnImportFailingMidwayChangesNothing)
{
    SetUpdateMode(1);
    // With the number already equal to the online one, the failure message is the one text to
    // expect.
    file.Exec("update tblPilot set pilCompId=7001 where pilPk=1");
    // A first name longer than the column holds.
    site->Execute("update field_data_field_first_name set field_first_name_value=? where entity_id=102",
                  {std::string(60, 'e')});
    // The overlong name is Emre's. Anna's sign-up is valid, so comparing the whole table shows
    // that her changes are taken back too.
    const std::string before = Pilots();
    EXPECT_FALSE(Import());
    EXPECT_EQ(Pilots(), before);
    EXPECT_EQ(ResultGliders(), "1:0:0:0 2:0:0:0");
    // The one row left is the placeholder with key 0, so gliders created before the failure are
    // gone as well.
    EXPECT_EQ(file.Number("select count(*) from tblGlider"), 1);
    const auto texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("The registrations could not be imported; nothing was changed.")) << texts[0];
}

// Local rows matched with the online ones: two online Kos pilots, a pilot already matched and
// one nobody online is.
TEST_F(PilotRegistrationTest, KeysAreMatchedAskingBetweenCandidates)
{
    site->Execute("insert into users values (103, 'ana'), (104, 'ivo')");
    site->Execute("insert into field_data_field_first_name values (103, 'Ana'), (104, 'Ivo')");
    site->Execute("insert into field_data_field_surname values (103, 'Kos'), (104, 'Kos')");
    // Key 0 means unassigned. Pilot 2 gets key 999, which no online pilot has, to show that a
    // search for unassigned keys leaves an existing key as it is.
    file.Exec("update tblPilot set pilEk=0 where pilPk=1; update tblPilot set pilEk=999 where pilPk=2;"
              "insert into tblPilot (pilPk, pilEk, pilCompId, pilFirstName, pilLastName) values "
              "(3, 0, 3, 'Mia', 'Kos'), (4, 0, 4, 'Zed', 'Nobody')");
    ScriptedChoice choice;
    // Index 1 picks the second candidate offered, Ivo Kos with key 104.
    choice.answer = 1;
    ServiceScope<ChoicePrompt> choiceScope(choice);
    services.prompt.Answer(PromptAnswer::Yes);

    CVDBPilot online(site.get(), false);
    // The second argument chooses between filling in missing keys (false) and deleting and
    // assigning them afresh (true); the question shown differs accordingly.
    ASSERT_TRUE(CDBPilot(file.db.get()).ReassignKeys(online, false));
    // Anna Novak matches by her full name and gets 100 without a choice. Mia Kos shares just the
    // surname with two online pilots, so the choice decides, and Zed Nobody keeps 0.
    EXPECT_EQ(file.Text("select group_concat(pilPk||':'||pilEk, ' ') from tblPilot"), "1:100 2:999 3:104 4:0");
    ASSERT_EQ(choice.asked.size(), 1u);
    EXPECT_TRUE(choice.asked[0].starts_with("Multiple matches found for 0003. Mia Kos.")) << choice.asked[0];
    EXPECT_EQ(choice.offered, (std::vector<std::string>{"103, Ana Kos", "104, Ivo Kos"}));
    EXPECT_EQ(services.prompt.Texts(),
              (std::vector<std::string>{"Search for currently unassigned pilot keys?",
                                        "The following pilots could not be matched:\r\n\r\n- 0004. Zed Nobody"}));

    // Declining changes nothing.
    services.prompt.Clear();
    // No answer is queued after Clear, and the unanswered question counts as a refusal. Had the
    // keys been deleted before asking, more than pilot 4 would now have key 0.
    EXPECT_FALSE(CDBPilot(file.db.get()).ReassignKeys(online, true));
    EXPECT_EQ(file.Number("select count(*) from tblPilot where pilEk=0"), 1);
}

TEST_F(PilotRegistrationTest, GliderAndMakerKeysAreMatched)
{
    // Skyform starts with a wrong key, 7, which a full re-assignment has to replace with 10. Nomad
    // is unknown online and ends with 0.
    file.Exec("insert into tblManufacturer (manPk, manEk, manName) values (1, 7, 'Skyform'), (2, 0, 'Nomad');"
              "insert into tblGlider (gliPk, gliEk, manPk, gliName) values (1, 0, 1, 'Nimbus 3'), (2, 0, 2, 'Wisp')");
    services.prompt.Answer(PromptAnswer::Yes);
    CVDBBrand brands(site.get());
    ASSERT_TRUE(CDBMaker(file.db.get()).ReassignKeys(brands, true));
    services.prompt.Answer(PromptAnswer::Yes);
    CVDBGlider gliders(site.get());
    ASSERT_TRUE(CDBGlider(file.db.get()).ReassignKeys(gliders, false));
    // The placeholder row 0 stays unkeyed and takes part in the matching, which is why the lists
    // of unmatched rows below contain "?" and "? ?".
    EXPECT_EQ(file.Text("select group_concat(manPk||':'||manEk, ' ') from tblManufacturer"), "0:0 1:10 2:0");
    EXPECT_EQ(file.Text("select group_concat(gliPk||':'||gliEk, ' ') from tblGlider"), "0:0 1:20 2:0");
    EXPECT_EQ(services.prompt.Texts(),
              (std::vector<std::string>{"Delete and re-assign all manufacturer keys?",
                                        "The following manufacturers could not be matched:\r\n\r\n- ?\r\n- Nomad",
                                        "Search for currently unassigned glider keys?",
                                        "The following gliders could not be matched:\r\n\r\n- ? ?\r\n- Nomad Wisp"}));
}

// ---- Older databases

TEST(OlderPilotImport, PilotsGlidersAndRegistrationsComeOverWithTheirKeys)
{
    // The imports run in the order of their references: makers, then gliders, then pilots, then
    // registrations. Gliders need the placeholder key found among the makers, and registrations
    // need the map of pilot keys filled by the pilot import.
    TestServices services;
    CompetitionFile file;
    constexpr int kVersion = 32033;
    older::Database old(kVersion);
    old.Exec("insert into tblManufacturer values (3, 'Wing Works Incorporated Limited'), (12, '?')");
    old.Exec("insert into tblGlider values (4, 'Delta Extreme Performance Two', 3, 17), (5, 'Ghost', 12, 0)");
    old.Exec("insert into tblOrigin values (2, 15, 'Tyrol', 'TYR')");
    old.Exec("insert into tblPilot (pilPk, pilFirstName, pilLastName, pilSex, pilNumber, gliPk, oriPk, pilSponsor, "
             "avaPk1, avaPk2, avaPk3, avaPk4, pilFAIno) values "
             "(5, '_Anna_', 'Moser_', 0, 101, 4, 2, 'Alps', 2, 0, 0, 0, '4711'), "
             "(9, 'Bo', 'Li', 1, 102, 7, 0, '', 0, 0, 0, 0, '')");
    old.Exec("insert into tblGPS values (1, 1, 5, 'Flytec', 1234, 6, 'ABC'), (2, 1, 9, 'dummy', 0, 1, '')");
    Database* db = file.db.get();

    CODBMaker olderMakers(old.db.get());
    olderMakers.SetVersion(kVersion);
    // The older maker named "?" is not copied, since the file has its own placeholder with key 0.
    // Its old key, 12, is returned so that the glider import can recognise it; glider 5, which
    // refers to it, is not brought over.
    const std::optional<int> placeholder = CDBMaker(db).ImportFrom(olderMakers);
    EXPECT_EQ(placeholder, 12);
    CODBGlider olderGliders(old.db.get());
    olderGliders.SetVersion(kVersion);
    CDBGlider(db).ImportFrom(olderGliders, placeholder);
    // Names too long for the column lose their middle: the first ten and last ten characters
    // remain. "Wing Works Incorporated Limited" becomes "Wing Works" plus "ed Limited", 20
    // characters in all.
    EXPECT_EQ(file.Text("select group_concat(manPk||':'||manName, ' ') from tblManufacturer"),
              "0:? 3:Wing Worksed Limited");
    EXPECT_EQ(file.Text("select group_concat(gliPk||':'||manPk||':'||gliName||':'||gliCert, ' ') from tblGlider"),
              "0:0:?:0 4:3:Delta Extrrmance Two:17");

    // The key map belongs to the class and not to a recordset, so entries from an earlier import
    // would otherwise still be found.
    CODBPilot::ResetKeyMap();
    CODBPilot olderPilots(old.db.get());
    olderPilots.SetVersion(kVersion);
    CODBOrigin olderOrigins(old.db.get());
    olderOrigins.SetVersion(kVersion);
    // -1 stands for a default value not made yet. The import writes the keys of those it creates
    // back into this array, and the checks below read them from there.
    CDBAttrValue::Defaults defaults{-1, -1, -1, -1, -1};
    CDBPilot(db).ImportFrom(olderPilots, olderOrigins, defaults, CODBPilot::MapKey);
    // Pilots get new local keys counted from 1, while MapKey records the old ones: 5 becomes 1 and
    // 9 becomes 2. The old key also stays in pilEk.
    EXPECT_EQ(CODBPilot::NewKeyOf(5), 1);
    EXPECT_EQ(CODBPilot::NewKeyOf(9), 2);
    // Underscores at the ends of names are removed, pilSex 0 turns into pilFemale 1, and the text
    // '4711' becomes the CIVL id. Bo's glider 7 does not exist in the older file, so he gets 0.
    EXPECT_EQ(
        file.Text("select group_concat(pilPk||':'||pilEk||':'||pilCompId||':'||pilCivlId||':'||pilFirstName||':'||"
                  "pilLastName||':'||pilFemale||':'||gliPk||':'||oriPk||':'||ifnull(pilSponsor, ''), ' ') from "
                  "(select * from tblPilot order by pilPk)"),
        "1:5:101:4711:Anna:Moser:1:4:40:Alps 2:9:102:0:Bo:Li:0:0:0:");
    // One empty default per attribute, shared by both pilots; a value the file holds is kept.
    EXPECT_EQ(file.Number("select count(*) from tblAttributeValue"), 12);
    EXPECT_EQ(file.Text("select group_concat(avaPk1||','||avaPk2||','||avaPk3||','||avaPk4, ' ') from tblPilot"),
              text::Format("2,%d,%d,%d %d,%d,%d,%d", defaults[1], defaults[2], defaults[3], defaults[0], defaults[1],
                           defaults[2], defaults[3]));

    CODBGPS olderRegistrations(old.db.get());
    olderRegistrations.SetVersion(kVersion);
    // The registrations name their pilots by the older keys 5 and 9, which the map turns into 1
    // and 2. Without the pilot import before it, there would be nothing to look them up in.
    CDBGPS(db).ImportFrom(olderRegistrations, kVersion);
    EXPECT_EQ(
        file.Text("select group_concat(gpsPk||':'||evtPk||':'||pilPk||':'||gpsDesc||':'||gpsSerial||':'||gpsType||"
                  "':'||ifnull(gpsIgcId, ''), ' ') from tblGPS"),
        "1:1:1:Flytec:1234:6:ABC 2:1:2:dummy:0:1:");
    // A second import, with 0 given as the version, leaves the two rows as they are and adds no
    // duplicates.
    CDBGPS(db).ImportFrom(olderRegistrations, 0);
    EXPECT_EQ(file.Number("select count(*) from tblGPS"), 2);
}

}  // namespace
