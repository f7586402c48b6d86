// The explorer's build of a large competition file: 300 pilots registered in 3 started events
// of 5 tasks each (4,500 results). Goal: rows and model under 0.5 s, with the tree widget
// under 2 s.
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/ui/explorer/DatabaseExplorerSource.h"
#include "aerotally/ui/explorer/ExplorerBuilder.h"
#include "aerotally/ui/window/DocumentApplication.h"
#include "aerotally/ui/window/MainFrame.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

// Keys are computed so that rows line up without lookups. Integer division puts tasks 1 to 5 in
// event 1 and task 6 in event 2, as (6 - 1) / 5 + 1 = 2. Pilot 1 in task 2 gets result key (2 - 1)
// * 300 + 1 = 301, just after pilot 300 of task 1, so the factor 300 must follow the pilot count.
// The origin comes from a row already in the created file.
constexpr const char* kCompetitionSql = R"(
INSERT INTO tblManufacturer (manPk, manName) VALUES (1, 'Ozone');
INSERT INTO tblGlider (gliPk, manPk, gliName) VALUES (1, 1, 'Enzo'), (2, 1, 'Harness');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3)
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted) SELECT i, i, 46000 + 10 * i, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15)
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate)
  SELECT i, (i - 1) / 5 + 1, (i - 1) / 5 + 1, 'Task ' || i, 46000 + i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered, gliPk, harPk, oriPk)
  SELECT i, i, 'Pilot', 'Number_' || i, 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin) FROM n;
INSERT INTO tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsSerial, gpsIgcId, gpsDesc)
  SELECT (evtPk - 1) * 300 + pilPk, evtPk, pilPk, 1, pilPk, printf('%03X', pilPk), 'Garmin'
  FROM tblEvent, tblPilot;
INSERT INTO tblResult (resPk, pilPk, tasPk, resRealType, resLiveType, resFlags, gliPk, harPk, oriPk)
  SELECT (tasPk - 1) * 300 + pilPk, pilPk, tasPk, pilPk % 10, pilPk % 10, 0, 1, 2, oriPk FROM tblTask, tblPilot;
)";

std::filesystem::path MakeCompetition()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_explorer.aer";
    // The script inserts fixed keys, so it must not meet rows of an earlier run; a missing file is
    // no error here.
    std::filesystem::remove(path);
    CreateCompetitionFile(path);
    SqliteDatabase(path).ExecuteScript(kCompetitionSql);
    return path;
}

const std::filesystem::path& Competition()
{
    // Built on the first call and shared by both benchmarks, however often the library calls them.
    static const std::filesystem::path path = MakeCompetition();
    return path;
}

// The scopes refer to the two members above them, so this order lets them end before what they
// refer to.
struct Services {
    MemoryProfile profile;
    ScriptedPrompt prompt;
    ServiceScope<Profile> profileScope{profile};
    ServiceScope<Prompt> promptScope{prompt};
};

void BM_RowsAndModel(benchmark::State& state)
{
    Services services;
    SqliteDatabase database(Competition());
    for (auto _ : state) {
        // A new source and model each round, so no round starts from nodes already built.
        DatabaseExplorerSource source(database, false);
        explorer::Model model;
        model.AddProgramNodes(services.profile);
        explorer::Builder builder(model, source, services.profile);
        benchmark::DoNotOptimize(builder.Build());
    }
}
BENCHMARK(BM_RowsAndModel)->Unit(benchmark::kMillisecond);

void BM_TreeWidget(benchmark::State& state)
{
    // QApplication keeps references to these, so they must outlive it.
    static int argc = 1;
    static char name[] = "bench_explorer";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform when the application is constructed, so this comes first; no display
    // is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    Services services;
    CAerotallyApp app;
    CAerotallyDoc doc(app);
    DocumentApplication link(app, doc);
    CMainFrame frame(link);
    doc.SetListener(&frame);
    // After an error the loop runs no rounds, and control still reaches the detaching below.
    if (!doc.OnOpenDocument(Competition().string()))
        state.SkipWithError("the competition file does not open");
    for (auto _ : state)
        frame.RebuildTree();
    // The frame is destroyed before the document, which must not keep a pointer to it.
    doc.SetListener(nullptr);
}
BENCHMARK(BM_TreeWidget)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
