/*
 * Checks the OpenAir parser from text to stored values: heights in metres, positions and bearings
 * in semicircles, radii in metres, and the report of problems by line number. Most tests parse a
 * short text and compare both the airspaces and the reported lines, because a refused line must be
 * listed and must also leave the airspace unchanged. Two data files cover encodings and line ends,
 * and random damage to one of them checks that the parser copes with arbitrary input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "aerotally/records/places/OpenAirReader.h"
#include "support/Degrees.h"
#include "support/TempDir.h"

namespace {

// One accepted airspace around the given lines.
OpenAirFile Area(const std::string& lines)
{
    return OpenAirReader::Parse("AC R\nAN Test\nV X=46:30:00 N 007:15:00 E\n" + lines + "\nDC 1\n");
}

// Keeps the order of the report, which is not always ascending.
std::vector<int> ProblemLines(const OpenAirFile& file)
{
    std::vector<int> lines;
    for (const ImportProblem& p : file.report.Problems())
        lines.push_back(p.line);
    return lines;
}

TEST(OpenAirReader, HeightsAndTheirUnits)
{
    // A number without a unit is in feet: 3000 gives 914 m. A flight level is hundreds of feet, so
    // FL95 is 9500 ft or 2895.6 m, rounded to 2896. Each case sets one limit, and the other stays
    // at its default of 0 or 99999.
    struct Case {
        const char* line;
        int floor;
        int ceiling;
    } cases[] = {
        {"AL FL95", 2896, 99999},        {"AL FL 95", 2896, 99999},      {"AL 1500ft", 457, 99999},
        {"AL 1500 FT AMSL", 457, 99999}, {"AL SFC", 0, 99999},           {"AL GND", 0, 99999},
        {"AH UNLIM", 0, 99999},          {"AH UNL", 0, 99999},           {"AH 2000m", 0, 2000},
        {"AH 2000 m", 0, 2000},          {"AL 3000 MSL", 914, 99999},  // the M of MSL is no unit
        {"AL 3000", 914, 99999},         {"AL 3000 m MSL", 3000, 99999},
    };
    for (const Case& c : cases) {
        const OpenAirFile file = Area(c.line);
        ASSERT_EQ(file.areas.size(), 1u) << c.line;
        EXPECT_EQ(file.areas[0].lower, c.floor) << c.line;
        EXPECT_EQ(file.areas[0].upper, c.ceiling) << c.line;
        EXPECT_TRUE(file.report.Empty()) << c.line << ": " << file.report.Text();
    }
}

TEST(OpenAirReader, HeightAboveGroundIsStoredAndListed)
{
    const OpenAirFile file = Area("AL 1000 m AGL");
    ASSERT_EQ(file.areas.size(), 1u);
    // The height is stored as if it were above sea level, 1000 m unchanged, and the report tells
    // the user about it.
    EXPECT_EQ(file.areas[0].lower, 1000);
    EXPECT_EQ(ProblemLines(file), std::vector<int>{4});
    EXPECT_NE(file.report.Text().find("Line 4: height above ground"), std::string::npos) << file.report.Text();
}

TEST(OpenAirReader, ClassesAndWhatIsStored)
{
    const OpenAirFile file = OpenAirReader::Parse("DC 5\n"  // before any airspace
                                                  "AC ctr\nV X=46:00:00 N 007:00:00 E\nDC 1\n"
                                                  "AC R\nDP 46:00:00 N 007:00:00 E\n"
                                                  "AC GP\nDC 2\n"                        // the centre of the first
                                                  "AC E\nDC 1\n"                         // counted, not stored
                                                  "AC A\nAN Only\nAL SFC\nAH FL100\n");  // counted, no boundary
    // All five AC lines count, whether stored or not.
    EXPECT_EQ(file.airspaceRecords, 5);
    ASSERT_EQ(file.areas.size(), 3u);
    EXPECT_EQ(file.areas[0].type, CDBAirspace::kCtr);
    EXPECT_EQ(file.areas[1].type, CDBAirspace::kRestricted);
    EXPECT_EQ(file.areas[2].type, CDBAirspace::kNoGliders);
    // The third airspace has no V line of its own, so its circle uses the centre set two airspaces
    // earlier. The radius is 2 nautical miles, 3704 m.
    const OpenAirSegment& carried = file.areas[2].segments.at(0);
    EXPECT_EQ(carried.main.lat, DegreesToSemicircles(46.0));
    EXPECT_EQ(carried.main.lon, DegreesToSemicircles(7.0));
    EXPECT_EQ(carried.radius, 3704);
    EXPECT_EQ(ProblemLines(file), (std::vector<int>{1, 9, 11}));
}

TEST(OpenAirReader, AnAirspaceOfAClassNotStoredIsOneLineOfTheReport)
{
    const OpenAirFile file = OpenAirReader::Parse("AC E\nAN Wide\nAL 2000 ft AGL\nAH FL95\n"
                                                  "DP 46:00:00 N 007:00:00 E\nDP 46:10:00 N 007:00:00 E\n"
                                                  "DP 46:10:00 N 007:10:00 E\nDP 46:00:00 N 007:10:00 E\n"
                                                  "AC G\nAN Uncontrolled\nV X=46:00:00 N 007:00:00 E\nDC 5\n"
                                                  "AC GP\nDC 1\n");
    EXPECT_EQ(file.airspaceRecords, 3);
    ASSERT_EQ(file.areas.size(), 1u);
    EXPECT_EQ(file.areas[0].type, CDBAirspace::kNoGliders);
    EXPECT_EQ(ProblemLines(file), (std::vector<int>{1, 9}));
    EXPECT_NE(file.report.Text().find("Line 9: airspace of class G ignored"), std::string::npos) << file.report.Text();
}

TEST(OpenAirReader, ArcsCirclesAndDirection)
{
    // The last arc starts a second airspace, which also receives the closing DC, so the first one
    // ends with exactly three segments.
    const OpenAirFile file = Area("DP 46:31:00 N 007:10:00 E\nV D=-\nDA 2.5,270,45\n"
                                  "DB 46:31:00 N 007:15:00 E,46:30:00 N 007:16:00 E\nAC D\nDA 1,0,179.99999999999");
    ASSERT_EQ(file.areas.size(), 2u);
    const auto& segments = file.areas[0].segments;
    ASSERT_EQ(segments.size(), 3u);
    const OpenAirSegment& byAngles = segments[1];
    EXPECT_EQ(byAngles.type, CDBAirspSeg::kArcAngles);
    // 2.5 nautical miles are 4630 m. Bearing 270 is stored as -90, because signed 32-bit
    // semicircles only reach from -180 to just under 180 degrees.
    EXPECT_EQ(byAngles.radius, 4630);
    EXPECT_EQ(byAngles.angle1, DegreesToSemicircles(-90.0));
    EXPECT_EQ(byAngles.angle2, DegreesToSemicircles(45.0));
    EXPECT_FALSE(byAngles.clockwise);
    EXPECT_EQ(byAngles.main.lat, DegreesToSemicircles(46.5));
    const OpenAirSegment& byPoints = segments[2];
    EXPECT_EQ(byPoints.type, CDBAirspSeg::kArcPoints);
    EXPECT_FALSE(byPoints.clockwise);
    EXPECT_EQ(byPoints.start.lat, DegreesToSemicircles(46.0 + 31.0 / 60.0));
    EXPECT_EQ(byPoints.end.lon, DegreesToSemicircles(7.0 + 16.0 / 60.0));
    // The mean of a minute of latitude and a minute of longitude at 46.5 N.
    EXPECT_NEAR(byPoints.radius, (1853 + 1277) / 2, 5);
    // A new airspace turns clockwise again; a bearing just under 180 degrees that rounds to
    // 2^31 semicircles is -180 degrees, not an overflow.
    const auto& next = file.areas[1].segments;
    ASSERT_EQ(next.size(), 2u);
    EXPECT_TRUE(next[0].clockwise);
    EXPECT_EQ(next[0].angle2, DegreesToSemicircles(-180.0));
    EXPECT_EQ(next[1].type, CDBAirspSeg::kCircle);
}

TEST(OpenAirReader, NumbersOutOfRangeAreRefusedWithTheirLine)
{
    // Each line breaks one limit, some by a single second and some with numbers too large for the
    // type. All must be refused whole: no segment, no height and no new centre may remain from
    // them.
    const std::string refused[] = {
        "DP 46:30:30.5 N 007:10:00 E",  // seconds with a fraction do not match
        "DP 91:00:00 N 007:10:00 E",
        "DP 90:00:01 N 007:10:00 E",
        "DP 46:00:00 N 180:00:01 E",
        "DP 46:60:00 N 007:10:00 E",
        "DP 46:00:60 N 007:10:00 E",
        "DP 46:00:99999999999999999999 N 007:10:00 E",
        "AL FL99999999999",
        "AL 99999999999999999999 m",
        "AH 400000 m",
        "DC 9999999999",
        "V X=46:30:00 N 999:00:00 E",
        "DA 1," + std::string(400, '9') + ",0",
    };
    for (const std::string& line : refused) {
        const OpenAirFile file = Area(line);
        EXPECT_EQ(ProblemLines(file), std::vector<int>{4}) << line << ": " << file.report.Text();
        ASSERT_EQ(file.areas.size(), 1u) << line;
        EXPECT_EQ(file.areas[0].segments.size(), 1u) << line;  // only the closing DC
        EXPECT_EQ(file.areas[0].lower, 0) << line;
        EXPECT_EQ(file.areas[0].upper, 99999) << line;
        EXPECT_EQ(file.areas[0].segments[0].main.lat, DegreesToSemicircles(46.5)) << line;
    }
    // The limits themselves are valid, so exactly 90 degrees south and 180 degrees west give no
    // report.
    const OpenAirFile edge = Area("DP 90:00:00 S 180:00:00 W");
    EXPECT_TRUE(edge.report.Empty()) << edge.report.Text();
}

TEST(OpenAirReader, LineEndsAndEncodings)
{
    // The bytes are read raw and decoded first, since the parser works on decoded text.
    const auto read = [](const char* name) {
        return OpenAirReader::Parse(
            text::DecodeText(ReadFileBytes(std::string(AEROTALLY_TEST_DATA) + "/records/" + name)));
    };
    const OpenAirFile lf = read("airspace-utf8-lf.oas");
    const OpenAirFile crlf = read("airspace-cp1252-crlf.oas");
    for (const OpenAirFile* file : {&lf, &crlf}) {
        EXPECT_EQ(file->airspaceRecords, 5);
        ASSERT_EQ(file->areas.size(), 3u);
        // The name is compared as UTF-8, so both files must decode to the same bytes whatever
        // their own encoding.
        EXPECT_EQ(file->areas[0].name, "Ch\xC3\xA2teau CTR");
        EXPECT_EQ(file->areas[0].upper, 914);
        EXPECT_EQ(file->areas[1].segments.size(), 4u);
        EXPECT_EQ(file->areas[2].segments.at(0).radius, 1852);  // the last line has no line end
        EXPECT_EQ(ProblemLines(*file), (std::vector<int>{11, 20, 28, 29, 24}));
    }
}

TEST(OpenAirReader, ReportListsFiftyProblemsThenCountsTheRest)
{
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "junk\r\n";
    const std::string report = OpenAirReader::Parse(lines).report.Text();
    // A search backwards from position 0 can only match at the very start, so this tests how the
    // report begins.
    EXPECT_EQ(report.rfind("Lines of the file that need attention:\r\nLine 1: not understood: 'junk'\r\n", 0), 0u);
    EXPECT_TRUE(report.ends_with("\r\nLine 50: not understood: 'junk'\r\n... and 10 more.")) << report;
    // Comment lines are no problem, and a report without problems has no heading either.
    EXPECT_EQ(OpenAirReader::Parse("* only a comment").report.Text(), "");
}

// Mutations of a valid file: nothing may crash or trip a sanitizer, and every problem names a
// line of the text it came from.
TEST(OpenAirReader, SurvivesMutatedFiles)
{
    const std::string valid = ReadFileBytes(std::string(AEROTALLY_TEST_DATA) + "/records/airspace-cp1252-crlf.oas");
    // The fixed seed repeats the same damage on each run, so a failing round can be found again by
    // its number.
    std::mt19937 random(38);
    // Gives an index from 0 to n - 1, so n must not be 0.
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = valid;
        // Four kinds of damage take turns, 1000 rounds each: changed bytes, a gap of up to 59
        // bytes, a cut end, and 3000 copies of one character from the format's own alphabet.
        switch (round % 4) {
        case 0:
            for (int flips = 0; flips < 5; ++flips)
                bytes[pick(bytes.size())] = static_cast<char>(pick(256));
            break;
        case 1: bytes.erase(pick(bytes.size()), pick(60)); break;
        case 2: bytes.resize(pick(bytes.size())); break;
        case 3: bytes.insert(pick(bytes.size()), std::string(3000, "DP 46:0,1 N\t"[pick(12)])); break;
        }
        const std::string decoded = text::DecodeText(bytes);
        // Lines are counted in the decoded text, the same text the parser numbers, because damaged
        // bytes may also add or remove line ends.
        const int lines = static_cast<int>(text::SplitLines(decoded).size());
        const OpenAirFile file = OpenAirReader::Parse(decoded);
        for (const ImportProblem& p : file.report.Problems()) {
            ASSERT_GE(p.line, 1) << round;
            ASSERT_LE(p.line, lines) << round;
        }
    }
}

}  // namespace
