// The altitude comparison of flight recorders: the merge of two tracks on hand-made fixes, and the
// export over stored versions of real flights.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "aerotally/publish/AltitudeComparison.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "gps/IGCFile.h"
#include "scoring/OpenTaskFixture.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "support/TempDir.h"
#include "verify/Flight.h"

namespace {

// One recorded point: both altitudes belong to the same second, and a test's fixes are listed in
// time order.
struct Fix {
    int second;  // after 10:00:00
    int gps;
    int baro;
};

// Builds a flight whose fixes all lie at one position, so that only times and altitudes can make a
// difference.
std::unique_ptr<Flight> Track(std::initializer_list<Fix> fixes)
{
    auto flight = std::make_unique<Flight>();
    for (const Fix& fix : fixes) {
        // The date value counts days, so a second is 1/86400 of one.
        const COleDateTime time(COleDateTime(2016, 7, 3, 10, 0, 0).GetValue() + fix.second / 86400.0);
        // The barometric altitude goes in before the GPS one, the reverse of the order in Fix.
        flight->Append(std::make_unique<TrackPoint>(LatLong(0.1, 0.8), fix.baro, fix.gps, time));
    }
    return flight;
}

TEST(MergeAltitudes, WritesEachKindOfRowAndCountsEveryStep)
{
    // Differences are current minus version, so a version that reads higher gives negative
    // numbers: 100 against 103 is -3. The mean is taken over magnitudes: -3 and -2 give 2.5.
    struct Case {
        const char* what;
        std::unique_ptr<Flight> current, version;
        std::string rows;
        int count;
        double minG, maxG, meanG;
    };
    Case cases[] = {
        {"identical timestamps: equal-time rows only", Track({{0, 100, 90}, {1, 110, 95}}),
         Track({{0, 103, 91}, {1, 112, 97}}),
         "10:00:00,100,103,90,91,100,103,-3,90,91,-1\r\n"
         "10:00:01,110,112,95,97,110,112,-2,95,97,-2\r\n",
         2, -3, -2, 2.5},
        // The first fix has no earlier version fix to interpolate: no row, a zero difference.
        {"one track's fixes against the other interpolated", Track({{0, 100, 50}, {4, 140, 90}}),
         Track({{2, 200, 150}, {3, 210, 160}}),
         "10:00:02,,200,,150,120.0,200,-80.0,70.0,150,-80.0\r\n"
         "10:00:03,,210,,160,130.0,210,-80.0,80.0,160,-80.0\r\n",
         4, -80, 0, 40},
        {"whole seconds between fixes interpolated", Track({{0, 100, 50}, {1, 110, 60}, {5, 150, 100}}),
         Track({{0, 100, 50}, {1, 120, 70}, {4, 150, 100}}),
         "10:00:00,100,100,50,50,100,100,0,50,50,0\r\n"
         "10:00:01,110,120,60,70,110,120,-10,60,70,-10\r\n"
         "10:00:02,I,I,I,I,120.0,130.0,-10.0,70.0,80.0,-10.0\r\n"
         "10:00:03,I,I,I,I,130.0,140.0,-10.0,80.0,90.0,-10.0\r\n"
         "10:00:04,,150,,100,140.0,150,-10.0,90.0,100,-10.0\r\n",
         4, -10, 0, 5},
    };
    for (const Case& c : cases) {
        std::string rows;
        const AltitudeDifferences d = MergeAltitudes(*c.current, *c.version, rows);
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(d.count, c.count) << c.what;
        EXPECT_EQ(d.minG, c.minG) << c.what;
        EXPECT_EQ(d.maxG, c.maxG) << c.what;
        EXPECT_DOUBLE_EQ(d.MeanG(), c.meanG) << c.what;
    }
}

// Pilots 1 to 3 of the open task, each with a current track and version 1 of a real flight.
class ExportAltitudesTest : public OpenTaskFixture {
protected:
    // Puts the competition folder beside the temporary database, so the tracks and the csv files
    // of a test stay with it.
    ExportAltitudesTest() { folder.SetFromDatabasePath(file.Path().string()); }

    // The flight as the pilot's current track (version 0) or as a version, with the recorder type.
    void Store(const Flight& flight, int pilot, int version, const std::string& recorderType)
    {
        CDBTask task(db);
        task.OpenOne(kTask);
        CDBPilot record(db);
        record.OpenOne(pilot);
        const TrackOwner owner = task.MakeTrackOwner(record.GetTrackPilot());
        const std::string path = version == 0
                                     ? tracks.TrackPath(owner, false)
                                     : folder.GetTrackPath(kEvent, kTask, record.m_pilCompId, true, "trk", version);
        // The caller stores one flight several times under different recorder types, so the writer
        // works on a copy.
        Flight copy;
        copy.AddTrack(flight, 0);
        IGCFile igc(path + ".igc", copy);
        igc.m_FrType = recorderType;
        ASSERT_TRUE(igc.WriteIgcFile(IGCFile::WriteMode::Replace)) << path;
        // A version is compared only through its row here. The row hangs on the pilot's result in
        // this task; without such a result the select is empty and nothing is inserted.
        if (version != 0)
            Exec("insert into tblVersion (resPk, verNumber, verOriginal) "
                 "select resPk, %d, 0 from tblResult where pilPk=%d and tasPk=%d",
                 version, pilot, kTask);
    }
    std::string Csv(const std::string& name)
    {
        return ReadFileBytes(std::filesystem::path(folder.Path()) / "csv" / name);
    }

    TestServices services;
    // The folder has to be declared before the track store, which is constructed from it.
    CompetitionFolder folder;
    TrackStore tracks{folder, "test"};
};

TEST_F(ExportAltitudesTest, ComparesVersionsOfOtherRecordersOnly)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::unique_ptr<Flight> flight = MovedFlight(corpus / "0162.igc");
    ASSERT_NE(flight, nullptr);
    // Only pilot 1 should be compared: the recorder types differ. Pilot 2 has the same type on
    // both sides, and pilot 3's version has the type "Live,Track", which is left out as well.
    Store(*flight, 1, 0, "STODEUS,ULTRABIP");
    Store(*flight, 1, 1, "Brand,Model 2");
    // The originals are never compared.
    Exec("insert into tblVersion (resPk, verNumber, verOriginal) select resPk, 0, 1 from tblResult where pilPk=1");
    Store(*flight, 2, 0, "Same,Type");
    Store(*flight, 2, 1, "Same,Type");
    Store(*flight, 3, 0, "STODEUS,ULTRABIP");
    Store(*flight, 3, 1, "Live,Track");

    ASSERT_TRUE(ExportAltitudes(*db, folder, tracks));
    EXPECT_TRUE(services.prompt.Texts().empty());
    // The comma inside a recorder type becomes an underscore, as it would otherwise split the
    // field. Both tracks hold the same fixes, so every difference is 0.0.
    EXPECT_EQ(Csv("summary.csv"), "t_1_10101_1.csv,STODEUS_ULTRABIP,Brand_Model 2,0.0,0.0,0.0,0.0,0.0,0.0\r\n");
    const std::string comparison = Csv("t_1_10101_1.csv");
    std::istringstream lines(comparison);
    std::string line;
    std::getline(lines, line);
    // getline removes only the line feed, so the carriage return of the CRLF ending is still
    // there.
    EXPECT_EQ(line, "time,STODEUS_ULTRABIP,Brand_Model 2\r");
    // The same fixes in both: one equal-time row per fix, each of eleven filled fields.
    int rows = 0;
    for (; std::getline(lines, line); ++rows)
        ASSERT_EQ(std::count(line.begin(), line.end(), ','), 10) << line;
    EXPECT_EQ(comparison.find(",,"), std::string::npos);
    EXPECT_EQ(comparison.find(",I,"), std::string::npos);
    EXPECT_EQ(rows, static_cast<int>(flight->GetCount()));
    // The summary and one comparison: nothing may be written for pilots 2 and 3.
    const auto files = std::distance(std::filesystem::directory_iterator(std::filesystem::path(folder.Path()) / "csv"),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, 2);
}

TEST_F(ExportAltitudesTest, UnwritableCsvFolderIsReported)
{
    std::filesystem::create_directories(folder.Path());
    // A plain file named csv blocks the folder of that name, so summary.csv cannot be created in
    // it.
    WriteFileBytes(std::filesystem::path(folder.Path()) / "csv", "a file where the folder belongs");
    EXPECT_FALSE(ExportAltitudes(*db, folder, tracks));
    const std::vector<std::string> shown = services.prompt.Texts();
    // Stops the test unless there is exactly one message, since shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Cannot write '")) << shown[0];
    EXPECT_NE(shown[0].find("summary.csv"), std::string::npos) << shown[0];
}

}  // namespace
