/*
 * Checks the path of waypoints from a file into the database and on to an instrument. The parsers
 * are tried first on text alone, then ImportFile on sample files through a scripted file chooser,
 * and last the upload list built from stored rows. Parsing leaves names and altitudes as the file
 * has them, and the name rule is applied on the way into the database: ABC123 with altitude 1500
 * is parsed as such from a CompeGPS file but stored as ABC with 1230. Import returns the number of
 * waypoints taken, or -1 when the file is refused or none is chosen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PlaceFiles.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/places/WaypointFileReader.h"
#include "file/FileChooser.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/UTMGridRef.h"
#include "support/CompetitionFile.h"
#include "support/RefusedFiles.h"

namespace {

// A name of three letters and three digits is split: the letters stay as the name and the digits
// times ten give the altitude, so ABC123 becomes ABC at 1230. Other long names are replaced by a
// letter and two digits taken from the count of waypoints stored so far (0 gives B00, 99 gives
// B99, 100 gives C00), and the old name moves into the description. Short names are filled up with
// zeros. The text format is left as it is.
TEST(WaypointNameRule, ThreeCharacterNames)
{
    // The stored field is the count handed to the rule. It also numbers the description made up
    // when there is none, as in "Desc 3" for the waypoint A.
    struct Case {
        WaypointFormat format;
        const char* name;
        const char* description;
        std::optional<int> altitude;
        int stored;
        const char* storedName;
        const char* storedDescription;
        int storedAltitude;
    } cases[] = {
        {WaypointFormat::Gpx, "ABC123", "", std::nullopt, 0, "ABC", "Desc 0", 1230},
        {WaypointFormat::Gpx, "ABC123", "Top", 1302, 4, "ABC", "Top", 1302},       // "ele" wins
        {WaypointFormat::CompeGps, "ABC123", "Top", 1500, 0, "ABC", "Top", 1230},  // the name wins
        {WaypointFormat::Gpx, "TAKEOFF", "ignored", std::nullopt, 0, "B00", "TAKEOFF", 0},
        {WaypointFormat::Gpx, "GOAL1", "", std::nullopt, 1, "B01", "GOAL1", 0},
        {WaypointFormat::CompeGps, "TAKEOFF", "Launch", 900, 99, "B99", "TAKEOFF - Launch", 900},
        {WaypointFormat::Gpx, "LONGER", "", std::nullopt, 100, "C00", "LONGER", 0},
        {WaypointFormat::Gpx, "LONGER", "", std::nullopt, 101, "C01", "LONGER", 0},
        {WaypointFormat::Gpx, "A", "", std::nullopt, 3, "A00", "Desc 3", 0},
        {WaypointFormat::CompeGps, "AB", "x", 5, 0, "AB0", "x", 5},
        {WaypointFormat::Gpx, "AB12", "", std::nullopt, 0, "B00", "AB12", 0},
        {WaypointFormat::Text, "TAKEOFF", "", 7, 0, "TAKEOFF", "", 7},
    };
    for (const Case& c : cases) {
        WaypointEntry entry{1, c.name, c.description, {}, c.altitude};
        WaypointFileReader::ApplyNameRule(c.format, entry, c.stored);
        EXPECT_EQ(entry.name, c.storedName) << c.name << " " << c.stored;
        EXPECT_EQ(entry.description, c.storedDescription) << c.name;
        // An altitude that neither the file nor the name supplies stays empty, and is compared
        // here as 0.
        EXPECT_EQ(entry.altitude.value_or(0), c.storedAltitude) << c.name;
    }
}

// Every case places one good record before the broken one, which shows that an error costs just
// its own record and that the line number is counted from the start of the text.
TEST(WaypointFileReader, RecordsWithErrorsAreListedWithTheirLine)
{
    // The record strings are split before "E d t" because a hex escape takes in as many hex digits
    // as follow it: written in one piece, the E would be read as part of \xBA.
    struct Case {
        WaypointFile (*parse)(std::string_view);
        std::string record;
        const char* problem;
    } cases[] = {
        {WaypointFileReader::ParseCompeGps,
         "W  ABC A 46.5\xC2\xBAX 7.25\xC2\xBA"
         "E d t 100 D",
         "Bad latitude hemisphere."},
        {WaypointFileReader::ParseCompeGps,
         "W  ABC A nan\xC2\xBAN 7.25\xC2\xBA"
         "E d t 100 D",
         "Latitude is not a number."},
        {WaypointFileReader::ParseCompeGps,
         "W  ABC A 95\xC2\xBAN 7.25\xC2\xBA"
         "E d t 100 D",
         "Latitude is out of range."},
        {WaypointFileReader::ParseCompeGps,
         "W  ABC A 46.5\xC2\xBAN 7.25\xC2\xBA"
         "E d t 100",
         "Line ends before the altitude"},
        {WaypointFileReader::ParseText, "ABC>d>DD>46.5X>7.25E>0>100", "Latitude/Eastings is not a number."},
        {WaypointFileReader::ParseText, "ABC>d>DD>46.5N>7.25>0>100", "Longitude/Northings is not a number."},
        {WaypointFileReader::ParseText, "ABC>d>DD>46.5N>7.25E>0", "6 of 7 fields"},
        {WaypointFileReader::ParseText, "ABC>d>UTM>400000>5150000>61>100", "Zone is out of range."},
        {WaypointFileReader::ParseText, "ABC>d>DD>46.5N>7.25E>0>1e9", "Altitude is out of range."},
        {WaypointFileReader::ParseText, "ABC>d>DD>46.5N>7.25E>0>100>x", "Altitude is not a number."},
        {WaypointFileReader::ParseGpx, "<wpt lat='' lon='7'><name>A</name></wpt>", "Latitude is not present."},
        {WaypointFileReader::ParseGpx, "<wpt lat='46' lon='7'><ele>high</ele></wpt>", "Name is not present."},
    };
    for (const Case& c : cases) {
        const bool gpx = c.parse == WaypointFileReader::ParseGpx;
        const std::string text = gpx ? "<gpx>\n<wpt lat='1' lon='2'><name>OK</name></wpt>\n" + c.record + "\n</gpx>"
                                     : (c.parse == WaypointFileReader::ParseText ? "OK>o>DD>1N>2E>0>0\n"
                                                                                 : "W  OK A 1\xC2\xBAN 2\xC2\xBA"
                                                                                   "E d t 0 o\n") +
                                           c.record;
        const WaypointFile file = c.parse(text);
        ASSERT_EQ(file.entries.size(), 1u) << c.record;
        ASSERT_EQ(file.report.Count(), 1u) << c.record;
        EXPECT_EQ(file.report.Problems()[0].line, gpx ? 3 : 2) << c.record;
        EXPECT_NE(file.report.Problems()[0].problem.find(c.problem), std::string::npos)
            << c.record << ": " << file.report.Text();
    }
}

// One sample has Windows-1252 text with CRLF line ends, the other UTF-8 with LF. After DecodeText
// both must give the same UTF-8 strings, degree signs and accents included, and the same line
// numbers for the problems.
TEST(WaypointFileReader, CompeGpsReadsTheSameFromEitherEncoding)
{
    const WaypointFile ansi =
        WaypointFileReader::ParseCompeGps(text::DecodeText(ReadFileBytes(kPlaceFiles + "waypoints-cp1252-crlf.wpt")));
    const WaypointFile utf8 =
        WaypointFileReader::ParseCompeGps(text::DecodeText(ReadFileBytes(kPlaceFiles + "waypoints-utf8-lf.wpt")));
    for (const WaypointFile* file : {&ansi, &utf8}) {
        ASSERT_EQ(file->entries.size(), 2u);
        EXPECT_EQ(file->entries[0].name, "ABC123");
        EXPECT_EQ(file->entries[0].description, "Ch\xC3\xA2teau d'en haut");
        // The parser keeps the altitude of the record, 1500. The 1230 in the name ABC123 takes its
        // place later, when the file is imported.
        EXPECT_EQ(file->entries[0].altitude, 1500);
        EXPECT_NEAR(file->entries[0].position.ToDegrees().lat, 46.5, 1e-12);
        EXPECT_EQ(file->entries[1].altitude, 900);
        // The broken line is listed, and the "X  " line ends the file.
        ASSERT_EQ(file->report.Count(), 2u) << file->report.Text();
        EXPECT_EQ(file->report.Problems()[0].line, 6);
        EXPECT_EQ(file->report.Problems()[1].line, 7);
    }
}

// Event 1 belongs to the origin Valley, whose name is looked for in the upload title. Sample files
// go through the same ImportFile call as a user's choice, with the chooser answering in the user's
// place.
class WaypointFilesTest : public ::testing::Test {
protected:
    WaypointFilesTest()
    {
        file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (5, 40, 'Valley');"
                  "insert into tblEvent (evtPk, oriPk) values (1, 5); update tblCompetition set comWptAcc=3;");
    }
    int Import(const std::string& name)
    {
        // An empty name stands for a user who cancels: the chooser then answers with no file at
        // all, not with an empty path.
        chooser.Answer(name.empty() ? std::optional<std::string>() : std::optional<std::string>(name));
        CDBWaypt waypoints(file.db.get());
        waypoints.OpenAll();
        return waypoints.ImportFile("Import Waypoints", 1);
    }
    std::string Row(const std::string& name)
    {
        // Joins the four columns in the same order and with the same separator as Stored, so that
        // one comparison covers description, altitude and position.
        return file.Text("select trnComment || '|' || trnAltitude || '|' || trnLatitude || '|' || trnLongitude "
                         "from tblTurnpoint where trnName='" +
                         name + "'");
    }
    static std::string Stored(double lat, double lon, int altitude, const std::string& description)
    {
        // FromDegrees takes the longitude first, while Stored takes the latitude first. The
        // expected position goes through the same conversion to whole semicircles as the stored
        // one, so the two can be compared exactly.
        const Semicircles s = LatLong::FromDegrees(lon, lat).ToSemicircles();
        return text::Format("%s|%d|%d|%d", description, altitude, s.lat, s.lon);
    }

    // The order of these members matters: chooserScope refers to chooser, which has to be
    // constructed before it and destroyed after it.
    TestServices services;
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    CompetitionFile file;
};

// The limit of 16 << 20 is 16,777,216 bytes, the "16 MB" of the message. Each refusal has to
// return -1 and give its reason in a prompt, and the table must still be empty at the end.
TEST_F(WaypointFilesTest, FilesThatAreNoWaypointFilesAreRefusedUnread)
{
    for (const RefusedFile& refused : MakeRefusedFiles(file.dir.Path(), ".wpt", 16 << 20, "16 MB")) {
        EXPECT_EQ(Import(refused.path), -1) << refused.kind;
        EXPECT_EQ(services.prompt.Texts().back(), "Read Waypoints: " + refused.error) << refused.kind;
    }
    EXPECT_EQ(file.Text("select count(*) from tblTurnpoint"), "0");
}

TEST_F(WaypointFilesTest, GpxAddsThenEditsTheSameWaypoints)
{
    // Six waypoints are stored, numbered from 0. TAKEOFF comes third and is named B02, GOAL1
    // fourth and is named B03, and the sixth, which has no description, gets "Desc 5".
    EXPECT_EQ(Import(kPlaceFiles + "waypoints-utf8-lf.gpx"), 6);
    EXPECT_EQ(Row("ABC"), Stored(46.5, 7.25, 1230, "Desc 0"));
    EXPECT_EQ(Row("DEF"), Stored(46.5, 7.25, 1302, "Comment only"));
    EXPECT_EQ(Row("B02"), Stored(46.6, 7.3, 0, "TAKEOFF"));
    EXPECT_EQ(Row("B03"), Stored(46.7, 7.4, 0, "GOAL1"));
    EXPECT_EQ(Row("A00"), Stored(46.8, 7.5, 0, "Ch\xC3\xA2teau"));
    EXPECT_EQ(Row("AB0"), Stored(46.9, 7.6, 0, "Desc 5"));
    ASSERT_EQ(services.prompt.Texts().size(), 1u);
    const std::string report = services.prompt.Texts()[0];
    EXPECT_NE(report.find("Line 9: Latitude is not present. Longitude is not a number.: 'BAD'"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Line 10: Name is not present."), std::string::npos) << report;

    // Keys are part of the comparison, so a second import that deleted the rows and added them
    // again under new keys would fail. The count has to start at 0 again too, or TAKEOFF would no
    // longer find its row B02.
    const std::string before = file.Text("select group_concat(trnPk || trnName || trnComment, ',') from tblTurnpoint");
    EXPECT_EQ(Import(kPlaceFiles + "waypoints-utf8-lf.gpx"), 6);
    EXPECT_EQ(file.Text("select group_concat(trnPk || trnName || trnComment, ',') from tblTurnpoint"), before);
}

TEST_F(WaypointFilesTest, CompeGpsAndTextFiles)
{
    EXPECT_EQ(Import(kPlaceFiles + "waypoints-cp1252-crlf.wpt"), 2);
    EXPECT_EQ(Row("ABC"), Stored(46.5, 7.25, 1230, "Ch\xC3\xA2teau d'en haut"));
    EXPECT_EQ(Row("B01"), Stored(46.6, 7.3, 900, "TAKEOFF - Launch"));
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint where trnName='ZZZ'"), 0);

    // Drops the prompts of the first import, so that the single prompt counted below is that of
    // the text file.
    services.prompt.Clear();
    EXPECT_EQ(Import(kPlaceFiles + "waypoints-cp1252-crlf.txt"), 3);
    // ABC was stored by the import before this one, with 1230 and another description. The text
    // file edits that row.
    EXPECT_EQ(Row("ABC"), Stored(46.5, 7.25, 1234, "Top of the hill"));
    // The description is cut after 40 characters, and the report says so. The waypoint is stored
    // all the same and counts among the three.
    EXPECT_EQ(Row("LNG"), Stored(-46.1, -7.1, 50, "A description that is much longer than f"));
    // The lambda is called at once, so keep goes out of scope as soon as the position is worked
    // out, and the change to zone 32 is confined to that step.
    const LatLong utm = [] {
        const GridScope keep(LocalGrid::Current());
        UTMGridRef::SetZone(32);
        return LatLong(UTMGridRef(400000, 5150000));
    }();
    const Semicircles s = utm.ToSemicircles();
    EXPECT_EQ(Row("UTM"), text::Format("x|900|%d|%d", s.lat, s.lon));
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint where trnName in ('BAD', 'AFT')"), 0);
    ASSERT_EQ(services.prompt.Texts().size(), 1u);
    const std::string report = services.prompt.Texts()[0];
    EXPECT_NE(report.find("Line 3: Import Waypoint (BAD) Failed: Latitude/Eastings is not a number."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Line 4: Import Waypoint (LNG): Truncated: 'A description"), std::string::npos) << report;

    CDBWaypt waypoints(file.db.get());
    // A line starting with #eof ends the reading: the record after it is well formed, yet nothing
    // is taken.
    EXPECT_EQ(waypoints.ImportText("#eof>>>>>>\r\nNEW>x>DD>1N>1E>0>1\r\n", 1), 0);
}

TEST_F(WaypointFilesTest, TheExtensionChoosesTheReader)
{
    // The three files hold the same valid CompeGPS record, so a reader chosen by content would
    // take it. The extension in capitals shows that case does not matter.
    const std::filesystem::path cup = file.dir / "points.CUP";
    const std::filesystem::path kml = file.dir / "points.kml";
    const std::filesystem::path other = file.dir / "points.dat";
    for (const auto& path : {cup, kml, other})
        WriteFileBytes(path, "W  ABC A 46.5\xBAN 7.25\xBA"
                             "E d t 100 D\r\n");
    EXPECT_EQ(Import(cup.string()), 0);
    EXPECT_EQ(Import(kml.string()), 0);
    EXPECT_EQ(Import(other.string()), 0);
    // Cancelling gives -1 without a prompt, whereas an extension that is not read gives 0 and a
    // message: four calls, three texts.
    EXPECT_EQ(Import(""), -1);
    // Any other extension is named, with the ones that are read.
    EXPECT_EQ(services.prompt.Texts(),
              (std::vector<std::string>{"CUP import not yet implemented", "KML import not yet implemented",
                                        "'points.dat' was not read: waypoints are read from files ending in .wpt "
                                        "(CompeGPS), .gpx (GPS eXchange) or .txt (delimited text)."}));
    EXPECT_EQ(file.Number("select count(*) from tblTurnpoint"), 0);
}

TEST_F(WaypointFilesTest, UploadListInNameOrderAsInstrumentsGetIt)
{
    CDBWaypt waypoints(file.db.get());
    waypoints.OpenAll();
    // The minutes have more decimals than the instrument gets. The list holds 12.34567 as 12.346,
    // a difference of about 5.5e-6 degrees, which the tolerance of 1e-9 below would not let pass
    // if the rounding were left out.
    const double lat = 46.0 + 12.34567 / 60.0;
    // ZED is added before ABC, so finding ABC first in the list shows that it is ordered by name
    // and not by key.
    ASSERT_EQ(waypoints.AddWaypoint("ZED", "Last", LatLong::FromDegrees(7.0, lat), 800, 1, true), "added");
    ASSERT_EQ(waypoints.AddWaypoint("ABC", "First", LatLong::FromDegrees(7.5, 46.5), 1234, 1, true), "added");
    waypoints.Close();

    UploadDriver driver;
    const std::string title = CDBWaypt::BuildUploadList(file.db.get(), driver, 1);
    EXPECT_NE(title.find("Valley"), std::string::npos) << title;
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    EXPECT_EQ(driver.m_Waypoints[0].name, "ABC");
    EXPECT_EQ(driver.m_Waypoints[0].description, "First");
    EXPECT_EQ(driver.m_Waypoints[0].altitude, 1234);
    EXPECT_EQ(driver.m_Waypoints[1].name, "ZED");
    // The list holds latitudes in radians, hence the factor before comparing with degrees.
    EXPECT_NEAR(driver.m_Waypoints[1].latitude * LatLong::kDegreesPerRadian, 46.0 + 12.346 / 60.0, 1e-9);
    EXPECT_EQ(driver.m_Waypoints[1].time, COleDateTime(1989, 12, 31, 0, 0, 0));
}

}  // namespace
