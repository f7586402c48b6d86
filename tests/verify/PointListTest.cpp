/*
 * Checks how a list of points is written as text and read back, through strings, files and
 * streams. The text holds the list's date on the first line and then one line per point, with a
 * letter for its kind. Places are stored as degrees, so a reader may work on a different grid from
 * the writer. Reading stops with an error at a bad line and keeps the points already read.
 */
#include "TrackFixture.h"

#include "file/MemoryStream.h"
#include "support/TempDir.h"

namespace {

using PointListTest = TrackFixture;

}  // namespace

TEST_F(PointListTest, FileTextHasDegreesAltitudesAndFullTimes)
{
    PointList list;
    list.m_Date = COleDateTime(2016, 7, 3, 0, 0, 0);
    // FromDegrees takes the longitude first, while the line of text gives the latitude first, so
    // the two numbers swap places.
    list.Append(std::make_unique<Point>(LatLong::FromDegrees(-6.25, 45.5), 1200, COleDateTime(2016, 7, 3, 14, 5, 59)));
    EXPECT_EQ(list.ToText(), "03/07/2016\nX,45.500000000,-6.250000000,1200,03/07/2016 14:05:59\n");
}

TEST_F(PointListTest, EveryKindReadsBackTheSameWhateverTheGrid)
{
    Trackpts written;
    written.m_Date = COleDateTime(2016, 7, 3, 0, 0, 0);
    written.Append(std::make_unique<Point>(Place(-2500, 300), 0, COleDateTime(0.0)));
    written.Append(Fix(10.5, 20.25, 59, 1234, 1200));
    written.Append(Fix(-30000, 45000, 11 * 3600 + 59 * 60 + 59, -12, 0));  // 23:59:59
    const std::string text = written.ToText();

    // Read on another thread's grid: the places are the same, their grid numbers that grid's.
    GridScope otherGrid(LocalGrid::ForTask(LatLong::FromDegrees(7.5, 46.0), true));
    // The file is read into the base list type, so the kinds of point must come back from the
    // letters and not from the list.
    PointList read;
    std::string error;
    ASSERT_TRUE(read.FromText(text, &error)) << error;
    EXPECT_EQ(read.m_Date, written.m_Date);
    ASSERT_EQ(read.GetCount(), 3);
    const Point* w = written.GetFirstPoint();
    // Both lists are walked in step, which relies on the count asserted above: a longer read list
    // would run w into null.
    for (const Point* r = read.GetFirstPoint(); r != nullptr; r = r->GetNext(), w = w->GetNext()) {
        EXPECT_EQ(r->GetTypeChar(), w->GetTypeChar());
        EXPECT_EQ(r->IsTrackPoint(), w->IsTrackPoint());
        // Positions are in radians. Nine decimals of a degree leave an error of at most 5e-10
        // degrees, about 9e-12 radians, well inside the tolerance.
        EXPECT_NEAR(r->GetPosition().x, w->GetPosition().x, 1e-10);
        EXPECT_NEAR(r->GetPosition().y, w->GetPosition().y, 1e-10);
        EXPECT_EQ(r->GetAlt(), w->GetAlt());
        EXPECT_EQ(r->GetTime().Format("%Y-%m-%d %H:%M:%S"), w->GetTime().Format("%Y-%m-%d %H:%M:%S"));
        EXPECT_NEAR(r->GetGridRef().x, TMGridRef(r->GetPosition()).x, 1e-6);
    }
    // A fix read back has the defaults for what the line does not hold.
    const auto* fix = static_cast<const TrackPoint*>(read.GetFirstPoint()->GetNext());
    EXPECT_EQ(fix->m_BaroAltitude, 0);
    EXPECT_EQ(fix->m_LaunchDistance, -1.0);
    EXPECT_EQ(read.ToText(), text);
}

TEST_F(PointListTest, EndLetterEndsTheList)
{
    PointList list;
    // The letter z ends the list, so the well-formed point after it is not read, and that still
    // counts as success.
    EXPECT_TRUE(list.FromText("25/12/2017\nz,\nX,45,6,0,25/12/2017 10:00:00\n"));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.m_Date, COleDateTime(2017, 12, 25, 0, 0, 0));
    // The carriage return must be dropped from the end of each line, or the strict time pattern
    // would refuse the last field.
    EXPECT_TRUE(list.FromText("25/12/2017\r\nf,45,6,0,25/12/2017 10:00:00\r\n"));  // CR LF lines
    EXPECT_EQ(list.GetCount(), 1);

    PointList undated;  // an invalid date writes as an empty line and reads back so
    undated.m_Date.SetStatus(COleDateTime::invalid);
    PointList read;
    EXPECT_TRUE(read.FromText(undated.ToText()));
    EXPECT_FALSE(read.m_Date.IsValid());
}

TEST_F(PointListTest, MalformedInputIsReportedAndKeepsWhatCameBefore)
{
    struct Case {
        const char* text;
        int kept;
        const char* error;
    };
    // Line numbers count the date line as 1. Text that cannot be parsed is quoted in the message,
    // while the latitude 95 parses, fails its range check and is shown as a bare number. A bad
    // date stops the reading before the first point.
    const Case cases[] = {
        {"25/12/2017\nf,45,6,0,25/12/2017 10:00:00\nq,45,6,0,25/12/2017 10:00:00\n", 1,
         "Line 3: Unknown point kind 'q'"},
        {"25/12/2017\nf,45,6,0,25/12/2017 10:00:00\nf,45,abc,0,25/12/2017 10:00:00\n", 1,
         "Line 3: Bad longitude \"abc\""},
        {"25/12/2017\nf,95,6,0,25/12/2017 10:00:00\n", 0, "Line 2: Bad latitude 95"},
        {"25/12/2017\nf,45,6,0\n", 0, "Line 2: Missing time"},
        {"25/12/2017\nf,45,6,0,25/12/17 10:00\n", 0, "Line 2: Bad time \"25/12/17 10:00\""},
        {"25/12/2017\nf,45,6,0,25/12/2017 10:00:00,7\n", 0, "Line 2: Unexpected field"},
        {"25/12/2017\nf45,6\n", 0, "Line 2: Bad point line"},
        {"12/25/2017\nf,45,6,0,25/12/2017 10:00:00\n", 0, "Bad date \"12/25/2017\""},
    };
    for (const Case& c : cases) {
        PointList list;
        std::string error;
        EXPECT_FALSE(list.FromText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(list.GetCount(), c.kept) << c.text;
    }
}

TEST_F(PointListTest, FilesThroughStreams)
{
    TempDir dir;
    Trackpts track = Straight(3);
    track.m_Date = COleDateTime(2016, 7, 3, 0, 0, 0);
    const std::string path = (dir / "task.pts").string();
    ASSERT_TRUE(track.Save(path));
    // Compares raw bytes, so a translation of line ends on saving would fail here.
    EXPECT_EQ(ReadFileBytes(path), track.ToText());

    const PointList read(path);
    EXPECT_EQ(read.GetCount(), 3);
    EXPECT_EQ(read.ToText(), track.ToText());

    PointList missing;
    std::string error;
    EXPECT_FALSE(missing.Load((dir / "none.pts").string(), &error));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_FALSE(error.empty());
    // Save does not create missing folders; it returns false.
    EXPECT_FALSE(track.Save((dir / "no" / "folder.pts").string()));

    MemoryStream out;
    track.Write(out);
    EXPECT_EQ(out.Device().Output(), track.ToText());
    // The text has no end letter, so the end of the input has to finish the list.
    MemoryStream in(track.ToText());
    PointList streamed;
    EXPECT_TRUE(streamed.Read(in));
    EXPECT_EQ(streamed.GetCount(), 3);
}
