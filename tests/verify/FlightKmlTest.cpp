/*
 * Checks what a flight writes for live display: a KML placemark with track and position, and a
 * compact JSON text with colour, position and encoded steps. Tests pass either the two ends of a
 * track or a single position fix to WriteKml, then read the document and the string back. The
 * pilot styles are added to a document before the flight is written into it.
 */
#include <gtest/gtest.h>

#include <string>

#include "TrackFixture.h"
#include "file/KmlDoc.h"
#include "verify/Flight.h"

namespace {

class FlightKmlTest : public TrackFixture {
protected:
    FlightKmlTest() { m_doc.AddPilotStyles("Live"); }

    // The first placemark among the pilot positions; the node tests false when none was written.
    XmlNode Pilot() const { return m_doc.PilotPositions().FirstChild("Placemark"); }
    static int Count(const XmlNode& parent, std::string_view name)
    {
        int n = 0;
        for (XmlNode c = parent.FirstChild(name); c; c = c.NextSibling(name))
            ++n;
        return n;
    }

    KmlDoc m_doc;
    std::string m_json;
};

TEST_F(FlightKmlTest, StepsRunBackwardsAndSplitOnLongJumps)
{
    Flight flight;
    // Heading south: 60 m, then 200 m.
    flight.Append(Fix(0, 260, 0, 1000));
    // Written from the newest fix back, the 200 m jump comes first and the 60 m step last. The
    // jump starts a new segment, so the separator searched for below must occur exactly once.
    flight.Append(Fix(0, 200, 1, 1010));
    flight.Append(Fix(0, 0, 2, 1020));
    EXPECT_TRUE(flight.WriteKml(m_doc, m_json, "Ann", 255, 0, flight.GetHead(), flight.GetTail(), nullptr, 0));

    ASSERT_EQ(m_json.rfind("[255,[[", 0), 0u) << m_json;
    const std::size_t split = m_json.find("\"],[");
    ASSERT_NE(split, std::string::npos) << m_json;
    EXPECT_EQ(m_json.find("\"],[", split + 1), std::string::npos);
    // The last segment holds one step: dlat about +30 (a code above 92), dlon 0 ("P").
    ASSERT_GE(m_json.size(), 6u);
    EXPECT_EQ(m_json.substr(m_json.size() - 5), "P\"]]]");
    // Zero is coded as "P", character 80, so +30 gives about 110. Character 92 is the backslash,
    // which would need escaping in JSON; the next check makes sure that none is written.
    EXPECT_GT(static_cast<unsigned char>(m_json[m_json.size() - 6]), 92);
    EXPECT_EQ(m_json.find('\\'), std::string::npos);

    // Coordinates in time order, altitude by GPS.
    const XmlNode track = Pilot().FirstChild("gx:Track");
    ASSERT_TRUE(track);
    EXPECT_EQ(Count(track, "gx:coord"), 3);
    // The altitude of 1000 belongs to the fix at 0 s, so the KML track runs oldest first although
    // the JSON steps run backwards.
    const std::string oldest = track.FirstChild("gx:coord").Text();
    EXPECT_NE(oldest.find(" 1000"), std::string::npos) << oldest;
    EXPECT_TRUE(m_doc.LinesToGround().FirstChild("Placemark"));
}

TEST_F(FlightKmlTest, MinimumIntervalCountsBackFromTheNewestFix)
{
    Flight flight;
    for (int s = 0; s < 30; ++s)
        flight.Append(Fix(0, s, s, 1000 + s));
    // Counting from the oldest fix would also give three coordinates, 0, 10 and 20 s; the altitude
    // 1009 checked below tells the two apart.
    flight.WriteKml(m_doc, m_json, "Ann", 255, 0, flight.GetHead(), flight.GetTail(), nullptr, 10);
    const XmlNode track = Pilot().FirstChild("gx:Track");
    EXPECT_EQ(Count(track, "gx:coord"), 3);  // 29, 19 and 9 s
    EXPECT_NE(track.FirstChild("gx:coord").Text().find(" 1009"), std::string::npos);
}

TEST_F(FlightKmlTest, PositionStyleByAgeCourseAndLanding)
{
    struct Case {
        int age;
        int course;
        bool landed;
        const char* style;
    };
    // The courses fit sectors of 22.5 degrees rounded down: 350 / 22.5 = 15.6 gives 15 and 10 /
    // 22.5 = 0.4 gives 0. The last case has the age of a missed pilot, but the landing takes
    // precedence.
    for (const Case c :
         {Case{400, 0, false, "#offline"}, Case{100, 0, false, "#missed"}, Case{0, 350, false, "#bearing15"},
          Case{0, 10, false, "#bearing0"}, Case{100, 0, true, "#landed"}}) {
        // A new document per case, because the check reads the first placemark and would otherwise
        // find that of an earlier case.
        KmlDoc doc;
        doc.AddPilotStyles("Live");
        Flight flight;
        flight.Append(Fix(0, 0, 0, 1200));
        flight.GetTail()->m_Course = c.course;
        flight.GetTail()->m_GroundAltitude = 700;
        if (c.landed)
            flight.m_LandingFix = flight.GetTail();
        std::string json;
        // Without track ends the answer is false, yet the position placemark and the JSON are
        // still written. So false doesn't mean that there was no output.
        EXPECT_FALSE(flight.WriteKml(doc, json, "Ann", 65280, c.age, nullptr, nullptr, flight.GetTail(), 0));
        const XmlNode pilot = doc.PilotPositions().FirstChild("Placemark");
        EXPECT_EQ(pilot.FirstChild("styleUrl").Text(), c.style) << c.age << " " << c.course;
        // Height above ground is the GPS altitude less the ground altitude, 1200 - 700 = 500 m.
        // After a landing both heights give way to one word.
        EXPECT_EQ(pilot.FirstChild("description").Text(), c.landed ? "Landed" : "AMSL: 1200 m\r\nAGL: 500 m");
        EXPECT_EQ(pilot.FirstChild("Point").FirstChild("tesselate").Text(), c.landed ? "1" : "0");
        EXPECT_EQ(json.rfind("[65280,[[45.00000,6.00000,\"", 0), 0u) << json;
        EXPECT_EQ(json.substr(json.size() - 4), "\"]]]");
    }
}

TEST_F(FlightKmlTest, NothingWithoutAFix)
{
    const Flight flight;
    // With neither track nor position fix there must be no placemark at all, not an empty one.
    EXPECT_FALSE(flight.WriteKml(m_doc, m_json, "Ann", 255, 0, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(Pilot());
}

}  // namespace
