// The FS competition file: an event written out and read back into another competition file,
// the keeping of unchanged tasks' scores, the values the import derives, and files it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../doc/DocFixture.h"
#include "aerotally/db/Database.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/publish/FsImport.h"
#include "aerotally/records/CDBGPS.h"
#include "aerotally/records/CDBPilot.h"
#include "aerotally/records/CDBResult.h"
#include "aerotally/records/CDBTask.h"
#include "aerotally/records/CDBTaskLink.h"
#include "file/FileChooser.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "verify/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEvent = 1;
constexpr int kRace = 1;
constexpr int kElapsed = 2;
constexpr int kOpenTask = 100;

// A waypoint at metres east and north of the tasks' origin, at whole millionths of a degree
// (what the file holds), as semicircles.
Semicircles At(double east, double north)
{
    const LatLong place = TaskRows::Place(east, north);
    const auto micro = [](double radians) { return std::round(radians * LatLong::kDegreesPerRadian * 1e6) / 1e6; };
    return LatLong::FromDegrees(micro(place.Lon()), micro(place.Lat())).ToSemicircles();
}

double Local(int hour, int minute, int day = 3)
{
    return COleDateTime(2016, 7, day, hour, minute, 0).GetValue();
}

class FsExchangeTest : public DocTest {
protected:
    FsExchangeTest()
    {
        source = MakeCompetition("alps.aer");
        EXPECT_TRUE(doc.OnOpenDocument(source));
        fsdb = PathOf("alps.fsdb");
    }

    Database& Db() { return *doc.GetDatabase(); }
    void Exec(const std::string& sql) { Db().ExecuteScript(sql); }
    // Every row of the query, its columns joined by "|", one line each.
    std::string Rows(const std::string& sql)
    {
        std::string rows;
        for (auto it = Db().Query(sql); it->Next();) {
            for (int column = 0; column < it->ColumnCount(); ++column)
                rows += (column == 0 ? "" : "|") + it->Get(column).AsText();
            rows += "\n";
        }
        return rows;
    }
    long long Number(const std::string& sql) { return Db().QueryValue(sql)->AsInt(); }

    // The competition, its event at +2:00, pilots of two nations and a region, and the
    // waypoints and turnpoints of a race (three start gates), an elapsed-time task and an
    // open-distance task of key 100. Zone types and radii are those an import gives.
    void AddCompetition()
    {
        Exec("update tblCompetition set comName='Alpine Open', comSeason=2016, comFormula=12, comHash=4660, comWptAcc=6;"
             "insert into tblOrigin (oriPk, natPk, oriName) values (5000, 40, 'Tyrol');"
             "insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapESOnly, gapTVRank, "
             "gapJumpGun, gapUsage) values (1, 5000, 40000, 30, 90, 20, 1, 2, 15);");
        // The verification settings are those an import gives an event.
        Db().Execute("insert into tblEvent (evtPk, oriPk, gapPk, avaPk, evtLocTime, evtStarted, evtDateFrom, "
                     "evtDateTo, evtDefRadius, evtDefType, evtBestPos, evtLandDecl, evtPerimDist, evtAltType) values "
                     "(1, 40, 1, 8, 120, 1, ?, ?, 400, 0, 1, 0, 1, 3)",
                     {Local(0, 0), Local(0, 0, 5)});
        const struct {
            const char* name;
            double east, north;
        } waypoints[] = {{"LAU", 0, 0}, {"STA", 0, 1000}, {"TP1", 20000, 0}, {"ESS", 20000, 20000}, {"GOA", 20000, 21000}};
        int key = 0;
        for (const auto& w : waypoints) {
            const Semicircles s = At(w.east, w.north);
            Db().Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude, "
                         "trnComment) values (?, 1, ?, ?, ?, ?, ?)",
                         {++key, w.name, s.lat, s.lon, 500 + key * 10, std::string("wp ") + w.name});
        }
        // Tasks: key, type, ground, times mask, then turnpoints "waypoint:flags:type:radius".
        AddTask(kRace, Task::kRace, CDBTask::kStartClose | CDBTask::kESClose, "@15; @30",
                {{1, 1, 2, 1}, {2, 2, 2, 5000}, {3, 0, 2, 1000}, {4, 4, 2, 2000}, {5, 8, 5, 400}});
        AddTask(kElapsed, Task::kElapsed, 0, "", {{1, 1, 2, 1}, {2, 2, 2, 3000}, {3, 0, 2, 1000}, {5, 12, 2, 400}});
        AddTask(kOpenTask, Task::kOpen, 0, "", {{1, 1, 2, 1}, {3, 8, 2, 1000}});
        const int nations[] = {40, 276, 5000};
        CDBGPS registrations(&Db());
        registrations.Open();
        for (int pilot = 1; pilot <= 6; ++pilot) {
            Db().Execute("insert into tblPilot (pilPk, pilEk, pilCompId, pilCivlId, pilFirstName, pilLastName, "
                         "pilFemale, oriPk, gliPk) values (?, ?, ?, ?, ?, 'Flyer', ?, ?, 0)",
                         {pilot, pilot, pilot, 1000 + pilot, text::Format("P%d", pilot), pilot % 2,
                          nations[pilot % 3]});
            CDBPilot row(&Db());
            row.OpenOne(pilot);
            registrations.AddDummyEntry(row, kEvent);
        }
        registrations.Close();
    }
    struct Turnpoint {
        int waypoint, flags, type, radius;
    };
    void AddTask(int key, int type, int times, const std::string& gates, const std::vector<Turnpoint>& turnpoints)
    {
        // The times the file carries: the ones the mask leaves out equal the land-by time.
        const double landBy = Local(21, 0);
        Db().Execute("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasGround, tasTimes, "
                     "tasWOpen, tasWClose, tasSSOpen, tasSSClose, tasESClose, tasLandBy, tasStopped, tasSSLast, "
                     "tasSSClock, tasVerify) values (?, 1, 1, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                     {key, text::Format("Day %d", key), Local(0, 0), type, times, Local(6, 0), Local(14, 0),
                      Local(12, 0), (times & CDBTask::kStartClose) != 0 ? Local(14, 0) : landBy,
                      (times & CDBTask::kESClose) != 0 ? Local(20, 0) : landBy, landBy, landBy, landBy, gates});
        int order = 0;
        for (const Turnpoint& t : turnpoints)
            Db().Execute("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) "
                         "values (?, ?, ?, ?, ?, ?)",
                         {key, t.waypoint, order++, t.flags, t.type, t.radius});
        CDBTask task(&Db());
        task.OpenOne(key);
        task.UpdateTurnpoints(nullptr, 0, 0);
        task.SetLocalGrid();
        task.PrepareVerify(nullptr, nullptr, true);
        task.MakeVerifyTask(true);
    }
    void SetResult(int pilot, int task, int type, int distance)
    {
        Db().Execute("update tblResult set resRealType=?, resDistance=? where pilPk=? and tasPk=?",
                     {type, distance, pilot, task});
    }
    // The pilot's real flight, stored as the track and verified from the stored file, as a
    // download and the import do it.
    void Fly(int pilot, int taskKey, const fs::path& igc)
    {
        CDBTask task(&Db());
        task.OpenOne(taskKey);
        task.SetLocalGrid();
        task.PrepareVerify(nullptr, nullptr, true);
        std::unique_ptr<Task> verify = task.MakeVerifyTask(false);
        ASSERT_NE(verify, nullptr);
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        const TrackOwner owner = task.MakeTrackOwner(row.GetTrackPilot());
        const std::unique_ptr<Flight> moved = MovedFlight(igc);
        ASSERT_NE(moved, nullptr);
        const std::string path = doc.Tracks().TrackPath(owner, false);
        ASSERT_TRUE(doc.Tracks().AppendTrackIgc(path, owner, *moved, true));
        std::unique_ptr<IGCFile> stored = doc.Tracks().LoadTrackFromFile(owner, path + ".igc", 0, true);
        ASSERT_NE(stored, nullptr);
        const std::unique_ptr<Flight> flight = stored->TakeFlight();
        task.PrepareVerify(verify.get(), flight.get(), true);
        CDBResult result(&Db());
        result.OpenForTaskPilot(taskKey, pilot);
        result.Edit();
        CDBTaskLink link(task);
        FlightUpdate update;
        update.mode = FlightUpdate::kReal;
        update.allowReal = true;
        update.editInside = false;
        update.pilotName = row.GetShortName();
        update.pilotNumber = text::Format("%04d", pilot);
        result.UpdateFromFlight(link, *verify, *flight, update);
        result.UpdateLocked(nullptr);
        result.Close();
    }
    // Results of every kind: absent, DNF, not yet processed, flown with real tracks, landed
    // at the minimum distance with only a flight-result file, and a penalty.
    void AddResults(const fs::path& corpus)
    {
        std::vector<fs::path> flights;
        for (const auto& entry : fs::directory_iterator(corpus))
            if (entry.path().extension() == ".igc")
                flights.push_back(entry.path());
        std::sort(flights.begin(), flights.end());
        ASSERT_GE(flights.size(), 3U);
        for (int task : {kRace, kElapsed, kOpenTask}) {
            SetResult(1, task, kABS, 0);
            SetResult(2, task, kDNF, 0);
            for (int pilot = 4; pilot <= 6; ++pilot)
                Fly(pilot, task, flights[static_cast<size_t>(pilot - 4)]);
        }
        // Landed at the minimum distance: its flight-result file stands for the track.
        doc.Tracks().DeleteTrackIgc(OwnerOf(5, kElapsed), "trk");
        SetResult(5, kElapsed, kLO, 5000);
        Exec("update tblResult set resFlags=0, resDistSS=(select tasSSDistance-tasESDistance+5000 from tblTask where "
             "tasPk=2) where pilPk=5 and tasPk=2");
        doc.Tracks().WriteFlt(OwnerOf(5, kElapsed), TaskRows::Place(0, 0));
        Db().Execute("update tblResult set resFlags=resFlags|? where pilPk=6 and tasPk=1", {ResultFlag::kAdjusted});
        Exec("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 3, 50, 'Airspace' from "
             "tblResult where pilPk=6 and tasPk=1");
    }
    TrackOwner OwnerOf(int pilot, int taskKey)
    {
        CDBTask task(&Db());
        task.OpenOne(taskKey);
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        return task.MakeTrackOwner(row.GetTrackPilot());
    }

    // The rows an import fills, without the values it fixes (keys 1 and 300, the placeholders,
    // the waypoints' comments and the settings of a new competition).
    std::map<std::string, std::string> ImportedRows()
    {
        return {
            {"competition", Rows("select comName, comSeason, comFormula, comHash from tblCompetition")},
            {"pilots", Rows("select p.pilPk, pilEk, pilCompId, pilCivlId, pilFirstName, pilLastName, pilFemale, "
                            "o.natPk from tblPilot p join tblOrigin o on o.oriPk=p.oriPk order by p.pilPk")},
            {"event", Rows("select evtPk, gapPk, evtDateFrom, evtDateTo, evtLocTime, evtStarted, evtDefRadius "
                           "from tblEvent")},
            {"parameters", Rows("select gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapESOnly, gapTVRank, "
                                "gapJumpGun, gapNormDQ, gapUsage from tblParams where gapPk=1")},
            {"registrations", Rows("select pilPk, evtPk from tblGPS order by pilPk")},
            {"waypoints", Rows("select trnName, trnAltitude, trnLatitude, trnLongitude from tblTurnpoint "
                               "where trnPk in (select trnPk from tblTaskTurnpoint) order by trnName")},
            {"tasks", Rows("select tasPk, evtPk, tasName, tasTaskType, tasDate, tasGround, tasTimes, tasWOpen, "
                           "tasWClose, tasLandBy, tasStopped, tasSSLast, case when tasTaskType<3 then "
                           "tasSSOpen||'/'||tasSSClose||'/'||tasESClose end, tasSSClock, tasDistance, "
                           "tasSSDistance, tasESDistance, tasGPSDistance, tasCeiling, tasVerify from tblTask "
                           "order by tasPk")},
            {"turnpoints", Rows("select tasPk, trnName, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpGpsDist, "
                                "ttpRouteDist, ttpRaceDist from tblTaskTurnpoint t join tblTurnpoint w on "
                                "w.trnPk=t.trnPk order by tasPk, ttpOrder")},
            {"results", Rows("select tasPk, pilPk, resRealType, resDistance, resDistSS, ifnull(resSSTime, 0), "
                             "ifnull(resESTime, 0), resReached, resFlags from tblResult order by tasPk, pilPk")},
            {"adjustments", Rows("select pilPk, tasPk, adjType, adjValue, adjComment from tblAdjust a join "
                                 "tblResult r on r.resPk=a.resPk")},
        };
    }

    std::string Shown() const
    {
        std::string shown;
        for (const std::string& text : prompt.Texts())
            shown += text + "\n";
        return shown;
    }
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    // Opens a new competition file to import into.
    void OpenTarget()
    {
        target = MakeCompetition("copy.aer");
        ASSERT_TRUE(doc.OnOpenDocument(target));
    }
    bool Import(const std::string& path)
    {
        return exchange.ImportFile(path, [this] { ClearTables(); });
    }
    void ClearTables()
    {
        for (const char* table : {"tblOveralls", "tblPoints", "tblResult", "tblTaskTurnpoint", "tblTask",
                                  "tblTurnpoint", "tblGPS", "tblEvent", "tblParams", "tblPilot", "tblGlider",
                                  "tblManufacturer", "tblCompetition"})
            Exec(text::Format("delete from %s", table));
        Exec("delete from tblOrigin where oriPk<>natPk");
    }

    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    FsExchange exchange{doc};
    std::string source;
    std::string target;
    std::string fsdb;
};

TEST_F(FsExchangeTest, AnEventComesBackAsItWasWritten)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddCompetition();
    AddResults(corpus);
    const auto before = ImportedRows();
    ASSERT_TRUE(exchange.ExportFile(fsdb, kEvent, false));

    OpenTarget();
    Exec("update tblCompetition set comHash=4660");
    ASSERT_TRUE(Import(fsdb)) << Shown();
    const auto after = ImportedRows();
    for (const auto& [table, rows] : before)
        EXPECT_EQ(after.at(table), rows) << table;
    // The tracks were stored in the new competition and the scoring rows rebuilt.
    EXPECT_TRUE(fs::exists(doc.Tracks().TrackPath(OwnerOf(4, kRace), false) + ".igc"));
    EXPECT_TRUE(fs::exists(doc.Tracks().TrackPath(OwnerOf(5, kElapsed), false) + ".flt"));
    EXPECT_EQ(Number("select count(*) from tblPoints"),
              Number("select count(*) from tblResult") * Number("select count(*) from tblScoring"));
    EXPECT_GT(Number("select count(*) from tblOveralls"), 0);
}

}  // namespace
