#include <gtest/gtest.h>

#include <deque>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/AdminLock.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/UTMGridRef.h"
#include "platform/MainWindowLink.h"
#include "support/CompetitionFile.h"

namespace {

// Takes latitude first, as coordinates are usually written, and swaps them for FromDegrees, which
// wants longitude first.
LatLong Degrees(double lat, double lon)
{
    return LatLong::FromDegrees(lon, lat);
}

// Records each notification as "event/key label", so that a test sees both how often and for what
// the explorer was told. A current event of 0 stands for no event selected.
struct WaypointExplorer : ExplorerLink {
    int currentEvent = 0;
    std::vector<std::string> added;
    int GetCurrentEvent() const override { return currentEvent; }
    void WaypointAdded(int event, int key, const std::string& label) override
    {
        added.push_back(text::Format("%d/%d %s", event, key, label));
    }
};

class WayptTest : public ::testing::Test {
protected:
    WayptTest() { file.Exec("insert into tblEvent (evtPk) values (1), (2);"); }
    // Opens a new record set for each call, so nothing is carried from one addition to the next
    // except through the database. The returned text is "added", "edited" or the failure; the last
    // argument leaves messages on.
    std::string Add(std::string_view name, std::string_view description, int event = 1, int altitude = 500,
                    LatLong at = Degrees(46.0, 6.0))
    {
        CDBWaypt waypoints(file.db.get());
        waypoints.OpenAll();
        return waypoints.AddWaypoint(name, description, at, altitude, event, false);
    }

    TestServices services;
    CompetitionFile file;
};

TEST_F(WayptTest, AddOrUpdateByNameWithinTheEvent)
{
    // The cases build on each other and must stay in this order. A description already used by
    // another waypoint gets asterisks until it is unique: "bridge" meets key 3 and becomes
    // "bridge*", then "Bridge" meets both and becomes "Bridge**". "Summit" is free again for event
    // 2, because the case before changed key 1 to "Summit top".
    struct Case {
        const char* name;
        const char* description;
        int event;
        const char* result;
        int key;
        const char* storedName;
        const char* storedComment;
    } cases[] = {
        {"abc", "Summit", 1, "added", 1, "ABC", "Summit"},
        {"ABC", "Summit top", 1, "edited", 1, "ABC", "Summit top"},  // case does not matter
        {"abc", "Summit", 2, "added", 2, "ABC", "Summit"},           // another event's waypoint
        {"XYZ", "Bridge", 1, "added", 3, "XYZ", "Bridge"},
        {"DEF", "xyz", 1, "added", 4, "DEF", "xyz"},         // names do not count
        {"XY*", "bridge", 2, "added", 5, "XY*", "bridge*"},  // over all events, in any case
        {"GHI", "Bridge", 2, "added", 6, "GHI", "Bridge**"},
        {"GHI", "Lake", 2, "edited", 6, "GHI", "Lake"},
        {"XY*", "bridge*", 2, "edited", 5, "XY*", "bridge*"},  // its own text stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Add(c.name, c.description, c.event), c.result) << c.name << " " << c.description;
        EXPECT_EQ(file.Text(text::Format("select trnName from tblTurnpoint where trnPk=%d", c.key)), c.storedName);
        EXPECT_EQ(file.Text(text::Format("select trnComment from tblTurnpoint where trnPk=%d", c.key)),
                  c.storedComment);
    }
}

TEST_F(WayptTest, StoreFailureIsReportedAndLosesNothing)
{
    ASSERT_EQ(Add("ABC", "Summit"), "added");
    // Empties the recorded messages so that the count below covers only the failing call.
    services.prompt.Clear();
    const std::string result = Add("ABCD", "Too long a name");
    EXPECT_EQ(result, "Import Waypoint Failed: The name 'ABCD' is longer than 3 characters.");
    ASSERT_EQ(services.prompt.Messages().size(), 1u);
    // The message box puts the title in a paragraph of its own, while the returned text joins
    // title and reason with a colon.
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("Import Waypoint Failed\r\n\r\n"));
    EXPECT_EQ(services.prompt.Messages()[0].icon, PromptIcon::Error);
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint"), 1);

    // Quiet: the text only.
    CDBWaypt waypoints(file.db.get());
    waypoints.OpenAll();
    // A quiet call still returns the failure, so the caller can report it; the message count stays
    // at 1.
    EXPECT_TRUE(waypoints.AddWaypoint("ABCD", "x", Degrees(0, 0), 0, 1, true).starts_with("Import Waypoint Failed"));
    EXPECT_EQ(services.prompt.Messages().size(), 1u);
}

TEST_F(WayptTest, PositionsAndRounding)
{
    const double lat = 46.0 + 12.34567 / 60.0;
    // The longitude is west, to check that the sign survives storing and rounding.
    ASSERT_EQ(Add("ABC", "Summit", 1, 1234, Degrees(lat, -(6.0 + 7.65432 / 60.0))), "added");
    CDBWaypt waypoint(file.db.get());
    waypoint.OpenOne(1);
    // Stored unrounded, as semicircles rounded half away from zero.
    EXPECT_EQ(waypoint.m_trnLatitude, static_cast<int>(std::lround(lat * 11930464.711111112)));
    // Each case rounds the same stored position to a number of decimals of a minute: 7.65432 gives
    // 7.654, 7.7 and 8.0 for three, one and no decimals. The sign is held apart from the degrees,
    // so the minutes stay positive.
    struct Case {
        int decimals;
        double latMinutes;
        double lonMinutes;
    } cases[] = {{3, 12.346, 7.654}, {1, 12.3, 7.7}, {0, 12.0, 8.0}, {10, 12.34567, 7.65432}};
    for (const auto& c : cases) {
        const auto dm = waypoint.GetPosition(c.decimals).ToDegMin();
        EXPECT_EQ(dm.lat.degrees, 46) << c.decimals;
        EXPECT_NEAR(dm.lat.minutes, c.latMinutes, 1e-5) << c.decimals;
        EXPECT_TRUE(dm.lon.negative);
        EXPECT_NEAR(dm.lon.minutes, c.lonMinutes, 1e-5) << c.decimals;
    }
    waypoint.LoadAccuracy();
    EXPECT_EQ(waypoint.m_precision, 2);  // the new competition's setting

    // The number is the altitude in tens of metres, rounded half up and padded to three digits:
    // 1234 gives 123, 1235 gives 124 and 5 gives 001.
    for (const auto& [altitude, id] : {std::pair{1234, "ABC123"}, {1235, "ABC124"}, {5, "ABC001"}}) {
        waypoint.m_trnAltitude = altitude;
        EXPECT_EQ(waypoint.GetFsId(), id);
    }
}

TEST_F(WayptTest, NewBlankWaypointLiesAtZeroZero)
{
    services.clock.Set(1718000000.0);
    WaypointExplorer explorer;
    CDBWaypt waypoints(file.db.get());
    // A blank waypoint is stored as "<n>", which fits the limit of three characters, but is shown
    // as "<new waypoint>". Since adding normally edits a waypoint of the same name, the second
    // call checks that blank ones are exempt.
    ASSERT_TRUE(waypoints.AddNewWaypoint(&explorer, 2));
    ASSERT_TRUE(waypoints.AddNewWaypoint(&explorer, 2));  // a second blank one, not an edit
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint where evtPk=2 and trnName='<n>' "
                          "and trnLatitude=0 and trnLongitude=0 and trnLatitude is not null"),
              2);
    EXPECT_EQ(waypoints.GetShortName(), "<new waypoint>");
    EXPECT_EQ(explorer.added, (std::vector<std::string>{"2/1 <new waypoint>", "2/2 <new waypoint>"}));
    EXPECT_TRUE(file.Text("select trnComment from tblTurnpoint where trnPk=1").starts_with("<new> "));
}

TEST_F(WayptTest, InUseListsEachTaskOnce)
{
    // Task 7 uses the waypoint twice, at orders 0 and 1, and must still give only one line. The
    // dates are day numbers, 42553 being 2 July 2016.
    Add("ABC", "Summit");
    file.Exec(
        "insert into tblTask (tasPk, evtPk, tasName, tasDate) values (7, 1, 'Day 1', 42553), (8, 1, 'Day 2', 42554);"
        "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder) values (1, 7, 1, 0), (2, 8, 1, 0), (3, 7, 1, "
        "1);");
    CDBWaypt waypoint(file.db.get());
    waypoint.OpenOne(1);
    std::string reasons;
    EXPECT_TRUE(waypoint.IsInUse(reasons));
    EXPECT_EQ(reasons, "- It is used in Day 1. Sat 02 Jul 16\r\n- It is used in Day 2. Sun 03 Jul 16\r\n");
    // A waypoint in use refuses deletion, and the row must still be there afterwards.
    EXPECT_FALSE(waypoint.DeleteRecord(nullptr, false));
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint"), 1);
}

TEST_F(WayptTest, PickListOfTheWaypointsEvent)
{
    Add("ZED", "Last");
    Add("ABC", "First");
    Add("MMM", "Other event", 2);
    PickList list;
    // The 2 is a waypoint key, not an event: key 2 is "ABC" of event 1. The list therefore holds
    // the waypoints of event 1 and leaves out "MMM", with key 2 selected at the start.
    CDBWaypt::FillEventCombo(file.db.get(), list, 2, NoneItem::Offer);
    ASSERT_EQ(list.entries.size(), 3u);  // none, then by name
    EXPECT_EQ(list.entries[1], (PickList::Entry{"ABC. First", 2}));
    EXPECT_EQ(list.entries[2], (PickList::Entry{"ZED. Last", 1}));
    EXPECT_EQ(list.entries[list.selected].data, 2);
    // Here 2 is a position in the list, the entry "ZED", whose key is 1.
    list.selected = 2;
    EXPECT_EQ(CDBWaypt::GetComboSelection(file.db.get(), list, 2), 1);
}

// Prepares a file with one locked and one unlocked waypoint and an admin password, then opens it
// as a document. After the constructor file.db is null, so these tests must use doc.GetDatabase().
class WayptLockTest : public WayptTest {
protected:
    WayptLockTest()
    {
        Add("ABC", "Summit");
        Add("DEF", "Valley", 2);
        CDBWaypt(file.db.get()).LockAll(1);
        // The check is an EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(AdminPassword(*file.db, 1000).Change("", "Tower42"));
        // Closes the fixture's own connection before the document opens the same file.
        file.db.reset();
        EXPECT_TRUE(doc.OnOpenDocument(file.Path().string()));
    }
    // Uses the name and event of the locked waypoint, so a successful call is an edit of key 1. It
    // is quiet, so a refusal shows only in the returned text.
    std::string AddInDoc(std::string_view description)
    {
        CDBWaypt waypoints(doc.GetDatabase());
        waypoints.OpenAll();
        return waypoints.AddWaypoint("ABC", description, Degrees(46, 6), 700, 1, true);
    }
    std::string Comment()
    {
        return doc.GetDatabase()->QueryValue("select trnComment from tblTurnpoint where trnPk=1")->AsText();
    }

    // Gives out the prepared answers in order, then no answer at all, and counts the questions.
    // Members are built in the order declared, so the services must stay above the document that
    // is opened with them.
    struct Passwords : PasswordPrompt {
        std::deque<std::optional<std::string>> answers;
        int asked = 0;
        std::optional<std::string> AskPassword(std::string_view) override
        {
            ++asked;
            // The answer is copied before pop_front removes it from the queue.
            auto answer = answers.empty() ? std::nullopt : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return answer;
        }
    } passwords;
    ServiceScope<PasswordPrompt> passwordScope{passwords};
    QueueLink link;
    ServiceScope<MainWindowLink> linkScope{link};
    CAerotallyApp app;
    ServiceScope<CAerotallyApp> appScope{app};
    ServiceScope<AdminRights> adminScope{app};
    CAerotallyDoc doc{app};
};

TEST_F(WayptLockTest, LockedWaypointNeedsTheAdminPassword)
{
    // LockAll(1) locked the waypoint of event 1 and left the one of event 2 open.
    EXPECT_EQ(doc.GetDatabase()->QueryValue("select group_concat(trnLocked) from tblTurnpoint")->AsText(), "1,0");
    // One wrong answer, then none. Each attempt asks once and gives up, so two attempts make two
    // questions and the description stays as it was.
    passwords.answers = {std::string("wrong"), std::nullopt};
    EXPECT_EQ(AddInDoc("Changed"), CDBWaypt::kLocked);
    EXPECT_EQ(AddInDoc("Changed"), CDBWaypt::kLocked);
    EXPECT_EQ(Comment(), "Summit");
    EXPECT_EQ(passwords.asked, 2);

    services.profile.WriteInt("Settings", "Admin", 3);
    passwords.answers = {std::string("Tower42")};
    EXPECT_EQ(AddInDoc("Changed"), "edited");
    EXPECT_EQ(Comment(), "Changed");
    // In admin mode no further question.
    EXPECT_EQ(AddInDoc("Again"), "edited");
    // The right password was the third question; the edit after it must not ask again.
    EXPECT_EQ(passwords.asked, 3);
}

class WptCommandTest : public WayptTest {
protected:
    // Unlike Add, this does not open the record set first; CmdWpt is called on a new object.
    std::string Command(std::string_view text)
    {
        CDBWaypt waypoints(file.db.get());
        return waypoints.CmdWpt(&explorer, text);
    }
    WaypointExplorer explorer;
};

TEST_F(WptCommandTest, RefusedTexts)
{
    // Gives the latest event a waypoint, so that a refusal comes from the text itself and not from
    // an undeterminable zone.
    Add("LAU", "Launch", 2, 900, Degrees(46.1, 6.2));
    // The first three do not fit the format: a name of four characters, an easting of five digits,
    // no altitude. "050000" has six digits and passes the format, but its value of 50000 is
    // refused.
    struct Case {
        const char* text;
        const char* reply;  // its beginning
    } cases[] = {
        {"abcd 300000 5100000 450", "WPT format: wpt <name>"},
        {"ab1 30000 5100000 450", "WPT format: wpt <name>"},
        {"ab1 300000 5100000", "WPT format: wpt <name>"},
        {"ab1 050000 5100000 450", "Bad easting: 50000 "},
        {"ab1 300000 5100000 0", "Bad altitude: 0 "},
        {"ab1 300000 5100000 8849", "Bad altitude: 8849 "},
        {"ab1 n95 e6 450", "Bad"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Command(c.text).starts_with(c.reply)) << c.text << " -> " << Command(c.text);
    // Errors are collected rather than stopping at the first, and each ends in a space so that
    // they can be joined. Nothing was stored by any of the commands.
    EXPECT_EQ(Command("ab1 950000 5100000 0"), "Bad easting: 950000 Bad altitude: 0 ");
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint"), 1);
}

TEST_F(WptCommandTest, GridReferenceAddsThenEdits)
{
    // Both waypoints lie between 6 and 12 E, which makes the zone 32.
    Add("LAU", "Launch", 2, 900, Degrees(46.1, 6.2));
    Add("GOA", "Goal", 2, 400, Degrees(46.3, 7.1));
    // Two decimals of a minute are steps of about 18.5 m in latitude and 13 m in longitude here,
    // which is why 300000 5100000 comes back as 300005 5099998.
    const std::string reply = Command("ab1 300000 5100000 450");
    // The reply gives the stored place, rounded to the competition's two decimals of minutes.
    EXPECT_EQ(reply, "Waypoint (ab1, 32N 300005 5099998, N46\u00b001.46' E6\u00b024.96', 450m) added. ");
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint where evtPk=2 and trnName='AB1' and trnAltitude=450"), 1);
    EXPECT_TRUE(file.Text("select trnComment from tblTurnpoint where trnName='AB1'").starts_with("SMS "));
    ASSERT_EQ(explorer.added.size(), 1u);

    const std::string again = Command("AB1 300000 5100000 460");
    EXPECT_TRUE(again.ends_with(", 460m) edited. ")) << again;
    EXPECT_TRUE(again.starts_with("Waypoint (AB1, 32N 300005 5099998")) << again;
    // An edit does not notify the explorer, so the count is still 1 from the addition.
    EXPECT_EQ(explorer.added.size(), 1u);
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint where trnName='AB1'"), 1);
}

TEST_F(WptCommandTest, DegreesInTheExplorersEvent)
{
    Add("LAU", "Launch", 2, 900, Degrees(46.1, 6.2));
    explorer.currentEvent = 1;  // the one rule: the explorer's event before the latest one
    // Event 1 has no waypoints to give a zone, but a position in degrees does not need one.
    const std::string reply = Command("ab2 n46d12.5 e6d30 1200");
    EXPECT_TRUE(reply.ends_with(", 1200m) added. ")) << reply;
    EXPECT_NE(reply.find("N46"), std::string::npos) << reply;
    EXPECT_EQ(CDBWaypt::FindInEvent(*file.db, 1, "ab2"), 2);
    // A result of 0 means the name is not in that event.
    EXPECT_EQ(CDBWaypt::FindInEvent(*file.db, 2, "ab2"), 0);
    EXPECT_NEAR(file.Number("select trnLatitude from tblTurnpoint where trnPk=2") / 11930464.711111112,
                46.0 + 12.5 / 60.0, 1e-6);
}

TEST_F(WptCommandTest, ZoneFromTheEventsWaypoints)
{
    const GridScope keep(LocalGrid::Current());
    CDBWaypt waypoints(file.db.get());
    // No waypoints; then waypoints over three zones; then more than 20 degrees of latitude.
    UTMGridRef grid(300000, 5100000);
    EXPECT_FALSE(waypoints.DetermineUtmZone(grid, 1));
    Add("AAA", "a", 1, 100, Degrees(46.0, 6.5));
    // 6.5 E lies in zone 32 and 19.5 E in zone 34.
    Add("BBB", "b", 1, 100, Degrees(46.0, 19.5));
    EXPECT_EQ(Command("ab1 300000 5100000 450"), "Can't determine zone ");
    Add("CCC", "c", 2, 100, Degrees(30.0, 6.5));
    // Both are in zone 32, but 30 N to 51 N is 21 degrees, just over the limit.
    Add("DDD", "d", 2, 100, Degrees(51.0, 7.5));
    explorer.currentEvent = 2;
    EXPECT_EQ(Command("ab1 300000 5100000 450"), "Can't determine zone ");

    // South of the equator, and across it.
    file.Exec("delete from tblTurnpoint;");
    Add("SSS", "s", 1, 100, Degrees(-10.0, 30.5));
    Add("TTT", "t", 1, 100, Degrees(-15.0, 31.0));
    Add("EEE", "e", 2, 100, Degrees(-2.0, 30.5));
    Add("FFF", "f", 2, 100, Degrees(3.0, 31.0));
    // Northings south of the equator count from 10,000,000, which is taken off: 8800000 becomes
    // -1200000. For event 2, whose waypoints lie on both sides, the value decides: 9990000 is 10
    // km south of the equator and 5000 is 5 km north, as the other reading would be near a pole.
    struct Case {
        int event;
        double northing;
        double y;
    } cases[] = {{1, 8800000, -1200000}, {2, 9990000, -10000}, {2, 5000, 5000}};
    for (const auto& c : cases) {
        // The reference is changed in place, so each case needs a new one.
        UTMGridRef g(500000, c.northing);
        ASSERT_TRUE(waypoints.DetermineUtmZone(g, c.event));
        // The zone is shared by all grid references and is read through the class. 30.5 E and 31 E
        // both lie in zone 36.
        EXPECT_EQ(UTMGridRef::GetZone(), 36);
        EXPECT_DOUBLE_EQ(g.y, c.y) << c.northing;
    }
}

}  // namespace
