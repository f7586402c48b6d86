/*
 * Checks the KML that KmlDoc produces: its coordinate text, its node tree and its saved files.
 * Coordinates are appended to strings the caller owns, a flat one and a raised one, and Tuples
 * splits them again for counting. Tests that work with grid positions set up a GridScope before
 * they make the first position. A saved archive is read back with libzip through ReadZipEntry and
 * compared with the text the document itself gives.
 */
#include <zip.h>

#include <cmath>

#include <gtest/gtest.h>

#include "file/KmlDoc.h"
#include "geodesy/FormatException.h"
#include "geodesy/LocalGrid.h"
#include "support/Degrees.h"
#include "support/TempDir.h"

namespace {

// Relies on the blank that ends each tuple, the last one too: for "a b " the start moves from 0 to
// 2 to 4, and 4 is the size, which ends the loop.
std::vector<std::string> Tuples(const std::string& text)
{
    std::vector<std::string> tuples;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t blank = text.find(' ', start);
        tuples.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return tuples;
}

// Sets *entries only once the archive has opened, so callers give it a value first. A name that is
// not in the archive yields an empty string.
std::string ReadZipEntry(const std::string& path, const char* name, zip_int64_t* entries)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree, so a badly written file
    // fails here instead of being read leniently.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr)
        return "not a zip archive";
    *entries = zip_get_num_entries(archive, 0);
    zip_stat_t stat;
    zip_file_t* file = zip_stat(archive, name, 0, &stat) == 0 ? zip_fopen(archive, name, 0) : nullptr;
    std::string content;
    if (file != nullptr) {
        content.resize(stat.size);
        // Cuts the buffer from the size the archive states to the number of bytes really read.
        content.resize(static_cast<std::size_t>(zip_fread(file, content.data(), content.size())));
        zip_fclose(file);
    }
    zip_close(archive);
    return content;
}

}  // namespace

TEST(KmlDoc, CoordinateTuples)
{
    std::string text;
    KmlDoc::AppendCoordinate(Deg(7.25, 46.5), text, 1200);
    KmlDoc::AppendCoordinate(Deg(-0.5, -12.125), text, -3);
    EXPECT_EQ(text, "7.250000,46.500000,1200 -0.500000,-12.125000,-3 ");

    GridScope scope(LocalGrid::ForTask(Deg(7.25, 46.5), false));
    std::string flat, raised;
    KmlDoc::AddLineString(TMGridRef(Deg(7.25, 46.5)), TMGridRef(Deg(7.5, 46.0)), flat, raised, 900);
    // The flat text gets height 10 whatever altitude is passed; only the raised text carries the
    // 900.
    EXPECT_EQ(flat, "7.250000,46.500000,10 7.500000,46.000000,10 ");
    EXPECT_EQ(raised, "7.250000,46.500000,900 7.500000,46.000000,900 ");
    // A position that is not finite must raise an exception and never reach the coordinate text.
    EXPECT_THROW(KmlDoc::AppendPoint2d3d(TMGridRef(HUGE_VAL, 0), flat, raised, 1), FormatException);
}

TEST(KmlDoc, CirclesAndArcs)
{
    GridScope scope(LocalGrid::ForTask(Deg(7.25, 46.5), false));
    const TMGridRef centre(Deg(7.25, 46.5));
    struct Case {
        double radius;
        std::size_t tuples;
    };
    // The counts fit 51 plus one for each whole 200 m of the radius rounded to a metre: 199.4
    // becomes 199 and gives 51, 199.5 becomes 200 and gives 52, 1000 gives 51 + 5 = 56.
    for (const Case c : {Case{400, 53}, Case{150, 51}, Case{199.4, 51}, Case{199.5, 52}, Case{1000, 56}}) {
        std::string flat, raised;
        KmlDoc::AddCircle(centre, c.radius, flat, raised, 1500);
        const std::vector<std::string> points2d = Tuples(flat);
        const std::vector<std::string> points3d = Tuples(raised);
        // An ASSERT, because front() and back() below need at least one tuple.
        ASSERT_EQ(points2d.size(), c.tuples) << c.radius;
        ASSERT_EQ(points3d.size(), c.tuples);
        // The ring is closed: its last point repeats the first, digit for digit.
        EXPECT_EQ(points2d.front(), points2d.back());
        for (const std::string& tuple : points2d)
            EXPECT_TRUE(tuple.ends_with(",10")) << tuple;
        for (const std::string& tuple : points3d)
            EXPECT_TRUE(tuple.ends_with(",1500")) << tuple;
    }

    // A quarter turn clockwise from north ends due east.
    std::string flat, raised, east;
    KmlDoc::AddArc(centre, TMGridRef(centre.x, centre.y + 10000), M_PI / 2, flat, raised, 0);
    KmlDoc::AddPlacemarkPoint(TMGridRef(centre.x + 10000, centre.y), east, 0);
    const std::vector<std::string> points = Tuples(raised);
    // The radius is 10000 m, so the count is 51 + 10000 / 200 = 101: a quarter turn gets as many
    // points as the rule above gives for a whole circle.
    EXPECT_EQ(points.size(), 101u);
    // Tuples drops the blank that ends a coordinate, so it is put back before comparing.
    EXPECT_EQ(points.back() + " ", east);
    // stod starts after the first comma and stops at the second, which leaves the latitude. 10000
    // m at 111200 m a degree is 0.0899, so about 46.5899 is expected, within roughly 111 m.
    EXPECT_NEAR(std::stod(points.front().substr(points.front().find(',') + 1)), 46.5 + 10000 / 111200.0, 0.001);
}

TEST(KmlDoc, TaskSkeletonMatchesExpectedFile)
{
    KmlDoc doc;
    const XmlNode folder = doc.InitTask("Task 3 & finals");
    ASSERT_TRUE(doc.Cylinders2d() && doc.Cylinders3d() && doc.RouteFolder());
    // Added before ToText runs, so the text compared below is taken with this placemark in the
    // route folder.
    doc.RouteFolder().AddChild("Placemark").AddChild("name", "TP1");
    EXPECT_EQ(folder.FirstChild("name").Text(), "Task 3 & finals");
    EXPECT_EQ(doc.ToText(), ReadFileBytes(AEROTALLY_TEST_DATA "/file/task.kml"));
}

TEST(KmlDoc, PilotStylesAndNetworkLinks)
{
    KmlDoc pilots;
    pilots.AddPilotStyles("Live");
    std::vector<std::string> ids;
    for (XmlNode style = pilots.PilotPositions().FirstChild("Style"); style; style = style.NextSibling("Style"))
        ids.push_back(style.Element()->Attribute("id"));
    // Stops the test here if styles are missing, since index 19 is read below.
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids[0], "online");
    EXPECT_EQ(ids[3], "landed");
    EXPECT_EQ(ids[19], "bearing15");
    EXPECT_TRUE(pilots.PilotPositions()
                    .FirstChild("Style")
                    .FirstChild("IconStyle")
                    .FirstChild("Icon")
                    .FirstChild("href")
                    .Text()
                    .ends_with("/mapfiles/kml/shapes/airports.png"));
    EXPECT_EQ(pilots.LinesToGround().FirstChild("name").Text(), "Lines to Ground");

    KmlDoc links;
    const XmlNode folder = links.AddNetworkLinks("Live", "https://example.org/live", false);
    const XmlNode task = folder.FirstChild("NetworkLink");
    EXPECT_EQ(task.FirstChild("Link").FirstChild("href").Text(), "https://example.org/live/feed_task.kmz");
    EXPECT_EQ(task.FirstChild("Link").FirstChild("refreshInterval").Text(), "600");
    EXPECT_EQ(task.NextSibling("NetworkLink").FirstChild("Link").FirstChild("href").Text(),
              "https://example.org/live/feed_live.kmz");
    EXPECT_EQ(KmlDoc::GetLiveName(true), "live.kml");
}

TEST(KmlDoc, SavesKmzArchiveAndPlainKml)
{
    TempDir dir;
    KmlDoc doc;
    doc.InitTask("Sölden");
    const KmlDoc copy(doc);  // copies serve for saving

    const std::string kmz = (dir / "task.kmz").string();
    // The path already holds something that is no archive, so Save has to replace it and not add
    // to it.
    WriteFileBytes(kmz, "old content");
    copy.Save(kmz, false);
    zip_int64_t entries = 0;
    const std::string kml = ReadZipEntry(kmz, "doc.kml", &entries);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(kml, doc.ToKmzText());
    // Pins the layout of the archived text: CRLF line ends, one tab for each level, and the umlaut
    // as plain UTF-8 instead of a character reference.
    EXPECT_NE(kml.find("\r\n\t<Document>\r\n\t\t<Folder>\r\n\t\t\t<name>Sölden</name>\r\n"), std::string::npos) << kml;

    const std::string plain = (dir / "task.kml").string();
    doc.Save(plain, true);
    EXPECT_EQ(ReadFileBytes(plain), doc.ToText());
}
