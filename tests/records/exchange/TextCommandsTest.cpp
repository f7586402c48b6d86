/*
 * Drives the text commands ABS/DNF, WHO/REG, TRK and REM, and the storing of level calls, against
 * a small competition database. The fixture fills the tables before each test; a test then passes
 * a command its argument text, compares the reply word for word, and reads the tables back with
 * SQL to see what was stored. A recording explorer collects the notifications, and tests that
 * don't look at them pass null instead. Commands name pilots by competition number, while the SQL
 * helpers take the pilot key, so number 12 is key 1 and number 7 is key 2.
 */
#include <gtest/gtest.h>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/exchange/TextCommand.h"
#include "aerotally/records/live/CDBLevelCall.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBRemind.h"
#include "support/CompetitionFile.h"
#include "verify/TrackPoint.h"

namespace {

// What the commands told the explorer.
struct TextCommandExplorer : ExplorerLink {
    // Calls are kept in order and compared as whole vectors, so a missing, extra or reordered
    // notification fails the test.
    void FlightChanged(int resultKey, bool live) override { flights.push_back({resultKey, live}); }
    void PilotRegistered(int pilotKey, int eventKey, int) override { registered.push_back({pilotKey, eventKey}); }
    void ReminderChanged(int resultKey, int reminderKey) override { reminders.push_back({resultKey, reminderKey}); }
    std::vector<std::pair<int, bool>> flights;
    std::vector<std::pair<int, int>> registered;
    std::vector<std::pair<int, int>> reminders;
};

// Events 1 and 2 (the latest), task 1 of event 1 and task 2 of event 2 (the latest). Pilots by
// competition number: 12 and 7 registered for event 2, 13 registered and flown in task 2, each
// with a result in both tasks, NYP unless told; 20 flew event 1 only.
class TextCommandsTest : public ::testing::Test {
protected:
    TextCommandsTest()
    {
        // The events and tasks must exist before AddPilot runs, because it writes a result for
        // tasks 1 and 2 for each pilot.
        file.Exec("insert into tblEvent (evtPk) values (1), (2);"
                  "insert into tblTask (tasPk, evtPk) values (1, 1), (2, 2);"
                  "insert into tblGlider (gliPk, manPk, gliName) values (5, 0, 'X');");
        AddPilot(1, 12, "Anna", "Berg");
        AddPilot(2, 7, "Carl", "Dahl");
        AddPilot(3, 13, "Eva", "Falk");
        AddPilot(4, 20, "Gus", "Holm");
        // AddPilot treats all pilots alike, so the differences are made here: key 4 loses its
        // result in the latest task, key 2 gets the glider, mobile and tracker that WHO prints,
        // and key 3 becomes kLO so that it counts as flown. Key 4 also stays out of tblGPS, which
        // makes it the unregistered pilot.
        file.Exec("delete from tblResult where pilPk=4 and tasPk=2;"
                  "update tblPilot set gliPk=5, pilMobile='0123', pilTracker=55 where pilPk=2;"
                  "insert into tblGPS (evtPk, pilPk) values (2, 1), (2, 2), (2, 3);"
                  "update tblResult set resRealType=4 where pilPk=3 and tasPk=2;");
    }
    void AddPilot(int key, int compId, const std::string& first, const std::string& last)
    {
        // Nation 40 is what the WHO replies print as AUT.
        db.Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk) values (?, ?, ?, ?, 40)",
                   {key, compId, first, last});
        db.Execute("insert into tblResult (pilPk, tasPk) values (?, 1), (?, 2)", {key, key});
    }
    long long Number(const std::string& sql) { return file.Number(sql); }
    int RealType(int pilot, int task = 2)
    {
        return static_cast<int>(
            Number(text::Format("select resRealType from tblResult where pilPk=%d and tasPk=%d", pilot, task)));
    }
    int PilotTracker(int pilot)
    {
        return static_cast<int>(Number(text::Format("select pilTracker from tblPilot where pilPk=%d", pilot)));
    }
    int ResultTracker(int pilot, int task = 2)
    {
        return static_cast<int>(
            Number(text::Format("select resTracker from tblResult where pilPk=%d and tasPk=%d", pilot, task)));
    }
    int Registrations(int pilot)
    {
        // Counts rows rather than testing for one, so a second registration of the same pilot
        // would show as 2.
        return static_cast<int>(Number(text::Format("select count(*) from tblGPS where evtPk=2 and pilPk=%d", pilot)));
    }
    int ResultKey(int pilot, int task = 2)
    {
        return static_cast<int>(
            Number(text::Format("select resPk from tblResult where pilPk=%d and tasPk=%d", pilot, task)));
    }

    TestServices services;
    CompetitionFile file;
    // Members are constructed in declaration order, so file has to stay above this reference,
    // which binds to the database file owns.
    Database& db = *file.db;
    TextCommandExplorer explorer;
};

TEST(TextCommandTokens, NumbersReadAsAtoiDoesWithoutOverflow)
{
    EXPECT_EQ(textcommand::Tokens(" 12 \t 99  7"), (std::vector<std::string_view>{"12", "99", "7"}));
    EXPECT_TRUE(textcommand::Tokens("   ").empty());
    // Leading zeros don't switch to octal, which would give 34 here.
    EXPECT_EQ(textcommand::Number("0042"), 42);
    EXPECT_EQ(textcommand::Number("-3x"), -3);
    EXPECT_EQ(textcommand::Number("abc"), 0);
    // A value beyond int is held at INT_MAX instead of wrapping round to some other pilot's
    // number.
    EXPECT_EQ(textcommand::Number("99999999999999999999"), INT_MAX);
}

TEST_F(TextCommandsTest, AbsMarksNypPilotsAndReportsTheOthers)
{
    // A known pilot is printed with the number padded to four digits, an unknown number as it was
    // typed, and an unknown number doesn't stop the others from being handled.
    EXPECT_EQ(CDBPilot::CmdAbsDnf(db, &explorer, "12 99", kABS), "ABS: 0012. Anna Berg, 99 UNKNOWN");
    EXPECT_EQ(RealType(1), kABS);
    EXPECT_EQ(RealType(1, 1), kNYP);  // only the latest task
    EXPECT_EQ(explorer.flights, (std::vector<std::pair<int, bool>>{{ResultKey(1), false}}));

    // Pilot 13 has flown, so the command reports the pilot and leaves the kLO result as it was.
    EXPECT_EQ(CDBPilot::CmdAbsDnf(db, &explorer, "13", kDNF), "DNF: 0013. Eva Falk (NOT NYP)");
    EXPECT_EQ(RealType(3), kLO);
    // A pilot already marked is no longer NYP.
    EXPECT_EQ(CDBPilot::CmdAbsDnf(db, nullptr, "12", kDNF), "DNF: 0012. Anna Berg (NOT NYP)");
    EXPECT_EQ(RealType(1), kABS);
}

TEST_F(TextCommandsTest, MalformedArgumentsGiveOnlyTheFormat)
{
    // In "12 y" the first number is valid, yet nothing may be done for it: the whole argument text
    // has to be accepted before the first pilot is changed. The checks after the loops confirm
    // that pilot 12 is still NYP and the three registrations are unchanged.
    for (const char* arguments : {"", "12,13", "x", "12 y"}) {
        EXPECT_EQ(CDBPilot::CmdAbsDnf(db, nullptr, arguments, kABS), "ABS/DNF format: abs|dnf <pid>+") << arguments;
        EXPECT_EQ(CDBPilot::CmdWhoReg(db, nullptr, arguments, true), "WHO/REG format: who|reg <pid>+") << arguments;
    }
    // TRK needs complete pairs, so "12 345 7" fails on its leftover number, "reg" on having no
    // pair at all, and "now" on being no known word.
    for (const char* arguments : {"", "12", "12 345 7", "reg", "now 12 345"})
        EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, arguments), "TRK format: trk reg? (cur|nxt)? (<pid> <sno>)+")
            << arguments;
    EXPECT_EQ(RealType(1), kNYP);
    EXPECT_EQ(Number("select count(*) from tblGPS"), 3);
}

TEST_F(TextCommandsTest, WhoTellsAndRegRegistersOnce)
{
    // Replies keep the order of the arguments. An unregistered pilot's entry ends at UNREGISTERED,
    // without glider, mobile or tracker.
    EXPECT_EQ(CDBPilot::CmdWhoReg(db, nullptr, "7 20 99", false),
              "0007. Carl Dahl AUT X 0123 trk=55, 0020. Gus Holm AUT UNREGISTERED, 99 UNKNOWN");
    // Without a mobile number nothing stands between the glider (the placeholder "?") and the tracker.
    EXPECT_EQ(CDBPilot::CmdWhoReg(db, nullptr, "12", false), "0012. Anna Berg AUT ? trk=0");

    EXPECT_EQ(CDBPilot::CmdWhoReg(db, &explorer, "20", true), "0020. Gus Holm AUT registered, trk=0");
    EXPECT_EQ(Registrations(4), 1);
    // The notification carries the pilot key 4 and the event key 2, not the competition number 20.
    EXPECT_EQ(explorer.registered, (std::vector<std::pair<int, int>>{{4, 2}}));
    EXPECT_EQ(CDBPilot::CmdWhoReg(db, &explorer, "20", true), "0020. Gus Holm AUT ALREADY REGISTERED");
    EXPECT_EQ(Registrations(4), 1);
}

TEST_F(TextCommandsTest, TrkMovesTheTrackerToThePilotAndItsResult)
{
    // This has no task condition, so both results of pilot 7 hold tracker 345 before the command
    // runs.
    db.Execute("update tblResult set resTracker=345 where pilPk=2");
    db.Execute("update tblPilot set pilTracker=345 where pilPk=2");
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "12 345"), "This task: 345 = 0012. Anna Berg FROM 0007. Carl Dahl");
    EXPECT_EQ(PilotTracker(1), 345);
    EXPECT_EQ(PilotTracker(2), 0);
    EXPECT_EQ(ResultTracker(1), 345);
    EXPECT_EQ(ResultTracker(2), 0);
    EXPECT_EQ(ResultTracker(2, 1), 0);  // taken from every task
}

TEST_F(TextCommandsTest, TrkSendsFlownPilotsAndNxtToTheNextTask)
{
    // Pilot 13 has flown the latest task, so tracker 400 goes to the pilot record alone; pilot 12
    // is still NYP and gets 401 for this task. The reply is grouped as this task, next task,
    // unknown, whatever the order of the arguments.
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "13 400 12 401 99 402"),
              "This task: 401 = 0012. Anna Berg, Next task: 400 = 0013. Eva Falk, 99 UNKNOWN");
    EXPECT_EQ(PilotTracker(3), 400);
    EXPECT_EQ(ResultTracker(3), 0);

    // Pilot 7 is still NYP and would get the tracker for this task; "nxt" overrides that and
    // leaves the result's tracker at 0.
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "nxt 7 500"), "Next task: 500 = 0007. Carl Dahl");
    EXPECT_EQ(PilotTracker(2), 500);
    EXPECT_EQ(ResultTracker(2), 0);

    // The reverse override: "cur" writes the tracker into the result although pilot 13 has flown.
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "cur 13 600"), "This task: 600 = 0013. Eva Falk");
    EXPECT_EQ(ResultTracker(3), 600);
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "99 1"), "Next task: 99 UNKNOWN");
}

TEST_F(TextCommandsTest, TrkRegistersOnlyWithLowerCaseReg)
{
    // Pilot 20 has no result in the latest task, so without "cur" the tracker is meant for the
    // next one.
    EXPECT_EQ(CDBPilot::CmdTrk(db, nullptr, "REG 20 345"), "Next task: 345 = 0020. Gus Holm (UNREGISTERED)");
    EXPECT_EQ(Registrations(4), 0);
    EXPECT_EQ(CDBPilot::CmdTrk(db, &explorer, "reg cur 20 346"), "This task: 346 = 0020. Gus Holm (REGISTERED)");
    EXPECT_EQ(Registrations(4), 1);
    EXPECT_EQ(explorer.registered.size(), 1u);
    EXPECT_EQ(ResultTracker(4), 346);  // registering made the result
    EXPECT_EQ(PilotTracker(4), 346);
}

TEST_F(TextCommandsTest, AFailedCommandLeavesNothingHalfDone)
{
    db.Execute("update tblPilot set pilTracker=345 where pilPk=2");
    // A trigger refuses the result's new tracker, after the pilots' trackers have moved.
    db.ExecuteScript("create trigger refuse before update of resTracker on tblResult when new.resTracker=345 "
                     "begin select raise(abort, 'refused'); end;");
    // The pilot trackers were changed before the trigger fired, so finding 345 still with pilot 7
    // and 0 with pilot 12 shows that the whole command was rolled back and its transaction ended.
    EXPECT_THROW(CDBPilot::CmdTrk(db, &explorer, "12 345"), DBException);
    EXPECT_EQ(PilotTracker(2), 345);
    EXPECT_EQ(PilotTracker(1), 0);
    EXPECT_FALSE(db.InTransaction());
}

// ---- Reminders

class ReminderCommandTest : public TextCommandsTest {
protected:
    int Flags(int pilot)
    {
        return static_cast<int>(
            Number(text::Format("select resFlags from tblResult where pilPk=%d and tasPk=2", pilot)));
    }
    int Reminders() { return static_cast<int>(Number("select count(*) from tblRemind")); }
};

TEST_F(ReminderCommandTest, SetsReplacesAndDeletesTheReminder)
{
    // A number without text deletes an existing reminder; with none to delete, it is refused.
    EXPECT_EQ(CDBRemind::CmdRem(db, &explorer, "12"), "Cannot create empty reminder on 0012. Anna Berg.");
    EXPECT_EQ(Reminders(), 0);

    EXPECT_EQ(CDBRemind::CmdRem(db, &explorer, "12 see the scorer"), "Reminder set on 0012. Anna Berg.");
    EXPECT_EQ(file.Text("select remComment from tblRemind"), "see the scorer");
    EXPECT_NE(Flags(1) & ResultFlag::kReminder, 0);
    const int key = static_cast<int>(Number("select remPk from tblRemind"));
    EXPECT_EQ(Number("select resPk from tblRemind"), ResultKey(1));

    // Marked as delivered first, so that the 0 read after the update shows that new text makes the
    // reminder due again.
    db.Execute("update tblRemind set remDelivered=1");
    EXPECT_EQ(CDBRemind::CmdRem(db, &explorer, "12 bring your tracker"), "Reminder updated on 0012. Anna Berg.");
    EXPECT_EQ(file.Text("select remComment from tblRemind"), "bring your tracker");
    EXPECT_EQ(Number("select remDelivered from tblRemind"), 0);

    EXPECT_EQ(CDBRemind::CmdRem(db, &explorer, "12"), "Deleted reminder on 0012. Anna Berg.");
    EXPECT_EQ(Reminders(), 0);
    EXPECT_EQ(Flags(1) & ResultFlag::kReminder, 0);
    // Two notifications for four commands: setting reports the reminder's key and deleting reports
    // 0, while the refused command and the change of text report nothing.
    EXPECT_EQ(explorer.reminders, (std::vector<std::pair<int, int>>{{ResultKey(1), key}, {ResultKey(1), 0}}));
}

TEST_F(ReminderCommandTest, RefusesWhatItCannotStore)
{
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, "x"), "REM format: rem <pid> <text>?");
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, ""), "REM format: rem <pid> <text>?");
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, "999 hi"), "999 UNKNOWN");

    // With the added "b" the text is 91 characters, one over the limit, and neither the reminder
    // nor the flag on the result may be left behind.
    const std::string longest(90, 'a');
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, "12 " + longest + "b"),
              "Reminder too long for 0012. Anna Berg: at most 90 characters.");
    EXPECT_EQ(Reminders(), 0);
    EXPECT_EQ(Flags(1), 0);
    // Ninety characters fit, counted as characters rather than bytes.
    std::string ninety(45, 'a');
    // Each added character takes two bytes in UTF-8, so the text is 90 characters but 135 bytes,
    // and a limit counted in bytes would refuse it.
    for (int i = 0; i < 45; ++i)
        ninety += "\xC3\xA9";
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, "12 " + ninety), "Reminder set on 0012. Anna Berg.");

    db.Execute("delete from tblResult where pilPk=2 and tasPk=2");
    EXPECT_EQ(CDBRemind::CmdRem(db, nullptr, "7 hi"), "No result for 0007. Carl Dahl in the latest task.");
}

TEST_F(ReminderCommandTest, UndeliveredOnlyLeavesDeliveredOnesOut)
{
    CDBResult result(&db);
    result.OpenForTaskPilot(2, 1);
    EXPECT_NE(CDBRemind::ToggleForResult(result, "first"), 0);
    // Inserted by SQL because toggling works on the reminder that is already there; the result
    // needs two rows, one of them delivered.
    db.Execute("insert into tblRemind (resPk, remComment, remDelivered) values (?, 'second', 1)", {ResultKey(1)});
    CDBRemind reminders(&db);
    reminders.OpenForResult(ResultKey(1), true);
    EXPECT_EQ(reminders.CountToEnd(), 1);
    reminders.OpenForResult(ResultKey(1), false);
    EXPECT_EQ(reminders.CountToEnd(), 2);
    reminders.Close();
    // Toggling again removes every reminder of the result.
    EXPECT_EQ(CDBRemind::ToggleForResult(result, {}), 0);
    EXPECT_EQ(Reminders(), 0);
    result.Close();
}

// ---- Level calls

TEST_F(TextCommandsTest, LevelCallsStoreTheFixInSemicircles)
{
    const COleDateTime first(2026, 7, 1, 12, 0, 5);
    // The position takes longitude first, in radians: 7 degrees east, 45 degrees north. The
    // barometric and GPS altitudes differ so that swapped columns would show.
    TrackPoint fix(LatLong(7.0 / LatLong::kDegreesPerRadian, 45.0 / LatLong::kDegreesPerRadian), 1510, 1530, first);
    // The pilot event is what gets stored as the level, and later gives the name "Level 2".
    fix.m_PilotEvent = 2;
    CDBLevelCall calls(&db);
    calls.SetFromTrackPoint(fix, ResultKey(1));
    TrackPoint later(LatLong(-7.0 / LatLong::kDegreesPerRadian, -45.0 / LatLong::kDegreesPerRadian), 0, 900,
                     first + COleDateTimeSpan(0, 0, 1, 0));
    later.m_PilotEvent = 3;
    calls.SetFromTrackPoint(later, ResultKey(1));

    ASSERT_EQ(Number("select count(*) from tblLevelCall"), 2);
    auto rows = db.Query("select resPk, lvlLevel, lvlTime, lvlLatitude, lvlLongitude, lvlBarAlt, lvlGpsAlt "
                         "from tblLevelCall order by lvlPk");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->Get(0).AsInt(), ResultKey(1));
    EXPECT_EQ(rows->Get(1).AsInt(), 2);
    EXPECT_NEAR(rows->Get(2).AsDouble(), first.GetValue(), 1e-9);
    // A semicircle is 180 / 2^31 degrees, so 45 degrees is a quarter of 2^31, exactly 2^29.
    EXPECT_EQ(rows->Get(3).AsInt(), 1 << 29);
    EXPECT_EQ(rows->Get(4).AsInt(), 83513253);  // 7 x 2^31 / 180 = 83513252.98
    EXPECT_EQ(rows->Get(5).AsInt(), 1510);
    EXPECT_EQ(rows->Get(6).AsInt(), 1530);
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->Get(1).AsInt(), 3);
    EXPECT_EQ(rows->Get(3).AsInt(), -(1 << 29));
    // Negative values are rounded to the nearest too; cutting off the fraction would give
    // -83513252.
    EXPECT_EQ(rows->Get(4).AsInt(), -83513253);
    calls.OpenOne(static_cast<int>(Number("select min(lvlPk) from tblLevelCall")));
    EXPECT_EQ(calls.GetName(), "Level 2");
}

}  // namespace
