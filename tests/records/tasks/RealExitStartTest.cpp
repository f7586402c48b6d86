// The real flights of the Dalmatian open's first task, imported as a track import reads them
// and validated against the task as the task form stores it: an exit start around the
// take-off. Every pilot starts when FS has him leave the start cylinder.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <string>

#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "gps/IGCFile.h"
#include "support/CompetitionFile.h"
#include "support/IgcCorpus.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// What FS found of each track of task 1: its start (local time) and whether it flew any
// distance.
struct FsFlight {
    COleDateTime start;
    bool flew = false;
};
using FsFlights = std::map<std::string, FsFlight>;

COleDateTime LocalTimeOf(const char* isoTime)
{
    // "2019-07-11T14:30:45+02:00"
    const std::string t(isoTime);
    return COleDateTime(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)), std::stoi(t.substr(8, 2)),
                        std::stoi(t.substr(11, 2)), std::stoi(t.substr(14, 2)), std::stoi(t.substr(17, 2)));
}

class RealExitStartTest : public ::testing::Test {
protected:
    static constexpr int kTask = 1;
    static constexpr int kEvent = 1;

    struct Turnpoint {
        const char* name;
        int flags, type, radius;
    };

    // Reads the waypoints and FS's flights of task 1 from the FS file.
    void ReadFsTask(const std::filesystem::path& fsdb, FsFlights& flights)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(fsdb.string().c_str()), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* task = doc.FirstChildElement("Fs")->FirstChildElement("FsCompetition");
        task = task->FirstChildElement("FsTasks")->FirstChildElement("FsTask");
        ASSERT_NE(task, nullptr);
        for (auto* p = task->FirstChildElement("FsTaskDefinition")->FirstChildElement("FsTurnpoint"); p != nullptr;
             p = p->NextSiblingElement("FsTurnpoint"))
            AddWaypoint(p->Attribute("id"), p->DoubleAttribute("lat"), p->DoubleAttribute("lon"),
                        p->IntAttribute("altitude"));
        for (auto* p = task->FirstChildElement("FsParticipants")->FirstChildElement("FsParticipant"); p != nullptr;
             p = p->NextSiblingElement("FsParticipant")) {
            const tinyxml2::XMLElement* data = p->FirstChildElement("FsFlightData");
            const char* track = data->Attribute("tracklog_filename");
            if (track != nullptr && *track != '\0')
                flights[track] = {LocalTimeOf(data->Attribute("started_ss")), data->DoubleAttribute("distance") > 0};
        }
    }

    // Waypoint names have three characters: the FS ids' first three.
    void AddWaypoint(const std::string& id, double lat, double lon, int altitude)
    {
        const std::string name = id.substr(0, 3);
        if (waypoints.contains(name))
            return;
        const int key = static_cast<int>(waypoints.size()) + 1;
        waypoints[name] = key;
        const Semicircles at = LatLong::FromDegrees(lon, lat).ToSemicircles();
        file.Exec(text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, "
                               "trnAltitude) values (%d, %d, '%s', %d, %d, %d)",
                               key, kEvent, name, at.lat, at.lon, altitude));
    }

    static TIMESTAMP_STRUCT Local(int hour, int minute = 0)
    {
        TIMESTAMP_STRUCT t{};
        t.year = 2019, t.month = 7, t.day = 11;
        t.hour = static_cast<unsigned short>(hour), t.minute = static_cast<unsigned short>(minute);
        return t;
    }

    // Task 1 set by hand on the task form: a race from the launch through a 1 km exit start
    // (open 14:30, gates every 15 minutes, closing 16:00), OTISIC, BRANAP and HRVACE as ES
    // and goal; an event two hours east of UTC; the new competition's accuracy settings.
    void AddTask()
    {
        file.Exec(
            "insert into tblParams (gapPk) values (1);"
            "insert into tblEvent (evtPk, gapPk, evtLocTime, evtAltType, evtPerimDist) values (1, 1, 120, 3, 1);"
            "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values (1, 1, 1, 'Task 1', " +
            text::Format("%0.1f", COleDateTime(2019, 7, 11, 0, 0, 0).GetValue()) + ", 1)");
        AddWaypoint("GRD", 43.79153, 16.49705, 1100);
        CDBTask task(file.db.get());
        task.OpenOne(kTask);
        task.Edit();
        task.m_tasWOpen = Local(12), task.m_tasWClose = Local(16), task.m_tasSSOpen = Local(14, 30);
        task.m_tasSSClose = Local(16), task.m_tasLandBy = Local(19);
        task.m_tasTimes = 4;  // a start close of its own
        task.m_tasSSClock = "@0 +15*";
        task.Update();
        task.Close();
        // As the form stores them: the take-off, an exit start (type 2), entry cylinders.
        const Turnpoint turnpoints[] = {
            {"GRD", 1, 0, 400}, {"STA", 2, 2, 1000}, {"OTI", 0, 1, 3000}, {"BRA", 0, 1, 1000}, {"HRV", 12, 1, 400}};
        int order = 0;
        for (const Turnpoint& t : turnpoints) {
            file.Exec(text::Format("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, "
                                   "ttpRadius) values (%d, %d, %d, %d, %d, %d, %d)",
                                   order + 1, kTask, waypoints.at(t.name), order, t.flags, t.type, t.radius));
            ++order;
        }
    }

    TestServices services;
    CompetitionFile file;
    std::map<std::string, int> waypoints;
};

TEST_F(RealExitStartTest, EveryPilotStartsWhereHeLeavesTheCylinder)
{
    FS_DATA_OR_SKIP(fs);
    const std::filesystem::path competition = fs / "dalmatian-2019";
    FsFlights fsFlights;
    ReadFsTask(competition / "dalmatian-2019.fsdb", fsFlights);
    ASSERT_EQ(fsFlights.size(), 8u);
    AddTask();
    // The start's centre as the pilots' instruments declared it, to the thousandth of a minute.
    file.Exec("update tblCompetition set comWptAcc=3");

    CDBTask record(file.db.get());
    record.OpenOne(kTask);
    const std::shared_ptr<const LocalGrid> grid = record.SetLocalGrid();
    const GridScope scope(grid);
    record.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> task = record.MakeVerifyTask(true);
    ASSERT_NE(task, nullptr);
    CompetitionFolder folder;
    folder.SetFromDatabasePath(file.Path().string());
    TrackStore store(folder, "test");
    const TrackOwner owner = record.MakeTrackOwner(TrackOwner::Pilot{1, "Pilot", "Pilot", "Wing"});

    // Four left the cylinder once after the opening, others left and came back in several
    // times; two flew no distance by FS's measure, though they started.
    for (const auto& [name, fsFlight] : fsFlights) {
        SCOPED_TRACE(name);
        const std::unique_ptr<IGCFile> igc =
            store.LoadTrackFromFile(owner, (competition / "Task 1" / name).string(), 0, true);
        ASSERT_NE(igc, nullptr);
        const std::unique_ptr<Flight> flight = igc->TakeFlight();
        record.PrepareVerify(task.get(), flight.get(), true);
        task->Validate(*flight);

        EXPECT_TRUE(flight->m_Started) << flight->m_ResultText;
        // The region the pilot leaves is narrowed by the competition's accuracy (6 m), FS's by
        // its tolerance (5 m). FS gives whole seconds, of a fix where fixes are further apart:
        // the crossing lies within a second of FS's start, or within the fix interval. Igor is
        // the exception: FS's seconds fit no start radius. Within those bounds Igor needs a
        // radius of 1001.4 m or more, Sandi, who leaves 13 degrees beside him, 1000.2 m or less,
        // on the ellipsoid as on the task's grid (they differ by 2 cm here); Igor leaves once,
        // without coming back. He starts 3.4 s earlier here, not later.
        const COleDateTime utcCrossing = task->GetStartPoint()->m_Check.m_LaterTime;
        const COleDateTime crossing = utcCrossing + task->m_LocalOffset;
        double interval = 1.0;
        for (const TrackPoint* f = flight->GetHead(); f != nullptr; f = f->GetNext())
            if (const TrackPoint* previous = f->GetUsablePrev(); previous != nullptr && f->GetTime() >= utcCrossing) {
                interval = std::max(interval, (f->GetTime() - previous->GetTime()).GetTotalSeconds());
                break;
            }
        const double late = (crossing - fsFlight.start).GetTotalSeconds();
        EXPECT_LE(late, interval + 1e-6) << crossing.Format("%H:%M:%S");
        if (name.starts_with("Igor"))
            EXPECT_GT(late, -3.5) << crossing.Format("%H:%M:%S");
        else
            EXPECT_GE(late, -interval - 1e-6) << crossing.Format("%H:%M:%S");
        EXPECT_EQ(flight->m_Distance > 0.0, fsFlight.flew) << flight->m_ResultText;
        EXPECT_EQ(flight->m_ResultText.find("to SS"), std::string::npos) << flight->m_ResultText;
    }
}

}  // namespace
