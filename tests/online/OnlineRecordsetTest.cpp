/*
 * Reads the site's tables through their recordsets and checks the rows, the values derived from
 * them and the keys given to new rows. Most tests open a recordset on the site database of the
 * base fixture, sort it by key so that the order of rows is fixed, and compare what Rows collects.
 * Choosing an event goes through a ScriptedChoice, which a ServiceScope installs for the rest of
 * the test. Two tests add a local competition file, one to receive the chosen event and one to
 * read comments from it with the same class. The expected values rest on the rows the base fixture
 * puts into the site.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "aerotally/online/CVDBComment.h"
#include "aerotally/online/CVDBEvent.h"
#include "aerotally/online/CVDBScore.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "online/SiteDatabase.h"
#include "support/CompetitionFile.h"

namespace {

class OnlineRecordsetTest : public SiteDatabaseTest {
protected:
    // Every row of a recordset as the tuple the reader makes of it.
    template <typename Set, typename Read> auto Rows(Set& set, Read read)
    {
        // The element type is whatever the reader returns, so the reader's tuple has to match the
        // expected vector's type exactly. The reader must return values and not references,
        // because the set's fields change with MoveNext.
        std::vector<decltype(read(set))> rows;
        for (set.Open(); !set.IsEOF(); set.MoveNext())
            rows.push_back(read(set));
        set.Close();
        return rows;
    }
};

TEST_F(OnlineRecordsetTest, MakersAndGliders)
{
    CVDBBrand brands(site.get());
    brands.SetSort("idBrand");
    // A maker kept both ways is listed twice, the harness maker with "_H".
    EXPECT_EQ(Rows(brands, [](CVDBBrand& b) { return std::make_tuple(b.m_idBrand, b.m_name, b.m_short); }),
              (std::vector<std::tuple<int, std::string, std::string>>{
                  {10, "Skyform", ""}, {11, "Skyform_H", ""}, {12, "Aerolite", ""}}));

    CVDBGlider gliders(site.get());
    gliders.SetSort("idGlider");
    // The short name is the maker's name and the model, "Skyform" and "Nimbus 3" for the first
    // row.
    EXPECT_EQ(Rows(gliders, [](CVDBGlider& g) { return g.GetShortName(); }),
              (std::vector<std::string>{"Skyform Nimbus 3", "Aerolite Zephyr"}));
}

TEST_F(OnlineRecordsetTest, PilotsWithAndWithoutSignups)
{
    const auto read = [](CVDBPilot& p) {
        return std::make_tuple(p.m_idPilot, p.GetName(), p.m_vydId, p.m_civlId, p.m_idNation, p.m_idEvent, p.m_signup);
    };
    using Row = std::tuple<int, std::string, int, int, int, int, int>;

    // With false there is one row per user, and event and sign-up state read 0; with true there is
    // one row per sign-up.
    CVDBPilot users(site.get(), false);
    users.SetSort("idPilot");
    // A missing surname is empty; a dotted capital I reads plain; a CIVL id of another kind of
    // entity is not the pilot's.
    EXPECT_EQ(Rows(users, read), (std::vector<Row>{{100, "Anna Novak", 7001, 12345, 705, 0, 0},
                                                   {101, "Bor ", 0, 0, 0, 0, 0},
                                                   {102, "Emre YILMAZ", 7002, 0, 792, 0, 0}}));

    CVDBPilot signups(site.get(), true);
    // Anna has two rows with the same idPilot, so the event is needed as a second sort key to fix
    // their order.
    signups.SetSort("idPilot, idEvent");
    // Anna is signed up twice; the states follow the status nodes (10499 is state 8).
    EXPECT_EQ(Rows(signups, read), (std::vector<Row>{{100, "Anna Novak", 7001, 12345, 705, 40, 5},
                                                     {100, "Anna Novak", 7001, 12345, 705, 41, 8},
                                                     {101, "Bor ", 0, 0, 0, 40, 7},
                                                     {102, "Emre YILMAZ", 7002, 0, 792, 40, 2}}));
}

TEST_F(OnlineRecordsetTest, EventsTheirClassesAndSignupCounts)
{
    CVDBEvent plain(site.get(), false);
    plain.SetSort("idEvent");
    EXPECT_EQ(Rows(plain, [](CVDBEvent& e) { return std::make_tuple(e.m_idEvent, e.m_class, e.m_location); }),
              (std::vector<std::tuple<int, int, std::string>>{
                  {40, 1, "Kobarid"}, {41, 2, "Ölüdeniz"}, {42, 4, "Bassano"}, {43, 6, "Nowhere"}}));

    CVDBEvent counted(site.get(), true);
    counted.SetSort("idEvent");
    counted.Open();
    ASSERT_FALSE(counted.IsEOF());
    EXPECT_EQ(counted.m_idEvent, 40);
    EXPECT_EQ(counted.m_firstDay, COleDateTime(2026, 7, 5, 8, 0, 0));
    EXPECT_EQ(counted.m_lastDay, COleDateTime(2026, 7, 11, 18, 0, 0));
    EXPECT_EQ(counted.m_season, 2026);
    EXPECT_EQ(counted.m_idNation, 705);
    // Event 40 has three sign-ups, in states 5, 2 and 7, which fall one each into the first three
    // counts and leave the fourth at 0.
    EXPECT_EQ(std::make_tuple(counted.m_sumOK, counted.m_sumWP, counted.m_sumCnc, counted.m_sumWL),
              std::make_tuple(1, 1, 1, 0));
    EXPECT_EQ(counted.GetListName(), "Kobarid, July 2026, 2026");
    counted.MoveNext();
    EXPECT_EQ(counted.m_idEvent, 41);  // its one sign-up is of state 8, counted in no column
    counted.MoveNext();
    // Events 42 and 43, listed by the plain set above, do not appear in the counted one.
    EXPECT_TRUE(counted.IsEOF());

    // Other type names of the installation change the classes.
    SiteSettings settings;
    // Event 43 was class 6 for the set built without settings; with these names it becomes class
    // 2, so the class depends on the settings given to the constructor.
    settings.eventTypes = {"fun", "x", "y", "z"};
    CVDBEvent configured(site.get(), false, settings);
    configured.SetFilter("idEvent=?", {43});
    configured.Open();
    EXPECT_EQ(configured.m_class, 2);
}

TEST_F(OnlineRecordsetTest, TheEventChoiceOffersTheFirstHundredByStartDate)
{
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> scope(choice);
    CVDBEvent events(site.get(), true);

    // An answer is an index into the offered list. The counts in a list entry are m_sumOK, m_sumWP
    // and m_sumCnc in that order, so event 41, whose sign-up is of state 8, shows three zeros.
    choice.answer = 0;
    EXPECT_EQ(events.ChooseEvent(), 41);  // class 2, in May, before the final in July
    EXPECT_EQ(choice.asked, std::vector<std::string>{"Choose an event from the following list:"});
    EXPECT_EQ(choice.offered,
              (std::vector<std::string>{"Ölüdeniz 2026 (0-ok 0-? 0-X)", "Kobarid 2026 (1-ok 1-? 1-X)"}));

    // 102 more tour events with a sign-up each, the later keys starting earlier.
    site->ExecuteScript(
        "insert into node select 1000+seq, 'event', '', 0 from seq_1_to_102;"
        "insert into field_data_field_event_type select 1000+seq, 'world_tour' from seq_1_to_102;"
        "insert into field_data_field_event_date select 1000+seq, 1700000000-seq*86400, 1700000000 from seq_1_to_102;"
        "insert into field_data_field_event_site select 1000+seq, concat('Site ', seq) from seq_1_to_102;"
        "insert into node select 2000+seq, 'sign_up', '', 100 from seq_1_to_102;"
        "insert into field_data_field_signup_event select 2000+seq, 1000+seq from seq_1_to_102;"
        "insert into field_data_field_signup_status select 2000+seq, 2061 from seq_1_to_102;");
    // An answer of -1 means nothing was chosen, and ChooseEvent hands it on as its result.
    choice.answer = -1;
    EXPECT_EQ(events.ChooseEvent(), -1);
    // Site n starts n days before a fixed time, so Site 102 comes first and the hundredth entry is
    // Site 3. Sites 2 and 1 and the two events of 2026 start later and fall outside the hundred.
    ASSERT_EQ(choice.offered.size(), 100u);
    EXPECT_EQ(choice.offered.front(), "Site 102 0 (0-ok 0-? 0-X)");
    EXPECT_EQ(choice.offered.back(), "Site 3 0 (0-ok 0-? 0-X)");
}

TEST_F(OnlineRecordsetTest, ChooseAndOpenWritesTheLocalEvent)
{
    TestServices services;
    CompetitionFile file;
    file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (7, 0, 'Somewhere');"
              "insert into tblEvent (evtPk, oriPk, gapPk, evtEk, evtLocTime) values (1, 7, 1, 0, 2);");
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> scope(choice);
    CDBEvent local(file.db.get());
    CVDBEvent online(site.get(), true);

    // The local recordset has to stand on the event that is to take the online data, here event 1.
    local.OpenOne(1);
    choice.answer = -1;
    EXPECT_FALSE(online.ChooseAndOpen(local));
    EXPECT_EQ(file.Number("select evtEk from tblEvent"), 0);

    choice.answer = 0;
    EXPECT_TRUE(online.ChooseAndOpen(local));
    local.Close();
    // A second recordset reads the event back, so the values compared come from the file and not
    // from the fields local still holds.
    CDBEvent again(file.db.get());
    again.OpenOne(1);
    EXPECT_EQ(again.m_evtEk, 41);
    EXPECT_EQ(again.m_evtDateFrom, COleDateTime(2026, 5, 1, 0, 0, 0));
    EXPECT_EQ(again.m_evtDateTo, COleDateTime(2026, 5, 8, 0, 0, 0));
    // The row was inserted with evtLocTime 2, so choosing an event overwrites that as well.
    EXPECT_EQ(again.m_evtLocTime, 0);
    // The event's origin row 7 is rewritten in place: "Somewhere" with nation 0 becomes the online
    // event's site and nation.
    EXPECT_EQ(file.Text("select oriName || '/' || natPk from tblOrigin where oriPk=7"), "Ölüdeniz/792");
}

TEST_F(OnlineRecordsetTest, NewRowsTakeTheLargestKeyPlusOne)
{
    CVDBTask tasks(site.get());
    tasks.Open();
    tasks.AddNewRecord();
    tasks.m_name = "first";
    tasks.Update();
    EXPECT_EQ(tasks.GetLastNewPk(), 1);
    // This row goes in behind the open recordset's back. The next key must therefore come from the
    // table, 41 + 1 = 42; counting on from the last key given would yield 2.
    site->Execute("insert into [Tasks] (idTask, name) values (41, 'by hand')");
    tasks.AddNewRecord();
    tasks.Update();
    EXPECT_EQ(tasks.GetLastNewPk(), 42);
    tasks.Close();
    // The conditional function is IF in MariaDB but iif in the local database, so statements
    // shared by both have to ask the recordset for its name.
    EXPECT_EQ(tasks.GetIifName(), "if");
}

TEST_F(OnlineRecordsetTest, CommentsOnlineOrLocal)
{
    site->ExecuteScript(
        "insert into Comments (cmtPk, tasPk, cmtType, cmtFlags, cmtTime, cmtText) values "
        "(1, 5, 1, 0, '2026-07-05 10:00:00', 'old'), (2, 5, 1, 0, '2026-07-05 12:00:00', 'new'), "
        "(3, 5, 1, 2, '2026-07-05 13:00:00', 'deleted'), (4, 6, 1, 0, '2026-07-05 14:00:00', 'other task'), "
        "(5, 5, 2, 0, '2026-07-05 15:00:00', 'news');");
    CVDBComment online(site.get(), "Comments");
    online.OpenForTask(5);
    // Of task 5's rows, 3 is flagged deleted and 5 is of another type, which leaves 1 and 2 with
    // the newer one first.
    EXPECT_EQ(online.GetKey(), 2);
    EXPECT_EQ(online.m_cmtText, "new");
    EXPECT_EQ(online.m_cmtTime.hour, 12);
    EXPECT_EQ(online.GetRecordCount(), 2);
    online.Close();
    // Task 0 lifts the restriction to one task, so comment 4 of task 6 joins 1 and 2. The count
    // works here on a closed recordset.
    online.SetFilterForTask(0);
    EXPECT_EQ(online.GetRecordCount(), 3);
    EXPECT_EQ(online.GetIifName(), "if");

    // Names from the settings go into the statement: only plain names are taken.
    for (const char* bad : {"Comments; drop table Tasks", "Comments`", "a b", "x]"})
        EXPECT_THROW(CVDBComment(site.get(), bad), DBException) << bad;

    TestServices services;
    CompetitionFile file;
    file.Exec("insert into tblComment (cmtPk, tasPk, cmtType, cmtFlags, cmtTime, cmtText) values "
              "(1, 5, 1, 0, 46000.5, 'local'), (2, 5, 1, 3, 46000.6, 'gone');");
    CVDBComment local(file.db.get(), "");
    EXPECT_EQ(local.GetIifName(), "iif");
    local.OpenForTask(5);
    // Row 2 has flags 3, not the 2 of the deleted online comment, and is left out all the same.
    EXPECT_EQ(local.GetKey(), 1);
    EXPECT_EQ(local.GetRecordCount(), 1);
}

}  // namespace
