#pragma once
// A race task of one event on a competition open in the window, pilots with results, and their
// flights along the course stored as final or live tracks or as versions.
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "FormWindow.h"
#include "HeldLock.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "support/RaceCourse.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"
#include "verify/Task.h"

constexpr int kTask = 1;
constexpr int kEvent = 1;

// The flights the explorer is told of, from whichever thread tells it.
struct FlightRecorder : ExplorerLink {
    void FlightChanged(int resultKey, bool live) override
    {
        std::lock_guard lock(mutex);
        flights.emplace_back(resultKey, live);
    }
    std::mutex mutex;
    std::vector<std::pair<int, bool>> flights;
};

// One fix per way (metres east and north), 20 s apart from 12:05 UTC (or the given second of
// the day), climbing from 1500 m by 10 m a fix.
using Ways = std::vector<std::array<double, 2>>;
inline Flight Fly(const Ways& ways, int seconds = 12 * 3600 + 5 * 60)
{
    Flight flight;
    for (const auto& way : ways) {
        const int altitude = 1500 + 10 * flight.GetCount();
        flight.Append(
            std::make_unique<TrackPoint>(TaskRows::Place(way[0], way[1]), altitude, altitude,
                                         COleDateTime(2016, 7, 3, seconds / 3600, seconds / 60 % 60, seconds % 60)));
        seconds += 20;
    }
    return flight;
}

// Ways every step metres along straight legs between the corners.
inline Ways Along(const Ways& corners, double step)
{
    Ways ways{corners.front()};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const auto& [x0, y0] = corners[i - 1];
        const auto& [x1, y1] = corners[i];
        const int n = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / step));
        for (int k = 1; k <= n; ++k)
            ways.push_back({x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n});
    }
    return ways;
}

class FlightFixture : public FormWindow {
protected:
    FlightFixture()
    {
        OpenCompetition();
        Db().ExecuteScript("insert into tblParams (gapPk, gapMinDist) values (1, 1000);"
                           "insert into tblEvent (evtPk, gapPk, evtLocTime, evtStarted) values (1, 1, 0, 1);"
                           "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values "
                           "(1, 1, 1, 'Day', 42554.0, 1);");
        static_assert(Task::kRace == 1);
        frame.resize(1100, 800);
        CDBTask task(&Db());
        task.OpenOne(kTask);
        task.Edit();
        task.m_tasWOpen = Time(11), task.m_tasWClose = Time(13), task.m_tasSSOpen = Time(12);
        task.m_tasLandBy = Time(18);
        task.Update();
        // The race course; window 11:00-13:00 UTC, start 12:00, land by 18:00.
        for (std::size_t i = 0; i < std::size(kRaceCourse); ++i) {
            const CourseTurnpoint& t = kRaceCourse[i];
            const Semicircles at = TaskRows::Place(t.east, t.north).ToSemicircles();
            const int key = 10 + static_cast<int>(i);
            Db().ExecuteScript(text::Format(
                "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) values "
                "(%d, 1, '%s', %d, %d, 500);"
                "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values "
                "(%d, 1, %d, %d, %d, %d, %d)",
                key, t.name, at.lat, at.lon, key, key, static_cast<int>(i), t.flags, t.type, t.radius));
        }
    }
    static TIMESTAMP_STRUCT Time(int hour)
    {
        TIMESTAMP_STRUCT t{};
        t.year = 2016, t.month = 7, t.day = 3, t.hour = static_cast<unsigned short>(hour);
        return t;
    }

    // A pilot with a result in the task (its key is the pilot's), registered with an instrument.
    void AddPilot(int pilot)
    {
        Db().ExecuteScript(text::Format(
            "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, gliPk, harPk, oriPk) values "
            "(%d, %d, 'P', 'Pilot%d', 0, 0, 40);"
            "insert into tblGPS (evtPk, pilPk) values (1, %d);"
            "insert into tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk) values (%d, %d, 1, 0, 0, 40);",
            pilot, pilot, pilot, pilot, pilot, pilot));
    }
    // Stores the flight as the pilot's track (live: the live track) in the task's folder.
    void StoreTrack(int pilot, Flight flight, bool live = false)
    {
        CDBTask task(&Db());
        task.OpenOne(kTask);
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        const TrackOwner owner = task.MakeTrackOwner(row.GetTrackPilot());
        const std::string path = doc.Tracks().TrackPath(owner, live) + ".igc";
        IGCFile file(path, flight);
        ASSERT_TRUE(file.WriteIgcFile(IGCFile::WriteMode::Replace)) << path;
    }
    // Stores the flight as version 1 of pilot 1's track, row verPk.
    void StoreVersion(int verPk, Flight flight)
    {
        Db().ExecuteScript(text::Format("insert into tblVersion (verPk, resPk, verType, verFlags, verNumber, "
                                        "verOriginal) values (%d, 1, 0, 0, 1, 0)",
                                        verPk));
        CDQVersion version(&Db());
        version.OpenOne(verPk);
        const std::string path = version.GetFileName(doc.Folder(), true, ".igc");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(IGCFile(path, flight).WriteIgcFile(IGCFile::WriteMode::Replace));
    }
    // The task's points rows and the overall rows that count them, so that it can be scored.
    void MakePointsRows()
    {
        CDBPoints(&Db()).InsertForTask(kTask);
        CDBTaskScoring(&Db()).InsertForTask(kTask);
        CDBEventScoring scoring(&Db());
        scoring.InsertTargets(0);
        scoring.InsertTargets(kEvent);
        CDBOveralls(&Db()).EnsureRows(0, 0, 0, 0);
        CDBPointsUse(&Db()).Rebuild(0, 0);
    }
    // The pilot flies the course into goal.
    void FlyCourse(int pilot)
    {
        StoreTrack(pilot, Fly(Along({{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}}, 1000)));
    }
};
