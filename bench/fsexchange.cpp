// The FS competition file of an event of 150 pilots and 10 tasks, without tracks (the flown
// results stand on flight-result files): writing it, and checking and importing it into an
// emptied competition in one transaction, with the scoring tables rebuilt. The import also of
// larger events: its cost grows with the results, not with their square.
// Goals: export under 1 s, import under 2 s; four times the pilots or the tasks at most 4.5
// times the import's instructions (callgrind).
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "BenchCompetition.h"
#include "aerotally/publish/FsExport.h"
#include "aerotally/publish/FsImport.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "platform/Text.h"

namespace {

constexpr int kTasks = 10;

// Task times, an FS waypoint name and the flight-result files that let flown results be written.
void PrepareForFs(BenchCompetition& competition, const CompetitionFolder& folder,
                  int pilots = BenchCompetition::kPilots, int tasks = kTasks)
{
    competition.db->ExecuteScript(text::Format(
        "update tblTurnpoint set trnName='TOF', trnAltitude=500;"
        "update tblTask set tasWOpen=tasDate+10.0/24, tasWClose=tasDate+13.0/24, tasSSOpen=tasDate+12.0/24, "
        "tasLandBy=tasDate+19.0/24, tasTaskType=%d",
        3));
    for (int task = 1; task <= tasks; ++task)
        for (int pilot = 1; pilot <= pilots; ++pilot)
            std::ofstream(folder.GetTrackPath(1, task, pilot, true, "trk") + ".flt") << "LO 0 0 0\n";
}

std::string WriteFile(BenchCompetition& competition, const CompetitionFolder& folder)
{
    TrackStore tracks(folder, "bench");
    FsExport writer(*competition.db, tracks, "bench", COleDateTime(2026, 1, 1, 0, 0, 0));
    XmlDoc doc;
    writer.WriteFsDocument(doc, XmlNode(), false, *ResultsGate::Event(*competition.db, 1).passed);
    return doc.ToText();
}

void BM_ExportFs(benchmark::State& state)
{
    BenchCompetition competition(kTasks);
    CompetitionFolder folder;
    folder.SetFromDatabasePath(competition.Path().string());
    PrepareForFs(competition, folder);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = WriteFile(competition, folder).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportFs)->Unit(benchmark::kMillisecond);

// Arguments: pilots, tasks.
void BM_ImportFs(benchmark::State& state)
{
    const int pilots = static_cast<int>(state.range(0));
    const int tasks = static_cast<int>(state.range(1));
    BenchCompetition source(tasks, 1, pilots);
    CompetitionFolder sourceFolder;
    sourceFolder.SetFromDatabasePath(source.Path().string());
    PrepareForFs(source, sourceFolder, pilots, tasks);
    XmlDoc file;
    if (!file.Parse(WriteFile(source, sourceFolder))) {
        state.SkipWithError("the written file does not read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        BenchCompetition target(0);
        CompetitionFolder folder;
        folder.SetFromDatabasePath(target.Path().string());
        TrackStore tracks(folder, "bench");
        state.ResumeTiming();
        if (!FsImport::Check(file).empty()) {
            state.SkipWithError("the written file does not pass the check");
            return;
        }
        Transaction transaction(*target.db);
        ClearCompetitionTables(*target.db, false);
        FsImport(*target.db, tracks).Import(file, sourceFolder.Path(), 0);
        transaction.Commit();
    }
}
BENCHMARK(BM_ImportFs)
    ->ArgNames({"pilots", "tasks"})
    ->Args({BenchCompetition::kPilots, kTasks})
    ->Args({BenchCompetition::kPilots, 40})
    ->Args({600, 10})
    ->Args({600, 40})
    ->Unit(benchmark::kMillisecond);

}  // namespace
