// The competition's own XML file, built on a scored competition and read back as its readers
// read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OverallFixture.h"
#include "aerotally/publish/CompetitionXml.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "geodesy/LatLong.h"
#include "support/PassedResults.h"
#include "support/TempDir.h"
#include "support/XmlReading.h"

namespace {

// Holds the characters that XML must escape in an attribute, plus accented letters. Its apostrophe
// would also end an SQL string literal, so the fixture binds it as a parameter instead of writing
// it into the statement.
constexpr const char* kWaypointText = "Col <d'Été> & \"Sud\"";

// Joins the names with single spaces in document order, so one comparison checks which children
// exist, how many and in what order. A parent without children gives an empty string.
std::string Names(const XmlNode& parent)
{
    std::string names;
    for (const XmlNode& child : Children(parent))
        names += (names.empty() ? "" : " ") + child.Name();
    return names;
}

// The element of that name whose id is given, among the parent's children.
XmlNode WithId(const XmlNode& parent, const char* name, int id)
{
    for (const XmlNode& child : Children(parent, name))
        if (child.Element()->IntAttribute("id") == id)
            return child;
    // No match gives an empty node, which tests as false.
    return XmlNode();
}

// Three events: event 1 with a race of two start gates (task 1, with its turnpoints) and an
// open-distance task (task 2); event 2 with a race of one start (task 3); event 3 without
// tasks. Local time is two hours ahead of UTC.
class CompetitionXmlTest : public OverallFixture {
protected:
    // Order matters here: the updates without a where clause reach every row, so event 3 is added
    // before them, and the settings of single tasks come after them.
    CompetitionXmlTest()
    {
        AddEvent(3);
        // The offset is in minutes: 120 is exported as tz "2". The finish lies two days after the
        // start, so 09/12/25 ends on 11/12/25.
        Exec("update tblEvent set evtLocTime=120, evtDateFrom=%f, evtDateTo=%f + 2", kDay, kDay);
        // Times are fractions of a day added to the date. The ".0" is needed: SQL divides two
        // integers as integers, so 11/24 would be 0 and the window would open at midnight.
        Exec("update tblTask set tasTaskType=1, tasSSDistance=55000, tasWOpen=tasDate + 11/24.0, "
             "tasSSOpen=tasDate + 12/24.0, tasLandBy=tasDate + 18/24.0");
        // 12.25/24 is 12:15. With the start opening at 12:00 and gates 15 minutes apart, that last
        // start leaves two gates, 12:00 and 12:15.
        Exec("update tblTask set tasTimes=2, tasSSLast=tasDate + 12.25/24, tasSSClock='@0;+15*' where tasPk=1");
        // Task 2 keeps the speed section distance and times set above, so their absence from the
        // export must come from its type and not from empty columns.
        Exec("update tblTask set tasTaskType=3 where tasPk=2");
        // Longitude comes first. The seventh decimal makes the rounding to six visible: 6.1234567
        // becomes 6.123457 and 45.9876543 becomes 45.987654.
        const Semicircles position = LatLong::FromDegrees(6.1234567, 45.9876543).ToSemicircles();
        // B02 has the lower key but the later name, so a list sorted by key would differ from one
        // sorted by name.
        db->Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnComment, trnLatitude, trnLongitude, "
                    "trnAltitude) values (7, 1, 'B02', ?, ?, ?, 1200), (8, 1, 'A01', 'Launch', 0, 0, 1800)",
                    {kWaypointText, position.lat, position.lon});
        // Waypoint 8 is used twice, as take-off and as the combined end of speed section and goal,
        // so only ttpOrder tells the two apart. Radii and route distances are in metres.
        Exec("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpRouteDist) "
             "values (1, 8, 0, %d, 3, 400, 0), (1, 7, 1, %d, 1, 2000, 1500), (1, 8, 2, %d, 5, 400, 30250)",
             CDBTaskWp::kTakeOff, CDBTaskWp::kStart, CDBTaskWp::kESS | CDBTaskWp::kGoal);
        Register();
    }

    // Goes through the written text instead of inspecting the built document, so escaping and
    // encoding are tested too. The result is parsed into the member reread, which outlives the
    // call; another call parses into the same member, so finish with one export's nodes before
    // making the next.
    XmlNode Export(int eventKey)
    {
        CompetitionXml xml(*db, "9.9 test");
        xml.Build(PassEvent(*db, eventKey));
        // An ASSERT macro needs a function returning void, so a parse failure is only recorded
        // here and the test carries on.
        EXPECT_TRUE(reread.Parse(xml.ToText())) << reread.ErrorText();
        return reread.Root();
    }

    XmlDoc reread;
};

TEST_F(CompetitionXmlTest, TheWholeCompetitionHoldsEveryEventAndItsOwnOveralls)
{
    const XmlNode root = Export(CompetitionXml::kWholeCompetition);
    EXPECT_EQ(root.Name(), "Aerotally");
    EXPECT_EQ(Attr(root, "version"), "9.9 test");
    const XmlNode competition = root.FirstChild("Competition");
    EXPECT_EQ(Attr(competition, "name"), "Open & Cup, Alps 2025");
    EXPECT_EQ(Attr(competition, "season"), "2025");
    EXPECT_EQ(Names(competition), "Gliders Pilots Events Overalls");
    EXPECT_EQ(Children(competition.FirstChild("Events"), "Event").size(), 3u);

    const XmlNode event = WithId(competition.FirstChild("Events"), "Event", 1);
    EXPECT_EQ(Names(event), "Waypts Tasks Overalls");
    EXPECT_EQ(Attr(event, "start"), "09/12/25");
    EXPECT_EQ(Attr(event, "finish"), "11/12/25");
    EXPECT_EQ(Attr(event, "tz"), "2");
    // An event without tasks keeps an empty list.
    const XmlNode empty = WithId(competition.FirstChild("Events"), "Event", 3).FirstChild("Tasks");
    // Checked apart from the emptiness below, so that a missing Tasks element cannot pass for an
    // empty list.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(Children(empty).empty());
}

TEST_F(CompetitionXmlTest, AnEventsExportHasOnlyThatEventAndNoCompetitionOveralls)
{
    const XmlNode competition = Export(2).FirstChild("Competition");
    EXPECT_EQ(Names(competition), "Gliders Pilots Events");
    const std::vector<XmlNode> events = Children(competition.FirstChild("Events"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Attr(events[0], "id"), "2");
    // Only the competition's overalls are dropped; the event keeps its own.
    EXPECT_TRUE(events[0].FirstChild("Overalls"));

    // An event that does not exist gives an empty list.
    EXPECT_TRUE(Children(Export(99).FirstChild("Competition").FirstChild("Events")).empty());
}

TEST_F(CompetitionXmlTest, TasksCarryDistancesTimesAndStartGatesByType)
{
    const XmlNode events = Export(CompetitionXml::kWholeCompetition).FirstChild("Competition").FirstChild("Events");
    const XmlNode race = WithId(WithId(events, "Event", 1).FirstChild("Tasks"), "Task", 1);
    EXPECT_EQ(Names(race), "Params Waypts Scores");
    EXPECT_EQ(Attr(race, "date"), "09/12/25");
    EXPECT_EQ(Attr(race, "type"), "Race to Goal");
    // Distances are stored in metres and written in kilometres: the speed section's 55000 becomes
    // 55.
    EXPECT_EQ(Attr(race, "distance"), "60");
    EXPECT_EQ(Attr(race, "ssDistance"), "55");
    // Local times as stored; optional ones by the times mask.
    EXPECT_EQ(Attr(race, "winOpen"), "11:00");
    EXPECT_EQ(Attr(race, "ssOpen"), "12:00");
    EXPECT_EQ(Attr(race, "ssLast"), "12:15");
    EXPECT_EQ(Attr(race, "tskClose"), "18:00");
    EXPECT_EQ(Attr(race, "ssFirst"), "(none)");
    EXPECT_EQ(Attr(race, "stopTime"), "(none)");
    // Two gates, the last first, in local time.
    EXPECT_EQ(Attr(race, "clkStarts"), "12:15,12:00");

    const XmlNode open = WithId(WithId(events, "Event", 1).FirstChild("Tasks"), "Task", 2);
    EXPECT_EQ(Attr(open, "type"), "Open Distance");
    EXPECT_EQ(Attr(open, "distance"), "(none)");
    EXPECT_EQ(Attr(open, "ssDistance"), "(none)");
    EXPECT_EQ(Attr(open, "clkStarts"), "(none)");

    // A race without several gates still has its distance, but no list of clock starts.
    const XmlNode oneStart = WithId(WithId(events, "Event", 2).FirstChild("Tasks"), "Task", 3);
    EXPECT_EQ(Attr(oneStart, "distance"), "60");
    EXPECT_EQ(Attr(oneStart, "clkStarts"), "(none)");
}

TEST_F(CompetitionXmlTest, WaypointsAndTurnpointsAreWrittenAsStored)
{
    const XmlNode event =
        WithId(Export(CompetitionXml::kWholeCompetition).FirstChild("Competition").FirstChild("Events"), "Event", 1);
    const std::vector<XmlNode> waypoints = Children(event.FirstChild("Waypts"));
    ASSERT_EQ(waypoints.size(), 2u);
    // By name; the position to six decimals of a degree, texts with accents and markup intact.
    EXPECT_EQ(Attr(waypoints[0], "name"), "A01");
    EXPECT_EQ(Attr(waypoints[1], "desc"), kWaypointText);
    EXPECT_EQ(Attr(waypoints[1], "lat"), "45.987654");
    EXPECT_EQ(Attr(waypoints[1], "lon"), "6.123457");
    EXPECT_EQ(Attr(waypoints[1], "alt"), "1200");

    const std::vector<XmlNode> turnpoints =
        Children(WithId(event.FirstChild("Tasks"), "Task", 1).FirstChild("Waypts"), "Waypt");
    ASSERT_EQ(turnpoints.size(), 3u);
    // Puts the attributes into one string, with "(none)" for an absent one, so a failure shows the
    // whole turnpoint at once.
    const auto describe = [](const XmlNode& node) {
        std::string text;
        for (const char* name : {"id", "timing", "type", "radius", "dist"})
            text += std::string(" ") + name + "=" + Attr(node, name);
        return text;
    };
    // The take-off has a type and a radius of 400 m in the database, yet neither is written. For
    // the others 2000 m becomes 2, and a route distance of 30250 m becomes 30.25.
    EXPECT_EQ(describe(turnpoints[0]), " id=8 timing=(none) type=(none) radius=(none) dist=0");
    EXPECT_EQ(describe(turnpoints[1]), " id=7 timing=SS type=Entry radius=2 dist=1.5");
    EXPECT_EQ(describe(turnpoints[2]), " id=8 timing=ES type=Line radius=0.4 dist=30.25");
}

TEST_F(CompetitionXmlTest, NamesWithMarkupRoundTrip)
{
    const XmlNode pilots = Export(CompetitionXml::kWholeCompetition).FirstChild("Competition").FirstChild("Pilots");
    const XmlNode pilot = WithId(pilots, "Pilot", 100 + kMarkupPilot);
    EXPECT_EQ(Attr(pilot, "name"), "<i>Ann & \"Co\"</i>");
}

// The three saves share one database and prompt; the prompt is cleared between them so that each
// check sees only its own save's messages.
TEST_F(CompetitionXmlTest, SavingReplacesTheFileOrReportsAndLeavesNone)
{
    TempDir out;
    const std::string path = (out.Path() / "results.xml").string();
    ASSERT_TRUE(SaveCompetitionXml(*db, PassEvent(*db, 1), path));
    XmlDoc saved;
    ASSERT_TRUE(saved.Parse(ReadFile(path)));
    EXPECT_EQ(saved.Root().Name(), "Aerotally");
    // What the score writers noticed comes in one message.
    ASSERT_EQ(services.prompt.Texts().size(), 1u);
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("Task T1 has no departure points."))
        << services.prompt.Texts()[0];
    // A title that says "Task" already is not given a second one.
    db->Execute("update tblTask set tasName='Task 2'");
    services.prompt.Clear();
    // Writes to the path of the first save, so an existing file must not stop it.
    ASSERT_TRUE(SaveCompetitionXml(*db, PassEvent(*db, 1), path));
    ASSERT_FALSE(services.prompt.Texts().empty());
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("Task 2 has no departure points."))
        << services.prompt.Texts()[0];

    services.prompt.Clear();
    // The folder "gone" is never created, so the file cannot be opened.
    const std::string missing = (out.Path() / "gone" / "results.xml").string();
    EXPECT_FALSE(SaveCompetitionXml(*db, PassEvent(*db, 1), missing));
    // The last message is taken, as the score writers' notices may come before it.
    EXPECT_EQ(services.prompt.Texts().back(), "Couldn't open output file '" + missing + "'");
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "gone"));
}

}  // namespace
