// The results form over a competition with one scored task: what it shows and enables for a
// task, an event and the competition, the commands that do not apply, the settings it keeps,
// a task output that holds the form until it ends, and an event output with its index and crib
// sheet.
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/records/DBCompForm.h"
#include "aerotally/ui/forms/records/DBEventForm.h"
#include "aerotally/ui/forms/records/DBTotalsForm.h"
#include "file/FileChooser.h"
#include "ui/FormWindow.h"

namespace {

constexpr int kTotalledEvent = 1;
constexpr int kTotalledTask = 1;
// A node key is a multiple of kEventKeyRange plus the event's key. Event part 0 means the whole
// competition, so the node of event 1 is the competition's key plus 1. Task forms take key 0 and
// name the task in extra instead.
constexpr int kCompetitionNode = 1 * TotalsSelection::kEventKeyRange;
constexpr int kEventNode = kCompetitionNode + kTotalledEvent;

class DBTotalsFormTest : public FormWindow {
protected:
    DBTotalsFormTest()
    {
        OpenCompetition();
        // The order of the steps counts: the records come first, then the result and scoring rows
        // that refer to them, then the flights, and the scoring last, since it works from what the
        // rows hold at that moment.
        Db().ExecuteScript("insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch) "
                           "values (1, 5000, 40000, 30, 100, 96);"
                           "insert into tblEvent (evtPk, oriPk, gapPk, evtStarted) values (1, 40, 1, 1);"
                           "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasDistance, tasSSDistance) "
                           "values (1, 1, 1, 'T1', 46000, 60000, 50000);"
                           "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
                           "values (1, 1, 'TO', 268435456, 35791394);"
                           "insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags) values (1, 1, 0, 1);"
                           "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, harPk) "
                           "values (1, 101, 'Gina', 'Pilot', 40, 0, 0), (2, 102, 'Louis', 'Pilot', 40, 0, 0);");
        CDBResult results(&Db());
        // Event 0 stands for the competition as a whole, so both pilots get a row for it as well
        // as for event 1: four calls.
        for (const int event : {0, kTotalledEvent})
            for (const int pilot : {1, 2})
                results.InsertForPilot(event, pilot);
        CDBPoints(&Db()).InsertForTask(kTotalledTask);
        CDBTaskScoring(&Db()).InsertForTask(kTotalledTask);
        // The overall rows of the default method in the event and the competition count the points.
        for (const int event : {0, kTotalledEvent})
            Db().Execute("insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (?, ?, 1, 1)",
                         {CDBObject::MakeEscPk(event, 1, 1), event});
        Db().ExecuteScript("insert into tblOveralls (escPk, pilPk) select escPk, pilPk from tblEventScoring, tblPilot");
        CDBPointsUse(&Db()).Rebuild(0, 0);
        // Pilot 1 flies the whole 60000, starting half a day into the task's date and ending 0.05
        // day, or 72 minutes, later. Pilot 2 stops at 30000, half the distance, and gets no times.
        // One pilot short of goal leaves TheStatisticsFollowAReverification something to change.
        Db().ExecuteScript(
            "update tblResult set resRealType=9, resDistance=60000, resSSTime=46000.5, resESTime=46000.55 "
            "where pilPk=1;"
            "update tblResult set resRealType=4, resDistance=30000 where pilPk=2;");
        CDBScoring method(&Db());
        method.OpenOne(CDBScoring::kDefaultKey);
        method.ScoreTask(kTotalledTask, nullptr);
    }

    // Replaces the form held in the fixture, so a form or control reference from an earlier call
    // must not be used after the next one.
    CDBTotalsForm& AttachedTo(int key, int extra)
    {
        form = std::make_unique<CDBTotalsForm>();
        form->Attach(nullptr, nullptr, key, extra);
        return *form;
    }
    // Looks a control up by its object name, so the tests need no accessors on the form. A wrong
    // name or type gives null and fails with that name in the message.
    template <typename Control> Control& Find(CDBTotalsForm& shown, const char* name)
    {
        auto* control = shown.findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    bool Enabled(CDBTotalsForm& shown, const char* name) { return Find<QWidget>(shown, name).isEnabled(); }
    std::string Log(CDBTotalsForm& shown) { return Find<CCtrlEdit>(shown, "Log").GetText(); }
    void Click(CDBTotalsForm& shown, const char* button)
    {
        QTest::mouseClick(&Find<QPushButton>(shown, button), Qt::LeftButton);
    }
    // Lets the job end and its reports arrive.
    void FinishJob(CDBTotalsForm& shown)
    {
        // Waiting comes first: the reports are posted to the event queue, and sendPostedEvents
        // delivers what is already there. The other way round, the last log lines could be missed.
        shown.WaitForJob();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<CDBTotalsForm> form;
};

}  // namespace

TEST_F(DBTotalsFormTest, TaskNodeShowsTheFormulaStatisticsAndEnablesTheTaskCommands)
{
    profile.Write("Output", "UploadFtp", "1");  // FTP is not active: the setting is overruled
    // The fixture wrote its records with SQL, past the explorer, so the tree has to be built again
    // before the task's scores can be selected.
    Explorer().Rebuild();
    ASSERT_TRUE(Select(explorer::kTaskScores, kTotalledTask));
    auto* shown = Shown<CDBTotalsForm>();
    ASSERT_NE(shown, nullptr);

    EXPECT_FALSE(Find<CCtrlEdit>(*shown, "Reverification Statistics").GetText().empty());
    EXPECT_FALSE(shown->ScoresNoPoints());
    EXPECT_EQ(Find<QComboBox>(*shown, "Reverify").currentText(), "Force");
    struct Rule {
        const char* control;
        bool enabled;
    };
    for (const Rule& rule :
         {Rule{"Reverify Tracks", true}, Rule{"Output Results", true}, Rule{"Upload to DB", true},
          Rule{"Output KMZ", true}, Rule{"Output ZIP", true}, Rule{"Reverify", false},
          Rule{"Export Leading Data", true}, Rule{"Also Output Tasks", false}, Rule{"Also Upload Tasks", false},
          Rule{"Upload to Website", false}, Rule{"No Parallel", true}, Rule{"Colour Track", true}})
        EXPECT_EQ(Enabled(*shown, rule.control), rule.enabled) << rule.control;
    EXPECT_FALSE(Find<QCheckBox>(*shown, "Upload to Website").isChecked());
}

TEST_F(DBTotalsFormTest, EventAndCompetitionShowTheirTotalsAndRefuseTaskCommands)
{
    CDBTotalsForm& event = AttachedTo(kEventNode, 0);
    EXPECT_TRUE(
        Find<CCtrlEdit>(event, "Reverification Statistics").GetText().starts_with("Event Totals\r\n\r\nOpen\r\n"));
    EXPECT_FALSE(Enabled(event, "Output KMZ"));
    EXPECT_TRUE(Enabled(event, "Also Output Tasks"));
    EXPECT_TRUE(Enabled(event, "Reverify"));
    EXPECT_EQ(Find<QComboBox>(event, "Reverify").currentText(), "As Necessary");

    struct Command {
        const char* button;
        const char* log;
    };
    for (const Command& command :
         {Command{"Reverify Tracks", "Cannot reverify for events"}, Command{"Output KMZ", "Cannot save KML for events"},
          Command{"Output ZIP", "Cannot save ZIP for events"}}) {
        // Output KMZ is disabled for an event, and a disabled button ignores the mouse. Switching
        // the button on lets the click reach the command, which must refuse by itself and say so
        // in the log.
        Find<QPushButton>(event, command.button).setEnabled(true);
        Click(event, command.button);
        EXPECT_EQ(Log(event), command.log);
    }

    CDBTotalsForm& competition = AttachedTo(kCompetitionNode, 0);
    EXPECT_TRUE(Find<CCtrlEdit>(competition, "Reverification Statistics").GetText().starts_with("Competition Totals"));
    competition.OnOutputKmz();
    EXPECT_EQ(Log(competition), "Cannot save KML for competititions");
    competition.OnReverify();
    EXPECT_EQ(Log(competition), "Cannot reverify for competititions");
}

TEST_F(DBTotalsFormTest, TaskNobodyFlewScoresNoPoints)
{
    // No where clause: both flights become ones without distance. The figures come from the
    // scoring, so the task has to be scored again before the form is attached.
    Db().ExecuteScript("update tblResult set resRealType=2, resDistance=0");
    CDBScoring method(&Db());
    method.OpenOne(CDBScoring::kDefaultKey);
    method.ScoreTask(kTotalledTask, nullptr);
    EXPECT_TRUE(AttachedTo(0, kTotalledTask).ScoresNoPoints());
}

TEST_F(DBTotalsFormTest, FinishedEventKeepsReverificationOff)
{
    Db().ExecuteScript("update tblEvent set evtFinished=1");
    for (const auto& [key, extra] : {std::pair{0, kTotalledTask}, std::pair{kEventNode, 0}}) {
        CDBTotalsForm& shown = AttachedTo(key, extra);
        EXPECT_FALSE(Enabled(shown, "Reverify Tracks")) << key;
        EXPECT_FALSE(Enabled(shown, "Export Leading Data")) << key;
        EXPECT_FALSE(Enabled(shown, "Reverify")) << key;
        // Switching the controls on as a whole must not bring back what the finished event keeps
        // off.
        shown.EnableControls(true);
        EXPECT_FALSE(Enabled(shown, "Reverify Tracks")) << key;
    }
}

TEST_F(DBTotalsFormTest, KmlOptionsAreKeptInTheSettings)
{
    CDBTotalsForm& shown = AttachedTo(0, kTotalledTask);
    auto& colour = Find<QComboBox>(shown, "Colour Track");
    colour.setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to make the form store the value.
    emit colour.activated(2);
    Find<QCheckBox>(shown, "Task Animation").click();
    EXPECT_EQ(profile.Read("Output", "ColourGE"), "2");
    EXPECT_EQ(profile.Read("Output", "AnimGE"), "1");

    // The first form is gone by now, so the second can know the choices only from the settings.
    CDBTotalsForm& again = AttachedTo(0, kTotalledTask);
    EXPECT_EQ(Find<QComboBox>(again, "Colour Track").currentIndex(), 2);
    EXPECT_TRUE(Find<QCheckBox>(again, "Task Animation").isChecked());
}

TEST_F(DBTotalsFormTest, OutputResultsHoldsTheFormUntilTheJobEnds)
{
    CDBTotalsForm& shown = AttachedTo(0, kTotalledTask);
    Click(shown, "Output Results");
    // A false result keeps the form from being left while the job runs. Both checks come before
    // FinishJob, which waits for the job and delivers its last reports.
    EXPECT_FALSE(shown.Detach());
    EXPECT_FALSE(Enabled(shown, "Output Results"));

    FinishJob(shown);
    const std::string page = doc.Folder().GetHtmlPath(kTotalledEvent, kTotalledTask, 1, ".htm");
    EXPECT_NE(Log(shown).find("Wrote task " + page + " in "), std::string::npos);
    EXPECT_NE(Log(shown).find("Finished in "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(page));
    auto& progress = Find<QProgressBar>(shown, "Progress");
    EXPECT_EQ(progress.value(), progress.maximum());
    EXPECT_TRUE(Enabled(shown, "Output Results"));
    EXPECT_TRUE(shown.Detach());
}

TEST_F(DBTotalsFormTest, TheStatisticsFollowAReverification)
{
    CDBTotalsForm& shown = AttachedTo(0, kTotalledTask);
    const auto statistics = [this](CDBTotalsForm& form) {
        return Find<CCtrlEdit>(form, "Reverification Statistics").GetText();
    };
    const std::string before = statistics(shown);
    // Pilot 2 reaches goal as well, as a reverification finds it.
    Db().ExecuteScript("update tblResult set resRealType=9, resDistance=60000, resSSTime=46000.5, "
                       "resESTime=46000.56 where pilPk=2");
    // The new scores are made past the form, whose Reverify then has to pick them up. Pilot 2 now
    // takes 0.06 day, about 86 minutes, against the 72 of pilot 1.
    CDBScoring method(&Db());
    method.OpenOne(CDBScoring::kDefaultKey);
    method.ScoreTask(kTotalledTask, nullptr);
    method.Close();
    Click(shown, "Reverify Tracks");
    FinishJob(shown);
    const std::string after = statistics(shown);
    EXPECT_NE(after, before);
    // A form attached afresh has no earlier statistics to show, so equal text means the open one
    // has caught up. after is a copy, as AttachedTo destroys the form it was read from.
    EXPECT_EQ(after, statistics(AttachedTo(0, kTotalledTask)));
}

// The figures of a task changed since its flights were verified, and the totals of its event and
// of the competition that count them, are marked out of date until a Reverify verifies them
// again; a change another program makes is marked on the form already shown.
TEST_F(DBTotalsFormTest, TheFiguresOfAChangedTaskAreMarkedUntilReverified)
{
    CDBTask task(&Db());
    task.OpenOne(kTotalledTask);
    // Records that the results belong to the task as now defined, so the form starts without a
    // mark and a later one can be put down to the change.
    task.StampResultsTaken(task.DefinitionStamp());
    task.Close();
    const auto marked = [](const CDBTotalsForm& shown) {
        return shown.MessageLine().isHidden() ? std::string() : shown.MessageLine().GetText();
    };
    CDBTotalsForm& before = AttachedTo(0, kTotalledTask);
    EXPECT_EQ(marked(before), "");

    // A second connection to the same file plays the other program: its update does not pass
    // through Db(), so the form has to notice it in the file.
    SqliteDatabase otherProgram(Db().GetDatabaseName());
    otherProgram.Execute("update tblTaskTurnpoint set ttpRadius=1234 where tasPk=?", {kTotalledTask});
    // The form looks for changes while the event loop runs, so the test keeps the loop going until
    // the mark appears, for at most 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(before) == CDBTotalsForm::kStaleFigures; }, 10000));
    for (const int node : {kEventNode, kCompetitionNode})
        EXPECT_EQ(marked(AttachedTo(node, 0)), CDBTotalsForm::kStaleTotals) << node;

    CDBTotalsForm& shown = AttachedTo(0, kTotalledTask);
    EXPECT_EQ(marked(shown), CDBTotalsForm::kStaleFigures);
    Click(shown, "Reverify Tracks");
    FinishJob(shown);
    EXPECT_EQ(marked(shown), "");
    EXPECT_EQ(marked(AttachedTo(kEventNode, 0)), "");
}

TEST_F(DBTotalsFormTest, AFileReplacedOnDiskWhileTheTotalsAreShownIsSaidOnce)
{
    // A temporary object, so it is destroyed at the end of the statement, before the file it made
    // is renamed.
    SqliteDatabase(dir / "other.aer", SqliteDatabase::OpenMode::Create)
        .ExecuteScript("create table tblThing (thiPk integer primary key);");
    AttachedTo(kCompetitionNode, 0);
    prompt.Clear();
    // Renaming onto the competition's path replaces the file while the competition is still open.
    std::filesystem::rename(dir / "other.aer", Db().GetDatabaseName());
    // Long enough for three checks and half a second more: a message repeated at each check would
    // give more than the one text expected.
    QTest::qWait(3 * CDBTotalsForm::kStaleCheckMs + 500);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts().front().find("was replaced or removed on disk"), std::string::npos);
}

TEST_F(DBTotalsFormTest, WarningsOfTheWorkersAreShownWhenTheJobEnds)
{
    const std::string page = doc.Folder().GetHtmlPath(kTotalledEvent, kTotalledTask, 1, ".htm");
    std::filesystem::create_directories(page);  // a folder where the page goes
    CDBTotalsForm& shown = AttachedTo(0, kTotalledTask);
    Click(shown, "Output Results");
    FinishJob(shown);
    // After the checks of the scoring tables on the start of the job.
    ASSERT_GE(prompt.Texts().size(), 2u);
    // Counted from the end because other messages come first. The page's own failure precedes the
    // summary the job closes with, and the assertion above keeps size() - 2 from wrapping round.
    EXPECT_EQ(prompt.Texts()[prompt.Texts().size() - 2], "Couldn't create output file: " + page);
    EXPECT_EQ(prompt.Texts().back(), "Couldn't write these pages:\r\n" + page);
    EXPECT_NE(Log(shown).find("Couldn't write task " + page), std::string::npos);
}

TEST_F(DBTotalsFormTest, OutputResultsOfAnEventWritesItsPagesTheIndexAndTheCribSheet)
{
    CDBTotalsForm& shown = AttachedTo(kEventNode, 0);
    Click(shown, "Output Results");
    EXPECT_FALSE(shown.Detach());

    FinishJob(shown);
    const CompetitionFolder& folder = doc.Folder();
    const std::string page = folder.GetHtmlPath(kTotalledEvent, 0, 1, ".htm");
    EXPECT_NE(Log(shown).find("Wrote event " + page + " in "), std::string::npos);
    // Event 0 and task 0 give pages of the competition as a whole, so the output of one event also
    // writes the two pages above it.
    for (const std::string& written :
         {page, folder.GetHtmlPath(kTotalledEvent, 0, 0, "_cr.htm"), folder.GetHtmlPath(0, 0, 0, {}, "index.htm"),
          folder.GetHtmlPath(0, 0, 0, {}, "results.htm")})
        EXPECT_TRUE(std::filesystem::exists(written)) << written;
    auto& progress = Find<QProgressBar>(shown, "Progress");
    // Progress counts three steps here, although four files are checked above, so a step is not
    // the same as a file.
    EXPECT_EQ(progress.maximum(), 3);
    EXPECT_EQ(progress.value(), 3);
    EXPECT_TRUE(shown.Detach());
}

// Once the task changed after its flights were verified, every command that outputs its results,
// whether from the results form of the task, its event or the competition, the toolbar, the event
// form, the competition form or the File menu, is refused with the word to reverify, asks for no
// file and writes none.
TEST_F(DBTotalsFormTest, EveryOutputOfAChangedTasksResultsIsRefusedAndWritesNothing)
{
    CDBTask task(&Db());
    task.OpenOne(kTotalledTask);
    // The stamp comes first and the change of radius after it; the other way round, the results
    // would count as verified for the changed task.
    task.StampVerifiedResults();
    task.Close();
    Db().Execute("update tblTaskTurnpoint set ttpRadius=ttpRadius+100 where tasPk=?", {kTotalledTask});
    Explorer().Rebuild();
    // No answers are given to it: the chooser is there to record titles, and a refusal has to come
    // before any file dialog.
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    // What is in the folder of the competition file, the competition's own folder with it.
    const auto files = [this] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            found.push_back(entry.path().string());
        // A directory iterator gives its entries in no set order, so the paths are sorted to make
        // two listings comparable. Names alone are compared, not contents.
        std::ranges::sort(found);
        return found;
    };
    const std::vector<std::string> before = files();
    // Returns the action instead of doing it, as the table below is built before its commands run.
    // The arguments are captured by value because they are gone by the time the action is called.
    const auto clickOn = [this](int key, int extra, const char* button) {
        return [this, key, extra, button] {
            CDBTotalsForm& shown = AttachedTo(key, extra);
            Click(shown, button);
            FinishJob(shown);
        };
    };
    // A competition record the form lets go of.
    Db().Execute("update tblCompetition set comName='Cup', comSeason=2024");
    const auto clickOnSettings = [this](const char* button) {
        return [this, button] {
            ASSERT_TRUE(Select(explorer::kSettings, 0));
            auto* shown = Shown<CDBCompForm>();
            ASSERT_NE(shown, nullptr);
            const auto buttons = shown->findChildren<QPushButton*>();
            const auto found = std::ranges::find(buttons, QString(button), &QPushButton::text);
            ASSERT_NE(found, buttons.end()) << button;
            (*found)->click();
        };
    };
    const struct {
        const char* command;
        std::function<void()> run;
    } outputs[] = {
        {"task: Output Results", clickOn(0, kTotalledTask, "Output Results")},
        {"task: Output KMZ", clickOn(0, kTotalledTask, "Output KMZ")},
        {"task: Output ZIP", clickOn(0, kTotalledTask, "Output ZIP")},
        {"task: Upload to DB", clickOn(0, kTotalledTask, "Upload to DB")},
        {"event: Output Results", clickOn(kEventNode, 0, "Output Results")},
        {"event: Upload to DB", clickOn(kEventNode, 0, "Upload to DB")},
        {"competition: Output Results", clickOn(kCompetitionNode, 0, "Output Results")},
        {"competition: Upload to DB", clickOn(kCompetitionNode, 0, "Upload to DB")},
        {"toolbar: Produce Scores, then Output Results",
         [this] {
             frame.Action(Command::ProduceScores)->trigger();
             auto* shown = Shown<CDBTotalsForm>();
             ASSERT_NE(shown, nullptr);
             Click(*shown, "Output Results");
             FinishJob(*shown);
         }},
        {"competition form: SF Selection", clickOnSettings("SF Selection")},
        {"competition form: Nation Table", clickOnSettings("Nation Table")},
        {"event form: Export Scores",
         [this] { Show<CDBEventForm>(explorer::kEvent, kTotalledEvent).ExportScoresButton().click(); }},
        {"File > Export > XML Scores", [this] { frame.Action(Command::ExportXmlScores)->trigger(); }},
        {"File > Export > FS Database",
         [this] {
             ASSERT_TRUE(Select(explorer::kEvent, kTotalledEvent));
             frame.Action(Command::ExportFs)->trigger();
         }},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.command);
        // Cleared for each command, so that a refusal left by the previous one cannot pass for its
        // own.
        prompt.Clear();
        output.run();
        // Must hold before back() is called, which is undefined on an empty vector. The last text
        // is the one compared, as the checks at the start of a job may speak first.
        ASSERT_FALSE(prompt.Texts().empty());
        EXPECT_EQ(prompt.Texts().back(), ResultsGate::Refusal({"Task T1"}));
    }
    // Checked once after the loop: a dialog opened or a file added by any of the commands would
    // show here.
    EXPECT_TRUE(chooser.Titles().empty());
    EXPECT_EQ(files(), before);
}
