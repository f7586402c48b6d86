// FS files imported and scored at once: a real competition scored by FS compared with FS's own
// results, and a small hang-gliding file of the kinds FS writes today.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "../doc/DocFixture.h"
#include "QueryRows.h"
#include "ScoreEveryTask.h"
#include "ScoredFsResults.h"
#include "StoredTrack.h"
#include "aerotally/db/Database.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBScoring.h"
#include "file/XmlDoc.h"
#include "geodesy/LatLong.h"
#include "platform/Text.h"
#include "support/PassedResults.h"
#include "support/SharedData.h"
#include "support/XmlReading.h"

namespace {

namespace fs = std::filesystem;

class FsScoringTest : public DocTest {
protected:
    FsScoringTest() { EXPECT_TRUE(doc.OnOpenDocument(MakeCompetition("fs.aer"))); }

    Database& Db() { return *doc.GetDatabase(); }
    double Number(const std::string& sql, const DBParams& params = {})
    {
        const auto value = Db().QueryValue(sql, params);
        return value ? value->AsDouble() : -1;
    }
    std::string Rows(const std::string& sql) { return QueryRows(Db(), sql); }
    std::string Shown() const
    {
        std::string shown;
        for (const std::string& text : prompt.Texts())
            shown += text + "\n";
        return shown;
    }
    // A part of a pilot's points in the task (ptsDist, ptsTime, ptsDep, ptsArr, ptsScore).
    double Points(const char* part, int task, int pilot)
    {
        return Number(text::Format("select %s from tblPoints p join tblResult r on r.resPk=p.resPk where "
                                   "p.tscPk=? and r.pilPk=? and r.tasPk=?",
                                   part),
                      {CDBScoring::kDefaultKey * 1000 + task, pilot, task}) /
               1000;
    }
    // Each flown result's score in points, by task and pilot number.
    std::map<std::pair<int, int>, double> Scores()
    {
        std::map<std::pair<int, int>, double> scores;
        for (auto it = Db().Query("select r.tasPk, pilCompId, ptsScore from tblPoints p join tblResult r on "
                                  "r.resPk=p.resPk join tblPilot l on l.pilPk=r.pilPk where r.resRealType>2");
             it->Next();)
            scores[{static_cast<int>(it->Get(0).AsInt()), static_cast<int>(it->Get(1).AsInt())}] =
                it->Get(2).AsDouble() / 1000;
        return scores;
    }
    double DayQuality(int task)
    {
        return Number("select tscMaxAvail from tblTaskScoring where tscPk=?", {CDBScoring::kDefaultKey * 1000 + task}) /
               1e6;
    }

    FsExchange exchange{doc};
};

// The shared FS file, imported; its tasks (none when the folder is absent).
class FsRealFileTest : public FsScoringTest {
protected:
    // Imports the file and reads it for the comparisons.
    void Import(const fs::path& data) { ImportFile(data / "dalmatian-2019" / "dalmatian-2019.fsdb"); }
    void ImportFile(const fs::path& path)
    {
        ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(file.Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
        tasks = Children(file.Root().FirstChild("FsCompetition").FirstChild("FsTasks"), "FsTask");
        ASSERT_EQ(tasks.size(), 2U);
    }
    // The task's participants that FS has a track of.
    static std::vector<XmlNode> Tracked(const XmlNode& fsTask)
    {
        std::vector<XmlNode> tracked;
        for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant"))
            if (!AttrOr(participant.FirstChild("FsFlightData"), "tracklog_filename", "").empty())
                tracked.push_back(participant);
        return tracked;
    }
    std::string ResultColumn(const char* column, int task, int pilot)
    {
        return Rows(text::Format("select %s from tblResult where tasPk=%d and pilPk=%d", column, task, pilot));
    }
    XmlDoc file;
    std::vector<XmlNode> tasks;
};

TEST_F(FsRealFileTest, TasksAndTracksComeAsFsDefinesThem)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    EXPECT_EQ(Number("select count(*) from tblPilot"), 10);
    for (const XmlNode& fsTask : tasks) {
        const int task = fsTask.Element()->IntAttribute("id");
        SCOPED_TRACE(text::Format("task %d", task));
        const XmlNode definition = fsTask.FirstChild("FsTaskDefinition");
        // FS starts in the air at its first turnpoint: a take-off, then the start's cylinder,
        // left; every later cylinder is entered; the speed section ends at goal.
        std::string expected = "1|2|1\n";
        for (const XmlNode& turnpoint : Children(definition, "FsTurnpoint"))
            expected += text::Format("%s|%d\n", expected.size() == 6 ? "2|2" : "0|1",
                                     turnpoint.Element()->IntAttribute("radius"));
        expected.replace(expected.rfind("0|1"), 3, "12|1");
        EXPECT_EQ(Rows(text::Format("select ttpFlags, ttpType, ttpRadius from tblTaskTurnpoint where tasPk=%d "
                                    "order by ttpOrder",
                                    task)),
                  expected);
        // FS measures the task from where its shortest route leaves the start's cylinder: the
        // take-off stands there.
        EXPECT_NEAR(Number(text::Format("select tasDistance from tblTask where tasPk=%d", task)) / 1000,
                    Decimal(fsTask.FirstChild("FsTaskScoreParams"), "task_distance"), 0.01);
        EXPECT_NE(Shown().find(text::Format("Task %d starts in the air at %s: its take-off here is ", task,
                                            AttrOr(definition.FirstChild("FsTurnpoint"), "id", ""))),
                  std::string::npos)
            << Shown();
        // A race from the start's one gate, at the start's opening; not a ground start.
        EXPECT_EQ(Rows(text::Format("select tasTaskType, tasGround, tasSSClock from tblTask where tasPk=%d", task)),
                  "1|0|\n");
        CDBTask record(&Db());
        record.OpenOne(task);
        EXPECT_EQ(CDBObject::TimestampToDateTime(record.m_tasSSOpen).Format("%H:%M"),
                  AttrOr(definition.FirstChild("FsTurnpoint"), "open", "").substr(11, 5));
        for (const XmlNode& participant : Tracked(fsTask)) {
            CDBPilot pilot(&Db());
            pilot.OpenOne(participant.Element()->IntAttribute("id"));
            EXPECT_TRUE(
                fs::exists(doc.Tracks().TrackPath(record.MakeTrackOwner(pilot.GetTrackPilot()), false) + ".igc"))
                << pilot.GetShortName();
        }
        EXPECT_EQ(Tracked(fsTask).size(), 8U);
    }
}

TEST_F(FsRealFileTest, TracksAreReadOnlyInsideTheFilesFolder)
{
    FS_DATA_OR_SKIP(data);
    const fs::path real = data / "dalmatian-2019";
    // The file moved elsewhere: it names task 1's folder by its full path, outside the file's
    // folder, and task 2's as FS on Windows names a folder below the file's.
    const fs::path moved = fs::path(PathOf("moved")) / "dalmatian-2019.fsdb";
    const fs::path below = moved.parent_path() / "tracks" / "Task 2";
    fs::create_directories(below);
    for (const auto& track : fs::directory_iterator(real / "Task 2"))
        fs::copy_file(track.path(), below / track.path().filename());
    std::ifstream in(real / "dalmatian-2019.fsdb", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string outside = (real / "Task 1").string();
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"tracklog_folder=\"Task 1\"", "tracklog_folder=\"" + outside + "\""},
          {"tracklog_folder=\"Task 2\"", "tracklog_folder=\"tracks\\Task 2\""}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    std::ofstream(moved, std::ios::binary) << text;

    ImportFile(moved);
    CDBTask first(&Db());
    first.OpenOne(tasks[0].Element()->IntAttribute("id"));
    EXPECT_NE(Shown().find("The tracklog folder '" + outside + "' of " + first.GetShortName() +
                           " lies outside the FS file's folder; it was not read."),
              std::string::npos)
        << Shown();
    for (const XmlNode& fsTask : tasks) {
        CDBTask task(&Db());
        task.OpenOne(fsTask.Element()->IntAttribute("id"));
        const bool read = task.m_tasPk != first.m_tasPk;
        for (const XmlNode& participant : Tracked(fsTask)) {
            CDBPilot pilot(&Db());
            pilot.OpenOne(participant.Element()->IntAttribute("id"));
            EXPECT_EQ(fs::exists(doc.Tracks().TrackPath(task.MakeTrackOwner(pilot.GetTrackPilot()), false) + ".igc"),
                      read)
                << "task " << task.m_tasPk << ", " << pilot.GetShortName();
            // Task 1's flights are said to be missing, not read from the folder named.
            EXPECT_EQ(Shown().find(text::Format("Failed to copy tracklog file '%s\\%s' for %s.", outside,
                                                AttrOr(participant.FirstChild("FsFlightData"), "tracklog_filename", ""),
                                                pilot.GetShortName())) != std::string::npos,
                      !read)
                << Shown();
        }
    }
}

TEST_F(FsRealFileTest, ScoringAtOnceGivesFsDayQualityAndDistancePoints)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    // No table check first: the import leaves every scoring row in place.
    EXPECT_EQ(ScoreEveryTask(Db()), "");
    for (const XmlNode& fsTask : tasks) {
        const int task = fsTask.Element()->IntAttribute("id");
        SCOPED_TRACE(text::Format("task %d", task));
        EXPECT_NEAR(DayQuality(task), Decimal(fsTask.FirstChild("FsTaskScoreParams"), "day_quality"), 0.001);
        for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant")) {
            const int pilot = participant.Element()->IntAttribute("id");
            EXPECT_NEAR(Points("ptsDist", task, pilot), Decimal(participant.FirstChild("FsResult"), "distance_points"),
                        1)
                << "pilot " << pilot;
        }
    }
}

TEST_F(FsRealFileTest, TheTableCheckFindsNothingToMendAfterTheImport)
{
    FS_DATA_OR_SKIP(data);
    // A second scoring method: points are stored under the default one only, whatever the methods.
    Db().Execute("insert into tblScoring (scrPk, sumPk, scrName) values (2, 1, 'Women')");
    Import(data);
    prompt.Clear();
    EXPECT_EQ(Number("select count(*) from tblPoints"), Number("select count(*) from tblResult"));
    EXPECT_TRUE(doc.CheckTables());
    EXPECT_EQ(Shown(), "");
}

TEST_F(FsRealFileTest, ExportedAndImportedAgainEveryPilotKeepsTheScore)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    // FS's own results, as read: outcome, distance, and the times as FS wrote them, empty where
    // FS left them empty (pilots held at the minimum distance have none).
    const auto expectTheResultsFsWrote = [&] {
        for (const XmlNode& fsTask : tasks) {
            const int task = fsTask.Element()->IntAttribute("id");
            for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant")) {
                const int pilot = participant.Element()->IntAttribute("id");
                SCOPED_TRACE(text::Format("task %d, pilot %d", task, pilot));
                const XmlNode flight = participant.FirstChild("FsFlightData");
                const XmlNode result = participant.FirstChild("FsResult");
                if (AttrOr(flight, "distance", "").empty())
                    continue;
                const bool goal = AttrOr(flight, "reachedGoal", "") == "1";
                CDBResult row(&Db());
                row.OpenForTaskPilot(task, pilot);
                ASSERT_FALSE(row.IsEOF());
                EXPECT_EQ(row.InGoal(false), goal);
                EXPECT_EQ(row.ReachedES(false), !AttrOr(flight, "finished_ss", "").empty());
                EXPECT_EQ(row.m_resDistance, std::lround(Decimal(flight, "distance") * 1000));
                // The gate FS timed the pilot from; none for one who did not start.
                const COleDateTimeSpan offset(0, 2, 0, 0);
                const auto written = [&](const COleDateTime& time) {
                    return time.GetValue() == 0.0 ? "" : CDBObject::FormatDateTime(time, offset);
                };
                EXPECT_EQ(written(row.GetSSTime()), AttrOr(result, "started_ss", ""));
                EXPECT_EQ(written(row.GetESTime()), AttrOr(flight, "finished_ss", ""));
                EXPECT_EQ(written(row.GetMaxTime()), AttrOr(flight, "finished_task", ""));
                // A pilot who landed out keeps his own start, which FS gives beside the gate.
                if (!row.ReachedES(false)) {
                    EXPECT_EQ(written(row.GetMinTime()), AttrOr(flight, "started_ss", ""));
                }
                row.Close();
            }
        }
    };
    expectTheResultsFsWrote();
    ASSERT_EQ(ScoreEveryTask(Db()), "");
    const std::string exported = PathOf("again.fsdb");
    ASSERT_TRUE(exchange.ExportFile(exported, PassEvent(*doc.GetDatabase(), 1), false)) << Shown();
    const auto scores = Scores();

    // The file carries the scoring here, which is FS's where both score alike: FS's GAP2018
    // weighs leading points otherwise when nobody reached goal (task 1), which moves points
    // and places. FS writes points parts in tenths, and a distance beyond its task distance
    // as that.
    XmlDoc written;
    std::ifstream in(exported, std::ios::binary);
    ASSERT_TRUE(written.Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
    EXPECT_EQ(ExpectFsResultsHoldTheScoring(Db(), written.Root()), 20);
    const std::vector<XmlNode> writtenTasks =
        Children(written.Root().FirstChild("FsCompetition").FirstChild("FsTasks"), "FsTask");
    ASSERT_EQ(writtenTasks.size(), tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        const XmlNode fsTask = tasks[t];
        const bool anyInGoal = Decimal(fsTask.FirstChild("FsTaskScoreParams"), "no_of_pilots_reaching_goal") > 0;
        std::map<std::string, XmlNode> ours;
        for (const XmlNode& participant : Children(writtenTasks[t].FirstChild("FsParticipants"), "FsParticipant"))
            ours[AttrOr(participant, "id", "")] = participant;
        for (const XmlNode& participant : Children(fsTask.FirstChild("FsParticipants"), "FsParticipant")) {
            const std::string pilot = AttrOr(participant, "id", "");
            SCOPED_TRACE("task " + AttrOr(fsTask, "id", "") + ", pilot " + pilot);
            ASSERT_TRUE(ours.contains(pilot));
            const XmlNode fsResult = participant.FirstChild("FsResult");
            const XmlNode result = ours[pilot].FirstChild("FsResult");
            for (const char* name : {"distance", "real_distance"})
                EXPECT_NEAR(Decimal(result, name), Decimal(fsResult, name), 0.0015) << name;
            for (const char* name : {"distance_points", "time_points", "arrival_points", "departure_points", "penalty",
                                     "penalty_points", "penalty_points_auto"})
                EXPECT_NEAR(Decimal(result, name), Decimal(fsResult, name), 0.05) << name;
            EXPECT_NEAR(Decimal(result, "ss_time_dec_hours"), Decimal(fsResult, "ss_time_dec_hours"), 1e-9);
            for (const char* name : {"ss_time", "scored_ss_time", "finished_ss_rank", "got_time_but_not_goal_penalty",
                                     "started_ss", "finished_ss", "penalty_reason"})
                EXPECT_EQ(Attr(result, name), Attr(fsResult, name)) << name;
            if (anyInGoal) {
                EXPECT_NEAR(Decimal(result, "leading_points"), Decimal(fsResult, "leading_points"), 0.05);
                EXPECT_EQ(Attr(result, "points"), Attr(fsResult, "points"));
                EXPECT_EQ(Attr(result, "rank"), Attr(fsResult, "rank"));
            }
            // FS writes every time of the flight; those it left empty stay empty.
            for (const char* name : {"started_ss", "finished_ss", "finished_task"})
                EXPECT_EQ(AttrOr(ours[pilot].FirstChild("FsFlightData"), name, "").empty(),
                          AttrOr(participant.FirstChild("FsFlightData"), name, "").empty())
                    << name;
            // And whether the pilot reached goal, with every flight that has a track.
            EXPECT_EQ(Attr(ours[pilot].FirstChild("FsFlightData"), "reachedGoal"),
                      Attr(participant.FirstChild("FsFlightData"), "reachedGoal"));
        }
    }
    // The turnpoints keep their roles and directions, their waypoints the descriptions they
    // had here (FS's ids), not the ids an export writes.
    const std::string course =
        "select tasPk, ttpOrder, ttpFlags, ttpType, trnComment from tblTaskTurnpoint t join tblTurnpoint w on "
        "w.trnPk=t.trnPk order by tasPk, ttpOrder";
    const std::string turnpoints = Rows(course);
    EXPECT_NE(turnpoints.find("STARTS"), std::string::npos) << turnpoints;

    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("again.aer")));
    ASSERT_TRUE(exchange.ImportFile(exported)) << Shown();
    EXPECT_EQ(Rows(course), turnpoints);
    expectTheResultsFsWrote();
    ASSERT_EQ(ScoreEveryTask(Db()), "");
    const auto again = Scores();
    ASSERT_EQ(again.size(), scores.size());
    for (const auto& [result, score] : scores)
        EXPECT_NEAR(again.at(result), score, 0.1) << "task " << result.first << ", pilot " << result.second;
}

TEST_F(FsRealFileTest, VerifyingTheTracksAgainGivesFsDistancesAndOutcomes)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    for (const XmlNode& fsTask : tasks) {
        const int task = fsTask.Element()->IntAttribute("id");
        for (const XmlNode& participant : Tracked(fsTask)) {
            const int pilot = participant.Element()->IntAttribute("id");
            SCOPED_TRACE(text::Format("task %d, pilot %d", task, pilot));
            VerifyStoredTrack(doc, task, pilot);
            const XmlNode flight = participant.FirstChild("FsFlightData");
            EXPECT_NEAR(std::stod(ResultColumn("resDistance", task, pilot)), Decimal(flight, "distance") * 1000, 100);
            EXPECT_EQ(ResultColumn("resRealType>=8", task, pilot),
                      AttrOr(flight, "finished_ss", "").empty() ? "0\n" : "1\n");
            EXPECT_EQ(ResultColumn("resRealType=9", task, pilot),
                      AttrOr(flight, "reachedGoal", "") == "1" ? "1\n" : "0\n");
            // Its own coefficient replaces FS's.
            EXPECT_EQ(ResultColumn(text::Format("resFlags&%d", ResultFlag::kFsLeadCoeff).c_str(), task, pilot), "0\n");
        }
    }
}

// A race and an open distance that FS starts in the air at their first turnpoint, on the meridian
// of 6 E: the start 1 km about 45 N, a turnpoint at 45.1 N and goal 400 m about 45.2 N.
constexpr const char* kAirStarts = R"(<?xml version="1.0" encoding="utf-8"?>
<Fs version="3.4">
  <FsCompetition id="1" name="Air 2021" from="2021-06-05" to="2021-06-06" utc_offset="2" discipline="pg">
    <FsScoreFormula id="GAP2018"/>
    <FsTasks>
      <FsTask id="1" name="Race">
        <FsScoreFormula id="GAP2018"/>
        <FsTaskDefinition ss="1" es="3" goal="CIRCLE" groundstart="0">
          <FsTurnpoint id="START" lat="45" lon="6" radius="1000" open="2021-06-05T12:00:00+02:00" close="2021-06-05T19:00:00+02:00"/>
          <FsTurnpoint id="TURN" lat="45.1" lon="6" radius="1000" open="2021-06-05T12:00:00+02:00" close="2021-06-05T19:00:00+02:00"/>
          <FsTurnpoint id="GOAL" lat="45.2" lon="6" radius="400" open="2021-06-05T12:00:00+02:00" close="2021-06-05T19:00:00+02:00"/>
          <FsStartGate open="2021-06-05T12:00:00+02:00"/>
        </FsTaskDefinition>
      </FsTask>
      <FsTask id="2" name="Open">
        <FsScoreFormula id="GAP2018"/>
        <FsTaskDefinition ss="1" groundstart="0">
          <FsTurnpoint id="START" lat="45" lon="6" radius="1000" open="2021-06-06T12:00:00+02:00" close="2021-06-06T19:00:00+02:00"/>
          <FsTurnpoint id="GOAL" lat="45.2" lon="6" radius="400" open="2021-06-06T12:00:00+02:00" close="2021-06-06T19:00:00+02:00"/>
        </FsTaskDefinition>
      </FsTask>
    </FsTasks>
  </FsCompetition>
</Fs>
)";

TEST_F(FsScoringTest, AnAirStartAtTheFirstTurnpointCountsNoDistanceInsideTheStart)
{
    const std::string path = PathOf("air.fsdb");
    std::ofstream(path) << kAirStarts;
    ASSERT_TRUE(exchange.ImportFile(path)) << Shown();
    const auto positionOf = [this](const std::string& where) {
        auto row = Db().Query("select trnLongitude, trnLatitude from tblTurnpoint t join tblTaskTurnpoint p on "
                              "p.trnPk=t.trnPk where " +
                              where);
        EXPECT_TRUE(row->Next()) << where;
        return LatLong(Semicircles{static_cast<std::int32_t>(row->Get(0).AsInt()),
                                   static_cast<std::int32_t>(row->Get(1).AsInt())});
    };
    const LatLong start = LatLong::FromDegrees(6, 45);
    // The race's take-off stands just inside where its route leaves the start's cylinder, toward
    // goal.
    const LatLong takeOff = positionOf("p.tasPk=1 and p.ttpOrder=0");
    EXPECT_NEAR(takeOff.VectorFrom(start).Distance(), 999, 0.1);
    EXPECT_GT(takeOff.Lat(), start.Lat());
    const double centres = LatLong::FromDegrees(6, 45.2).VectorFrom(start).Distance();
    EXPECT_NEAR(Number("select tasDistance from tblTask where tasPk=1"), centres - 1000 - 400, 5);
    // An open distance has no route: its take-off stays at the start's centre.
    EXPECT_NEAR(positionOf("p.tasPk=2 and p.ttpOrder=0").VectorFrom(start).Distance(), 0, 1);
}

TEST_F(FsScoringTest, AnAirStartStaysOneToLeaveThroughAFileWrittenHere)
{
    const std::string path = PathOf("air.fsdb");
    std::ofstream(path) << kAirStarts;
    ASSERT_TRUE(exchange.ImportFile(path)) << Shown();
    // Instruments get the waypoints at two decimals of minutes, which can move the take-off, put
    // just inside the start's cylinder, outside it.
    Db().Execute("update tblCompetition set comWptAcc=2");
    const std::string start = "select ttpType from tblTaskTurnpoint where tasPk=1 and ttpOrder=1";
    ASSERT_EQ(Rows(start), "2\n");
    const std::string again = PathOf("again.fsdb");
    ASSERT_TRUE(exchange.ExportFile(again, PassEvent(*doc.GetDatabase(), 1), false)) << Shown();
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("again.aer")));
    ASSERT_TRUE(exchange.ImportFile(again)) << Shown();
    EXPECT_EQ(Rows(start), "2\n");
}

// A small file as FS writes one today (see its comment), copied into the test's folder.
class FsHangGlidingTest : public FsScoringTest {
protected:
    FsHangGlidingTest()
    {
        fs::create_directories(folder);
        fs::copy_file(fs::path(AEROTALLY_TEST_DATA) / "publish" / "hang-gliding.fsdb", path);
    }
    std::string Notes() const { return prompt.Texts().empty() ? "" : prompt.Texts().back(); }
    // A few fixes at the launch during the first task's window.
    static void WriteTrack(const fs::path& igc)
    {
        std::ofstream(igc) << "AXXX001\r\nHFDTE050621\r\n"
                              "B1200004600000N00800000EA0150001500\r\n"
                              "B1200104600100N00800000EA0150001500\r\n"
                              "B1200204600200N00800000EA0150001500\r\n";
    }

    const fs::path folder = fs::path(PathOf("valley"));
    const fs::path path = folder / "hang-gliding.fsdb";
};

TEST_F(FsHangGlidingTest, WhatFsWritesTodayIsImported)
{
    ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
    // The nearest formula of the discipline, named in the notes.
    EXPECT_EQ(Rows("select comFormula from tblCompetition"), "13\n");
    EXPECT_NE(Notes().find("The FS formula 'GAP2020' is scored with GAP 2014 HG"), std::string::npos) << Notes();
    EXPECT_EQ(Rows("select trnName, trnAltitude from tblTurnpoint where evtPk=1 order by trnName"),
              "A01|800\nA02|700\nD01|1500\nE01|600\nG01|500\n");
    // Every parameter with a home: DNFs allowed of five pilots, the stop glide, both jump-the-gun
    // values, points lost at ES without goal and distance by difficulty.
    EXPECT_EQ(Rows("select gapNomLnch, gapStopGlide, gapJumpGun, gapESOnly, gapNormDQ, gapUsage from tblParams"),
              "2|5|30002|20|0|11\n");

    // The start at the second turnpoint with its gates as minutes after the first.
    EXPECT_EQ(Rows("select tasPk, tasTaskType, tasGround, tasTimes&16, tasSSClock from tblTask order by tasPk"),
              "1|1|0|0|@20; @40\n2|2|0|16|\n");
    EXPECT_EQ(Rows("select ttpFlags, ttpType, ttpRadius from tblTaskTurnpoint where tasPk=1 order by ttpOrder"),
              "1|2|400\n2|2|5000\n0|1|1000\n0|1|1000\n4|1|2000\n8|1|400\n");
    CDBTask stopped(&Db());
    stopped.OpenOne(2);
    EXPECT_EQ(CDBObject::TimestampToDateTime(stopped.m_tasStopped).Format("%d %H:%M"), "06 15:30");

    // Timed from the gate FS scored, in the local time; the penalties in their units here.
    EXPECT_EQ(Number("select resSSTime from tblResult where tasPk=1 and pilPk=1"),
              COleDateTime(2021, 6, 5, 13, 20, 0).GetValue());
    EXPECT_EQ(Rows("select pilPk, adjType, adjValue, adjComment from qryAdjust order by pilPk"),
              "2|1|20000|Airspace\n3|3|50000|Late sign-out\n");
    // A stopped task's distance with the glide bonus, where FS had one.
    EXPECT_EQ(Rows("select pilPk, resDistStop from tblResult where tasPk=2 and resRealType>2 order by pilPk"),
              "1|22500\n2|15000\n3|11000\n");
    // FS's leading coefficients stand: FS's leading areas are no partial areas here.
    EXPECT_EQ(Rows("select pilPk, resLeadCoeff, resLeadOut from tblResult where tasPk=1 and resFlags&" +
                   std::to_string(ResultFlag::kFsLeadCoeff) + " order by pilPk"),
              "1|1.2|0\n2|1.9|0\n3|2.4|0\n4|0|0\n");
}

TEST_F(FsHangGlidingTest, ItScoresAtOnceWithFsLeadingCoefficients)
{
    ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
    EXPECT_EQ(ScoreEveryTask(Db()), "");
    for (int task : {1, 2})
        EXPECT_GT(DayQuality(task), 0) << task;
    // Lead-out points from FS's coefficients: all of them to the lowest, fewer above it.
    const double available = Points("ptsDep", 1, 1);
    EXPECT_GT(available, 0);
    const double lowest = 1.2;
    for (const auto& [pilot, coefficient] : {std::pair{2, 1.9}, std::pair{3, 2.4}}) {
        const double p = std::pow((coefficient - lowest) / std::sqrt(lowest), 2.0 / 3);
        EXPECT_NEAR(Points("ptsDep", 1, pilot), p < 1 ? available * (1 - p) : 0, 2) << pilot;
    }
    // A share of the own score and points off, of the score in whole points.
    const auto sum = [this](int pilot) {
        return std::round(Points("ptsDist", 1, pilot) + Points("ptsTime", 1, pilot) + Points("ptsDep", 1, pilot) +
                          Points("ptsArr", 1, pilot));
    };
    EXPECT_NEAR(Points("ptsScore", 1, 2), sum(2) * 0.8, 0.01);
    EXPECT_NEAR(Points("ptsScore", 1, 3), sum(3) - 50, 0.01);
}

TEST_F(FsHangGlidingTest, TracksAreFoundByNameAndNeverThroughALinkOut)
{
    // FS names the scorer's own path: the file name is looked for beside the FS file.
    WriteTrack(folder / "ada.igc");
    ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
    CDBTask task(&Db());
    task.OpenOne(1);
    CDBPilot pilot(&Db());
    pilot.OpenOne(1);
    const std::string stored = doc.Tracks().TrackPath(task.MakeTrackOwner(pilot.GetTrackPilot()), false) + ".igc";
    EXPECT_TRUE(fs::exists(stored));

    // A link in the folder to a file outside it is not read.
    fs::remove(folder / "ada.igc");
    WriteTrack(PathOf("outside.igc"));
    fs::create_symlink(PathOf("outside.igc"), folder / "ada.igc");
    ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
    EXPECT_NE(Notes().find("ada.igc' for 0001. Ada Lind leads out of its folder; it was not read."), std::string::npos)
        << Notes();
    EXPECT_FALSE(fs::exists(stored));

    // Nor is a track in a task folder that is a link to a folder outside.
    fs::remove(folder / "ada.igc");
    fs::create_directories(PathOf("elsewhere"));
    WriteTrack(fs::path(PathOf("elsewhere")) / "ada.igc");
    fs::create_directory_symlink(PathOf("elsewhere"), folder / "Task 1");
    ASSERT_TRUE(exchange.ImportFile(path.string())) << Shown();
    EXPECT_NE(Notes().find("Task 1/ada.igc' for 0001. Ada Lind leads out of its folder; it was not read."),
              std::string::npos)
        << Notes();
    EXPECT_FALSE(fs::exists(stored));
}

}  // namespace
