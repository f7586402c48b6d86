// The score elements of the competition XML, written into a document and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "file/XmlDoc.h"

namespace {

// Holds the characters XML has to escape, plus an accented letter, so a name written raw or in the
// wrong encoding would not survive the round trip.
constexpr const char* kMarkupName = "Dames & <Élite> \"1\"";

// Event 1 (finished: the stored points stand) with task 1 and four pilots; method 1 without
// teams, method 2 with teams by sex under a formula that ranks teams, method 3 whose filter
// leaves nobody.
class ScoreXmlTest : public ScoringFixture {
protected:
    // Pilots 1 and 2 tie on 412 points, pilot 3 has 300.4 and pilot 4 did not fly, which yields a
    // shared place, a skipped place and a pilot without a rank. Stored scores and distances are in
    // thousandths of what the XML shows.
    ScoreXmlTest()
    {
        Exec("update tblCompetition set comFormula=11");
        AddEvent(1);
        AddTask(1, 1);
        AddPilot(1, "A", false);
        AddPilot(2, "B", true);
        AddPilot(3, "C", false);
        AddPilot(4, "D", true);
        AddMethod(2, 1, kMarkupName, "scrTeam=1, scrPerTsk=1");
        AddMethod(3, 1, "Nobody", "oriPk=999");
        SetSummingTarget(1, 3);
        RegisterAll();
        Exec("update tblEvent set evtFinished=1");
        SetResult(1, 1, kGOAL, 123457, 12, 13.5);
        SetResult(2, 1, kGOAL, 60000, 12, 14);
        SetResult(3, 1, kLO, 40000);
        SetResult(4, 1, kDNF, 0);
        SetScore(1, 1, 412000);
        SetScore(2, 1, 412000);
        SetScore(3, 1, 300400);
        Exec("update tblResult set resFlags=%d where pilPk=3", ResultFlag::kAverage);
        Exec("update tblResult set resFlags=%d, resDistSS=55555 where pilPk=1", ResultFlag::kAdjusted);
        Exec("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 3, 50000, 'Airspace' "
             "from tblResult where pilPk=1");
        // The element is created through the document and then attached to it; the exports add
        // their children below it, and ToText prints them along with the rest.
        root = XmlNode(doc.Document().NewElement("Task"));
        doc.Document().InsertEndChild(root.Element());
    }

    // The document printed and parsed again, as a reader of the file sees it.
    XmlNode Reread()
    {
        // The parsed document is a member because the returned nodes refer into it and must
        // outlive this call. A failed parse is reported without ending the test, since a gtest
        // assertion that returns cannot stand in a function with a result.
        EXPECT_TRUE(reread.Parse(doc.ToText())) << reread.ErrorText();
        return reread.Root();
    }
    static std::string Attr(const XmlNode& node, const char* name)
    {
        // A missing node and a missing attribute both read as "(none)", which keeps them distinct
        // from an attribute that is present but empty.
        const char* value = node ? node.Element()->Attribute(name) : nullptr;
        return value != nullptr ? value : "(none)";
    }
    static std::vector<XmlNode> Children(const XmlNode& parent, const char* name)
    {
        std::vector<XmlNode> nodes;
        for (XmlNode child = parent.FirstChild(name); child; child = child.NextSibling(name))
            nodes.push_back(child);
        return nodes;
    }
    // Keeps the order of the document, so comparing the text checks sequence and places at once.
    // Each entry ends with a space, hence the trailing one in the expected strings.
    static std::string Ranks(const XmlNode& parent)
    {
        std::string ranks;
        for (const XmlNode& pilot : Children(parent, "Pilot"))
            ranks += Attr(pilot, "id") + ":" + Attr(pilot, "rank") + " ";
        return ranks;
    }
    XmlNode Usage(const XmlNode& parent, int method)
    {
        for (const XmlNode& usage : Children(parent, "Usage"))
            if (usage.Element()->IntAttribute("id") == method)
                return usage;
        // An unknown method gives an empty node, which Attr reads as "(none)".
        return XmlNode();
    }

    XmlDoc doc;
    XmlDoc reread;
    XmlNode root;
    std::vector<std::string> notes;
};

TEST_F(ScoreXmlTest, TaskScoreListsPilotsWithSharedPlacesAndTheirFlights)
{
    CDQScoring(db).ExportScoresXml(root, 1, 0, notes);
    const XmlNode score = Reread().FirstChild("Scores").FirstChild("Score");
    EXPECT_EQ(Attr(score, "id"), "1");
    EXPECT_EQ(Ranks(score), "101:1 102:1 103:3 104:DNF ");

    // The numbered accesses below depend on the order just checked with Ranks. The vector must
    // stay alive as long as the reference to its first entry.
    const std::vector<XmlNode> pilots = Children(score, "Pilot");
    const XmlNode& first = pilots[0];
    EXPECT_EQ(Attr(first, "goal"), "1");
    EXPECT_EQ(Attr(first, "SSTime"), "12:00:00");
    EXPECT_EQ(Attr(first, "esTime"), "13:30:00");
    EXPECT_EQ(Attr(first, "elapsed"), "01:30:00");
    EXPECT_EQ(Attr(first, "distance"), "123.457");
    EXPECT_EQ(Attr(first, "ptsScore"), "412");
    EXPECT_EQ(Attr(first, "stopAlt"), "(none)");
    EXPECT_EQ(Attr(first, "penaltyValue"), "50");
    EXPECT_EQ(Attr(first, "penaltyType"), "absolute");
    EXPECT_EQ(Attr(first, "penaltyReason"), "Airspace");
    // 55.555 km of speed section in 1.5 hours, to six significant digits.
    EXPECT_EQ(Attr(first, "speed"), "37.0367");

    // Average points instead of a flight; no flight for a pilot who did not fly.
    EXPECT_EQ(Attr(pilots[2], "average"), "1");
    EXPECT_EQ(Attr(pilots[2], "distance"), "(none)");
    // The stored 300400 is shown in whole points.
    EXPECT_EQ(Attr(pilots[2], "ptsScore"), "300");
    EXPECT_EQ(Attr(pilots[3], "distance"), "(none)");
    EXPECT_EQ(Attr(pilots[3], "ptsDist"), "(none)");
}

// Of 412 points 300 count, so the drop is 112. Methods 1 to 3 cover a ranking of pilots, a ranking
// of teams and a usage with nobody in it.
TEST_F(ScoreXmlTest, TaskUsagesByMethodAndTeam)
{
    // The overall counts 300 of pilot 101's 412 points.
    Exec("update tblPointsUse set useScore=300000 where ptsPk in (select ptsPk from tblPoints join tblResult using "
         "(resPk) where pilPk=1)");
    CDQScoring(db).ExportScoresXml(root, 1, 0, notes);
    const XmlNode scores = Reread().FirstChild("Scores");

    const XmlNode open = Usage(scores, 1);
    EXPECT_EQ(Attr(open, "type"), "task");
    EXPECT_EQ(Attr(open, "sid"), "1");
    EXPECT_EQ(Ranks(open), "101:1 102:1 103:3 104:DNF ");
    EXPECT_EQ(Attr(open.FirstChild("Pilot"), "score"), "412");
    EXPECT_EQ(Attr(open.FirstChild("Pilot"), "drop"), "112");

    const XmlNode teams = Usage(scores, 2);
    EXPECT_EQ(Attr(teams, "type"), "teamRnk");
    // Markup and accents come back as written.
    EXPECT_EQ(Attr(teams, "name"), kMarkupName);
    // One counting member per team, both teams on 412 points: they share first place.
    const std::vector<XmlNode> teamNodes = Children(teams, "Team");
    // Ends the test unless there are exactly two teams, since entries 0 and 1 are read further
    // down.
    ASSERT_EQ(teamNodes.size(), 2U);
    for (const XmlNode& team : teamNodes) {
        EXPECT_EQ(Attr(team, "rank"), "1");
        EXPECT_EQ(Attr(team, "score"), "412");
        EXPECT_NE(Attr(team, "rankPts"), "(none)");
        ASSERT_EQ(Children(team, "Pilot").size(), 1U);
        // Inside a team the place belongs to the Team element, and its pilots carry none.
        EXPECT_EQ(Attr(team.FirstChild("Pilot"), "rank"), "(none)");
    }
    EXPECT_EQ(Attr(teamNodes[0], "name") + "/" + Attr(teamNodes[1], "name"), "Female/Male");

    EXPECT_EQ(Children(Usage(scores, 3), "Pilot").size(), 0U);
}

TEST_F(ScoreXmlTest, OverallsShareWholePointPlacesAndNoteAnEmptyUsage)
{
    // Changes a standing that already exists; the key is built for method, summing and event 1, so
    // the other methods' standings keep their values.
    const auto setOverall = [this](int pilot, int score) {
        Exec("update tblOveralls set ovrScore=%d where pilPk=%d and escPk=%d", score, pilot,
             CDBObject::MakeEscPk(1, 1, 1));
    };
    setOverall(1, 1234400);
    setOverall(2, 1233600);
    setOverall(3, 1232400);
    Exec("update tblPilot set pilEk=77 where pilPk=2");

    CDBSumming(db).ExportXml(root, 1, notes);
    const XmlNode overall = Reread().FirstChild("Overalls").FirstChild("Overall");
    EXPECT_EQ(Attr(overall, "id"), "1");
    EXPECT_EQ(Attr(overall.FirstChild("Tasks").FirstChild("Task"), "id"), "1");
    // Places follow the rounded points. Ranked by the stored 1234400 and 1233600, pilot 102 would
    // be second instead of sharing first place.
    const XmlNode open = Usage(overall.FirstChild("Usages"), 1);
    // 1234.4 and 1233.6 are both 1234 points; pilot 4 without points is left out.
    EXPECT_EQ(Ranks(open), "101:1 102:1 103:3 ");
    EXPECT_EQ(Attr(Children(open, "Pilot")[1], "uid"), "77");
    EXPECT_EQ(Attr(Children(open, "Pilot")[1], "score"), "1234");
    // Compares the whole list, so an extra note, for instance about method 2, would fail as well.
    EXPECT_EQ(notes, std::vector<std::string>{"Empty overalls usage: 3."});
}

}  // namespace
