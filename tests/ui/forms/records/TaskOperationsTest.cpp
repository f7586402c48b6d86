// The "Operations" group of the task form: the regression buttons following the task's gold
// file, a gold run and test runs through them, and the track imports and exports they start.
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/CRegTest.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "aerotally/ui/forms/records/DBTaskForm.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "ui/FormWindow.h"

namespace {

namespace fs = std::filesystem;

// A started event with an open-distance task on 3 July 2016 from a take-off at 45 N 6 E, open
// all day, with three pilots (101 to 103) whose results are still empty.
const char* const kCompetition = R"(
INSERT OR IGNORE INTO tblParams (gapPk) VALUES (1);
UPDATE tblParams SET gapMinDist=1000 WHERE gapPk=1;
INSERT INTO tblEvent (evtPk, oriPk, gapPk, evtDateFrom, evtStarted, evtLocTime) VALUES (1, 40, 1, 42550, 1, 0);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasWOpen, tasWClose, tasSSOpen, tasLandBy)
  VALUES (1, 1, 1, 'Open', 42554, 3, 42554, 42554 + 1439/1440.0, 42554, 42554 + 1439/1440.0);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, harPk) VALUES
  (1, 101, 'P1', 'Pilot', 40, 0, 0), (2, 102, 'P2', 'Pilot', 40, 0, 0), (3, 103, 'P3', 'Pilot', 40, 0, 0);
INSERT INTO tblResult (pilPk, tasPk) VALUES (1, 1), (2, 1), (3, 1);
)";

class TaskOperationsTest : public FormWindow {
protected:
    TaskOperationsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kCompetition);
        const Semicircles launch = TaskRows::Place(0, 0).ToSemicircles();
        Db().ExecuteScript(text::Format(
            "INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) VALUES "
            "(1, 1, 'LAU', %d, %d, 500);"
            "INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) VALUES "
            "(1, 1, 1, 0, 1, 1, 400);",
            launch.lat, launch.lon));
        Explorer().Rebuild();
    }

    // Real flights moved onto the task, as the pilots' final tracks or as files of a folder.
    void StoreTracks(const fs::path& corpus, std::string_view subfolder = "trk")
    {
        const char* flights[] = {"0162.igc", "0186.igc", "2008-05-12-CGP-XDFE-01.igc"};
        CDBTask task(&Db());
        task.OpenOne(1);
        for (int pilot = 1; pilot <= 3; ++pilot) {
            const std::unique_ptr<Flight> flight = MovedFlight(corpus / flights[pilot - 1]);
            ASSERT_NE(flight, nullptr);
            CDBPilot record(&Db());
            record.OpenOne(pilot);
            const TrackOwner owner = task.MakeTrackOwner(record.GetTrackPilot());
            const std::string path = doc.Folder().GetTrackPath(1, 1, owner.pilot->number, true, subfolder);
            ASSERT_TRUE(doc.Tracks().AppendTrackIgc(path, owner, *flight, true));
        }
    }
    CDBTaskForm& Form() { return Show<CDBTaskForm>(explorer::kTask, 1); }
    static QPushButton& Button(CDBTaskForm& form, const char* control) { return ChildOf<QPushButton>(form, control); }
    static QCheckBox& Overwrite(CDBTaskForm& form) { return ChildOf<QCheckBox>(form, "1392"); }
    std::string LastMessage() { return prompt.Texts().empty() ? "" : prompt.Texts().back(); }
    // Lets the import's passes run to their end, their reports handled by the window's loop.
    static bool FinishImport(const CDBTaskForm& form)
    {
        return QTest::qWaitFor([&form] { return !form.IsOperationRunning(); }, 60000);
    }
    std::string GoldPath() { return CRegTest::GoldPath(doc.Folder(), 1, 1); }
};

TEST_F(TaskOperationsTest, RegressionButtonsFollowTheGoldFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    CDBTaskForm& form = Form();
    EXPECT_TRUE(Button(form, "1344").isEnabled());
    EXPECT_FALSE(Button(form, "1341").isEnabled());
    EXPECT_FALSE(Overwrite(form).isEnabled());

    Button(form, "1344").click();
    EXPECT_EQ(LastMessage(), CRegTest::kGoldGenerated);
    EXPECT_TRUE(fs::is_regular_file(GoldPath()));
    EXPECT_TRUE(Button(form, "1341").isEnabled());
    EXPECT_FALSE(Button(form, "1344").isEnabled());
    EXPECT_TRUE(Overwrite(form).isEnabled());
    EXPECT_FALSE(Overwrite(form).isChecked());

    // Overwriting is offered exactly while the box is ticked.
    Overwrite(form).click();
    EXPECT_TRUE(Button(form, "1344").isEnabled());
    Overwrite(form).click();
    EXPECT_FALSE(Button(form, "1344").isEnabled());

    Button(form, "1341").click();
    EXPECT_EQ(LastMessage(), std::string(CRegTest::kTestCompleted) + "No differences.");

    // The take-off has no zone whose radius counts: moving it 2 km south changes where every
    // open distance starts.
    const Semicircles moved = TaskRows::Place(0, -2000).ToSemicircles();
    Db().ExecuteScript(
        text::Format("UPDATE tblTurnpoint SET trnLatitude=%d, trnLongitude=%d WHERE trnPk=1;", moved.lat, moved.lon));
    Button(form, "1341").click();
    const std::string report = LastMessage();
    EXPECT_TRUE(report.starts_with(std::string(CRegTest::kTestCompleted) + "The verification differs for:")) << report;
    for (const char* pilot : {"Pilot 0101:", "Pilot 0102:", "Pilot 0103:"})
        EXPECT_NE(report.find(pilot), std::string::npos) << pilot << " in " << report;
    EXPECT_FALSE(form.IsOperationRunning());
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(TaskOperationsTest, ImportThenExportKml)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    CDBTaskForm& form = Form();
    prompt.Answer(PromptAnswer::Ok);
    Button(form, "1390").click();
    ASSERT_TRUE(FinishImport(form));
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{"Importing 3 tracks into the flights folder.\r\n\r\nThe tracks are read "
                                        "from\r\n" +
                                            doc.Folder().GetTrackPath(1, 1, std::nullopt, false, "trk"),
                                        "Import complete: 3 tracks imported."}));
    EXPECT_EQ(Number("select count(*) from tblResult where resRealType > 2"), 3);
    const auto& progress = ChildOf<QProgressBar>(form, "1389");
    EXPECT_EQ(progress.maximum(), 3);
    EXPECT_EQ(progress.value(), 3);

    Button(form, "1338").click();
    for (const char* file : {"0101.kml", "0102.kml", "0103.kml"})
        EXPECT_TRUE(fs::is_regular_file(doc.Folder().GetTrackPath(1, 1, std::nullopt, false, "kml") + "/" + file))
            << file;
    EXPECT_EQ(progress.maximum(), 4);
    EXPECT_EQ(progress.value(), 4);
}

// The import runs on worker threads: while a pass runs the window's loop goes on, the form stays
// where it is and only Stop takes a click; Stop ends the import after the files in hand, and the
// end report says so.
TEST_F(TaskOperationsTest, ImportRunsOffTheWindowsThreadAndStops)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    // One worker, which takes the pilots in turn.
    app.SetProcessorCount(1);
    CDBTaskForm& form = Form();
    prompt.Answer(PromptAnswer::Ok);
    // Held here, the record lock keeps the worker from writing a result.
    CSingleLock results(&doc.Locks().record, true);
    Button(form, "1390").click();

    bool turned = false;
    QTimer::singleShot(0, &form, [&turned] { turned = true; });
    EXPECT_TRUE(QTest::qWaitFor([&turned] { return turned; }, 5000));
    ASSERT_TRUE(form.IsOperationRunning());
    EXPECT_EQ(prompt.Texts().size(), 1u);  // the pass's question, answered
    EXPECT_FALSE(form.Detach());
    for (const char* control : {"1390", "1336", "1338", "1342"})
        EXPECT_FALSE(Button(form, control).isEnabled()) << control;
    EXPECT_FALSE(ChildOf<QWidget>(form, "1401").isEnabled());
    EXPECT_EQ(ChildOf<QProgressBar>(form, "1389").maximum(), 3);
    EXPECT_EQ(ChildOf<QProgressBar>(form, "1389").value(), 0);
    ASSERT_TRUE(Button(form, "Stop Import").isEnabled());

    Button(form, "Stop Import").click();
    results.Unlock();
    ASSERT_TRUE(FinishImport(form));
    // The pilot in hand, if any, was finished; no other was begun.
    const long long imported = Number("select count(*) from tblResult where resRealType > 2");
    EXPECT_LE(imported, 1);
    EXPECT_EQ(LastMessage(), text::Format("Import stopped: %d tracks imported.", static_cast<int>(imported)));
    EXPECT_TRUE(Button(form, "1390").isEnabled());
    EXPECT_FALSE(Button(form, "Stop Import").isEnabled());
    EXPECT_TRUE(ChildOf<QWidget>(form, "1401").isEnabled());
}

}  // namespace
