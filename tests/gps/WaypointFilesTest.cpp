/*
 * Fills an IGCFile with a few waypoints, lets WaypointFiles write them as CUP, CompeGPS, GPX, KML
 * and an HTML distance table, and compares the bytes read back from a temporary folder. Add puts
 * waypoints into the driver and the writers take them from there, so waypoints added within one
 * test pile up and later writes see the earlier ones too. A fixed clock makes the GPX time stamp
 * predictable.
 */
#include "gps/WaypointFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/XmlDoc.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/TempDir.h"

namespace {

constexpr double kRad = 1.0 / 57.29577951308232;

class WaypointFilesTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    void Add(const std::string& name, double north, double east, int altitude, const std::string& description = "D")
    {
        m_driver.AddWaypoint(north * kRad, east * kRad, altitude, COleDateTime(0.0), name, description);
    }

    TempDir m_dir;
    IGCFile m_driver{"unused.igc"};
    // Built from m_driver, so it has to be declared after it.
    WaypointFiles m_files{m_driver};
    TestClock m_clock{1696939200.0};  // 2023-10-10 12:00:00 UTC
    // Declared after m_clock so that the scope ends before the clock it refers to is destroyed.
    ServiceScope<Clock> m_clockScope{m_clock};
};

TEST_F(WaypointFilesTest, CupAndCompeGpsLines)
{
    Add("A01", 45.5, -6.25, 1200, "say \"hi\"\r\nHFXX");
    // 0.99999999 of a degree is 59.9999994 minutes, which rounds to 60.000; the carry has to reach
    // the degrees, giving 4600.000S and not 4560.000S.
    Add("B02", -45.99999999, 6.0, -5);
    m_files.WriteCup(nullptr, Path("w.cup"), "creator");
    // Quotes are doubled and the line break inside the description is dropped, so HFXX cannot
    // start a line of its own. Degrees and minutes run together: 45.5 gives 45 and 30.000, hence
    // 4530.000N.
    EXPECT_EQ(ReadFileBytes(m_dir / "w.cup"), "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
                                              "\"say \"\"hi\"\"HFXX\",\"A01\",FR,4530.000N,00615.000W,1200.0m,1,,,,\r\n"
                                              "\"D\",\"B02\",FR,4600.000S,00600.000E,-5.0m,1,,,,\r\n");
    m_files.WriteCompeGpsWpt(nullptr, Path("w.wpt"), "creator");
    EXPECT_THAT(
        ReadFileBytes(m_dir / "w.wpt"),
        testing::HasSubstr("G  WGS 84\r\nU  1\r\nW  A01 A 45.5000000000\xBAN 6.2500000000\xBAW 27-MAR-62 00:00:00 "
                           "1200.000000 say \"hi\"HFXX\r\nw Waypoint,4,-1.0,0,0,1,5,7,0.0,0.0\r\n"));

    // A long name stops the writer; what came before stays in the file.
    Add("LONG", 46.0, 7.0, 0);
    EXPECT_THROW(m_files.WriteCup(nullptr, Path("w.cup"), ""), FileException);
    EXPECT_THAT(ReadFileBytes(m_dir / "w.cup"), testing::HasSubstr("\"B02\""));
    // A file that cannot be created is a failure, named after the operation.
    try {
        m_files.WriteCompeGpsWpt(nullptr, Path("missing/w.wpt"), "");
        ADD_FAILURE();
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Waypoint header write failed");
    }
}

TEST_F(WaypointFilesTest, GpxKmlAndDistanceTable)
{
    Add("A01", 46.0, 7.0, 1000);
    Add("B<2", 46.1, 7.0, 900);
    Add("C03", 46.0, 7.1, 800);
    m_files.WriteGpx(nullptr, Path("w.gpx"), "Aerotally-1.0");
    const std::string gpx = ReadFileBytes(m_dir / "w.gpx");
    EXPECT_THAT(gpx, testing::HasSubstr("version=\"1.1\" creator=\"Aerotally-1.0\""));
    EXPECT_THAT(gpx, testing::HasSubstr("<time>2023-10-10T12:00:00Z</time>"));
    // Each axis has its own minimum and maximum: the corner 46.1, 7.1 belongs to none of the three
    // waypoints.
    EXPECT_THAT(gpx,
                testing::HasSubstr(
                    "<bounds minlat=\"46.000000\" minlon=\"7.000000\" maxlat=\"46.100000\" maxlon=\"7.100000\"/>"));
    EXPECT_THAT(gpx, testing::HasSubstr("<wpt lat=\"46.100000\" lon=\"7.000000\">"));
    EXPECT_THAT(gpx, testing::HasSubstr("<ele>900.0</ele>"));

    // KML puts longitude before latitude, the reverse of the GPX attributes above.
    m_files.WriteKml(nullptr, Path("w.kml"), "");
    EXPECT_THAT(ReadFileBytes(m_dir / "w.kml"),
                testing::HasSubstr("<coordinates>7.100000,46.000000,800.000000</coordinates>"));

    // FromDegrees takes the longitude first. The table is measured on this grid: 0.1 degree north
    // is 11.1 km, and 0.1 degree east is 11.1 times cos 46, or 7.7 km.
    GridScope grid(LocalGrid::ForTask(LatLong::FromDegrees(7.0, 46.0), false));
    m_files.WriteHtmlDistances(nullptr, Path("w.htm"), "");
    const std::string page = ReadFileBytes(m_dir / "w.htm");
    EXPECT_THAT(page, testing::HasSubstr("<td class=r><b>B&lt;2</b></td>"));
    EXPECT_THAT(page, testing::HasSubstr(
                          "<tr><td class=r><b>A01</b></td><td>&nbsp;</td><td class=r>11.1</td><td class=r>7.7</td>"));
    int rows = 0;
    for (std::size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1))
        ++rows;
    // One heading row and one row for each of the three waypoints.
    EXPECT_EQ(rows, 4);
    // A document that cannot be saved is a failure too.
    EXPECT_THROW(m_files.WriteGpx(nullptr, Path("missing/w.gpx"), ""), FileException);
}

TEST_F(WaypointFilesTest, GpxAndKmlHoldOnlyValidUtf8OfXmlCharacters)
{
    // 19 bytes of letters, then "é" across the 20-byte cut; a description with control
    // characters and a Windows-1252 byte.
    Add(std::string(19, 'N') + "é", 46.0, 7.0, 1000, "Line\x01one\x0B\x1B[0m caf\xE9");
    // The é takes two bytes, so a plain cut at 20 would keep half of it; the whole letter goes.
    EXPECT_EQ(m_driver.m_Waypoints.back().name, std::string(19, 'N'));
    for (const char* name : {"w.gpx", "w.kml"}) {
        if (std::string_view(name) == "w.gpx")
            m_files.WriteGpx(nullptr, Path(name), "Creator\x02");
        else
            m_files.WriteKml(nullptr, Path(name), "");
        const std::string text = ReadFileBytes(m_dir / name);
        EXPECT_EQ(text::ValidUtf8(text), text) << name;
        EXPECT_EQ(text.find_first_of(std::string("\x01\x02\x0B\x1B", 4)), std::string::npos) << name;
        // Control characters vanish without a replacement, and the single byte E9 becomes the
        // two-byte é.
        EXPECT_THAT(text, testing::HasSubstr("Lineone[0m café")) << name;
        XmlDoc doc;
        EXPECT_TRUE(doc.Parse(text)) << doc.ErrorText();
    }
}

TEST_F(WaypointFilesTest, EmptyListsGiveEmptyFiles)
{
    m_files.WriteCup(nullptr, Path("w.cup"), "");
    EXPECT_EQ(ReadFileBytes(m_dir / "w.cup"), "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n");
    m_files.WriteKml(nullptr, Path("w.kml"), "");
    EXPECT_THAT(ReadFileBytes(m_dir / "w.kml"), testing::HasSubstr("<name>Waypoints</name>"));
    m_files.WriteGpx(nullptr, Path("w.gpx"), "");
    // Without waypoints there is no minimum or maximum, so the element carries no attributes.
    EXPECT_THAT(ReadFileBytes(m_dir / "w.gpx"), testing::HasSubstr("<bounds/>"));
}

}  // namespace
