// The task form's track exports over a competition file: the flown tracks as IGC, KML and CSV,
// and the climb-rate by ground-speed table.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <numeric>
#include <sstream>

#include "TaskFolderFixture.h"
#include "aerotally/publish/TaskTrackOps.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/RecordedProgress.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Splits at line feeds only, so lines of a CR LF file keep their carriage return, and the checks
// below expect it. A final line feed gives no extra empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Each test puts tracks in the task's folder, marks in tblResult who has flown, runs an export and
// reads the files it left. Whether a pilot is exported depends on both the track and the result,
// so a test has to set up the two.
class TaskTrackOpsTest : public TaskFolderFixture {
protected:
    TaskTrackOpsTest() { task.OpenOne(kTask); }

    // The fixes of a stored track as the exports read it.
    int FixesOf(const std::string& path, int minInterval)
    {
        IGCFile read(path);
        // A failed load is reported with its path but does not stop the test; the count then
        // covers whatever was read.
        EXPECT_TRUE(read.Load({.minInterval = minInterval})) << path;
        return read.GetFlight().GetCount();
    }

    CDBTask task{db};
    RecordedProgress progress;
    // Declared last because it is built from the members above it, and members are initialised in
    // the order of declaration.
    TaskTrackOps ops{*db, folder, tracks, progress};
};

TEST_F(TaskTrackOpsTest, ExportsWriteEveryFlownTrackWithEveryFix)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    // Pilot 2 has flown but has no track; pilot 3 has a track but has not flown.
    PutTrack(corpus, 3, "trk", "0103.igc");
    Exec("update tblResult set resRealType=%d where pilPk in (1, 2)", kLO);
    const std::string stored = tracks.TrackPath(Owner(1), false) + ".igc";

    // One track comes out of three pilots: only pilot 1 has both a track and a flown result.
    EXPECT_EQ(ops.ExportTracks(task, TaskTrackOps::ExportFormat::Igc), 1);
    EXPECT_EQ(progress.range, std::make_pair(0, 3));
    EXPECT_EQ(progress.last, 2);
    const std::string igc = Folder("igc") + "/0017.igc";
    // The stored track is counted at the interval of 1 and the export at 0, with no thinning: the
    // export must hold exactly the fixes that were read, neither fewer nor more.
    EXPECT_EQ(FixesOf(igc, 0), FixesOf(stored, 1));
    EXPECT_FALSE(fs::exists(Folder("igc") + "/0103.igc"));

    EXPECT_EQ(ops.ExportTracks(task, TaskTrackOps::ExportFormat::Kml), 1);
    tinyxml2::XMLDocument kml;
    ASSERT_EQ(kml.LoadFile((Folder("kml") + "/0017.kml").c_str()), tinyxml2::XML_SUCCESS);
    // Accepts the folder either inside a Document element or directly under the root, since KML
    // allows both.
    const tinyxml2::XMLElement* folderNode =
        kml.RootElement()->FirstChildElement("Document")
            ? kml.RootElement()->FirstChildElement("Document")->FirstChildElement("Folder")
            : kml.RootElement()->FirstChildElement("Folder");
    ASSERT_NE(folderNode, nullptr);
    EXPECT_STREQ(folderNode->FirstChildElement("name")->GetText(), "P1 Pilot");
    const tinyxml2::XMLElement* placemark = folderNode->FirstChildElement("Placemark");
    ASSERT_NE(placemark, nullptr);
    EXPECT_STREQ(placemark->FirstChildElement("name")->GetText(), "Tracklog");
    std::istringstream coordinates(
        placemark->FirstChildElement("LineString")->FirstChildElement("coordinates")->GetText());
    int points = 0;
    // A KML coordinate has commas but no spaces inside it, so each word the stream yields is one
    // point.
    for (std::string point; coordinates >> point;)
        ++points;
    EXPECT_EQ(points, FixesOf(stored, 1));
    // Pilot 2 flew without a track, and the exports pass over him without a message.
    EXPECT_TRUE(Texts().empty());
}

TEST_F(TaskTrackOpsTest, CsvHasALinePerFixAfterTheFirstAndTheTaskTable)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    Exec("update tblResult set resRealType=%d where pilPk=1", kLO);
    EXPECT_EQ(ops.ExportCsv(task), 1);

    const std::vector<std::string> lines = Lines(ReadFileBytes(Folder("csv") + "/0017.csv"));
    ASSERT_FALSE(lines.empty());
    // The line feed that splitting removed is put back before comparing with the full header.
    EXPECT_EQ(lines.front() + "\n", TaskTrackOps::kCsvHeader);
    // The header makes up for the first fix, which has no line of its own: a track of 14 fixes
    // would give 1 + 13 = 14 lines.
    EXPECT_EQ(static_cast<int>(lines.size()), FixesOf(tracks.TrackPath(Owner(1), false) + ".igc", 1));
    // Time, distance and bearing with three decimals, the altitudes and the landed flag.
    int landed = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Starts at one because there is one more field than commas: five commas make six fields.
        int fields = 1;
        for (const char c : lines[i])
            fields += c == ',' ? 1 : 0;
        ASSERT_EQ(fields, 6) << lines[i];
        // The carriage return is part of the comparison since Lines leaves it on.
        landed += lines[i].ends_with(",1\r") ? 1 : 0;
    }
    EXPECT_GT(landed, 0);

    const std::vector<std::string> table = Lines(ReadFileBytes(folder.BuildPath(kEvent, 0, "Open.csv")));
    ASSERT_EQ(table.size(), 1u + ClimbSpeedTable::kSpeeds);
    // The corner cell above the speeds is empty, so the header begins with a comma.
    EXPECT_TRUE(table[0].starts_with(",-26,-25,")) << table[0];
    EXPECT_TRUE(table[1].starts_with("0,")) << table[1];
    long long counted = 0;
    for (std::size_t row = 1; row < table.size(); ++row) {
        std::istringstream cells(table[row]);
        std::string cell;
        std::getline(cells, cell, ',');
        // Row 0 is the header, so row 1 is speed 0 and each number is one below its row index.
        EXPECT_EQ(std::stoi(cell), static_cast<int>(row) - 1);
        int cellsInRow = 0;
        while (std::getline(cells, cell, ',')) {
            // The last cell still carries a carriage return; stoi stops at it and gives the number
            // before it.
            counted += std::stoi(cell);
            ++cellsInRow;
        }
        EXPECT_EQ(cellsInRow, ClimbSpeedTable::kClimbRates);
    }
    EXPECT_GT(counted, 0);
}

// Hand-made tracks on the task grid of 45 N 6 E, one fix a second from 12:00 UTC.
class ClimbSpeedTableTest : public ::testing::Test {
protected:
    // A fix as metres east and north of the grid's origin, an altitude and the seconds after
    // 12:00.
    struct Fix {
        double east, north;
        int altitude;
        int second;
        bool landed = false;
    };
    static std::unique_ptr<Flight> Track(std::initializer_list<Fix> fixes)
    {
        auto flight = std::make_unique<Flight>();
        for (const Fix& fix : fixes) {
            // Both altitudes get the same value; a test that has to tell them apart sets the
            // barometric one afterwards. Fixes are appended in the order given, even when their
            // times run backwards.
            auto point = std::make_unique<TrackPoint>(TaskRows::Place(fix.east, fix.north), fix.altitude, fix.altitude,
                                                      TaskRows::At(12, 0, fix.second));
            point->m_Landing = fix.landed;
            flight->Append(std::move(point));
        }
        return flight;
    }
    // Sums every cell, both end columns included, so a count landing in an unexpected cell still
    // shows.
    int Total() const
    {
        int total = 0;
        for (int speed = 0; speed < ClimbSpeedTable::kSpeeds; ++speed)
            for (int climb = -ClimbSpeedTable::kMaxClimb; climb <= ClimbSpeedTable::kMaxClimb; ++climb)
                total += table.Count(climb, speed);
        return total;
    }
    // By default the window opens at 11:00, an hour before the first fix, so the opening time
    // rules nothing out unless a test gives a later hour.
    void Add(const Flight& flight, int openHour = 11) { table.AddFlight(flight, TaskRows::At(openHour, 0), first); }

    // Stands first so that the grid is in force before the members below are built.
    GridScope grid{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false)};
    Point first{TaskRows::Place(0, 0), 0, COleDateTime(0.0)};
    ClimbSpeedTable table;
};

TEST_F(ClimbSpeedTableTest, ExtremesCountAtTheEnds)
{
    // 30 m/s up while circling on the spot; 200 m/s across the ground; 10 m/s down at 12 m/s.
    Add(*Track({{2000, 0, 1000, 0}, {2000, 0, 1030, 1}, {2200, 0, 1030, 2}, {2212, 0, 1020, 3}}));
    // The climb of 30 goes into the last column, 26; below, the speed of 200 goes into the last
    // row, 152.
    EXPECT_EQ(table.Count(26, 0), 1);
    EXPECT_EQ(table.Count(0, 152), 1);
    // From 2200 to 2212 m east and from 1030 to 1020 m in one second: inside both ranges, so it
    // lands in its own cell.
    EXPECT_EQ(table.Count(-10, 12), 1);
    // Four fixes make three pairs, and each pair is counted once.
    EXPECT_EQ(Total(), 3);
}

TEST_F(ClimbSpeedTableTest, FixesThatDoNotCount)
{
    // Apart from the first case the tracks start 2000 m out, so the distance rule cannot be what
    // keeps them from counting.
    const struct {
        const char* what;
        std::unique_ptr<Flight> flight;
        int openHour;
    } cases[] = {
        {"within 500 m of the first point", Track({{0, 0, 500, 0}, {300, 0, 600, 1}, {0, 499, 500, 2}}), 11},
        {"two fixes at the same time", Track({{2000, 0, 1000, 5}, {2100, 0, 1100, 5}}), 11},
        {"a fix before the one before it", Track({{2000, 0, 1000, 5}, {2100, 0, 1100, 4}}), 11},
        {"before the window opens", Track({{2000, 0, 1000, 0}, {2010, 0, 1001, 1}}), 13},
        {"from the landing on", Track({{2000, 0, 1000, 0}, {2010, 0, 990, 1, true}, {2020, 0, 980, 2}}), 11},
    };
    // Taken by reference because the flights are held by unique_ptr and cannot be copied.
    for (const auto& c : cases) {
        Add(*c.flight, c.openHour);
        // The table is shared by all cases and not reset, so a count that slips in makes the later
        // cases fail as well; look at the first failure.
        EXPECT_EQ(Total(), 0) << c.what;
        // The CSV still has its line per fix after the first, rate or not.
        EXPECT_EQ(Lines(TaskTrackOps::FlightCsv(*c.flight)).size(), static_cast<std::size_t>(c.flight->GetCount() - 1))
            << c.what;
    }
}

TEST_F(ClimbSpeedTableTest, CsvLinesAndTableLayout)
{
    const std::unique_ptr<Flight> flight = Track({{2000, 0, 1000, 0}, {2000, 100, 1010, 10, true}});
    // Barometric values unlike the other altitudes, 1003 against 1010, show which of the two
    // columns comes first.
    flight->GetHead()->m_BaroAltitude = 990;
    flight->GetHead()->GetNext()->m_BaroAltitude = 1003;
    const std::string csv = TaskTrackOps::FlightCsv(*flight);
    // The text opens with the second fix: 100 m in the ten seconds since the first one.
    EXPECT_TRUE(csv.starts_with("12:00:10,100.000,")) << csv;
    EXPECT_TRUE(csv.ends_with(",1003,1010,1\r\n")) << csv;

    Add(*Track({{2000, 0, 1000, 0}, {2010, 0, 1003, 1}}));
    const std::vector<std::string> lines = Lines(table.Text());
    // The header and 153 speeds, 0 to 152.
    ASSERT_EQ(lines.size(), 154u);
    std::string header;
    for (int climb = -26; climb <= 26; ++climb)
        header += "," + std::to_string(climb);
    EXPECT_EQ(lines[0], header + "\r");
    // 10 m/s at 3 m/s up: row 10, the 30th count.
    std::string row = "10";
    for (int climb = -26; climb <= 26; ++climb)
        row += climb == 3 ? ",1" : ",0";
    EXPECT_EQ(lines[11], row + "\r");
    EXPECT_TRUE(table.Text().ends_with("\r\n"));
}

}  // namespace
