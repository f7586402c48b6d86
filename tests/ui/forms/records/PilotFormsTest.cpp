// The pilot, adjustment, incident and registration forms over a real competition file, reached
// through the explorer as the scorer reaches them, and the rules they decide by.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/forms/records/DBAdjustForm.h"
#include "aerotally/ui/forms/records/DBGPSForm.h"
#include "aerotally/ui/forms/records/DBIncidentForm.h"
#include "aerotally/ui/forms/records/DBPilotForm.h"
#include "aerotally/ui/forms/records/DBPilotList.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// ---- Rules without widgets

TEST(PilotRulesTest, EveryProblemHasItsLine)
{
    // Records each number passed to the lookup, so the test can tell which ones were looked up,
    // not just what came out.
    std::vector<int> asked;
    const auto taken = [&asked](int number) {
        asked.push_back(number);
        return number == 8;
    };
    // Fields holds the name, the number as typed, and whether sex and nationality are chosen. Two
    // blanks in a row make "Anna  Berg" fail, while three proper words pass. "5 or 1=1" is refused
    // as a whole and not read as 5. The third case has two faults and reports both, in the order
    // of the rules.
    const struct {
        PilotRules::Fields fields;
        const char* lines;
    } cases[] = {
        {{"Anna Berg", "7", true, true}, ""},
        {{"", "", false, false},
         "\r\n- The pilot's name must be entered.\r\n- The pilot's number must be entered.\r\n- The pilot's sex must "
         "be entered.\r\n- The pilot's nationality must be entered."},
        {{"Anna  Berg", "8", true, true},
         "\r\n- The pilot's name must be two words.\r\n- The pilot's number must be unique."},
        {{"Anna Maria Berg", "7", true, true}, ""},
        {{"Anna Berg", "5 or 1=1", true, true}, "\r\n- The pilot's number must be a number > 0."},
        {{"Anna Berg", "0", true, true}, "\r\n- The pilot's number must be a number > 0."},
        {{"Anna Berg", "-3", true, true}, "\r\n- The pilot's number must be a number > 0."},
    };
    for (const auto& c : cases) {
        const ValidationMessage message = PilotRules::Check(c.fields, taken);
        // An empty `lines` stands for no message at all; otherwise the heading is put in front, so
        // the table need not repeat it.
        EXPECT_EQ(message.HasProblems() ? message.Text() : "",
                  c.lines[0] != '\0' ? std::string(PilotRules::kHeading) + c.lines : "")
            << c.fields.name << "/" << c.fields.number;
    }
    // Only the valid numbers were looked up.
    EXPECT_EQ(asked, (std::vector<int>{7, 8, 7}));
}

TEST(ApplyChecksTest, TheModeDecidesWhatAChangeTicks)
{
    // In Ask mode a change both enables and ticks its box, which is enough to enable the buttons
    // and to raise a question on leaving.
    ApplyChecks ask;
    ask.SetMode(ResultUpdateMode::Ask);
    ask.Enable(3, false);
    EXPECT_TRUE(ask.IsEnabled(3) && ask.IsChecked(3) && ask.ButtonsEnabled());
    EXPECT_EQ(ask.LeavingQuestion(), ApplyChecks::kAskLeave);
    // Boxes of attributes count from 1 and the array from 0, so box 3 is entry 2. The glider was
    // not changed and stays out.
    EXPECT_TRUE(ask.Columns().attributes[2]);
    EXPECT_FALSE(ask.Columns().glider);

    // With no mode set, a change makes its box available but does not tick it. Nothing is asked on
    // leaving until the scorer ticks it, and then the question is another one than in Ask mode.
    ApplyChecks never;
    never.Enable(ApplyChecks::kGlider, false);
    EXPECT_TRUE(never.IsEnabled(ApplyChecks::kGlider));
    EXPECT_FALSE(never.IsChecked(ApplyChecks::kGlider) || never.ButtonsEnabled());
    EXPECT_TRUE(never.LeavingQuestion().empty());
    never.Check(ApplyChecks::kGlider, true);
    EXPECT_TRUE(never.ButtonsEnabled());
    EXPECT_EQ(never.LeavingQuestion(), ApplyChecks::kCheckedLeave);
    // The buttons follow the ticks in both directions: with the last one gone there is nothing to
    // apply.
    never.Check(ApplyChecks::kGlider, false);
    EXPECT_FALSE(never.ButtonsEnabled());

    // In this mode the change goes to the results by itself, so there is no box to offer.
    ApplyChecks always;
    always.SetMode(ResultUpdateMode::EventTasks);
    always.Enable(ApplyChecks::kHarness, false);
    EXPECT_FALSE(always.IsEnabled(ApplyChecks::kHarness));
    // kNone stands for no single box: this call clears every tick and disables box 3 again, the
    // state after the values were applied.
    ask.Enable(ApplyChecks::kNone, true);
    EXPECT_FALSE(ask.AnyChecked() || ask.IsEnabled(3) || ask.ButtonsEnabled());
}

TEST(AdjustmentStepsTest, ChoosingOneSideClearsTheOther)
{
    // Starts with a penalty of 5.0 pts and no assistance, so that choosing assistance has
    // something to clear.
    AdjustmentControls c{3, "Late", "5.0", "pts", 0, "", "0.0"};
    c.assistance = 2;
    c.assistanceComment = "Helped";
    // The caller sets the chosen index first and then calls the step, which works out the other
    // fields from it. The penalty side goes back to its empty values and is disabled, so an
    // adjustment cannot carry both.
    AdjustmentSteps::ChooseAssistance(c);
    EXPECT_EQ(c.penalty, 0);
    EXPECT_EQ(c.penaltyComment, "");
    EXPECT_EQ(c.penaltyValue, "0.0");
    EXPECT_EQ(c.unit, "");
    EXPECT_TRUE(c.bonusEnabled);
    EXPECT_FALSE(c.penaltyEnabled);
    EXPECT_FALSE(AdjustmentSteps::AveragePoints(c));

    // With the average chosen the points come from the pilot's other tasks, so a bonus of 12.0
    // typed before is dropped and its edit disabled.
    c.assistance = AdjustmentSteps::kAverageIndex;
    c.bonus = "12.0";
    AdjustmentSteps::ChooseAssistance(c);
    EXPECT_EQ(c.bonus, "0.0");
    EXPECT_FALSE(c.bonusEnabled);
    EXPECT_TRUE(AdjustmentSteps::AveragePoints(c));

    // The same exchange in the other direction. It also ends the average, which would otherwise go
    // on after its assistance was cleared.
    c.penalty = 1;
    AdjustmentSteps::ChoosePenalty(c);
    EXPECT_EQ(c.assistance, 0);
    EXPECT_EQ(c.assistanceComment, "");
    EXPECT_EQ(c.unit, "%");
    EXPECT_FALSE(c.assistanceEnabled || c.bonusEnabled);
    EXPECT_FALSE(AdjustmentSteps::AveragePoints(c));

    // Values are kept as whole thousandths: 2.5 becomes 2500. -0.0005 is -0.5 thousandths and
    // rounds away from zero to -1, where cutting off would give 0.
    EXPECT_EQ(AdjustmentSteps::Thousandths(2.5), 2500);
    EXPECT_EQ(AdjustmentSteps::Thousandths(-0.0005), -1);
}

// ---- The forms

// Two pilots with a result in each of two tasks of a started event, gliders and harnesses of
// two makers, values of attribute 3, one registration, an adjustment and an incident.
const char* const kPilotsSql = R"(
INSERT INTO tblManufacturer (manPk, manName) VALUES (1, 'Ozone'), (2, 'Kortel');
INSERT INTO tblGlider (gliPk, manPk, gliName) VALUES (1, 1, 'Enzo'), (2, 1, 'Delta'), (3, 2, 'Kruger');
INSERT INTO tblAttributeValue (avaPk, attPk, avaValue) VALUES (10, 3, 'Red'), (11, 3, 'Blue');
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted) VALUES (1, 1, 46000, 1);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate) VALUES (1, 1, 1, 'Task 1', 46001), (2, 1, 1, 'Task 2', 46002);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered, gliPk, harPk, oriPk, avaPk3,
  pilCivlId, pilCivlOK) VALUES
  (1, 7, 'Anna', 'Berg', 1, 1, 3, 4, 10, 1234, 1), (2, 8, 'Bob', 'Cole', 1, 1, 3, 4, 10, 0, 0);
INSERT INTO tblResult (resPk, pilPk, tasPk, resRealType, resFlags, gliPk, harPk, oriPk, avaPk3) VALUES
  (11, 1, 1, 9, 32768, 1, 3, 4, 10), (12, 2, 1, 9, 65536, 1, 3, 4, 10),
  (21, 1, 2, 9, 0, 1, 3, 4, 10), (22, 2, 2, 9, 0, 1, 3, 4, 10);
INSERT INTO tblAdjust (adjPk, resPk, adjType, adjValue, adjComment) VALUES (1, 11, 0, 0, NULL);
INSERT INTO tblIncident (incPk, resPk) VALUES (1, 12);
INSERT INTO tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsSerial, gpsIgcId, gpsDesc) VALUES (1, 1, 1, 1, 4321, '001', 'Garmin 60');
)";

// Each test starts from the rows of kPilotsSql and goes through the explorer to a form. The keys
// fixed there, such as result 21 for pilot 1 in task 2, are the ones the checks rely on.
class PilotFormsTest : public FormWindow {
protected:
    PilotFormsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kPilotsSql);
        // The rows went in by SQL behind the explorer's back, so the tree has to be built again
        // before their nodes can be selected.
        Explorer().Rebuild();
    }
    // To be called before the form is shown, as the tests here do, so that the form opens with the
    // mode in place.
    void SetUpdateMode(ResultUpdateMode mode)
    {
        Db().Execute("update tblCompetition set comUpdate=?", {static_cast<int>(mode)});
    }
    CDBPilotForm& ShowPilot(int key) { return Show<CDBPilotForm>(kPilot, key); }
    // The forms name their controls by number, and the same number can mean something else on
    // another form. Among the pilot form's lists, "1346" is the glider, "1347" and "1348" are the
    // make and model of the harness, "1596" is attribute 3, "1342" the sex and "1355" the
    // nationality.
    static QComboBox& List(const QWidget& form, const char* name) { return ChildOf<QComboBox>(form, name); }
    // On the pilot form "1401" is the name, "1409" the pilot's number, "1408" the CIVL ID and
    // "1673" the line that says whether it is verified.
    static CCtrlEdit& Edit(const QWidget& form, const char* name) { return ChildOf<CCtrlEdit>(form, name); }
    // On the pilot form "1462" ticks the glider and "1459" attribute 3 for carrying into the
    // results; "1554" switches to the full list of nations.
    static QCheckBox& Box(const QWidget& form, const char* name) { return ChildOf<QCheckBox>(form, name); }
    // On the pilot form "1500" applies the ticked values to the latest task and "1501" to the
    // tasks of the event.
    static QPushButton& Button(const QWidget& form, const char* name) { return ChildOf<QPushButton>(form, name); }
    // findText gives -1 for a text that is not in the list, so the text has to match an entry
    // exactly.
    static void ChooseText(QComboBox& list, const char* text) { Choose(list, list.findText(text)); }
    long long ResultFlags(int key)
    {
        return Number(text::Format("select resFlags from tblResult where resPk=%d", key));
    }
};

TEST_F(PilotFormsTest, NamesAndNumbersAreCheckedBeforeSaving)
{
    CDBPilotForm& form = ShowPilot(1);
    EXPECT_EQ(Edit(form, "1401").GetText(), "Anna Berg");

    // A single word is not a full name. The message names the problem and the row keeps the old
    // name.
    Retype(Edit(form, "1401"), "Anna");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data still to be entered:\r\n- The pilot's name must be two words.");
    EXPECT_EQ(Text("select pilLastName from tblPilot where pilPk=1"), "Berg");
    // The underscore ties two words into one first name. It is stored as typed, while the tree
    // shows a blank in its place and pads the number to four digits.
    Retype(Edit(form, "1401"), "Anna_Maria Berg");
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_EQ(Text("select pilFirstName from tblPilot where pilPk=1"), "Anna_Maria");
    EXPECT_EQ(Label(kPilot, 1), "0007. Anna Maria Berg");

    // 8 is Bob's number in the fixture's rows.
    Retype(Edit(form, "1409"), "8");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data still to be entered:\r\n- The pilot's number must be unique.");
    Retype(Edit(form, "1409"), "5 or 1=1");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data still to be entered:\r\n- The pilot's number must be a number > 0.");
    // Neither refused number reached the row; "5 or 1=1" was not shortened to 5 either.
    EXPECT_EQ(Number("select pilCompId from tblPilot where pilPk=1"), 7);
    // The pilot's own number passes although his row already holds it, so the check for uniqueness
    // leaves him out.
    Retype(Edit(form, "1409"), "7");
    EXPECT_FALSE(form.IsErrorShown());
    Retype(Edit(form, "1409"), "9");
    EXPECT_EQ(Number("select pilCompId from tblPilot where pilPk=1"), 9);
}

// A new number takes the pilot's track files, and their versions, with him.
TEST_F(PilotFormsTest, ANewNumberTakesThePilotsTracksWithHim)
{
    // Three files for the same task: the track and one version of pilot 7, and a track of pilot 8
    // that must stay where it is.
    const CompetitionFolder& folder = doc.Folder();
    const std::string track = folder.GetTrackPath(1, 2, 7, true, "trk") + ".igc";
    const std::string version = folder.GetTrackPath(1, 2, 7, true, "ver", 1) + ".igc";
    const std::string others = folder.GetTrackPath(1, 2, 8, true, "trk") + ".igc";
    // Each file's content is its own original path, so after a move the content tells which file
    // it was.
    for (const std::string& file : {track, version, others})
        WriteFileBytes(file, file);
    CDBPilotForm& form = ShowPilot(1);
    Retype(Edit(form, "1409"), "9");
    ASSERT_EQ(Number("select pilCompId from tblPilot where pilPk=1"), 9);
    // The new name holds the old path as content, so the file was moved and not created anew; the
    // checks below show that nothing stays behind under 7.
    EXPECT_EQ(ReadFileBytes(folder.GetTrackPath(1, 2, 9, false, "trk") + ".igc"), track);
    EXPECT_EQ(ReadFileBytes(folder.GetTrackPath(1, 2, 9, false, "ver", 1) + ".igc"), version);
    EXPECT_FALSE(std::filesystem::exists(track));
    EXPECT_FALSE(std::filesystem::exists(version));
    EXPECT_EQ(ReadFileBytes(others), others);
}

// A new number whose track name holds a file no renumber moves (a flight left under a number
// nobody holds) is refused: the number stays, each file stays, and the scorer is told which files
// and what to do.
TEST_F(PilotFormsTest, ARenumberOntoAFileNotMovedIsRefused)
{
    const CompetitionFolder& folder = doc.Folder();
    const std::string track = folder.GetTrackPath(1, 2, 7, true, "trk") + ".igc";
    // No pilot holds 9, so the number is free by the form's rule; it is this file that stands in
    // the way.
    const std::string other = folder.GetTrackPath(1, 2, 9, true, "trk") + ".igc";
    WriteFileBytes(track, track);
    WriteFileBytes(other, other);
    prompt.Clear();
    CDBPilotForm& form = ShowPilot(1);
    Retype(Edit(form, "1409"), "9");
    // The file is noticed before the number is stored, so neither the row nor a file has changed
    // when the refusal comes.
    EXPECT_EQ(Number("select pilCompId from tblPilot where pilPk=1"), 7);
    EXPECT_EQ(ReadFileBytes(track), track);
    EXPECT_EQ(ReadFileBytes(other), other);
    const std::string said = form.MessageLine().GetText();
    EXPECT_TRUE(said.starts_with("The pilot numbers were not changed: ")) << said;
    // The message has to give the pilot's number, the file to be moved and the file in its way,
    // all in one sentence the scorer can act on.
    EXPECT_NE(said.find(" (7), " + track + ", would take the name of " + other), std::string::npos) << said;
}

// A new number stored, whose track files then cannot be moved at once (the write after the commit
// fails: a full disk, or another copy holding the file past the busy time-out; here a trigger):
// the number stays changed, and the save says the files wait for the next store or open, as a
// delete's does, rather than failing the action it completed.
TEST_F(PilotFormsTest, ARenumberWhoseFilesWaitIsSavedAndSaysSo)
{
    const CompetitionFolder& folder = doc.Folder();
    const std::string track = folder.GetTrackPath(1, 2, 7, true, "trk") + ".igc";
    WriteFileBytes(track, track);
    // Makes each delete from tblTrackMove fail. The new number is committed by then, so the
    // failure hits the clearing up of the moves and not the save itself.
    Db().Execute("create trigger full before delete on tblTrackMove begin select raise(abort, 'database or disk is "
                 "full'); end");
    prompt.Clear();
    CDBPilotForm& form = ShowPilot(1);
    EXPECT_NO_THROW(Retype(Edit(form, "1409"), "9"));
    EXPECT_EQ(Number("select pilCompId from tblPilot where pilPk=1"), 9);
    // Said in a prompt, unlike the refused renumber, which uses the form's message line: here the
    // save went through.
    ASSERT_EQ(prompt.Texts().size(), 1U);
    EXPECT_TRUE(prompt.Texts()[0].starts_with("The pilot numbers were changed, but their track files were not moved"))
        << prompt.Texts()[0];
    // With the obstacle gone, settling the waiting moves finishes the job from what the table
    // recorded. It returns an empty list, and the track lies under number 9.
    Db().Execute("drop trigger full");
    EXPECT_EQ(SettleTrackMoves(Db(), folder), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(folder.GetTrackPath(1, 2, 9, false, "trk") + ".igc"), track);
}

TEST_F(PilotFormsTest, NamesShowTheirBlanksAndComeBackAsTyped)
{
    Db().Execute("update tblPilot set pilFirstName='Juan_Carlos', pilLastName='MORAN' where pilPk=1");
    // A pointer, because the form is fetched again for each case below.
    CDBPilotForm* form = &ShowPilot(1);
    EXPECT_EQ(Edit(*form, "1401").GetText(), "Juan Carlos MORAN");
    // Saving another field keeps the name as it is stored.
    Retype(Edit(*form, "1402"), "Wings");
    EXPECT_FALSE(form->IsErrorShown()) << form->MessageLine().GetText();
    // The form shows a blank where the row has an underscore. Saving the team must not write the
    // shown text back, or the first name would lose its underscore.
    EXPECT_EQ(Text("select pilFirstName || '/' || pilLastName from tblPilot where pilPk=1"), "Juan_Carlos/MORAN");

    // The order matters, because splitting a name without capitals goes by the name stored before
    // it. The second case finds "Juan Pablo" as the stored first name and takes the rest as the
    // surname. The third finds "Moran Lopez" as the stored surname and takes the rest as the first
    // name. Moved elsewhere, either could split differently.
    const struct {
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Juan Pablo MORAN", "Juan_Pablo/MORAN", "Juan Pablo MORAN"},                    // the surname in capitals
        {"Juan Pablo Moran Lopez", "Juan_Pablo/Moran_Lopez", "Juan Pablo Moran Lopez"},  // the first name kept
        {"Maria Jose Moran Lopez", "Maria_Jose/Moran_Lopez", "Maria Jose Moran Lopez"},  // the surname kept
        {"Ana Garcia", "Ana/Garcia", "Ana Garcia"},
        {"Ana_Maria de la Cruz", "Ana_Maria/de_la_Cruz", "Ana Maria de la Cruz"},  // "_" as the scorer typed it
    };
    for (const auto& c : cases) {
        Retype(Edit(*form, "1401"), c.typed);
        EXPECT_FALSE(form->IsErrorShown()) << c.typed;
        EXPECT_EQ(Text("select pilFirstName || '/' || pilLastName from tblPilot where pilPk=1"), c.stored);
        // Shown again as the tree shows it.
        ASSERT_TRUE(Select(kPilot, 2));
        // Another pilot was selected in between, so this shows the name as read back from the row
        // and not the text just typed.
        form = &ShowPilot(1);
        EXPECT_EQ(Edit(*form, "1401").GetText(), c.shown);
        EXPECT_EQ(Label(kPilot, 1), std::string("0007. ") + c.shown);
    }
}

TEST_F(PilotFormsTest, AlwaysUpdatingCarriesANewGliderIntoTheEventsResults)
{
    // In this mode a change on the pilot goes straight into the results, with no box to tick and
    // no question.
    SetUpdateMode(ResultUpdateMode::EventTasks);
    CDBPilotForm& form = ShowPilot(1);
    ChooseText(List(form, "1346"), "Delta");
    EXPECT_EQ(Number("select gliPk from tblPilot where pilPk=1"), 2);
    // Anna has one result in each of the two tasks, so 2 means both followed; Bob's two keep
    // glider 1.
    EXPECT_EQ(Number("select count(*) from tblResult where pilPk=1 and gliPk=2"), 2);
    EXPECT_EQ(Number("select count(*) from tblResult where pilPk=2 and gliPk=2"), 0);
    for (const char* box : {"1462", "1464", "1465", "1463"})
        EXPECT_FALSE(Box(form, box).isEnabled()) << box;
    // With the change already carried over there is nothing left to apply by hand.
    EXPECT_FALSE(Button(form, "1500").isEnabled());

    // Another make offers its models; the first becomes the harness, in the results too.
    ChooseText(List(form, "1347"), "Ozone");
    // Enzo has the lower key, but Delta comes first in the list, and changing the make chooses
    // that first entry. It is saved at once as glider 2, since harnesses are taken from the same
    // table as gliders.
    EXPECT_EQ(List(form, "1348").currentText(), "Delta");
    EXPECT_EQ(Number("select harPk from tblPilot where pilPk=1"), 2);
    EXPECT_EQ(Number("select count(*) from tblResult where pilPk=1 and harPk=2"), 2);
}

TEST_F(PilotFormsTest, AskingTicksTheChangedValueAndAsksBeforeLeaving)
{
    SetUpdateMode(ResultUpdateMode::Ask);
    CDBPilotForm& form = ShowPilot(1);
    // Nothing has been changed yet, so there is nothing to offer.
    EXPECT_FALSE(Box(form, "1459").isEnabled());
    ChooseText(List(form, "1596"), "Blue");
    // The pilot's own row takes the new value at once. Only the results wait for the scorer's
    // decision, as the count of 0 below shows.
    EXPECT_EQ(Number("select avaPk3 from tblPilot where pilPk=1"), 11);
    EXPECT_TRUE(Box(form, "1459").isChecked());
    EXPECT_TRUE(Button(form, "1500").isEnabled() && Button(form, "1501").isEnabled());
    EXPECT_EQ(Number("select count(*) from tblResult where avaPk3=11"), 0);

    prompt.Clear();
    // No Yes has been given, so leaving is refused, the tree's selection does not go through, and
    // the same form stays on screen.
    EXPECT_FALSE(Select(kPilot, 2));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(ApplyChecks::kAskLeave)});
    EXPECT_EQ(Shown<CDBPilotForm>(), &form);

    prompt.Answer(PromptAnswer::Yes);
    Button(form, "1500").click();
    EXPECT_EQ(prompt.Texts().back(), CDBPilotForm::kAskLatestTask);
    // Anna's results are 11 in the first task and 21 in the second. Only the one in the later task
    // changes.
    EXPECT_EQ(Text("select group_concat(resPk) from tblResult where avaPk3=11"), "21");
    // Applying clears the tick, so the next selection leaves the form without being held back.
    EXPECT_FALSE(Box(form, "1459").isChecked() || Box(form, "1459").isEnabled());
    EXPECT_TRUE(Select(kPilot, 2));
}

TEST_F(PilotFormsTest, NeverUpdatingOnlyOffersTheBox)
{
    SetUpdateMode(ResultUpdateMode::Never);
    CDBPilotForm& form = ShowPilot(1);
    ChooseText(List(form, "1346"), "Delta");
    // The box becomes available without a tick, and the button stays disabled until the scorer
    // ticks it: in this mode nothing reaches the results unasked.
    EXPECT_TRUE(Box(form, "1462").isEnabled());
    EXPECT_FALSE(Box(form, "1462").isChecked() || Button(form, "1501").isEnabled());
    Box(form, "1462").click();
    EXPECT_TRUE(Button(form, "1501").isEnabled());

    prompt.Answer(PromptAnswer::Yes);
    Button(form, "1501").click();
    EXPECT_EQ(prompt.Texts().back(), CDBPilotForm::kAskEventTasks);
    // Both of Anna's results follow, where the button for the latest task would change one.
    EXPECT_EQ(Number("select count(*) from tblResult where pilPk=1 and gliPk=2"), 2);
}

TEST_F(PilotFormsTest, EditingTheCivlIdUnverifiesThePilot)
{
    CDBPilotForm& form = ShowPilot(1);
    // Anna starts with a verified ID; the fixture sets pilCivlOK to 1 for her.
    EXPECT_EQ(Edit(form, "1673").GetText(), CDBPilotForm::kVerified);
    // The verification belonged to the old ID, so the edit takes it away on the form and in the
    // row with the same save.
    Type(Edit(form, "1408"), "12345");
    EXPECT_EQ(Edit(form, "1673").GetText(), CDBPilotForm::kUnverified);
    EXPECT_EQ(Number("select pilCivlOK from tblPilot where pilPk=1"), 0);
    EXPECT_EQ(Number("select pilCivlId from tblPilot where pilPk=1"), 12345);
}

TEST_F(PilotFormsTest, TheFullNationListKeepsTheChoice)
{
    CDBPilotForm& form = ShowPilot(1);
    QComboBox& nationality = List(form, "1355");
    // The short list is the starting point; its length is taken here and not fixed, so the test
    // does not depend on how many nations it holds.
    const int common = nationality.count();
    Box(form, "1554").click();
    EXPECT_GT(nationality.count(), common);
    // Refilling the list moves the entries, so the choice has to be found again by its key, Anna's
    // nation 4, and not by its position.
    EXPECT_EQ(nationality.currentData().toInt(), 4);
    Box(form, "1554").click();
    EXPECT_EQ(nationality.count(), common);
    EXPECT_EQ(nationality.currentData().toInt(), 4);
}

TEST_F(PilotFormsTest, ANewPilotStartsFromTheCompetitionsDefaults)
{
    Db().Execute("update tblCompetition set comDefFem=1, comDefNat=8");
    // A row as the explorer creates one, with "<new>" for a name and no nationality, which is what
    // makes the form fall back on the defaults.
    Db().Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk) "
                 "values (3, 9, '<new>', '', 0)");
    Explorer().Rebuild();
    CDBPilotForm& form = ShowPilot(3);
    EXPECT_EQ(Edit(form, "1401").GetText(), "");
    EXPECT_EQ(List(form, "1342").currentText(), "Female");
    EXPECT_EQ(List(form, "1355").currentData().toInt(), 8);

    // Typing the name is the first save. It stores the defaults as well, which until now were only
    // shown on the form.
    Type(Edit(form, "1401"), "Cara Dunn");
    EXPECT_EQ(Number("select oriPk from tblPilot where pilPk=3"), 8);
    EXPECT_EQ(Number("select pilFemale from tblPilot where pilPk=3"), 1);
}

// A new pilot is named as typed wherever the tree lists him: under "Pilots" and under the
// event's "Register/Upload".
TEST_F(PilotFormsTest, ANewPilotShowsAsTypedUnderPilotsAndRegisterUpload)
{
    Explorer().NewPilot();
    CDBPilotForm* form = Shown<CDBPilotForm>();
    ASSERT_NE(form, nullptr);
    Type(Edit(*form, "1401"), "Cara Dunn");
    Retype(Edit(*form, "1409"), "21");
    ASSERT_FALSE(form->IsErrorShown()) << form->MessageLine().GetText();
    // The test did not choose the key of the new row, so it is looked up by the number just given.
    const auto key = static_cast<uint32_t>(Number("select pilPk from tblPilot where pilCompId=21"));
    EXPECT_EQ(Label(kPilot, key), "0021. Cara Dunn");
    // The same key stands under two kinds of node, and a rename has to reach both.
    EXPECT_EQ(Label(explorer::kUnregisteredPilot, key), "0021. Cara Dunn");
}

TEST_F(PilotFormsTest, TheAdjustmentKeepsOneSideAndTheAveragePointsFlag)
{
    auto& form = Show<CDBAdjustForm>(kAdjustment, 1);
    EXPECT_EQ(form.PenaltyList().currentIndex(), 0);
    EXPECT_EQ(form.PenaltyValue().GetText(), "0.000");

    Choose(form.AssistanceList(), AdjustmentSteps::kAverageIndex);
    EXPECT_EQ(form.AssistanceList().currentText(), "Average of Other Task Scores");
    EXPECT_FALSE(form.Bonus().isEnabled() || form.PenaltyList().isEnabled());
    // The average adds the bit 4 to the result's flags and leaves 32768, which the fixture had
    // set, alone.
    EXPECT_EQ(ResultFlags(11), 32768 | 4);
    EXPECT_EQ(Number("select adjType from tblAdjust where adjPk=1"), 4);

    // Fills the assistance side with a comment and a bonus, so that the penalty chosen next has
    // something to clear.
    Choose(form.AssistanceList(), 2);
    Retype(form.AssistanceComment(), "Helped an injured pilot");
    Retype(form.Bonus(), "20");
    Choose(form.PenaltyList(), 3);
    EXPECT_EQ(form.AssistanceList().currentIndex(), 0);
    EXPECT_EQ(form.AssistanceComment().GetText(), "");
    EXPECT_EQ(form.Bonus().GetText(), "0.0");
    EXPECT_EQ(form.Unit().GetText(), "pts");
    // Choosing another kind of assistance and then a penalty has removed the bit 4, and the older
    // flag is still there.
    EXPECT_EQ(ResultFlags(11), 32768);

    Retype(form.PenaltyValue(), "2.5");
    Retype(form.PenaltyComment(), "Late start");
    // Stored in thousandths: the 2.5 typed becomes 2500, and the form shown again below turns it
    // back into "2.5".
    EXPECT_EQ(Number("select adjValue from tblAdjust where adjPk=1"), 2500);
    EXPECT_EQ(Text("select adjComment from tblAdjust where adjPk=1"), "Late start");

    // 91 characters are more than the comment takes. The save fails, the row keeps the old
    // comment, and the edit goes back to it as well.
    Retype(form.PenaltyComment(), std::string(91, 'x').c_str());
    EXPECT_EQ(form.MessageLine().GetText(), CDBObjectForm::kUnexpectedData);
    EXPECT_EQ(Text("select adjComment from tblAdjust where adjPk=1"), "Late start");
    EXPECT_EQ(Number("select count(*) from tblAdjust"), 1);
    EXPECT_EQ(form.PenaltyComment().GetText(), "Late start");

    // Shown again, the stored penalty comes back on its side. A form whose last save failed
    // is left only after one that succeeds.
    Retype(form.PenaltyComment(), "Late start");
    ASSERT_TRUE(Select(kPilot, 2));
    // A fresh look at the stored row: a penalty has to come back on the penalty side, with the
    // assistance disabled as it was after the choice.
    auto& again = Show<CDBAdjustForm>(kAdjustment, 1);
    EXPECT_EQ(again.PenaltyList().currentText(), "Absolute Points");
    EXPECT_EQ(again.PenaltyValue().GetText(), "2.5");
    EXPECT_EQ(again.PenaltyComment().GetText(), "Late start");
    EXPECT_EQ(again.Unit().GetText(), "pts");
    EXPECT_FALSE(again.AssistanceList().isEnabled());
}

TEST_F(PilotFormsTest, ANewIncidentHasNothingChosen)
{
    QWidget& form = Show<CDBIncidentForm>(kIncident, 1);
    const auto lists = form.findChildren<QComboBox*>();
    const auto boxes = form.findChildren<QCheckBox*>();
    // The counts come first, because the loops below would pass without checking anything if no
    // control were found.
    EXPECT_EQ(lists.size(), 10);
    EXPECT_EQ(boxes.size(), 12);
    for (const QComboBox* list : lists)
        EXPECT_EQ(list->currentIndex(), 0) << list->objectName().toStdString();
    for (const QCheckBox* box : boxes)
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(List(form, "1592").itemText(6), "Opened successfully");

    Box(form, "1460").click();
    EXPECT_EQ(Number("select incCascade from tblIncident where incPk=1"), 1);
    // Saving one tick stores the untouched lists too; their first entry must arrive as 0, nothing
    // chosen.
    EXPECT_EQ(Number("select incWhile + incCause + incReserve1 + incReserve2 + incLanding + incLocation + incInjury "
                     "+ incAccess + incWeather + incReaction from tblIncident where incPk=1"),
              0);
    ChooseText(List(form, "1588"), "Minor");
    Retype(Edit(form, "1407"), "Landed in a tree");
    // "Minor" is stored as 2, the code the injury list has for that entry.
    EXPECT_EQ(Number("select incInjury from tblIncident where incPk=1"), 2);
    EXPECT_EQ(Text("select incComment from tblIncident where incPk=1"), "Landed in a tree");
}

TEST_F(PilotFormsTest, TheRegistrationNamesItsOwner)
{
    auto& form = Show<CDBGPSForm>(kGpsRecord, 1);
    // The numbers belong to this form: "1402" is the description here and "1408" an edit that
    // cannot be changed, while on the pilot form "1408" takes the CIVL ID.
    EXPECT_EQ(Edit(form, "1402").GetText(), "Garmin 60");
    EXPECT_TRUE(Edit(form, "1408").isReadOnly());
    EXPECT_EQ(form.OwnerList().itemText(0), "<duplicate>");
    EXPECT_EQ(form.OwnerList().currentText(), "0007. Anna Berg");

    // The first entry is no pilot. It is stored as -1, which no pilot's key can be mistaken for.
    Choose(form.OwnerList(), 0);
    EXPECT_EQ(Number("select pilPk from tblGPS where gpsPk=1"), -1);
    ChooseText(form.OwnerList(), "0008. Bob Cole");
    EXPECT_EQ(Number("select pilPk from tblGPS where gpsPk=1"), 2);
}

TEST_F(PilotFormsTest, GroupNodesShowTheHint)
{
    // Key 0 is the group itself and not a pilot, so it opens a form with a hint in place of a
    // record.
    ASSERT_TRUE(Select(kPilots, 0));
    auto* form = Shown<CDBPilotList>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ChildOf<QLabel>(*form, "hint").text().toStdString(), CDBPilotList::kHint);
}

}  // namespace

}  // namespace explorer
