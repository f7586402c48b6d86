// The "Operations" group of the task form: the regression buttons following the task's gold
// file, a gold run and test runs through them, and the track imports and exports they start.
#include <QCheckBox>
#include <QTimer>

#include "aerotally/publish/CRegTest.h"
#include "ui/TaskTracksWindow.h"

namespace {

namespace fs = std::filesystem;

class TaskOperationsTest : public TaskTracksWindow {
protected:
    static QCheckBox& Overwrite(CDBTaskForm& form) { return ChildOf<QCheckBox>(form, "1392"); }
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
