/*
 * Tests CDBAirspace's file import and export against a scratch competition database with scripted
 * user answers. A test queues the reply to the replace question, then calls Import or Export,
 * which queue the file path themselves and run the operation on a fresh CDBAirspace. Results are
 * judged from three sides: the returned count, the database rows and the texts the prompt
 * recorded. The second event serves as a bystander that an import must leave alone, or as the
 * target that receives what the first event exported.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "PlaceFiles.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "file/FileChooser.h"
#include "file/XmlDoc.h"
#include "support/CompetitionFile.h"
#include "support/RefusedFiles.h"

namespace {

class AirspaceFilesTest : public ::testing::Test {
protected:
    // Gives both events one airspace with one segment, so an import into either has something to
    // replace. The radii differ, 500 and 600, so rows of one event can't pass for those of the
    // other.
    AirspaceFilesTest()
    {
        file.Exec(
            "insert into tblOrigin (oriPk, natPk, oriName) values (5, 40, 'Valley');"
            "insert into tblEvent (evtPk, oriPk) values (1, 5), (2, 5); update tblCompetition set comWptAcc=10;"
            "insert into tblAirspace (aspPk, evtPk, aspName, aspType) values (1, 1, 'Old', 3), (2, 2, 'Other', 3);"
            "insert into tblAirspaceSeg (aspPk, assType, assRadius) values (1, 2, 500), (2, 2, 600);");
    }
    // Returns what ImportFile returns: the number of airspaces stored, 0 when the file holds none,
    // -1 when it was cancelled, refused or could not be stored. The same in.oas is rewritten on
    // each call, so the text of an earlier import is gone.
    int Import(const std::string& text, int event = 1)
    {
        const std::filesystem::path path = file.dir / "in.oas";
        WriteFileBytes(path, text);
        chooser.Answer(path.string());
        CDBAirspace airspace(file.db.get());
        return airspace.ImportFile("Import Airspace", event);
    }
    // The extension in the name selects the format. What comes back is the bytes found at the
    // chosen path, not anything ExportFile reports.
    std::string Export(const std::string& name, int event = 1)
    {
        const std::filesystem::path path = file.dir / name;
        chooser.Answer(path.string());
        CDBAirspace airspace(file.db.get());
        airspace.ExportFile("Export Airspace", event);
        return ReadFileBytes(path);
    }
    // The event's rows without their keys, one line per airspace and per segment.
    std::string Rows(int event)
    {
        std::string out;
        // The left join keeps an airspace that has no segments as a row of its own. Ordering by
        // key gives the order of storing, while the keys themselves stay out of the text because
        // importing the same file again may assign new ones.
        auto rows = file.db->Query(
            "select a.aspName, a.aspType, a.aspLower, a.aspUpper, s.assType, s.assRadius, s.assLat, s.assLon, "
            "s.assLat1, s.assLon1, s.assLat2, s.assLon2, s.assAngle1, s.assAngle2, s.assClockwise "
            "from tblAirspace a left join tblAirspaceSeg s on s.aspPk=a.aspPk where a.evtPk=? order by a.aspPk, "
            "s.assPk",
            {event});
        while (rows->Next()) {
            for (int column = 0; column < rows->ColumnCount(); ++column)
                out += rows->Get(column).AsText() + " ";
            out += "\n";
        }
        return out;
    }

    TestServices services;
    ScriptedFileChooser chooser;
    // Built from chooser, so it has to be declared after it: members are initialised in order of
    // declaration and destroyed in reverse.
    ServiceScope<FileChooser> chooserScope{chooser};
    CompetitionFile file;
};

TEST_F(AirspaceFilesTest, ImportReplacesTheEventsAirspaceWhateverTheLineEnds)
{
    const std::string other = Rows(2);
    // Five airspace records, three of them stored, in place of the event's.
    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(Import(ReadFileBytes(kPlaceFiles + "airspace-utf8-lf.oas")), 3);
    const std::string fromLf = Rows(1);
    EXPECT_EQ(file.Number("select count(*) from tblAirspace where evtPk=1"), 3);
    EXPECT_EQ(file.Number("select count(*) from tblAirspace where aspName='Old'"), 0);
    // Segments carry no event, so they are looked up by the old airspace's key. Rows starts from
    // the airspaces and would not show segments left behind.
    EXPECT_EQ(file.Number("select count(*) from tblAirspaceSeg where aspPk=1"), 0);
    EXPECT_EQ(Rows(2), other);
    EXPECT_EQ(file.Text("select aspName from tblAirspace where evtPk=1 order by aspPk limit 1"), "Ch\xC3\xA2teau CTR");
    // The question, then one report, every problem with its line; the ignored airspace's
    // boundary is not one more.
    ASSERT_EQ(services.prompt.Texts().size(), 2u);
    EXPECT_TRUE(services.prompt.Texts()[0].starts_with("The event already has 1 airspaces; the file holds 3."));
    const std::string report = services.prompt.Texts()[1];
    for (const char* expected : {"Line 11: height above ground", "Line 20: airspace of class E ignored",
                                 "Line 28: not understood", "Line 24: airspace without"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << " in " << report;
    EXPECT_EQ(report.find("Line 22"), std::string::npos) << report;

    // The event now holds the three airspaces just imported, so replacing them needs another Yes.
    // Equal rows then show that both encodings and both line ends store the same names and shapes.
    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(Import(ReadFileBytes(kPlaceFiles + "airspace-cp1252-crlf.oas")), 3);
    EXPECT_EQ(Rows(1), fromLf);
}

TEST_F(AirspaceFilesTest, FilesThatAreNoAirspaceFilesAreRefusedUnread)
{
    // The size limit handed over is 32 << 20, or 33554432 bytes, which the message calls 32 MB. No
    // Yes is queued although the event has an airspace: the refusal comes before any question of
    // replacing it.
    for (const RefusedFile& refused : MakeRefusedFiles(file.dir.Path(), ".oas", 32 << 20, "32 MB")) {
        chooser.Answer(refused.path);
        EXPECT_EQ(CDBAirspace(file.db.get()).ImportFile("Import Airspace", 1), -1) << refused.kind;
        EXPECT_EQ(services.prompt.Texts().back(), "Read Airspace: " + refused.error) << refused.kind;
    }
    EXPECT_EQ(file.Text("select group_concat(aspName) from tblAirspace where evtPk=1"), "Old");
}

TEST_F(AirspaceFilesTest, AFailedImportKeepsThePreviousAirspace)
{
    const std::string before = Rows(1);
    const std::string circle = "V X=46:00:00 N 007:00:00 E\nDC 1\n";
    // The name of 256 letters sits in the last of three airspaces, so the refusal has to undo
    // whatever was done for the two before it, and the removal of the old airspace as well.
    const std::string longName =
        "AC A\n" + circle + "AC B\n" + circle + "AC C\nAN " + std::string(256, 'x') + "\n" + circle;

    // No path has been queued for the chooser, which counts as the user cancelling. That leaves no
    // message, as the count of texts below confirms.
    CDBAirspace airspace(file.db.get());
    EXPECT_EQ(airspace.ImportFile("Import Airspace", 1), -1);  // cancelled
    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(Import(longName), -1);
    EXPECT_EQ(Import("* nothing here\nAC E\nDP 46:00:00 N 007:00:00 E\n"), 0);
    EXPECT_EQ(Import(""), 0);
    EXPECT_EQ(Rows(1), before);

    const std::vector<std::string> shown = services.prompt.Texts();
    // Only the import with the long name asks its question; the two files without a usable
    // airspace go straight to their report. One question and three reports make four, and the
    // assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(shown.size(), 4u);  // the question first
    EXPECT_NE(shown[1].find("could not be stored"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("CHECK"), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("holds no airspace"), std::string::npos) << shown[2];
    EXPECT_NE(shown[2].find("Line 2: airspace of class E"), std::string::npos) << shown[2];
    EXPECT_NE(shown[3].find("holds no airspace"), std::string::npos) << shown[3];
}

TEST_F(AirspaceFilesTest, ExportWritesOpenAirOrKmlByTheExtensionAsTyped)
{
    services.prompt.Answer(PromptAnswer::Yes);
    Import("AC R\nAN Zone\nAL 457 m\nAH UNLIM\nV X=46:00:00 N 007:00:00 E\nDC 1.6199\n"
           "AC P\nAN Square\nAL SFC\nAH 2000 m\nDP 46:00:00 N 007:00:00 E\nDP 46:01:00 N 007:00:00 E\n"
           "DP 46:01:00 N 007:01:00 E\n");
    // Sets a type that the KML description shows as "-", so the fallback for the class is covered
    // next to a plain class R.
    file.Exec("update tblAirspace set aspType=16 where aspName='Square'");

    const std::string openAir = Export("out.oas");
    EXPECT_EQ(openAir.rfind("* Exported by Aerotally\r\n", 0), 0u) << openAir;
    // The heights come out in feet: 457 m / 0.3048 is 1499.3, written as 1499. The first string
    // spans several lines and so fixes their order as well as their CRLF ends.
    for (const char* line :
         {"\r\nAC R\r\nAN Zone\r\nAL 1499 FT\r\nAH UNLIM\r\n", "DC 1.6199\r\n", "DP 46:01:00 N 007:01:00 E\r\n"})
        EXPECT_NE(openAir.find(line), std::string::npos) << line << " in " << openAir;

    XmlDoc kml;
    ASSERT_TRUE(kml.Parse(Export("out.kml")));
    const XmlNode folder = kml.Root().FirstChild("Document").FirstChild("Folder");
    EXPECT_EQ(folder.FirstChild("name").Text(), "Airspace");
    const XmlNode zone = folder.FirstChild("Placemark");
    EXPECT_EQ(zone.FirstChild("description").Text(), "Class R, 457 m - 99999 m");
    EXPECT_EQ(zone.FirstChild("LineString").FirstChild("coordinates").Text(),
              "7.000000,46.000000,0.000000 7.000000,46.000000,0.000000");
    const XmlNode square = zone.NextSibling("Placemark");
    EXPECT_EQ(square.FirstChild("description").Text(), "Class -, 0 m - 2000 m");
    const XmlNode line = square.FirstChild("LineString");
    EXPECT_EQ(line.FirstChild("altitudeMode").Text(), "clampToGround");
    // KML puts longitude before latitude, and 46:01:00 becomes 46 + 1/60 = 46.016667. Three
    // vertices give four points, because the first is repeated to close the outline.
    EXPECT_EQ(line.FirstChild("coordinates").Text(),
              "7.000000,46.000000,0.000000 7.000000,46.016667,0.000000 7.016667,46.016667,0.000000 "
              "7.000000,46.000000,0.000000");

    EXPECT_EQ(Export("out.KML"), "");
    EXPECT_EQ(chooser.Titles().back(), "Export Airspace");
}

TEST_F(AirspaceFilesTest, ArcsInBothDirectionsSurviveExportAndImport)
{
    // Both answers are queued ahead: one for replacing the airspace of event 1, the other for
    // event 2 when the exported file is read back.
    services.prompt.Answer(PromptAnswer::Yes);
    services.prompt.Answer(PromptAnswer::Yes);
    Import("AC Q\nAN Arcs\nAL FL50\nAH FL100\n"
           "DP 46:00:00 N 007:00:00 E\nV X=46:00:00 N 007:03:00 E\nDB 46:00:00 N 007:01:00 E,46:00:00 N 007:05:00 E\n"
           "DP 46:00:00 N 007:06:00 E\nV D=-\nV X=46:01:00 N 007:03:00 E\n"
           "DB 46:01:00 N 007:06:00 E,46:01:00 N 007:00:00 E\n"
           "AC A\nAN Circle\nV X=46:10:00 N 007:00:00 E\nDC 2\n");
    Import(Export("out.oas"), 2);

    // Reads the values as integers so that they can be compared with a tolerance, which the text
    // from Rows does not allow. The column order matters: the loop below picks its tolerance by
    // index.
    const auto rows = [&](int event) {
        std::vector<std::vector<long long>> out;
        auto r = file.db->Query("select a.aspType, a.aspLower, a.aspUpper, s.assType, s.assClockwise, s.assRadius, "
                                "s.assLat, s.assLon, s.assLat1, s.assLon1, s.assLat2, s.assLon2 from tblAirspace a "
                                "join tblAirspaceSeg s on s.aspPk=a.aspPk where a.evtPk=? order by a.aspPk, s.assPk",
                                {event});
        while (r->Next()) {
            out.emplace_back();
            for (int column = 0; column < r->ColumnCount(); ++column)
                out.back().push_back(r->Get(column).AsInt());
        }
        return out;
    };
    const auto original = rows(1);
    const auto again = rows(2);
    // The first airspace gives vertex, arc, vertex, arc, and the circle is the fifth row. The arcs
    // are therefore rows 1 and 3, whose directions are checked at the end.
    ASSERT_EQ(original.size(), 5u);
    ASSERT_EQ(again.size(), original.size());
    // Vertices and centres come back to the second; arc ends were moved onto their circle.
    constexpr long long kSecond = 3314;  // semicircles
    for (size_t row = 0; row < original.size(); ++row) {
        for (size_t column = 0; column < 5; ++column)
            EXPECT_EQ(again[row][column], original[row][column]) << row << "/" << column;
        EXPECT_NEAR(static_cast<double>(again[row][5]), static_cast<double>(original[row][5]), 3.0) << row;
        // Columns 6 and 7, the vertex or centre, must match exactly. Columns 8 to 11, the arc
        // ends, may differ by two seconds, 6628 semicircles.
        for (size_t column = 6; column < original[row].size(); ++column)
            EXPECT_NEAR(static_cast<double>(again[row][column]), static_cast<double>(original[row][column]),
                        column < 8 ? 0 : 2 * kSecond)
                << row << "/" << column;
    }
    // Without these two checks the comparison would also pass if import gave both arcs the same
    // direction, since both sides would then agree. The "V D=-" line ahead of the second arc is
    // what turns it counterclockwise.
    EXPECT_EQ(original[1][4], 1);  // clockwise
    EXPECT_EQ(original[3][4], 0);
}

}  // namespace
