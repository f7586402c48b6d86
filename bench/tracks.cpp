// Import Tracks and Reverify Tracks of 120 real flights (the shared IGC files, read in place,
// each flown by four pilots, moved onto the task's day and take-off) in an open-distance task,
// in an event of 1,200 airspaces of real shape, read from OpenAir as the scorer imports them:
// polygons of nine vertices and two arcs (11 segments), and a circle in ten; 24 of them where
// the flights go (8 to 60 km from the take-off, which none covers), the others 150 to 700 km
// away. Against the same with no airspace. Goal: each within 1.5 times of the same without
// airspace. Arguments: airspaces, workers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCompetition.h"
#include "ResidentMemory.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/ResultJob.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/ResultType.h"
#include "aerotally/store/TrackStore.h"
#include "geodesy/LocalGrid.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "publish/JobRecorder.h"
#include "support/MovedFlight.h"
#include "support/StandAloneJob.h"
#include "verify/Airspace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPilots = 120;
constexpr int kTask = 1;
constexpr double kDate = 42554.0;  // 3 July 2016, the day MovedFlight flies on
constexpr int kNearAirspaces = 24;
constexpr double kKmPerDegree = 111.195;

// "45:12:30 N" or "006:01:02 E".
std::string Sexagesimal(double degrees, bool latitude)
{
    const char hemisphere = latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E');
    const long seconds = std::lround(std::fabs(degrees) * 3600.0);
    return text::Format(latitude ? "%02ld:%02ld:%02ld %c" : "%03ld:%02ld:%02ld %c", seconds / 3600, seconds / 60 % 60,
                        seconds % 60, hemisphere);
}

// The place km east and north of 45 N 6 E.
struct Place {
    double latitude, longitude;

    static Place Off(double east, double north)
    {
        return {45.0 + north / kKmPerDegree, 6.0 + east / (kKmPerDegree * std::cos(45.0 * std::acos(-1.0) / 180.0))};
    }
    Place Towards(double bearingDegrees, double km) const
    {
        const double bearing = bearingDegrees * std::acos(-1.0) / 180.0;
        const double north = km * std::cos(bearing);
        const double east = km * std::sin(bearing);
        return {latitude + north / kKmPerDegree,
                longitude + east / (kKmPerDegree * std::cos(latitude * std::acos(-1.0) / 180.0))};
    }
    std::string Text() const { return Sexagesimal(latitude, true) + " " + Sexagesimal(longitude, false); }
};

// An OpenAir file of the count's airspaces, the same every run.
std::string OpenAirFile(int count)
{
    std::mt19937 random(20190712);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const char* classes[] = {"R", "Q", "P", "C", "D", "CTR"};
    std::string text = "* generated\r\n";
    for (int i = 0; i < count; ++i) {
        // Where the flights go, clear of the take-off, or far away in any direction.
        const double radius = uniform(2.0, 12.0);  // km
        const double distance = i < kNearAirspaces ? radius * 1.3 + uniform(8.0, 45.0) : uniform(150.0, 700.0);
        const Place centre = Place::Off(0, 0).Towards(uniform(0.0, 360.0), distance);
        text += text::Format("AC %s\r\nAN Bench %d\r\nAL %s\r\nAH FL%d\r\n", classes[i % std::size(classes)], i,
                             i % 3 == 0 ? "SFC" : "2000ft", 75 + i % 5 * 10);
        if (i % 10 == 9) {
            text += text::Format("V X=%s\r\nDC %0.2f\r\n", centre.Text(), radius / 1.852);
            continue;
        }
        // Nine vertices clockwise from north to 240 degrees, an arc by its ends to 300 degrees
        // and one by bearings back to north.
        for (int k = 0; k <= 8; ++k)
            text += "DP " + centre.Towards(k * 30.0, radius * uniform(0.8, 1.2)).Text() + "\r\n";
        text += "V X=" + centre.Text() + "\r\nV D=+\r\n";
        text += "DB " + centre.Towards(240.0, radius).Text() + ", " + centre.Towards(300.0, radius).Text() + "\r\n";
        text += text::Format("DA %0.3f,300,360\r\n", radius / 1.852);
    }
    return text;
}

// The competition: 120 registered pilots, each with a real flight stored as the file of the
// task's track folder that Import Tracks reads and Reverify Tracks verifies.
class TracksCompetition {
public:
    explicit TracksCompetition(int airspaces) : competition(1, 1, kPilots)
    {
        Database& db = *competition.db;
        const Semicircles launch = LatLong::FromDegrees(6.0, 45.0).ToSemicircles();
        db.ExecuteScript(text::Format(
            "update tblEvent set evtLocTime=0, evtAltType=1, evtStarted=1;"
            "update tblTask set tasDate=%f, tasTaskType=3, tasWOpen=%f, tasSSOpen=%f, tasWClose=%f, tasLandBy=%f;"
            "update tblTurnpoint set trnLatitude=%d, trnLongitude=%d",
            kDate, kDate, kDate, kDate + 1439.0 / 1440, kDate + 1439.0 / 1440, launch.lat, launch.lon));
        folder.SetFromDatabasePath(competition.Path().string());

        std::vector<fs::path> corpus;
        std::error_code error;
        for (fs::directory_iterator entry(AEROTALLY_IGC_CORPUS, error), end; !error && entry != end;
             entry.increment(error))
            if (text::EndsWithNoCase(entry->path().filename().string(), ".igc"))
                corpus.push_back(entry->path());
        std::sort(corpus.begin(), corpus.end());
        CDBTask task(&db);
        task.OpenOne(kTask);
        CDBPilot pilot(&db);
        for (int key = 1; key <= kPilots && !corpus.empty(); ++key) {
            const std::unique_ptr<Flight> flight = MovedFlight(corpus[static_cast<std::size_t>(key) % corpus.size()]);
            if (flight == nullptr)
                continue;
            pilot.OpenOne(key);
            const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
            if (tracks.AppendTrackIgc(tracks.TrackPath(owner, false), owner, *flight, true))
                ++stored;
        }
        if (airspaces > 0)
            stored = CDBAirspace(&db).ImportOpenAir(OpenAirFile(airspaces), 1) == airspaces ? stored : 0;
    }

    // Every result empty again, as before the first import.
    void ClearResults()
    {
        competition.db->Execute(
            "update tblResult set resRealType=0, resLiveType=0, resFlags=0, resDistance=0 where tasPk=?", {kTask});
    }
    int Flown() const
    {
        return static_cast<int>(
            competition.db->QueryValue("select count(*) from tblResult where tasPk=? and resRealType>2", {kTask})
                ->AsInt());
    }
    int Infringed() const
    {
        return static_cast<int>(competition.db
                                    ->QueryValue("select count(*) from tblResult where tasPk=? and (resFlags & ?)<>0",
                                                 {kTask, ResultFlag::kAirspace})
                                    ->AsInt());
    }

    BenchCompetition competition;
    CompetitionFolder folder;
    TrackStore tracks{folder, "bench"};
    int stored = 0;
};

TracksCompetition& Competition(int airspaces)
{
    static std::map<int, std::unique_ptr<TracksCompetition>> built;
    std::unique_ptr<TracksCompetition>& competition = built[airspaces];
    if (competition == nullptr)
        competition = std::make_unique<TracksCompetition>(airspaces);
    return *competition;
}

// "Import Tracks" as the task form runs it: a pass at a time, each confirmed.
void ImportTracks(TracksCompetition& competition, int workers)
{
    JobRecorder report;
    ResultJob job{report, nullptr};
    DocLocks locks;
    StandAloneJob owner;
    TrackImport import(owner.Lease(), *competition.competition.db, locks, competition.folder, competition.tracks,
                       nullptr, kTask, workers);
    for (bool running = import.Start(job); running; running = import.PassEnded(job, !report.warnings.empty()))
        job.Wait();
}

// "Reverify Tracks" as the results form runs it.
void ReverifyTracks(TracksCompetition& competition, int workers)
{
    JobRecorder report;
    ResultJob job{report, nullptr};
    CMutex recordLock;
    Reverify(job,
             std::make_unique<TrackReverify>(*competition.competition.db, recordLock, competition.folder,
                                             competition.tracks, nullptr, kTask, ReverifyOptions{}),
             workers);
    job.Wait();
}

// A benchmark's run: its arguments, its competition and the scorer's answers (each OK).
struct TracksRun {
    explicit TracksRun(benchmark::State& state)
        : airspaces(static_cast<int>(state.range(0))), workers(static_cast<int>(state.range(1))),
          competition(Competition(airspaces))
    {
        if (competition.stored < 100)
            state.SkipWithError("fewer than 100 flights were stored, or the airspace was not");
    }
    // Every flight counts, and with airspace some infringe: it was tested.
    void Check(benchmark::State& state) const
    {
        const int flown = competition.Flown();
        state.counters["flights"] = flown;
        state.counters["infringed"] = competition.Infringed();
        if (flown != competition.stored)
            state.SkipWithError("not every flight was verified");
        else if (airspaces > 0 && competition.Infringed() == 0)
            state.SkipWithError("no flight infringed the airspace where the flights go");
    }

    const int airspaces;
    const int workers;
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    TracksCompetition& competition;
};

void BM_ImportTracks(benchmark::State& state)
{
    TracksRun run(state);
    if (state.error_occurred())
        return;
    const double before = ResidentMegabytes();
    for (auto _ : state) {
        state.PauseTiming();
        run.competition.ClearResults();
        run.prompt.Clear();
        state.ResumeTiming();
        ImportTracks(run.competition, run.workers);
    }
    run.Check(state);
    // What the imports keep once their workers' connections have stayed idle: at most 100 MB.
    constexpr double kMostKeptMegabytes = 100;
    const double kept = ResidentMegabytesOnceIdle() - before;
    state.counters["keptMB"] = kept;
    if (kept > kMostKeptMegabytes)
        state.SkipWithError("the imports kept more than 100 MB");
}

void BM_ReverifyTracks(benchmark::State& state)
{
    TracksRun run(state);
    if (state.error_occurred())
        return;
    if (run.competition.Flown() == 0)
        ImportTracks(run.competition, run.workers);
    for (auto _ : state)
        ReverifyTracks(run.competition, run.workers);
    run.Check(state);
}

// The event's airspace read as verification reads it, in the task's grid: what every flight's
// verification paid before the airspace was shared by a job.
void BM_LoadEventAirspace(benchmark::State& state)
{
    TracksRun run(state);
    if (state.error_occurred())
        return;
    const GridScope grid(LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false));
    int loaded = 0;
    for (auto _ : state) {
        AirspList list;
        CDBAirspace(run.competition.competition.db.get()).LoadEvent(list, 1);
        loaded = list.GetCount();
    }
    state.counters["airspaces"] = loaded;
    if (loaded != run.airspaces)
        state.SkipWithError("not every airspace was loaded");
}

const bool registered = [] {
    benchmark::RegisterBenchmark("ImportTracks", BM_ImportTracks)
        ->ArgNames({"airspaces", "workers"})
        ->Args({0, 1})
        ->Args({1200, 1})
        ->Args({0, 8})
        ->Args({1200, 8})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ReverifyTracks", BM_ReverifyTracks)
        ->ArgNames({"airspaces", "workers"})
        ->Args({0, 8})
        ->Args({1200, 8})
        ->Args({0, 1})
        ->Args({1200, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LoadEventAirspace", BM_LoadEventAirspace)
        ->ArgNames({"airspaces", "workers"})
        ->Args({1200, 1})
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
