// The FS competition file: an event written out and read back into another competition file,
// the keeping of unchanged tasks' scores, the values the import derives, and files it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../doc/DocFixture.h"
#include "ExpectedPages.h"
#include "QueryRows.h"
#include "ScoreEveryTask.h"
#include "ScoredFsResults.h"
#include "StoredTrack.h"
#include "aerotally/db/Database.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/publish/FsImport.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/publish/TaskPages.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/points/ScoringRepairs.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/store/StagedTrack.h"
#include "file/FileChooser.h"
#include "platform/Text.h"
#include "support/IgcCorpus.h"
#include "support/KilledChild.h"
#include "support/MovedFlight.h"
#include "support/PassedResults.h"
#include "support/RefusedFiles.h"
#include "support/XmlReading.h"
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
    std::string Rows(const std::string& sql) { return QueryRows(Db(), sql); }
    long long Number(const std::string& sql) { return Db().QueryValue(sql)->AsInt(); }

    // The competition, its event at +2:00, pilots of two nations and a region, and the
    // waypoints and turnpoints of a race (three start gates), an elapsed-time task and an
    // open-distance task of key 100. Zone types and radii are those an import gives.
    void AddCompetition()
    {
        AddEvent(120, 6);
        AddWaypoints({{"LAU", 0, 0}, {"STA", 0, 1000}, {"TP1", 20000, 0}, {"ESS", 20000, 20000}, {"GOA", 20000, 21000}},
                     At);
        // Tasks: key, type, ground, times mask, then turnpoints "waypoint:flags:type:radius".
        // A cylinder that holds the turnpoint before it is left, any other entered.
        AddTask(kRace, Task::kRace, CDBTask::kStartClose | CDBTask::kESClose, "@15; @30",
                {{1, 1, 2, 1}, {2, 2, 2, 5000}, {3, 0, 1, 1000}, {4, 4, 1, 2000}, {5, 8, 5, 400}});
        AddTask(kElapsed, Task::kElapsed, 0, "", {{1, 1, 2, 1}, {2, 2, 2, 3000}, {3, 0, 1, 1000}, {5, 12, 1, 400}});
        AddTask(kOpenTask, Task::kOpen, 0, "", {{1, 1, 2, 1}, {3, 8, 1, 1000}});
        AddPilots();
    }
    // The competition and its event with the local-time offset (minutes) and the waypoint
    // precision (decimals of minutes).
    void AddEvent(int offset, int waypointDecimals)
    {
        Exec(text::Format(
            "update tblCompetition set comName='Alpine Open', comSeason=2016, comFormula=12, comHash=4660, "
            "comWptAcc=%d;"
            "insert into tblOrigin (oriPk, natPk, oriName) values (5000, 40, 'Tyrol');"
            "insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapESOnly, gapTVRank, "
            "gapJumpGun, gapUsage) values (1, 5000, 40000, 30, 90, 20, 1, 2, 15);",
            waypointDecimals));
        // The verification settings are those an import gives an event.
        Db().Execute("insert into tblEvent (evtPk, oriPk, gapPk, avaPk, evtLocTime, evtStarted, evtDateFrom, "
                     "evtDateTo, evtDefRadius, evtDefType, evtBestPos, evtLandDecl, evtPerimDist, evtAltType) values "
                     "(1, 40, 1, 8, ?, 1, ?, ?, 400, 0, 1, 0, 1, 3)",
                     {offset, Local(0, 0), Local(0, 0, 5)});
    }
    struct Waypoint {
        const char* name;
        double east, north;
    };
    // Keys 1, 2, ... in the order given; place gives the stored position.
    void AddWaypoints(const std::vector<Waypoint>& waypoints, Semicircles (*place)(double east, double north))
    {
        int key = 0;
        for (const Waypoint& w : waypoints) {
            const Semicircles s = place(w.east, w.north);
            Db().Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude, "
                         "trnComment) values (?, 1, ?, ?, ?, ?, ?)",
                         {++key, w.name, s.lat, s.lon, 500 + key * 10, std::string("wp ") + w.name});
        }
    }
    // Six pilots registered for the event, which gives each a result of every task.
    void AddPilots()
    {
        const int nations[] = {40, 276, 5000};
        CDBGPS registrations(&Db());
        registrations.Open();
        for (int pilot = 1; pilot <= 6; ++pilot) {
            Db().Execute(
                "insert into tblPilot (pilPk, pilEk, pilCompId, pilCivlId, pilFirstName, pilLastName, "
                "pilFemale, oriPk, gliPk) values (?, ?, ?, ?, ?, 'Flyer', ?, ?, 0)",
                {pilot, pilot, pilot, 1000 + pilot, text::Format("P%d", pilot), pilot % 2, nations[pilot % 3]});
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
        const TrackOwner owner = OwnerOf(pilot, taskKey);
        const std::unique_ptr<Flight> moved = MovedFlight(igc);
        ASSERT_NE(moved, nullptr);
        ASSERT_TRUE(doc.Tracks().AppendTrackIgc(doc.Tracks().TrackPath(owner, false), owner, *moved, true));
        VerifyStoredTrack(doc, taskKey, pilot);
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
        // 50 points and 20 % of the own score, in thousandths.
        Db().Execute("update tblResult set resFlags=resFlags|? where (pilPk=6 and tasPk=1) or (pilPk=4 and tasPk=2)",
                     {ResultFlag::kAdjusted});
        Exec("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 1, 20000, 'Late' from "
             "tblResult where pilPk=4 and tasPk=2");
        Exec("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 3, 50000, 'Airspace' from "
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
            // What FS makes of a flight; the rest a verification here gives.
            {"results", Rows("select tasPk, pilPk, resRealType, resDistance, ifnull(resSSTime, 0), "
                             "ifnull(resESTime, 0), resFlags&32768 from tblResult order by tasPk, pilPk")},
            {"adjustments", Rows("select pilPk, tasPk, adjType, adjValue, adjComment from tblAdjust a join "
                                 "tblResult r on r.resPk=a.resPk order by tasPk, pilPk")},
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
    bool Import(const std::string& path) { return exchange.ImportFile(path); }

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
    // One table check builds the scoring rows from the points, each from those before it.
    CDBPoints(&Db()).CreateForEveryResult();
    ScoringRepairs repairs;
    ServiceScope<TableRepairs> repairsScope{repairs};
    for (int i = 0; i < 4; ++i)
        prompt.Answer(PromptAnswer::Yes);
    ASSERT_TRUE(doc.CheckTables());
    EXPECT_EQ(Number("select count(*) from tblTaskScoring"),
              Number("select count(*) from tblTask") * Number("select count(*) from tblScoring"));
    const auto before = ImportedRows();
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));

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

// A small FS file as the FS program writes one: a race with three gates, a ground-start task,
// pilots with a two-word last name and a nation no one knows.
constexpr const char* kFsFile = R"(<?xml version="1.0" encoding="utf-8"?>
<Fs version="3.4">
  <FsCompetition id="4" name="Spring Cup 2019" location="Lienz" from="2019-05-01" to="2019-05-03"
                 utc_offset="2" discipline="pg">
    <FsScoreFormula id="VYD2009" min_dist="5" nom_dist="40" nom_time="1.5" nom_goal="0.3"/>
    <FsParticipants>
      <FsParticipant id="1" name="Anna Maria Berg" nat_code_3166_a3="AUT" female="1" CIVLID="7"/>
      <FsParticipant id="2" name="Bo" nat_code_3166_a3="XYZ" female="0"/>
      <FsParticipant id="3" name="Cy Dee" nat_code_3166_a3="GER" female="0"/>
    </FsParticipants>
    <FsTasks>
      <FsTask id="5" name="Race" tracklog_folder="tracks">
        <FsScoreFormula id="VYD2009" min_dist="5"/>
        <FsTaskDefinition ss="2" es="4" goal="LINE">
          <FsTurnpoint id="b12045" lat="45" lon="6" radius="400" open="2019-05-01T10:00:00+02:00" close="2019-05-01T13:00:00+02:00"/>
          <FsTurnpoint id="STA050" lat="45.01" lon="6" open="2019-05-01T12:00:00+02:00" close="2019-05-01T13:00:00+02:00"/>
          <FsTurnpoint id="TP1060" lat="45.1" lon="6.1" radius="1000" open="2019-05-01T12:00:00+02:00" close="2019-05-01T19:00:00+02:00"/>
          <FsTurnpoint id="ESS070" lat="45.2" lon="6.1" radius="2000" open="2019-05-01T12:00:00+02:00" close="2019-05-01T18:00:00+02:00"/>
          <FsTurnpoint id="GOA080" lat="45.21" lon="6.1" radius="400" open="2019-05-01T12:00:00+02:00" close="2019-05-01T19:00:00+02:00"/>
          <FsStartGate open="2019-05-01T12:00:00+02:00"/>
          <FsStartGate open="2019-05-01T12:20:00+02:00"/>
          <FsStartGate open="2019-05-01T12:40:00+02:00"/>
        </FsTaskDefinition>
        <FsParticipants>
          <FsParticipant id="1">
            <FsFlightData distance="35" started_ss="2019-05-01T12:20:00+02:00" finished_ss="2019-05-01T14:00:00+02:00"
                          finished_task="2019-05-01T14:00:00+02:00" tracklog_filename=""/>
            <FsResult got_time_but_not_goal_penalty="TRUE"/>
          </FsParticipant>
        </FsParticipants>
      </FsTask>
      <FsTask id="6" name="Ground">
        <FsScoreFormula id="VYD2009"/>
        <FsTaskDefinition ss="1" es="2" goal="CIRCLE">
          <FsTurnpoint id="B12045" lat="45" lon="6" radius="3000" open="2019-05-02T10:00:00+02:00" close="2019-05-02T13:00:00+02:00"/>
          <FsTurnpoint id="TP1060" lat="45.1" lon="6.1" radius="1000" open="2019-05-02T12:00:00+02:00" close="2019-05-02T19:00:00+02:00"/>
        </FsTaskDefinition>
      </FsTask>
    </FsTasks>
  </FsCompetition>
</Fs>
)";

// The task element of that id in a written file.
XmlNode FsTaskOf(const XmlDoc& file, int id)
{
    for (XmlNode task = file.Root().FirstChild("FsCompetition").FirstChild("FsTasks").FirstChild("FsTask"); task;
         task = task.NextSibling("FsTask"))
        if (task.Element()->IntAttribute("id") == id)
            return task;
    return XmlNode();
}

TEST_F(FsExchangeTest, TheFileHoldsTheTasksAsFsReadsThem)
{
    AddCompetition();
    SetResult(1, kRace, kABS, 0);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    // Without the scoring rows a table check makes, a task goes without its scores.
    EXPECT_NE(Shown().find("Day 1. Sun 03 Jul 16 was not scored, so the file has no scores of it: Task 1 has no "
                           "scoring row for scoring method 1."),
              std::string::npos)
        << Shown();
    XmlDoc file;
    ASSERT_TRUE(file.Parse(ReadFile(fsdb)));
    EXPECT_EQ(ReadFile(fsdb).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0U);
    const XmlNode competition = file.Root().FirstChild("FsCompetition");
    EXPECT_EQ(Attr(competition, "name"), "Alpine Open 2016");
    EXPECT_EQ(Attr(competition, "from"), "2016-07-03");
    EXPECT_EQ(Attr(competition, "utc_offset"), "2");
    EXPECT_EQ(Attr(competition, "discipline"), "pg");

    // The gates latest first; times are local with the event's offset.
    const XmlNode definition = FsTaskOf(file, kRace).FirstChild("FsTaskDefinition");
    std::vector<std::string> gates;
    for (XmlNode gate = definition.FirstChild("FsStartGate"); gate; gate = gate.NextSibling("FsStartGate"))
        gates.push_back(Attr(gate, "open"));
    EXPECT_EQ(gates, (std::vector<std::string>{"2016-07-03T12:30:00+02:00", "2016-07-03T12:15:00+02:00",
                                               "2016-07-03T12:00:00+02:00"}));
    EXPECT_EQ(Attr(definition, "ss"), "2");
    EXPECT_EQ(Attr(definition, "es"), "4");
    EXPECT_EQ(Attr(definition, "goal"), "LINE");
    const XmlNode launch = definition.FirstChild("FsTurnpoint");
    EXPECT_EQ(Attr(launch, "id"), "LAU051");
    EXPECT_EQ(Attr(launch, "radius"), "1");
    EXPECT_EQ(Attr(launch, "open"), "2016-07-03T06:00:00+02:00");
    EXPECT_EQ(Attr(launch, "close"), "2016-07-03T14:00:00+02:00");
    const XmlNode start = launch.NextSibling("FsTurnpoint");
    EXPECT_EQ(Attr(start, "open"), "2016-07-03T12:00:00+02:00");
    EXPECT_EQ(Attr(start.NextSibling("FsTurnpoint"), "close"), "2016-07-03T21:00:00+02:00");
    EXPECT_EQ(Attr(FsTaskOf(file, kRace), "tracklog_folder"), "alps/1/1/trk");

    // Only a task with a result above NYP has participants; an elapsed-time task no gates.
    EXPECT_TRUE(FsTaskOf(file, kRace).FirstChild("FsParticipants"));
    EXPECT_FALSE(FsTaskOf(file, kElapsed).FirstChild("FsParticipants"));
    EXPECT_EQ(Attr(FsTaskOf(file, kElapsed).FirstChild("FsTaskDefinition"), "groundstart"), "0");
    EXPECT_FALSE(FsTaskOf(file, kElapsed).FirstChild("FsTaskDefinition").FirstChild("FsStartGate"));
    EXPECT_EQ(Attr(FsTaskOf(file, kOpenTask).FirstChild("FsTaskDefinition"), "ss"), "(none)");
}

TEST_F(FsExchangeTest, EveryFlightComesBackWithItsTimesOutcomeAndTrackFromInsideTheFilesFolder)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddCompetition();
    AddResults(corpus);
    // Each flown result's outcome and times, as verified from the real tracks; an empty time is
    // empty however it is stored.
    const std::string flown = "select tasPk, pilPk, resRealType, resDistance, ifnull(resSSTime, 0), "
                              "ifnull(resESTime, 0) from tblResult where resRealType>2 order by tasPk, pilPk";
    const std::string results = Rows(flown);
    ASSERT_GT(Number("select count(*) from tblResult where resRealType in (3, 4) and resSSTime>0"), 0) << results;
    const std::map<std::pair<int, int>, bool> inGoal = [this] {
        std::map<std::pair<int, int>, bool> goal;
        for (auto rows = Db().Query("select tasPk, p.pilCompId, resRealType=9 from tblResult r join tblPilot p on "
                                    "p.pilPk=r.pilPk where resRealType>2");
             rows->Next();)
            goal[{static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())}] =
                rows->Get(2).AsInt() != 0;
        return goal;
    }();

    // Beside the competition's folder, the file names the track folders relative to itself;
    // elsewhere, by their full path, which an import reads only inside the file's folder.
    const std::string competition = source;
    const struct {
        std::string file;
        std::string trackFolder;
        const char* target;  // the competition imported into
        bool tracksRead;
    } places[] = {
        {fsdb, "alps/1/1/trk", "beside.aer", true},
        {PathOf("elsewhere/alps.fsdb"), fs::path(doc.Folder().Path()).generic_string() + "/1/1/trk", "far.aer", false},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.file);
        ASSERT_TRUE(doc.OnOpenDocument(competition));
        fs::create_directories(fs::path(place.file).parent_path());
        ASSERT_TRUE(exchange.ExportFile(place.file, PassEvent(Db(), kEvent), false)) << Shown();
        XmlDoc file;
        ASSERT_TRUE(file.Parse(ReadFile(place.file)));
        EXPECT_EQ(Attr(FsTaskOf(file, kRace), "tracklog_folder"), place.trackFolder);
        // FS's outcome of every flight it has a track of.
        size_t flags = 0;
        for (XmlNode task = file.Root().FirstChild("FsCompetition").FirstChild("FsTasks").FirstChild("FsTask"); task;
             task = task.NextSibling("FsTask")) {
            const XmlNode list = task.FirstChild("FsParticipants");
            for (XmlNode participant = list ? list.FirstChild("FsParticipant") : XmlNode(); participant;
                 participant = participant.NextSibling("FsParticipant")) {
                const auto goal =
                    inGoal.find({task.Element()->IntAttribute("id"), participant.Element()->IntAttribute("id")});
                if (goal == inGoal.end())
                    continue;
                const XmlNode data = participant.FirstChild("FsFlightData");
                const bool tracked = !AttrOr(data, "tracklog_filename", "").empty();
                EXPECT_EQ(Attr(data, "reachedGoal"), !tracked ? "(none)" : goal->second ? "1" : "0");
                ++flags;
            }
        }
        EXPECT_EQ(flags, inGoal.size());

        prompt.Clear();
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(place.target)));
        ASSERT_TRUE(Import(place.file)) << Shown();
        EXPECT_EQ(Shown().find("Failed to copy") == std::string::npos, place.tracksRead) << Shown();
        EXPECT_EQ(Shown().find("tracklog folder '" + place.trackFolder + "'") == std::string::npos, place.tracksRead)
            << Shown();
        EXPECT_EQ(Rows(flown), results);
        for (int task : {kRace, kElapsed, kOpenTask})
            for (int pilot = 4; pilot <= 6; ++pilot) {
                const bool flt = pilot == 5 && task == kElapsed;
                EXPECT_EQ(fs::exists(doc.Tracks().TrackPath(OwnerOf(pilot, task), false) + ".igc"),
                          place.tracksRead && !flt)
                    << "task " << task << ", pilot " << pilot;
                EXPECT_EQ(fs::exists(doc.Tracks().TrackPath(OwnerOf(pilot, task), false) + ".flt"), flt)
                    << "task " << task << ", pilot " << pilot;
            }
    }
}

TEST_F(FsExchangeTest, UnchangedTasksKeepTheScoresOfTheFileReplaced)
{
    AddCompetition();
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    EXPECT_EQ(prompt.Texts().back(), "The following tasks were exported:\r\n"
                                     "\r\nDay 1. Sun 03 Jul 16: 39.6 km - written with its results for FS to score."
                                     "\r\nDay 2. Sun 03 Jul 16: 39.2 km - written with its results for FS to score."
                                     "\r\nDay 100. Sun 03 Jul 16: 0.0 km - written with its results for FS to "
                                     "score.");
    // Scores the FS program stored, which a preserved task keeps.
    const std::string scored = "<FsTask id=\"1\" name=\"Day 1\" scored=\"yes\"";
    std::string text = ReadFile(fsdb);
    text.replace(text.find("<FsTask id=\"1\" name=\"Day 1\""), 30, scored);
    WriteFile(fsdb, text);

    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), true));
    const std::string kept = "kept as FS scored it (unchanged since the last export).";
    EXPECT_EQ(prompt.Texts().back(), "The following tasks were exported:\r\n"
                                     "\r\nDay 1. Sun 03 Jul 16: 39.6 km - " +
                                         kept + "\r\nDay 2. Sun 03 Jul 16: 39.2 km - " + kept +
                                         "\r\nDay 100. Sun 03 Jul 16: 0.0 km - " + kept);
    EXPECT_NE(ReadFile(fsdb).find(scored), std::string::npos);

    // A rescored task is written anew; without preserving every task is.
    CDBTask task(&Db());
    task.OpenOne(kElapsed);
    task.MarkForRescore(0);
    AddTask(7, Task::kOpen, 0, "", {{1, 1, 2, 1}, {3, 8, 1, 1000}});
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), true));
    const std::string list = prompt.Texts().back();
    const std::string anew = "written anew with its results for FS to score; FS's scores of it are not kept.";
    EXPECT_NE(list.find("Day 1. Sun 03 Jul 16: 39.6 km - " + kept), std::string::npos);
    EXPECT_NE(list.find("Day 2. Sun 03 Jul 16: 39.2 km - " + anew), std::string::npos);
    EXPECT_NE(list.find("Day 7. Sun 03 Jul 16: 0.0 km - written with its results for FS to score."), std::string::npos);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    EXPECT_NE(prompt.Texts().back().find("Day 1. Sun 03 Jul 16: 39.6 km - " + anew), std::string::npos);
    EXPECT_EQ(ReadFile(fsdb).find(scored), std::string::npos);
}

TEST_F(FsExchangeTest, AFormulaFsCannotHoldWritesNothing)
{
    AddCompetition();
    WriteFile(fsdb, "old file");
    Exec("update tblCompetition set comFormula=19");
    EXPECT_FALSE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    EXPECT_EQ(prompt.Texts().back(), "Invalid Formula Type");
    EXPECT_EQ(ReadFile(fsdb), "old file");

    Exec("update tblCompetition set comFormula=15");
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    EXPECT_NE(Shown().find("VYD 2015+ not supported in FS. Defaulting to VYD2014."), std::string::npos);
    XmlDoc file;
    ASSERT_TRUE(file.Parse(ReadFile(fsdb)));
    EXPECT_EQ(Attr(file.Root().FirstChild("FsCompetition").FirstChild("FsScoreFormula"), "id"), "VYD2014");
}

TEST_F(FsExchangeTest, WithoutAnEventNothingIsAskedOrWritten)
{
    exchange.OnExportFs(0);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(FsExchange::kNoEvent)});
    EXPECT_TRUE(chooser.Titles().empty());
}

TEST_F(FsExchangeTest, TheImportDerivesWhatTheFileLeavesOut)
{
    const std::string path = PathOf("spring.fsdb");
    WriteFile(path, kFsFile);
    ASSERT_TRUE(Import(path)) << Shown();
    EXPECT_EQ(Rows("select comName, comSeason, comFormula from tblCompetition"), "Spring Cup|2019|8\n");
    EXPECT_EQ(Rows("select pilPk, pilFirstName, pilLastName, pilFemale, pilCivlId, oriPk from tblPilot order by pilPk"),
              "1|Anna|Maria_Berg|1|7|40\n2|Bo||0|0|0\n3|Cy|Dee|0|0|276\n");
    EXPECT_EQ(Rows("select evtPk, evtLocTime, evtDefRadius from tblEvent"), "1|120|400\n");
    EXPECT_EQ(Rows("select trnName, trnAltitude from tblTurnpoint where evtPk=1 order by trnName"),
              "B12|450\nESS|700\nGOA|800\nSTA|500\nTP1|600\n");
    EXPECT_EQ(Rows("select tasPk, tasTaskType, tasGround, tasTimes, tasSSClock from tblTask order by tasPk"),
              "5|1|0|12|@20; @40\n6|2|1|4|\n");
    // A missing radius is the event's default; a cylinder away from the turnpoint before it is
    // entered; a goal line ends the race.
    EXPECT_EQ(Rows("select ttpOrder, ttpFlags, ttpType, ttpRadius from tblTaskTurnpoint where tasPk=5 "
                   "order by ttpOrder"),
              "0|1|2|400\n1|2|1|400\n2|0|1|1000\n3|4|1|2000\n4|8|5|400\n");
    // "TRUE" is a finish without goal; a pilot only the competition lists is not yet processed.
    EXPECT_EQ(Rows("select tasPk, pilPk, resRealType from tblResult order by tasPk, pilPk"),
              "5|1|8\n5|2|0\n5|3|0\n6|1|0\n6|2|0\n6|3|0\n");
    const std::string closing = prompt.Texts().back();
    EXPECT_NE(closing.find("Bo: the nation 'XYZ' is not known"), std::string::npos) << closing;
    EXPECT_NE(closing.find("Failed to copy tracklog file"), std::string::npos) << closing;
}

TEST_F(FsExchangeTest, AFileWithAProblemChangesNothing)
{
    AddCompetition();
    const auto everything = [this] {
        std::string all;
        for (auto tables = Db().Query("select name from sqlite_master where type='table' order by name");
             tables->Next();)
            all += Rows("select * from [" + tables->Get(0).AsText() + "]");
        return all;
    };
    const std::string before = everything();
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string file;
        std::string shown;
    } cases[] = {
        {"<Fs><FsCompetition>", "line 1: the file is not XML"},
        {"<Foo/>", "line 1, Foo: is not an FS file's root element (Fs)"},
        {"<Fs version=\"3.4\"/>", "line 1, Fs: has no FsCompetition"},
        {replaced(kFsFile, "from=\"2019-05-01\"", "from=\"2019-13-40\""),
         "line 3, FsCompetition from: '2019-13-40' is not a date"},
        {replaced(kFsFile, "radius=\"1000\"", "radius=\"abc\""), "line 17, FsTurnpoint radius: 'abc' is not a number"},
        {replaced(kFsFile, "lat=\"45.1\"", "lat=\"95.1\""), "line 17, FsTurnpoint lat: 95.1 is outside -90 to 90"},
        {replaced(kFsFile, "distance=\"35\"", "distance=\"inf\""), "FsFlightData distance: 'inf' is not a number"},
        // Start gates with a mistyped date: far after the start opens, and before it.
        {replaced(kFsFile, "open=\"2019-05-01T12:20:00+02:00\"", "open=\"9019-05-01T12:20:00+02:00\""),
         "line 21, FsStartGate open: '9019-05-01T12:20:00+02:00' is after the task ends (2019-05-01T19:00:00+02:00)"},
        {replaced(kFsFile, "open=\"2019-05-01T12:40:00+02:00\"", "open=\"2019-04-01T12:40:00+02:00\""),
         "line 22, FsStartGate open: '2019-04-01T12:40:00+02:00' is before the start opens "
         "(2019-05-01T12:00:00+02:00)"},
    };
    const std::string path = PathOf("bad.fsdb");
    for (const auto& c : cases) {
        WriteFile(path, c.file);
        EXPECT_FALSE(Import(path)) << c.shown;
        const std::string shown = prompt.Texts().back();
        EXPECT_EQ(shown.rfind("The FS file cannot be imported; nothing was changed:", 0), 0U) << shown;
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(everything(), before) << c.shown;
    }
}

TEST_F(FsExchangeTest, FilesThatAreNoFsFilesAreRefusedUnread)
{
    const long long pilots = Number("select count(*) from tblPilot");
    for (const RefusedFile& refused : MakeRefusedFiles(dir.Path(), ".fsdb", 64 << 20, "64 MB")) {
        EXPECT_FALSE(Import(refused.path)) << refused.kind;
        EXPECT_EQ(prompt.Texts().back(), "Cannot read '" + refused.path + "'.\r\nRead FS file: " + refused.error)
            << refused.kind;
    }
    EXPECT_EQ(Number("select count(*) from tblPilot"), pilots);
}

TEST_F(FsExchangeTest, AFailedImportTakesBackTheTracksItStored)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddCompetition();
    AddResults(corpus);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    OpenTarget();
    Exec("create trigger refuse before insert on tblPoints begin select raise(abort, 'refused by the test'); end");
    // An event of the competition with a file in its folder, which comes back where it was.
    Db().Execute("insert into tblEvent (evtPk, oriPk, gapPk) values (1, 40, 0)");
    const fs::path oldFile = fs::path(doc.Folder().Path()) / "1" / "notes.txt";
    fs::create_directories(oldFile.parent_path());
    WriteFile(oldFile.string(), "kept");
    const auto files = [this] {
        size_t count = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(doc.Folder().Path(), ec), end; !ec && it != end; it.increment(ec))
            count += it->is_regular_file() ? 1 : 0;
        return count;
    };
    const size_t filesBefore = files();
    const long long pilotsBefore = Number("select count(*) from tblPilot");
    EXPECT_FALSE(Import(fsdb));
    EXPECT_NE(prompt.Texts().back().find("refused by the test"), std::string::npos);
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(ReadFile(oldFile.string()), "kept");
    EXPECT_EQ(Number("select count(*) from tblEvent"), 1);
    EXPECT_EQ(Number("select count(*) from tblPilot"), pilotsBefore);

    // Imported, the old event's folder is in the trash and the new tracks in its place.
    Exec("drop trigger refuse");
    ASSERT_TRUE(Import(fsdb)) << Shown();
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::exists(doc.Tracks().TrackPath(OwnerOf(4, kRace), false) + ".igc"));
    size_t trashed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(doc.Folder().Path()) / "trash"))
        trashed += entry.path().filename() == "notes.txt" ? 1 : 0;
    EXPECT_EQ(trashed, 1U);
    EXPECT_EQ(Number("select count(*) from tblCompetition"), 1);
}

// A track of the old competition whose row was committed but which was not placed yet: the import
// replaces the rows its note names, and gives the key and number of its pilot again. The next open
// neither places it nor takes the imported pilot's flight file for its own.
TEST_F(FsExchangeTest, AnOldCompetitionsWaitingTrackActsOnNothingImported)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddCompetition();
    AddResults(corpus);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    const std::string stem = doc.Tracks().TrackPath(OwnerOf(4, kRace), false);
    StagedTrack staged;
    staged.flight = stem + ".flt";
    BeginStagedTrack(doc.Folder(), stem, true, staged);
    WriteFile(staged.staged, "the old competition's flight");
    Exec("create table if not exists tblStagedTrack (stgToken text not null, stgOrder integer not null, stgPilot "
         "integer, stgNumber integer)");
    Db().Execute("insert into tblStagedTrack values (?, 1, 4, 4)", {staged.Token()});

    ASSERT_TRUE(Import(fsdb)) << Shown();
    // Pilot 4's files in the imported competition, under the same names.
    fs::create_directories(fs::path(stem).parent_path());
    WriteFile(staged.place, "the imported pilot's track");
    WriteFile(staged.flight, "the imported pilot's flight");
    EXPECT_EQ(SettleStagedTracks(Db(), doc.Folder()), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(staged.place), "the imported pilot's track");
    EXPECT_EQ(ReadFile(staged.flight), "the imported pilot's flight");
    EXPECT_FALSE(fs::exists(staged.journal));
}

// The competition file and its folder, copied beside under another name.
void CopyCompetition(const fs::path& from, const fs::path& to)
{
    fs::remove(to);
    fs::remove_all(fs::path(to).replace_extension());
    fs::copy_file(from, to);
    fs::copy(fs::path(from).replace_extension(), fs::path(to).replace_extension(), fs::copy_options::recursive);
}

// Every file under a folder, by path relative to it.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.insert(it->path().lexically_relative(folder).generic_string());
    return files;
}

// Killed anywhere from the open to past the commit, the import leaves the old competition with
// its files and nothing of the FS file's (no track, no temporary file), or the new one with all
// its tracks: into a competition whose event has the imported event's key, and into one that has
// no event yet, whose folder the import makes.
TEST_F(FsExchangeTest, AKilledImportLeavesTheOldCompetitionOrTheNewOneWithAllTracks)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddCompetition();
    AddResults(corpus);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false));
    // Told apart from the imported competition by its name.
    Exec("update tblCompetition set comName='Before the import'");
    ASSERT_TRUE(doc.OnCloseDocument());
    const std::string empty = MakeCompetition("empty.aer");
    fs::create_directories(fs::path(empty).replace_extension());
    ASSERT_TRUE(doc.OnOpenDocument(empty));
    Exec("update tblCompetition set comName='Before the import'");
    ASSERT_TRUE(doc.OnCloseDocument());
    const std::string run = PathOf("run.aer");
    const fs::path runFolder = fs::path(run).replace_extension();
    // The tracks both competitions have: a flown pilot's track, or the flight-result file of
    // one landed at the minimum distance.
    const auto tracksPresent = [&] {
        for (int task : {kRace, kElapsed, kOpenTask})
            for (int pilot = 4; pilot <= 6; ++pilot) {
                const bool flt = pilot == 5 && task == kElapsed;
                const std::string path = doc.Tracks().TrackPath(OwnerOf(pilot, task), false) + (flt ? ".flt" : ".igc");
                if (!fs::exists(path))
                    return ::testing::AssertionFailure() << "missing " << path;
            }
        return ::testing::AssertionSuccess();
    };

    for (const std::string& before : {source, empty}) {
        SCOPED_TRACE(before);
        // How long opening and importing take, to spread the kills over them.
        CopyCompetition(before, run);
        ASSERT_TRUE(doc.OnOpenDocument(run));
        ASSERT_TRUE(doc.OnCloseDocument());
        const std::set<std::string> filesBefore = FilesIn(runFolder);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(doc.OnOpenDocument(run));
        ASSERT_TRUE(Import(fsdb)) << Shown();
        const long whole =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(tracksPresent());
        ASSERT_TRUE(doc.OnCloseDocument());

        // Kills spread from the open to the measured end of the import: most fall before its
        // commit. A few rounds run side by side, each on its own copy, so that their waits overlap:
        // rounds far apart, so that the later kills fall once the earlier children are gone. Side
        // by side each import is slower than the one measured, and slower still on a busy
        // machine: the last round of each batch is killed once its import has said it is done,
        // so that kills after the commit are always among them.
        constexpr int kRounds = 12;
        constexpr int kSideBySide = 3;
        constexpr int kBatches = kRounds / kSideBySide;
        constexpr int kLateRounds = kBatches;
        const auto runOf = [&](int round) { return PathOf("run" + std::to_string(round / kBatches) + ".aer"); };
        const auto momentOf = [&](int round) {
            constexpr int kSpread = kRounds - kLateRounds;
            return round < kSpread ? KillMoment{whole * (round + 1) / kSpread} : KillMoment{0, 1};
        };
        int old = 0;
        int committed = 0;
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<int> rounds;
            std::vector<std::function<void(const std::function<void(long)>&)>> works;
            std::vector<KillMoment> moments;
            for (int round = batch; round < kRounds; round += kBatches) {
                CopyCompetition(before, runOf(round));
                rounds.push_back(round);
                works.push_back([&, path = runOf(round)](const std::function<void(long)>& report) {
                    if (doc.OnOpenDocument(path) && Import(fsdb))
                        report(1);
                });
                moments.push_back(momentOf(round));
            }
            const std::vector<std::vector<long>> reported = RunAndKillEach(works, moments);
            for (std::size_t i = 0; i < rounds.size(); ++i) {
                const int round = rounds[i];
                const std::string killed = runOf(round);
                const fs::path killedFolder = fs::path(killed).replace_extension();
                ASSERT_TRUE(doc.OnOpenDocument(killed)) << Shown();
                const bool isOld = Rows("select comName from tblCompetition") == "Before the import\n";
                old += isOld ? 1 : 0;
                // An import that said it was done was killed after its commit.
                const bool done = !reported[i].empty();
                committed += done ? 1 : 0;
                EXPECT_FALSE(done && isOld) << "round " << round;
                if (isOld) {
                    EXPECT_EQ(FilesIn(killedFolder), filesBefore) << "round " << round;
                } else {
                    EXPECT_TRUE(tracksPresent()) << "round " << round;
                    EXPECT_EQ(Number("select count(*) from tblResult where pilPk between 4 and 6"), 9) << round;
                    for (const std::string& file : FilesIn(killedFolder))
                        EXPECT_NE(fs::path(file).filename().string().front(), '.') << "round " << round << ": " << file;
                }
                ASSERT_TRUE(doc.OnCloseDocument());
            }
        }
        EXPECT_GT(old, 0);
        EXPECT_GT(committed, 0);
    }
}

TEST_F(FsExchangeTest, TheCommandWarnsAsksForTheFileAndRebuildsTheTree)
{
    struct Host : ImportHost {
        void FileNew() override { calls.push_back("FileNew"); }
        void RebuildTree() override { calls.push_back("RebuildTree"); }
        void ShowWaitCursor(bool) override {}
        std::vector<std::string> calls;
    } host;
    const std::string path = PathOf("spring.fsdb");
    WriteFile(path, kFsFile);
    // The open competition was not just created: its data goes only when the scorer agrees.
    prompt.Answer(PromptAnswer::Cancel);
    exchange.OnImportFs(host);
    EXPECT_EQ(prompt.Texts().back(), kImportDeletesAll);
    EXPECT_TRUE(chooser.Titles().empty());

    prompt.Answer(PromptAnswer::Ok);
    chooser.Answer(path);
    exchange.OnImportFs(host);
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{std::string(FsExchange::kOpenTitle)});
    EXPECT_EQ(host.calls, std::vector<std::string>{"RebuildTree"});
    EXPECT_EQ(Number("select count(*) from tblTask"), 2);
}

// ---- Round trip

// A waypoint where it is, off the grid of any rounding of minutes.
Semicircles Exactly(double east, double north)
{
    return TaskRows::Place(east, north).ToSemicircles();
}

COleDateTime At(int hour, int minute, int second)
{
    return COleDateTime(2016, 7, 3, hour, minute, second);
}

// Every task shape the program scores and pilots in every state, in an event whose waypoints
// instruments get at two decimals of minutes; written as an FS file and read into a new
// competition.
class FsRoundTripTest : public FsExchangeTest {
protected:
    enum TaskKey { kExitStartOutside = 1, kExitStartInside, kEntryStartConcentric, kElapsedGroundStart, kOpenAirStart };
    enum PilotKey { kInGoal = 1, kAtESNotGoal, kLandedOut, kAbsent, kPenalised, kDidNotFly };

    void AddRoundTripCompetition(int offset)
    {
        AddEvent(offset, 2);
        // STA's 5 km cylinder leaves the take-off LAU outside, STB's holds it, STE's 3 km do not.
        AddWaypoints({{"LAU", 0, 0},
                      {"STA", 0, 8000},
                      {"STB", 0, 1000},
                      {"STE", 10000, 0},
                      {"TP1", 20000, 0},
                      {"ESS", 20000, 20000},
                      {"GOA", 20000, 21000}},
                     Exactly);
        enum { LAU = 1, STA, STB, STE, TP1, ESS, GOA };
        const int times = CDBTask::kStartClose | CDBTask::kESClose;
        // FS reads a take-off as a point: the zone of one here (a new event's default, an
        // imported event's, an imported take-off's) is its own.
        AddTask(kExitStartOutside, Task::kRace, times, "@15; @30",
                {{LAU, 1, 1, 400}, {STA, 2, 2, 5000}, {TP1, 0, 1, 1000}, {ESS, 4, 1, 2000}, {GOA, 8, 5, 400}});
        AddTask(kExitStartInside, Task::kRace, times, "@20",
                {{LAU, 1, 0, 400}, {STB, 2, 2, 5000}, {TP1, 0, 1, 1000}, {ESS, 4, 1, 2000}, {GOA, 8, 1, 400}});
        // An entry start, then 15 km around TP1 to leave and 200 m around it to enter.
        AddTask(kEntryStartConcentric, Task::kRace, times, "@10; @20; @30",
                {{LAU, 1, 2, 1},
                 {STE, 2, 1, 3000},
                 {TP1, 0, 1, 1000},
                 {TP1, 0, 2, 15000},
                 {TP1, 0, 1, 200},
                 {ESS, 4, 1, 2000},
                 {GOA, 8, 5, 400}});
        AddTask(kElapsedGroundStart, Task::kElapsed, times, "",
                {{LAU, 3, 2, 1000}, {TP1, 0, 1, 1000}, {ESS, 4, 1, 2000}, {GOA, 8, 1, 400}});
        // A start at the take-off has one window in an FS file: the start's.
        Db().Execute("update tblTask set tasWOpen=tasSSOpen, tasWClose=tasSSClose where tasPk=?",
                     {kElapsedGroundStart});
        AddTask(kOpenAirStart, Task::kOpen, 0, "", {{LAU, 1, 2, 1}, {STB, 0, 2, 5000}, {TP1, 8, 1, 1000}});
        // An open distance has a start only as an FS import gives it one.
        Db().Execute("update tblTaskTurnpoint set ttpFlags=2 where tasPk=? and ttpOrder=1", {kOpenAirStart});
        AddPilots();
        AddRoundTripResults();
    }
    // Times are local; the landed-out pilot of the first task has 20 % of the score off, the
    // penalised one 50 points; each flown pilot has a flight-result file for a track.
    void AddRoundTripResults()
    {
        for (int task = kExitStartOutside; task <= kElapsedGroundStart; ++task) {
            const bool race = task != kElapsedGroundStart;
            SetRoundTripResult(kInGoal, task, kGOAL, "tasDistance", race ? At(12, 15, 0) : At(12, 7, 13),
                               At(13, 40, 7));
            SetRoundTripResult(kAtESNotGoal, task, kMISS, "tasESDistance", race ? At(12, 30, 0) : At(12, 9, 51),
                               At(13, 55, 31));
            SetRoundTripResult(kLandedOut, task, kLO, "15123", At(12, 15, 0), std::nullopt, At(14, 10, 5));
            SetRoundTripResult(kPenalised, task, kGOAL, "tasDistance", At(12, 15, 0), At(13, 42, 0));
            SetResult(kAbsent, task, kABS, 0);
            SetResult(kDidNotFly, task, kDNF, 0);
        }
        SetRoundTripResult(kInGoal, kOpenAirStart, kLO, "25000", std::nullopt, std::nullopt, At(15, 0, 0));
        SetRoundTripResult(kAtESNotGoal, kOpenAirStart, kLO, "12000", std::nullopt, std::nullopt, At(14, 0, 0));
        SetRoundTripResult(kLandedOut, kOpenAirStart, kMIN, "3000", std::nullopt, std::nullopt, At(13, 0, 0));
        SetRoundTripResult(kPenalised, kOpenAirStart, kLO, "8000", std::nullopt, std::nullopt, At(13, 30, 0));
        SetResult(kAbsent, kOpenAirStart, kABS, 0);
        SetResult(kDidNotFly, kOpenAirStart, kDNF, 0);
        Exec("update tblResult set resDistStop=resDistance, resDistSS=(select tasSSDistance-max(tasESDistance-"
             "resDistance, 0) from tblTask t where t.tasPk=tblResult.tasPk)");
        Db().Execute("update tblResult set resFlags=resFlags|? where pilPk=? or (pilPk=? and tasPk=?)",
                     {ResultFlag::kAdjusted, kPenalised, kLandedOut, kExitStartOutside});
        Db().Execute("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 3, 50000, 'Airspace' "
                     "from tblResult where pilPk=?",
                     {kPenalised});
        Db().Execute("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 1, 20000, 'Late' "
                     "from tblResult where pilPk=? and tasPk=?",
                     {kLandedOut, kExitStartOutside});
    }
    // distance: an expression of the task's columns.
    void SetRoundTripResult(int pilot, int task, int type, const std::string& distance,
                            std::optional<COleDateTime> start, std::optional<COleDateTime> end,
                            std::optional<COleDateTime> last = std::nullopt)
    {
        const auto value = [](const std::optional<COleDateTime>& time) {
            return time ? DBValue(time->GetValue()) : DBValue();
        };
        Db().Execute("update tblResult set resRealType=?, resDistance=(select " + distance +
                         " from tblTask where tasPk=?), resSSTime=?, resESTime=?, resMaxTime=? where pilPk=? and "
                         "tasPk=?",
                     {type, task, value(start), value(end), value(last ? last : end), pilot, task});
        doc.Tracks().WriteFlt(OwnerOf(pilot, task), TaskRows::Place(0, 0));
    }
    // The scoring rows of the results, each table from the ones before it as an import builds
    // them, then every task scored.
    void ScoreSource()
    {
        // The placeholder glider and harness, the pilot's origin.
        Exec("update tblResult set gliPk=0, harPk=0, oriPk=(select oriPk from tblPilot p where "
             "p.pilPk=tblResult.pilPk)");
        CDBPoints(&Db()).CreateForEveryResult();
        CDBOveralls(&Db()).Fix();
        CDBEventScoring(&Db()).InsertFromOveralls(0, 0, 0);
        CDBPointsUse(&Db()).Fix();
        CDBTaskScoring(&Db()).Rebuild(0, 0);
        ASSERT_EQ(ScoreEveryTask(Db()), "");
    }

    // What the round trip keeps: the tasks' roles, zones, times and gates, and each result's
    // outcome, distance and times to the second; positions and points apart.
    std::map<std::string, std::string> Kept()
    {
        const auto seconds = [](const char* column) {
            return text::Format("cast(round(ifnull(%s, 0)*86400) as integer)", column);
        };
        return {
            {"tasks", Rows("select tasPk, tasName, tasTaskType, tasGround, tasTimes, " + seconds("tasWOpen") + ", " +
                           seconds("tasWClose") + ", " + seconds("tasSSOpen") + ", " + seconds("tasSSClose") +
                           ", case when tasTaskType<3 then " + seconds("tasESClose") + " end, " + seconds("tasLandBy") +
                           ", " + seconds("tasStopped") +
                           ", tasSSClock from tblTask order "
                           "by tasPk")},
            {"turnpoints", Rows("select tasPk, ttpOrder, ttpFlags, ttpType, ttpRadius, trnName, trnAltitude from "
                                "tblTaskTurnpoint t join tblTurnpoint w on w.trnPk=t.trnPk order by tasPk, "
                                "ttpOrder")},
            {"results", Rows("select tasPk, pilPk, resRealType, resDistance, " + seconds("resSSTime") + ", " +
                             seconds("resESTime") + ", " + seconds("resMaxTime") +
                             ", resFlags&32768 from tblResult order by tasPk, pilPk")},
            {"adjustments", Rows("select pilPk, tasPk, adjType, adjValue, adjComment from tblAdjust a join "
                                 "tblResult r on r.resPk=a.resPk order by tasPk, pilPk")},
        };
    }
    // Each turnpoint's position, by task and order.
    std::map<std::pair<int, int>, LatLong> Positions()
    {
        std::map<std::pair<int, int>, LatLong> positions;
        for (auto rows = Db().Query("select tasPk, ttpOrder, trnLongitude, trnLatitude from tblTaskTurnpoint t join "
                                    "tblTurnpoint w on w.trnPk=t.trnPk");
             rows->Next();)
            positions[{static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())}] =
                LatLong(Semicircles{static_cast<std::int32_t>(rows->Get(2).AsInt()),
                                    static_cast<std::int32_t>(rows->Get(3).AsInt())});
        return positions;
    }
    // Each result's score in thousandths, by task and pilot.
    std::map<std::pair<int, int>, long long> Scores()
    {
        std::map<std::pair<int, int>, long long> scores;
        for (auto rows = Db().Query("select r.tasPk, r.pilPk, ptsScore from tblPoints p join tblResult r on "
                                    "r.resPk=p.resPk where p.tscPk=1000+r.tasPk");
             rows->Next();)
            scores[{static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())}] =
                rows->Get(2).AsInt();
        return scores;
    }
    // The task's page under the default method.
    std::string TaskPage(int task)
    {
        CDQScoring method(&Db());
        method.OpenOne(CDBScoring::kDefaultKey);
        method.ScoreTask(task, nullptr);
        const std::string path = PathOf("task.htm");
        TaskPageWriter writer{Db(), [](const std::string&) {}};
        EXPECT_TRUE(writer.WriteTaskPage(path, "Task", method, {task, kEvent}));
        method.Close();
        return ReadFile(path);
    }
};

TEST_F(FsRoundTripTest, EveryTaskAndResultComesBackAsItWas)
{
    for (const int offset : {-180, 120}) {
        SCOPED_TRACE(text::Format("offset %d", offset));
        const std::string name = text::Format("offset%d", offset + 1000);
        prompt.Clear();
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(name + ".aer")));
        AddRoundTripCompetition(offset);
        ScoreSource();
        const auto kept = Kept();
        const auto positions = Positions();
        const auto scores = Scores();

        // FS reads an exit start from where the take-off lies: the scorer is told before the
        // file is written.
        const std::string path = PathOf(name + ".fsdb");
        prompt.Answer(PromptAnswer::Yes);
        ASSERT_TRUE(exchange.ExportFile(path, PassEvent(Db(), kEvent), false)) << Shown();
        const std::vector<std::string> shown = prompt.Texts();
        EXPECT_EQ(shown.front(), "FS will read this file otherwise than the competition is here:\r\n"
                                 "- Day 1. Sun 03 Jul 16: FS reads turnpoint 1 (STA) as a cylinder to enter; here it "
                                 "is one to leave.\r\n\r\nWrite the file all the same?");
        EXPECT_NE(shown.back().find("Day 5. Sun 03 Jul 16: 0.0 km - written with its results for FS to score."),
                  std::string::npos)
            << shown.back();
        EXPECT_EQ(shown.back().find("NYP"), std::string::npos) << shown.back();
        // Every flown pilot's result as scored here: four flown pilots in each task.
        XmlDoc file;
        ASSERT_TRUE(file.Parse(ReadFile(path)));
        EXPECT_EQ(ExpectFsResultsHoldTheScoring(Db(), file.Root()), 5 * 4);

        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(name + "-again.aer")));
        ASSERT_TRUE(Import(path)) << Shown();
        ASSERT_EQ(ScoreEveryTask(Db()), "");
        const auto again = Kept();
        for (const auto& [table, rows] : kept)
            EXPECT_EQ(again.at(table), rows) << table;
        const auto placed = Positions();
        ASSERT_EQ(placed.size(), positions.size());
        for (const auto& [turnpoint, position] : positions)
            EXPECT_LT(placed.at(turnpoint).VectorFrom(position).Distance(), 0.1)
                << "task " << turnpoint.first << ", turnpoint " << turnpoint.second;
        const auto rescored = Scores();
        ASSERT_EQ(rescored.size(), scores.size());
        for (const auto& [result, score] : scores)
            EXPECT_NEAR(rescored.at(result), score, 100) << "task " << result.first << ", pilot " << result.second;
    }
}

TEST_F(FsRoundTripTest, TheFileTimesInTheirOwnOffsetAreThoseOfTheTaskPages)
{
    AddRoundTripCompetition(-180);
    ScoreSource();
    prompt.Answer(PromptAnswer::Yes);
    ASSERT_TRUE(exchange.ExportFile(fsdb, PassEvent(Db(), kEvent), false)) << Shown();
    tinyxml2::XMLDocument file;
    ASSERT_EQ(file.LoadFile(fsdb.c_str()), tinyxml2::XML_SUCCESS);
    // Each time at the end of a speed section and its start, as the pilot's row shows them.
    const auto expectPagesShowTheFileTimes = [&] {
        const tinyxml2::XMLElement* tasks =
            file.RootElement()->FirstChildElement("FsCompetition")->FirstChildElement("FsTasks");
        int compared = 0;
        for (const tinyxml2::XMLElement* task = tasks->FirstChildElement("FsTask"); task != nullptr;
             task = task->NextSiblingElement("FsTask")) {
            const std::string page = TaskPage(task->IntAttribute("id"));
            const tinyxml2::XMLElement* participants = task->FirstChildElement("FsParticipants");
            for (const tinyxml2::XMLElement* participant =
                     participants != nullptr ? participants->FirstChildElement("FsParticipant") : nullptr;
                 participant != nullptr; participant = participant->NextSiblingElement("FsParticipant")) {
                const tinyxml2::XMLElement* data = participant->FirstChildElement("FsFlightData");
                const char* finished = data != nullptr ? data->Attribute("finished_ss") : nullptr;
                if (finished == nullptr || *finished == 0)
                    continue;
                const std::string row =
                    RowWith(page, text::Format("<td class=c>%04d</td>", participant->IntAttribute("id")));
                for (const std::string time : {data->Attribute("started_ss"), finished}) {
                    ASSERT_EQ(time.size(), 25U) << time;
                    EXPECT_EQ(time.substr(19), "-03:00");
                    EXPECT_NE(row.find(">" + time.substr(11, 8) + "<"), std::string::npos)
                        << time << " in task " << task->IntAttribute("id") << "\n"
                        << row;
                    ++compared;
                }
            }
        }
        EXPECT_EQ(compared, 4 * 3 * 2);
    };
    expectPagesShowTheFileTimes();

    // Imported again, the pages show the same times.
    OpenTarget();
    ASSERT_TRUE(Import(fsdb)) << Shown();
    ASSERT_EQ(ScoreEveryTask(Db()), "");
    expectPagesShowTheFileTimes();
}

}  // namespace
