// The explorer's collision search: for every second of one pilot's five-hour flight at one fix a
// second, the nearest of 150 other pilots, each read once from their IGC files in the
// competition folder, with the task scored first. Goal: under 5 s.
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "aerotally/publish/CollisionSearch.h"
#include "aerotally/publish/ResultTrack.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "support/RaceCourse.h"
#include "verify/Flight.h"

namespace {

constexpr int kTask = 1;
constexpr int kOwnPilot = 1;
constexpr int kFlightSeconds = 5 * 3600;
constexpr double kDate = 42554.0;  // 3 July 2016
constexpr double kOriginLatitude = 45.0;
constexpr double kOriginLongitude = 6.0;
constexpr double kMetresPerDegree = 111195.0;

// Metres east and north of the origin on a plane: near enough for hand-made flights, and
// without a projection per fix.
LatLong Place(double east, double north)
{
    const double latitude = kOriginLatitude + north / kMetresPerDegree;
    const double longitude =
        kOriginLongitude + east / (kMetresPerDegree * std::cos(kOriginLatitude * std::acos(-1.0) / 180.0));
    return LatLong::FromDegrees(longitude, latitude);
}

// Task 1 becomes a race over the course, flown on 3 July 2016: window 11:00-13:00 UTC, start
// 12:00, land by 18:00.
void MakeRace(Database& db)
{
    db.ExecuteScript(text::Format("update tblEvent set evtLocTime=0;"
                                  "update tblTask set tasDate=%f, tasTaskType=1, tasWOpen=%f, tasWClose=%f, "
                                  "tasSSOpen=%f, tasLandBy=%f where tasPk=%d;"
                                  "delete from tblTaskTurnpoint where tasPk=%d",
                                  kDate, kDate + 11.0 / 24, kDate + 13.0 / 24, kDate + 12.0 / 24, kDate + 18.0 / 24,
                                  kTask, kTask));
    for (std::size_t i = 0; i < std::size(kRaceCourse); ++i) {
        const CourseTurnpoint& t = kRaceCourse[i];
        const Semicircles at = Place(t.east, t.north).ToSemicircles();
        const int key = 100 + static_cast<int>(i);
        db.Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) "
                   "values (?, 1, ?, ?, ?, 500)",
                   {key, t.name, at.lat, at.lon});
        db.Execute("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) "
                   "values (?, ?, ?, ?, 1, ?)",
                   {kTask, key, static_cast<int>(i), t.flags, t.radius});
    }
}

// One pilot of a gaggle that drifts east along a wavy line from 12:05 UTC, a second apart at
// the start: pilots fly side by side 20 m apart in rows 60 m apart, climbing and sinking.
Flight GaggleFlight(int pilot)
{
    Flight flight;
    const int late = pilot % 7;
    const COleDateTime start(2016, 7, 3, 12, 5, late);
    const double across = (pilot % 25) * 20.0 - 250.0;
    const double behind = (pilot / 25) * 60.0;
    for (int second = 0; second < kFlightSeconds - late; ++second) {
        const double east = 8.0 * second - behind;
        const double north = 3000.0 * std::sin(second / 900.0) + across;
        const int altitude = 1500 + static_cast<int>(500.0 * std::sin(second / 600.0)) + 3 * pilot;
        flight.Append(std::make_unique<TrackPoint>(Place(east, north), altitude, altitude,
                                                   start + COleDateTimeSpan(0, 0, 0, second)));
    }
    return flight;
}

// The competition with every pilot's flight stored as their downloaded track.
class CollisionCompetition {
public:
    CollisionCompetition() : competition(1, 1, kPilots)
    {
        MakeRace(*competition.db);
        folder.SetFromDatabasePath(competition.Path().string());
        CDBTask task(competition.db.get());
        task.OpenOne(kTask);
        CDBPilot pilot(competition.db.get());
        for (int key = 1; key <= kPilots; ++key) {
            pilot.OpenOne(key);
            const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
            Flight flight = GaggleFlight(key);
            stored = stored &&
                     IGCFile(tracks.TrackPath(owner, false) + ".igc", flight).WriteIgcFile(IGCFile::WriteMode::Replace);
            pilot.Close();
        }
        const auto result =
            competition.db->QueryValue("select resPk from tblResult where tasPk=? and pilPk=?", {kTask, kOwnPilot});
        resultKey = result ? static_cast<int>(result->AsInt()) : 0;
    }

    static constexpr int kPilots = 151;
    BenchCompetition competition;
    CompetitionFolder folder;
    TrackStore tracks{folder, "bench"};
    bool stored = true;
    int resultKey = 0;
};

// The lines naming a pilot: seconds in which somebody flew near.
int LinesWithAPilot(const std::string& text)
{
    int lines = 0;
    for (std::size_t at = 0; (at = text.find(',', at)) != std::string::npos; at = text.find('\n', at)) {
        if (text[at + 1] != '0')
            ++lines;
    }
    return lines;
}

void BM_FindCollisions(benchmark::State& state)
{
    CollisionCompetition competition;
    if (!competition.stored || competition.resultKey == 0) {
        state.SkipWithError("the flights could not be stored");
        return;
    }
    CMutex downloadLock;
    const std::atomic<bool> cancelled = false;
    const std::string csv = (competition.competition.Path().parent_path() / "prox.csv").string();
    std::string text;
    for (auto _ : state) {
        const std::unique_ptr<ResultTrack> own = ResultTrack::Open(*competition.competition.db, competition.resultKey);
        const std::unique_ptr<CollisionSearch> search =
            CollisionSearch::Prepare(*competition.competition.db, competition.tracks, *own);
        std::string error;
        if (search == nullptr || !search->Scan(downloadLock, cancelled) || !search->Write(csv, error)) {
            state.SkipWithError("the search failed");
            return;
        }
        text = search->Table().Text();
    }
    // Every second of the flight has a neighbour; none would mean the other pilots were not read.
    const int near = LinesWithAPilot(text);
    state.counters["seconds with a pilot near"] = near;
    if (near < kFlightSeconds - 10)
        state.SkipWithError("the other pilots were not all read");
    else if (competition.competition.ScoredPilots(kTask) != CollisionCompetition::kPilots)
        state.SkipWithError("not every pilot was scored");
}
BENCHMARK(BM_FindCollisions)->Unit(benchmark::kMillisecond);

}  // namespace
