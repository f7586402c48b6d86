/*
 * Checks the event record over its whole life: defaults, creation with dependent rows, display
 * texts, deletion, and matching with online events. The tests seed tables with plain SQL, call the
 * record, and then compare the keys left in each table, so a missed or wrongly removed dependent
 * shows by its number. The prompt service hands out answers set beforehand and keeps the texts
 * shown, which lets a test check both the wording and the silence. Online matching runs against a
 * second SQLite database that is taught the one MySQL function the query needs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "support/CompetitionFile.h"

namespace {

class EventTest : public ::testing::Test {
protected:
    // Event e (1 or 2) with an origin, a parameter set, airspace, a task with its own rows,
    // a waypoint, a registration and standings. Task 201 has a parameter set of its own.
    void AddEvents()
    {
        // Both events use this one pilot, so he has to survive when either event is deleted.
        std::string sql = "insert into tblPilot (pilPk, pilCompId) values (1, 11);"
                          "insert into tblScoring (scrPk, sumPk, scrName) values (2, 1, 'Women');";
        for (int e = 1; e <= 2; ++e) {
            const int task = 200 + e;
            const int tsc = 1000 + task;
            // The event-scoring key is built from the event's key, so it comes from the same
            // function the records use instead of a number written here.
            const int esc = CDBObject::MakeEscPk(e, 1, 1);
            // The arguments fill the placeholders strictly in order, so a new table needs its keys
            // at the matching place in the list below. Apart from the event-scoring key, the last
            // digit of each row's own key is the event: 111 and 121 are the airspace segments of
            // event 1, 112 and 122 those of event 2. What is left after a deletion can be read off
            // that digit.
            sql += text::Format("insert into tblOrigin (oriPk, natPk, oriName) values (%d, 40, 'Place %d');"
                                "insert into tblParams (gapPk) values (%d);"
                                "insert into tblEvent (evtPk, oriPk, gapPk) values (%d, %d, %d);"
                                "insert into tblAirspace (aspPk, evtPk, aspName) values (%d, %d, 'Zone');"
                                "insert into tblAirspaceSeg (assPk, aspPk) values (%d, %d), (%d, %d);"
                                "insert into tblTask (tasPk, evtPk, gapPk) values (%d, %d, %d);"
                                "insert into tblTurnpoint (trnPk, evtPk, trnName) values (%d, %d, 'A01');"
                                "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk) values (%d, %d, %d);"
                                "insert into tblResult (resPk, pilPk, tasPk) values (%d, 1, %d);"
                                "insert into tblGPS (gpsPk, evtPk, pilPk) values (%d, %d, 1);"
                                "insert into tblTaskScoring (tscPk, tasPk, scrPk) values (%d, %d, 1);"
                                "insert into tblPoints (ptsPk, tscPk, resPk) values (%d, %d, %d);"
                                "insert into tblPointsUse (usePk, tscPk) values (%d, %d);"
                                "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (%d, %d, 1, 1);"
                                "insert into tblOveralls (ovrPk, escPk, pilPk) values (%d, %d, 1);",
                                1000 + e, e, 10 + e, e, 1000 + e, 10 + e, 100 + e, e, 110 + e, 100 + e, 120 + e,
                                100 + e, task, e, e == 1 ? 21 : 12, 300 + e, e, 400 + e, task, 300 + e, 500 + e, task,
                                600 + e, e, tsc, task, 700 + e, tsc, 500 + e, 800 + e, tsc, esc, e, 900 + e, esc);
        }
        // Set 21 belongs to task 201 alone, while task 202 shares set 12 with its event. Deletion
        // thus meets both an own and a shared set.
        sql += "insert into tblParams (gapPk) values (21); insert into tblPilotMap (pilPk, resPk) values (1, 501);";
        file.Exec(sql);
    }
    std::string Keys(const std::string& table, const std::string& key)
    {
        // The inner select sorts, so the expected text does not depend on insertion order. Over no
        // rows group_concat gives null, which ifnull turns into an empty text.
        return file.Text(text::Format(
            "select ifnull(group_concat(k, ','), '') from (select %s as k from %s order by k)", key, table));
    }

    TestServices services;
    CompetitionFile file;
};

// Keeps the keys in the order they arrive, so a test sees how often the explorer was moved as well
// as where to.
struct RecordingExplorer : ExplorerLink {
    std::vector<int> events;
    void SetCurrentEvent(int key) override { events.push_back(key); }
};

TEST_F(EventTest, NewEvent)
{
    services.clock.Set(1718000000.25);
    CDBEvent event(file.db.get());
    // Without an origin there is no place to name the event after, so a placeholder is shown. Once
    // an origin is set, the short name is the place, a comma and the nation, as checked below.
    EXPECT_EQ(event.GetShortName(), "<new event>");
    EXPECT_EQ(event.m_avaPk, 8);
    EXPECT_EQ(event.m_evtDefType, 1);
    EXPECT_EQ(event.m_evtDefRadius, 400);
    EXPECT_TRUE(event.m_evtBestPos);
    EXPECT_TRUE(event.m_evtPerimDist);
    EXPECT_EQ(event.m_evtFltHSpeed, 150);
    EXPECT_EQ(event.m_evtLiveGlide, 60);
    EXPECT_EQ(event.m_evtLiveSpeed, 40);
    EXPECT_EQ(event.m_evtLiveMaxGap, 5);
    // Both dates hold the moment of creation: the clock's local time in whole seconds.
    EXPECT_EQ(event.m_evtDateFrom, event.m_evtDateTo);
    // Dates count in days, so the difference times 24 is the local zone's offset in hours. The
    // test cannot know the zone and accepts up to 14 hours, the largest offset in use. The seconds
    // can be exact, because zones differ by whole minutes: 1718000000 leaves 20 when divided by
    // 60, and the .25 of the clock is dropped.
    const double offsetHours =
        (event.m_evtDateFrom.GetValue() - COleDateTime::FromUnixTime(1718000000).GetValue()) * 24;
    EXPECT_LE(std::fabs(offsetHours), 14.0);
    EXPECT_EQ(event.m_evtDateFrom.GetSecond(), 20);

    // Added through the base with an origin and parameter set, then read back.
    file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (1001, 40, 'Valley');");
    event.Open();
    const int key = event.AddEvent(1001, 7);
    event.Close();
    CDBEvent again(file.db.get());
    again.OpenOne(key);
    ASSERT_FALSE(again.IsEOF());
    EXPECT_EQ(again.m_gapPk, 7);
    EXPECT_EQ(again.m_evtDefRadius, 400);
    EXPECT_EQ(again.m_evtDateFrom, event.m_evtDateFrom);
    EXPECT_EQ(again.GetShortName(), "Valley, " + file.Text("select natName from tblNation where natPk=40"));
    EXPECT_EQ(again.GetOriginName(CDQOrigin::Field::Basic), "Valley");
    for (const auto& [field, column] :
         {std::pair{CDQOrigin::Field::Label, "oriLabel"}, {CDQOrigin::Field::Title, "oriTitle"}})
        EXPECT_EQ(again.GetOriginName(field),
                  file.Text(std::string("select ") + column + " from qryOrigin where oriPk=1001"));

    // Outside text is stored as it is.
    again.SetOriginLocation("O'Brien's Hill", 41);
    // An apostrophe ends a text in SQL, so this name comes back whole only if it is passed or
    // quoted properly.
    EXPECT_EQ(file.Text("select oriName||'/'||natPk from tblOrigin where oriPk=1001"), "O'Brien's Hill/41");
}

TEST_F(EventTest, CreatingAnEventMakesAllItsRowsOrNone)
{
    // Origins, parameter sets, events and event-scoring rows.
    const auto rows = [this] {
        return std::vector<long long>{
            file.Number("select count(*) from tblOrigin"), file.Number("select count(*) from tblParams"),
            file.Number("select count(*) from tblEvent"), file.Number("select count(*) from tblEventScoring")};
    };
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilTracker) values (1, 11, 42);");
    const std::vector<long long> before = rows();

    // A failure after the origin row leaves nothing behind.
    file.Exec("create trigger fail before insert on tblParams begin select raise(abort, 'injected'); end;");
    EXPECT_THROW(CDBEvent(file.db.get()).CreateEvent(), DBException);
    EXPECT_EQ(rows(), before);
    // A successful creation sets the pilots' trackers to 0, as seen further down. After a failed
    // one the old 42 must still be there.
    EXPECT_EQ(file.Number("select pilTracker from tblPilot"), 42);
    file.Exec("drop trigger fail;");

    const int key = CDBEvent(file.db.get()).CreateEvent();
    const long long targets = file.Number(text::Format("select count(*) from tblEventScoring where evtPk=%d", key));
    // Without this check the comparison below would also hold if no event-scoring row had been
    // made, since the expected total is built from the same count.
    EXPECT_GT(targets, 0);
    EXPECT_EQ(rows(), (std::vector<long long>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + targets}));
    EXPECT_EQ(file.Number("select pilTracker from tblPilot"), 0);

    // The rows are those the check on open expects: it finds nothing to repair.
    services.prompt.Clear();
    // Ties CreateEvent to the table check: a dependent row added to one but not the other makes
    // the check speak up here.
    EXPECT_TRUE(TableCheck(*file.db).Run());
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{});
}

// The signature shows once the event is finished. It is read from the competition row at each
// call, so the updates between the calls take effect without reopening the event. Quotes in the
// stored name become &quot;, which keeps the text inside the src attribute, and a null column
// gives no image.
TEST_F(EventTest, SignatureAndLocalTime)
{
    CDBEvent event(file.db.get());
    file.Exec("update tblCompetition set comSigned='sig.png'");
    EXPECT_EQ(event.GetSignedHtml(), "");  // running
    event.m_evtFinished = true;
    EXPECT_EQ(event.GetSignedHtml(), "<img src=\"sig.png\">");
    file.Exec("update tblCompetition set comSigned='sig\" onload=\"x.png'");
    EXPECT_EQ(event.GetSignedHtml(), "<img src=\"sig&quot; onload=&quot;x.png\">");
    file.Exec("update tblCompetition set comSigned=null");
    EXPECT_EQ(event.GetSignedHtml(), "");
    EXPECT_EQ(event.GetCompName(), "New Competition");

    event.m_evtLocTime = -90;
    EXPECT_DOUBLE_EQ(event.GetLocalTimeSpan().GetTotalMinutes(), -90.0);
}

TEST_F(EventTest, DeletingAnEventRemovesItsDependentsOnly)
{
    AddEvents();
    CDBEvent event(file.db.get());
    event.OpenOne(1);
    const std::string asked = "Permanently delete '" + event.GetShortName() + "'?";
    // The question names the tasks that go, and their results that a pilot flew or was marked
    // in.
    EXPECT_EQ(event.DeletionQuestion(), asked + "\r\n\r\nIts task goes too.");
    // Event 1 now has tasks 201 and 203. Results 501 (type 4) and 503 (type 9) belong to them and
    // are counted; 502 also has type 4 but hangs on task 202 of event 2. Hence 2 tasks and 2
    // results.
    file.Exec("update tblResult set resRealType=4; insert into tblTask (tasPk, evtPk, gapPk) values (203, 1, 21);"
              "insert into tblResult (resPk, pilPk, tasPk, resRealType) values (503, 1, 203, 9);");
    const std::string question = asked + "\r\n\r\nIts 2 tasks go too, with 2 results.";
    EXPECT_EQ(event.DeletionQuestion(), question);
    services.prompt.Answer(PromptAnswer::Yes);
    ASSERT_TRUE(event.DeleteRecord(nullptr, true));
    event.Close();
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{question});

    EXPECT_EQ(Keys("tblEvent", "evtPk"), "2");
    // Looks for single keys instead of comparing the full list, so other origins in the file do
    // not matter.
    EXPECT_EQ(Keys("tblOrigin", "oriPk").find("1001"), std::string::npos);
    EXPECT_NE(Keys("tblOrigin", "oriPk").find("1002"), std::string::npos);
    EXPECT_EQ(Keys("tblParams", "gapPk"), "12");  // the event's and its task's own set gone
    EXPECT_EQ(Keys("tblAirspace", "aspPk"), "102");
    EXPECT_EQ(Keys("tblAirspaceSeg", "assPk"), "112,122");
    EXPECT_EQ(Keys("tblTask", "tasPk"), "202");
    EXPECT_EQ(Keys("tblTurnpoint", "trnPk"), "302");
    EXPECT_EQ(Keys("tblTaskTurnpoint", "ttpPk"), "402");
    EXPECT_EQ(Keys("tblResult", "resPk"), "502");
    EXPECT_EQ(Keys("tblGPS", "gpsPk"), "602");
    EXPECT_EQ(Keys("tblTaskScoring", "tscPk"), "1202");
    EXPECT_EQ(Keys("tblPoints", "ptsPk"), "702");
    EXPECT_EQ(Keys("tblPointsUse", "usePk"), "802");
    EXPECT_EQ(Keys("tblEventScoring", "escPk"), std::to_string(CDBObject::MakeEscPk(2, 1, 1)));
    EXPECT_EQ(Keys("tblOveralls", "ovrPk"), "902");
    // The whole map is emptied, not just the deleted event's part.
    EXPECT_EQ(Keys("tblPilotMap", "pilPk"), "");  // rebuilt on demand
    EXPECT_EQ(Keys("tblPilot", "pilPk"), "1");
}

TEST_F(EventTest, SharedOriginAndParametersStay)
{
    AddEvents();
    // Gives each dependent of event 2 a second user: the pilot now points to origin 1002 and event
    // 1 to parameter set 12. Deleting event 2 must therefore leave both rows, although they would
    // go if nothing else used them.
    file.Exec("update tblPilot set oriPk=1002; update tblEvent set gapPk=12 where evtPk=1;");
    CDBEvent event(file.db.get());
    event.OpenOne(2);
    ASSERT_TRUE(event.DeleteRecord(nullptr, false));
    event.Close();
    EXPECT_NE(Keys("tblOrigin", "oriPk").find("1002"), std::string::npos);
    EXPECT_NE(Keys("tblParams", "gapPk").find("12"), std::string::npos);
}

// After the current event is deleted, the explorer is sent to one that remains: deleting 2 selects
// 1. When 1 goes as well, no event is left and the explorer gets key 0.
TEST_F(EventTest, DeletingTheLastEventMovesTheExplorer)
{
    AddEvents();
    RecordingExplorer explorer;
    CDBEvent event(file.db.get());
    event.Open();
    event.MoveLast();
    ASSERT_EQ(event.m_evtPk, 2);
    ASSERT_TRUE(event.DeleteRecord(&explorer, false));
    event.Close();
    EXPECT_EQ(explorer.events, std::vector<int>{1});

    event.Open();
    ASSERT_TRUE(event.DeleteRecord(&explorer, false));
    event.Close();
    EXPECT_EQ(explorer.events, (std::vector<int>{1, 0}));
    EXPECT_EQ(file.Number("select count(*) from tblEvent"), 0);
}

// The online events as the online database presents them.
class COnlineEvent : public CDBObject {
public:
    using CDBObject::CDBObject;
    std::string GetDefaultSQL() const override { return "[onlineEvent]"; }
    void DoFieldExchange(FieldExchange& fx) override
    {
        // Just the key and the name are read into members. The table's class, season and day
        // columns have no member here, so matching can reach them through SQL alone.
        fx.Field("ek", m_ek);
        fx.Field("name", m_name);
    }
    int GetPk() const override { return m_ek; }
    void SetPk(int key) override { m_ek = key; }
    std::string GetPkName() const override { return "ek"; }
    std::string GetName() override { return m_name; }
    std::string GetShortName() override { return m_name; }
    int m_ek = 0;
    std::string m_name;
};

// MySQL's datediff of two "YYYY-MM-DD" texts, in days.
void DateDiff(sqlite3_context* context, int, sqlite3_value** values)
{
    // Cuts year, month and day out of fixed positions and gives the days since 1970-01-01. Both
    // values must be non-null texts in the ten-character form, since nothing here checks them.
    auto days = [](sqlite3_value* value) {
        const std::string text(reinterpret_cast<const char*>(sqlite3_value_text(value)));
        const std::chrono::year_month_day day{std::chrono::year(std::stoi(text.substr(0, 4))),
                                              std::chrono::month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                                              std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
        return std::chrono::sys_days(day).time_since_epoch().count();
    };
    // First minus second, so a later first date gives a positive number: 2024-06-09 against
    // 2024-06-07 is 2.
    sqlite3_result_int(context, static_cast<int>(days(values[0]) - days(values[1])));
}

TEST_F(EventTest, MatchingOnlineEvents)
{
    SqliteDatabase online(file.dir / "online.db", SqliteDatabase::OpenMode::Create);
    // SQLite has no datediff of its own. Without this registration a query written for MySQL would
    // fail on the test database.
    sqlite3_create_function(online.Handle(), "datediff", 2, SQLITE_UTF8, nullptr, DateDiff, nullptr, nullptr);
    online.ExecuteScript(
        "create table onlineEvent (ek integer primary key, name text, class integer, season integer, firstDay text,"
        " lastDay text);"
        "insert into onlineEvent values (77, 'Open', 1, 2024, '2024-06-02', '2024-06-09'),"
        " (78, 'Fun', 3, 2024, '2023-01-01', '2023-01-03');");
    file.Exec("update tblCompetition set comSeason=2024;"
              "insert into tblOrigin (oriPk, natPk, oriName) values (1001, 40, 'June'), (1002, 40, 'Winter');"
              "insert into tblEvent (evtPk, oriPk, evtDateFrom, evtDateTo) values"
              " (1, 1001, 45444, 45450), (2, 1002, 44927, 44929);");  // 2024-06-01..07, 2023-01-01..03
    COnlineEvent events(&online);

    services.prompt.Answer(PromptAnswer::No);
    CDBEvent event(file.db.get());
    // Answering No leaves the keys as they were, here 0 for both events.
    EXPECT_FALSE(event.ReassignKeys(events, false));
    EXPECT_EQ(Keys("tblEvent", "evtEk"), "0,0");

    // June: within two days at level 0; Winter: the only event of the season at level 1.
    services.prompt.Answer(PromptAnswer::Yes);
    // June starts one day and ends two days before online event 77, so the dates match. Winter has
    // exactly the dates of 78, which is still not taken; that row has class 3 where 77 has class
    // 1. Winter gets 77 too, so one online event may serve two local ones.
    EXPECT_TRUE(event.ReassignKeys(events, false));
    EXPECT_EQ(Keys("tblEvent", "evtEk"), "77,77");

    // Another season: Winter matches nothing and is named; all keys were cleared first.
    file.Exec("update tblCompetition set comSeason=2030");
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Yes);
    // June keeps its match although the season no longer fits, because its dates are close enough.
    // Winter depended on the season, and its old 77 would remain if the keys were not cleared
    // first.
    EXPECT_TRUE(event.ReassignKeys(events, true));
    EXPECT_EQ(file.Text("select group_concat(evtEk) from (select evtEk from tblEvent order by evtPk)"), "77,0");
    const auto texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Delete and re-assign all event keys?");
    EXPECT_EQ(texts[1], "The following events could not be matched:\r\n\r\n- Winter, " +
                            file.Text("select natName from tblNation where natPk=40"));
}

// Event keys are parts of overall keys, task keys of task-scoring keys: a new key beyond them is
// refused and nothing is added.
TEST_F(EventTest, NewKeysStayBelowTheCompositeKeyLimits)
{
    file.Exec("insert into tblEvent (evtPk) values (99); insert into tblTask (tasPk, evtPk) values (999, 99);");
    // Takes the base type so that events and tasks run through the same steps. If nothing is
    // thrown it returns "added", which then fails the comparison with the expected message.
    const auto refusal = [](CDBObject& records) {
        records.Open();
        try {
            // With -1 the record picks the key itself. A single event with key 99 is enough to be
            // refused, so the limit applies to the key's value and not to the number of rows.
            records.AddNewWithPk(-1);
            records.Update();
        } catch (const DBException& e) {
            return std::string(e.what());
        }
        return std::string("added");
    };
    CDBEvent event(file.db.get());
    EXPECT_EQ(refusal(event), "A competition holds at most 99 events.");
    CDBTask task(file.db.get());
    EXPECT_EQ(refusal(task), "A competition holds at most 999 tasks.");
    // One seeded event and one seeded task make 2; a refused row that was stored after all would
    // raise the sum.
    EXPECT_EQ(file.Number("select count(*) from tblEvent") + file.Number("select count(*) from tblTask"), 2);
}

}  // namespace
