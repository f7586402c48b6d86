// The import of a whole older competition database: 150 pilots, two events of five tasks each
// and a result per pilot and task, in the older schema the readers' tests build. Goal: under 5 s.
#include <benchmark/benchmark.h>

#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/online/OlderDatabaseImport.h"
#include "aerotally/store/CompetitionFolder.h"
#include "online/OlderSchema.h"
#include "platform/Prompt.h"

namespace {

constexpr int kVersion = 33006;
constexpr int kPilots = 150;
constexpr int kEvents = 2;
constexpr int kTasksPerEvent = 5;

// Fills the old database once, parents before the rows that name them: attribute, maker, glider
// and turnpoints, then pilots, then each event with its tasks and their results. With the
// constants above that gives 10 tasks and 1,500 results. Keys are assigned by hand, so a changed
// count must keep them unique.
void FillOlder(older::Database& old)
{
    // These two tables are created here and not only filled. The competition's attPk1 and every
    // pilot's avaPk1 point at their single rows.
    old.db->ExecuteScript("create table tblAttribute (attPk INTEGER, attName TEXT);"
                          "insert into tblAttribute values (1, 'Class');"
                          "create table tblAttributeValue (avaPk INTEGER, attPk INTEGER, avaValue TEXT, "
                          "avaComment TEXT, avaDefault INTEGER);"
                          "insert into tblAttributeValue values (1, 1, 'Open', '', 1)");
    old.Exec("insert into tblCompetition (comPk, comName, comLocation, attPk1) values (1, 'Bench Open', 'Kobarid', 1)");
    old.Exec("insert into tblManufacturer values (1, 'Wings')");
    old.Exec("insert into tblGlider values (1, 'Swift', 1, 0)");
    old.Exec("insert into tblTurnpoint (trnPk, trnID, trnName, trnPositionType, trnPositionLatitudeDecimal, "
             "trnPositionLongitudeDecimal) values (1, 'A01', 'Alpha', 'DEC', 46.2, 13.6), "
             "(2, 'B02', 'Bravo', 'DEC', 46.3, 13.7)");
    for (int pilot = 1; pilot <= kPilots; ++pilot)
        old.Exec("insert into tblPilot (pilPk, pilFirstName, pilLastName, pilNumber, gliPk, avaPk1) values "
                 "(?, 'Pilot', ?, ?, 1, 1)",
                 {pilot, "P" + std::to_string(pilot), pilot});
    // Counts on across the events because tasPk is unique in the whole database: event 1 holds
    // tasks 1 to 5, event 2 tasks 6 to 10.
    int task = 0;
    for (int event = 1; event <= kEvents; ++event) {
        old.Exec("insert into tblEvent (evtPk, evtName, evtLocation) values (?, 'Event', 'Kobarid')", {event});
        for (int i = 0; i < kTasksPerEvent; ++i) {
            ++task;
            old.Exec("insert into tblTask (tasPk, evtPk, tasName, tasTaskType) values (?, ?, 'T', 'RACE')",
                     {task, event});
            // Two rows per task, both on the shared turnpoints 1 and 2. The keys come in pairs
            // without gaps: task 1 takes 1 and 2, task 10 takes 19 and 20.
            old.Exec("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpNr, ttpNrText) values (?, ?, 1, 0, 'TO'),"
                     " (?, ?, 2, 1, 'GOAL')",
                     {task * 2 - 1, task, task * 2, task});
            // The result key packs task and pilot: pilot 150 of task 2 gets 2150. It stays unique
            // as long as there are no more than 1,000 pilots.
            for (int pilot = 1; pilot <= kPilots; ++pilot)
                old.Exec("insert into tblResult (resPk, pilPk, tasPk, resDistanceReal) values (?, ?, ?, 42.5)",
                         {task * 1000 + pilot, pilot, task});
        }
    }
}

void BM_ImportOlderDatabase(benchmark::State& state)
{
    // Declared before its scope, so the prompt outlives the registration that refers to it.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope(prompt);
    older::Database old(kVersion);
    FillOlder(old);
    for (auto _ : state) {
        // Each import needs an empty target, so a new competition file is made per iteration, with
        // the clock stopped. The old database is filled once and serves as the source of every
        // iteration.
        state.PauseTiming();
        // Declared before the target database, so the directory is destroyed after it.
        TempDir dir;
        const std::string path = (dir / "bench.aer").string();
        CreateCompetitionFile(path);
        SqliteDatabase target(path);
        CompetitionFolder folder;
        folder.SetFromDatabasePath(path);
        state.ResumeTiming();
        OlderDatabaseImport import(target, *old.db);
        if (!import.Run(folder)) {
            // SkipWithError only marks the run as failed; the loop has to be left by the break.
            state.SkipWithError(import.Message().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ImportOlderDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
