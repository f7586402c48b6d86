// Writes a competition file to try the program with by hand: one event of three open-distance
// tasks from a take-off at 45 N 6 E, a pilot for each real IGC flight of the corpus that reads,
// each task flown by every pilot with another pilot's flight (moved to the take-off and the
// task's day), the tracks stored where a download puts them, verified into the results and
// scored under three methods ("Open", "Women" and the team method "Nations") of summing 1.
//
//     make_competition /tmp/demo/comp.aer [corpus folder]
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "platform/Text.h"
#include "support/CompetitionFile.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "support/TaskRows.h"
#include "verify/Task.h"

namespace {

constexpr int kEvent = 1;
constexpr int kTasks = 3;
constexpr int kMaxPilots = 12;
const int kNations[] = {40, 56, 894};

struct Competition {
    explicit Competition(const std::filesystem::path& path) : db(std::make_unique<SqliteDatabase>(path.string()))
    {
        folder.SetFromDatabasePath(path.string());
    }
    void Exec(const std::string& sql) { db->ExecuteScript(sql); }

    std::unique_ptr<SqliteDatabase> db;
    CompetitionFolder folder;
};

// The competition, its methods, the event and its tasks, each task open all its day.
void AddSetUp(Competition& comp)
{
    comp.Exec("update tblCompetition set comName='Demo Open, Alps', comFormula=1, comAbsAcc=0, comRelAcc=0, "
              "comCorrel=0, comDegrad=0;"
              "insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch, gapESOnly, "
              "gapUsage) values (1, 1000, 20000, 30, 60, 96, 100, 1);"
              "update tblSumming set sumName='Comp', sumTarget=3, sumIncludeLV=1 where sumPk=1;"
              "update tblScoring set scrName='Open' where scrPk=1;"
              "insert into tblScoring (scrPk, sumPk, scrName, scrSex, scrFilter, scrPosTm, scrMaxTm) values "
              "(2, 1, 'Women', 2, 1, 1, 1);"
              "insert into tblScoring (scrPk, sumPk, scrName, scrTeam, scrPerTsk, scrMaxTm, scrPosTm) values "
              "(3, 1, 'Nations', 2, 1, 2, 1);"
              "insert into tblOrigin (natPk, oriName) values (40, 'Greifenburg');"
              "insert into tblEvent (evtPk, oriPk, gapPk, evtLocTime, evtStarted, evtDateFrom, evtDateTo, evtAltType, "
              "evtDefType) values (1, last_insert_rowid(), 1, 0, 1, 42554, 42556, 3, 1);");
    const Semicircles launch = TaskRows::Place(0, 0).ToSemicircles();
    comp.Exec(text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, "
                           "trnAltitude) values (1, 1, 'LAU', %d, %d, 500)",
                           launch.lat, launch.lon));
    for (int task = 1; task <= kTasks; ++task) {
        comp.Exec(text::Format(
            "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values (%d, 1, 1, 'Day %d', "
            "%f, %d);"
            "insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values "
            "(%d, 1, 0, 1, 1, 400)",
            task, task, TaskRows::At(0, 0).GetValue() + task - 1, static_cast<int>(Task::kOpen), task));
        CDBTask record(comp.db.get());
        record.OpenOne(task);
        record.Edit();
        const auto day = [task](int hour, int minute) {
            TIMESTAMP_STRUCT t{2016,
                               7,
                               static_cast<unsigned short>(2 + task),
                               static_cast<unsigned short>(hour),
                               static_cast<unsigned short>(minute),
                               0,
                               0};
            return t;
        };
        record.m_tasWOpen = day(0, 0), record.m_tasSSOpen = day(0, 0);
        record.m_tasWClose = day(23, 59), record.m_tasLandBy = day(23, 59);
        record.Update();
        record.Close();
        CDBTaskScoring(comp.db.get()).InsertForTask(task);
    }
    CDBEventScoring eventScoring(comp.db.get());
    eventScoring.InsertTargets(0);
    eventScoring.InsertTargets(kEvent);
}

// Whether every fix lies within a day's flying of the take-off: a few corpus files hold stray
// fixes thousands of kilometres away, which would leave everyone else without points.
bool StaysNearTakeOff(const Flight& flight)
{
    const LatLong takeOff = flight.GetHead()->GetPosition();
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
        if (fix->GetPosition().SphereDistance(takeOff) > 300000)
            return false;
    return true;
}

// The corpus files that read into a plausible flight, sorted, at most kMaxPilots.
std::vector<std::filesystem::path> Flights(const std::filesystem::path& corpus)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (text::ToLower(entry.path().extension().string()) != ".igc")
            continue;
        const std::unique_ptr<Flight> flight = MovedFlight(entry.path());
        if (flight != nullptr && StaysNearTakeOff(*flight))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxPilots)
        files.resize(kMaxPilots);
    return files;
}

void AddPilots(Competition& comp, int count)
{
    CDBPilot pilots(comp.db.get());
    CDBGPS registrations(comp.db.get());
    registrations.Open();
    for (int pilot = 1; pilot <= count; ++pilot) {
        comp.db->Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk, gliPk, "
                         "harPk) values (?, ?, ?, 'Pilot', ?, ?, 0, 0)",
                         {pilot, 100 + pilot, text::Format("P%d", pilot), pilot % 3 == 0 ? 1 : 0,
                          kNations[pilot % std::size(kNations)]});
        pilots.OpenOne(pilot);
        registrations.AddDummyEntry(pilots, kEvent);
        pilots.Close();
    }
    registrations.Close();
}

// Every pilot's flight in the task: stored as the pilot's track, verified, written into the
// result.
bool FlyTask(Competition& comp, TrackStore& tracks, int taskKey, const std::vector<std::filesystem::path>& files)
{
    CDBTask record(comp.db.get());
    record.OpenOne(taskKey);
    record.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> task = record.MakeVerifyTask(true);
    if (task == nullptr) {
        std::cerr << "task " << taskKey << " cannot be verified\n";
        return false;
    }
    const GridScope grid(task->grid());
    CDBTaskLink link(record);
    const int count = static_cast<int>(files.size());
    for (int pilot = 1; pilot <= count; ++pilot) {
        // Shifted by five pilots a task, so that the nations' teams do not fly the same flights.
        const std::filesystem::path& file = files[(pilot - 1 + (taskKey - 1) * 5) % count];
        std::unique_ptr<Flight> flight = MovedFlight(file, taskKey - 1);
        CDBPilot row(comp.db.get());
        row.OpenOne(pilot);
        const TrackOwner owner = record.MakeTrackOwner(row.GetTrackPilot());
        if (!tracks.AppendTrackIgc(tracks.TrackPath(owner, false), owner, *flight, true)) {
            std::cerr << "cannot store the track of pilot " << pilot << "\n";
            return false;
        }
        record.PrepareVerify(task.get(), flight.get(), true);
        task->Validate(*flight);
        CDBResult result(comp.db.get());
        result.SetFilter(text::Format("pilPk=%d and tasPk=%d", pilot, taskKey));
        result.Open();
        FlightUpdate update;
        update.pilotName = row.m_pilFirstName;
        if (!result.UpdateFromFlight(link, *task, *flight, update)) {
            std::cerr << file << ": " << update.report << "\n";
            return false;
        }
        result.Close();
    }
    return true;
}

// Every method's event and competition standings, with the task scores they need.
void Score(Competition& comp)
{
    CDBScoring method(comp.db.get());
    for (method.Open(); !method.IsEOF(); method.MoveNext()) {
        CDBScoring one(comp.db.get());
        one.OpenOne(method.m_scrPk);
        CDBSumming summing(comp.db.get());
        summing.OpenOne(one.m_sumPk);
        summing.ScoreOverall(one, kEvent);
        summing.ScoreOverall(one, 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: make_competition <new file.aer> [IGC folder]\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const std::filesystem::path corpus = argc > 2 ? argv[2] : IgcCorpusFolder();
    if (std::filesystem::exists(path)) {
        std::cerr << path << " exists\n";
        return 1;
    }
    const TestServices services;

    const std::vector<std::filesystem::path> files = Flights(corpus);
    if (files.empty()) {
        std::cerr << "no IGC file reads in " << corpus << "\n";
        return 1;
    }
    CreateCompetitionFile(path);
    Competition comp(path);
    AddSetUp(comp);
    AddPilots(comp, static_cast<int>(files.size()));
    TrackStore tracks(comp.folder, "make_competition");
    for (int task = 1; task <= kTasks; ++task)
        if (!FlyTask(comp, tracks, task, files))
            return 1;
    Score(comp);
    std::cout << path.string() << ": " << files.size() << " pilots, " << kTasks << " tasks\n";
    return 0;
}
