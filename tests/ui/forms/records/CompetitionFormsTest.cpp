// The competition and event forms over a real competition file, reached through the explorer
// as the scorer reaches them; what they store is read back with SQL.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <algorithm>

#include "aerotally/doc/AdminLock.h"
#include "aerotally/ui/forms/records/DBCompForm.h"
#include "aerotally/ui/forms/records/DBEventForm.h"
#include "file/FileChooser.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"

namespace {

// Lets a test choose an entry by the key it stores rather than by its place in the list; findData
// gives -1 when no entry carries the key.
int IndexOfData(const QComboBox& list, int data)
{
    return list.findData(data);
}

// Google Test builds the fixture anew for each test, so the competition is opened again every time
// and no fixture state passes from one test to the next.
class CompetitionFormsTest : public FormWindow {
protected:
    CompetitionFormsTest() { OpenCompetition(); }

    CDBCompForm& Settings()
    {
        EXPECT_TRUE(Select(explorer::kSettings, 0));
        auto* form = Shown<CDBCompForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    // Goes through the explorer, which creates the record and brings up its form. The first event
    // of the file gets key 1, and the tests rely on that in their SQL and node lookups.
    CDBEventForm& NewEvent()
    {
        Explorer().NewEvent();
        auto* form = Shown<CDBEventForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    // An event form whose record is valid: placed and with an altitude type.
    CDBEventForm& ValidEvent()
    {
        CDBEventForm& form = NewEvent();
        Type(form.LocationEdit(), "Annecy");
        // Entry 1 and not 0: entry 0 is refused, as TheEventIsPlacedAndDated shows by choosing it.
        Choose(form.AltitudeList(), 1);
        EXPECT_FALSE(form.IsErrorShown());
        return form;
    }
};

TEST_F(CompetitionFormsTest, TheCompetitionIsNamedAndSetUp)
{
    CDBCompForm& form = Settings();
    // No save step follows the typing: the form stores a valid record as it is edited, and the
    // explorer's label changes with it.
    Type(form.NameEdit(), "Alpine Cup");
    Type(form.SeasonEdit(), "2024");
    EXPECT_EQ(Text("select comName||' '||comSeason from tblCompetition"), "Alpine Cup 2024");
    EXPECT_EQ(Label(explorer::kCompetition, 0), "Alpine Cup 2024");

    Choose(form.FormulaList(), IndexOfData(form.FormulaList(), 13));
    EXPECT_EQ(Number("select comFormula from tblCompetition"), 13);
    Type(form.AttributeEdit(1), "Category");
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Category");
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=2"), "Champs");
    EXPECT_EQ(Label(explorer::kAttribute, 1), "Category (pilot)");

    Choose(form.NationList(), IndexOfData(form.NationList(), 40));
    EXPECT_EQ(Number("select comDefNat from tblCompetition"), 40);
}

// A new competition stores no earth model, which distances take as the WGS84 ellipsoid: the
// form shows what they use.
TEST_F(CompetitionFormsTest, TheDistanceCalculationShowsTheEarthModelDistancesUse)
{
    ASSERT_EQ(Text("select ifnull(comEllipsoid, 'none') from tblCompetition"), "none");
    Db().Execute("update tblCompetition set comSeason=2024");  // a valid record is stored
    CDBCompForm& form = Settings();
    EXPECT_EQ(form.EarthModelList().currentText().toStdString(), "WGS84 Ellipsoid");
    // Chosen, the sphere is stored.
    Choose(form.EarthModelList(), IndexOfData(form.EarthModelList(), 2));
    EXPECT_EQ(Number("select comEllipsoid from tblCompetition"), 2);
    EXPECT_EQ(form.EarthModelList().currentText().toStdString(), "FAI Sphere");
}

TEST_F(CompetitionFormsTest, AChosenNationBecomesCommon)
{
    Db().Execute("update tblCompetition set comDefNat=8, comSeason=2024");  // Albania: not common in the template
    CDBCompForm& form = Settings();
    ASSERT_EQ(form.NationList().currentData().toInt(), 8);
    // Choosing the entry already shown leaves comDefNat as it was, so it is the choice itself that
    // must mark the nation as common.
    Choose(form.NationList(), form.NationList().currentIndex());
    EXPECT_EQ(Number("select natCommon from tblNation where natPk=8"), 1);
}

TEST_F(CompetitionFormsTest, SeasonsFrom1900To2100)
{
    CDBCompForm& form = Settings();
    const std::string refused = "Missing/incorrect data:\r\n- The year of the competition must be valid.";
    // A refused season leaves the last one accepted.
    for (const auto& [season, stored] :
         {std::pair{"1900", 1900}, std::pair{"1899", 1900}, std::pair{"2100", 2100}, std::pair{"2101", 2100}}) {
        SCOPED_TRACE(season);
        Type(form.SeasonEdit(), season);
        EXPECT_EQ(Number("select comSeason from tblCompetition"), stored);
        // The expected message follows from the pair: 1899 leaves 1900 stored, the two differ, so
        // the refusal is expected; for 2100 they are equal and the line must be empty.
        EXPECT_EQ(form.MessageLine().GetText(), stored == std::stoi(season) ? "" : refused);
    }
}

TEST_F(CompetitionFormsTest, TheOperationButtonsRunTheirExports)
{
    CDBCompForm& form = Settings();
    // A name without a folder, which the export looks up in dir, as the message below shows. It is
    // set after the form is opened, and the click still finds it.
    Db().Execute("update tblCompetition set comPrevDB='nowhere.aer'");
    auto* selection = form.findChild<QPushButton*>("1536");
    ASSERT_NE(selection, nullptr);
    ASSERT_TRUE(selection->isEnabled());
    selection->click();
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Super Final DB: '" + (dir / "nowhere.aer").string() + "' does not exist."});

    // Without versions the summary is made, empty.
    form.findChild<QPushButton*>("1577")->click();
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(doc.Folder().Path()) / "csv" / "summary.csv"), "");
}

TEST_F(CompetitionFormsTest, TheEventIsPlacedAndDated)
{
    Db().Execute("update tblNation set natCommon=1 where natPk=250");
    CDBEventForm& form = NewEvent();
    EXPECT_EQ(form.FirstDate().displayFormat(), "ddd d MMM yyyy");
    Type(form.LocationEdit(), "Annecy");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Critical data still to be entered:\r\n- The Altitude Type must be entered.");
    // The place has been typed, yet its name is still null in the file: the form holds the edit
    // back while a required value is missing.
    EXPECT_EQ(Number("select count(*) from tblOrigin o join tblEvent e on e.oriPk=o.oriPk where oriName is null"), 1);

    Choose(form.CountryList(), IndexOfData(form.CountryList(), 250));
    Choose(form.AltitudeList(), IndexOfData(form.AltitudeList(), 2));
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_EQ(Text("select oriName||'/'||natPk from tblOrigin o join tblEvent e on e.oriPk=o.oriPk"), "Annecy/250");
    EXPECT_EQ(Number("select evtAltType from tblEvent"), 2);
    EXPECT_EQ(Label(explorer::kEvent, 1), "Annecy, France");
    form.LastDate().setDate(QDate(2024, 7, 14));
    // The date is stored as days counted from 1899-12-30, so 14 July 2024 is day 45487. The cast
    // drops a time of day, and a difference of 0 means the right day was stored.
    EXPECT_EQ(
        Number("select cast(evtDateTo as int) - (julianday('2024-07-14') - julianday('1899-12-30')) from tblEvent"), 0);

    // Entry 0 makes the record invalid again, and the 2 stored earlier must survive the refused
    // edit.
    Choose(form.AltitudeList(), 0);
    EXPECT_EQ(Number("select evtAltType from tblEvent"), 2);
    EXPECT_TRUE(form.IsErrorShown());
}

// A form taller than the screen pushed the window's bottom, and with it the message saying why
// the form cannot be left, off the screen: the body scrolls instead.
TEST_F(CompetitionFormsTest, WhyTheFormCannotBeLeftStaysInSightOfASmallWindow)
{
    CDBEventForm& form = NewEvent();
    EXPECT_TRUE(form.IsErrorShown());
    // Qt keeps a window with a layout from shrinking below the minimum its contents ask for, so a
    // taller form would defeat the resize to 400 below.
    EXPECT_LT(form.minimumSizeHint().height(), 400);
    frame.resize(900, 400);
    // The layout follows the resize when events are handled; before that the message could still
    // have its old position.
    QApplication::processEvents();
    const QWidget& message = form.MessageLine();
    // The message's position is moved into the window's coordinates before comparing. contains()
    // asks for the whole rectangle, so a message cut off at the edge fails.
    EXPECT_TRUE(frame.rect().contains(QRect(message.mapTo(&frame, QPoint(0, 0)), message.size())));
}

TEST_F(CompetitionFormsTest, TheTimeZoneIsStoredInMinutes)
{
    CDBEventForm& form = ValidEvent();
    // Typed key by key: a refused offset leaves the last one accepted on the way.
    const std::string refused = "Critical data still to be entered:\r\n- Local Time Offset is incorrectly formatted.";
    // Offsets are hours and minutes under one sign: -5:30 is -(5*60+30) = -330. Typing 25:00
    // stores 120 at the "2" and is refused from "25" on; +14:01 passes 14 hours, 840, on the way
    // and ends one minute beyond the limit.
    for (const auto& [typed, minutes, message] :
         {std::tuple{"-5:30", -330, ""}, std::tuple{"+1:00", 60, ""}, std::tuple{"25:00", 120, refused.c_str()},
          std::tuple{"-14:00", -840, ""}, std::tuple{"+14:01", 840, refused.c_str()}}) {
        SCOPED_TRACE(typed);
        Type(form.TimeZoneEdit(), typed);
        EXPECT_EQ(Number("select evtLocTime from tblEvent"), minutes);
        EXPECT_EQ(form.MessageLine().GetText(), message);
    }
}

TEST_F(CompetitionFormsTest, StartingAnEventShowsItsNodes)
{
    CDBEventForm& form = ValidEvent();
    const auto tasksNodes = [this] {
        // Looks the event node up at each call, so children added or removed since are counted. A
        // count, unlike a yes or no, reveals a second Tasks node after the event is started again.
        const auto& children = Node(explorer::kEvent, 1)->children;
        return std::count_if(children.begin(), children.end(),
                             [](const auto& child) { return child->Kind() == explorer::kTasks; });
    };
    // Edit > New > Task follows at once, without the tree being built again.
    QAction& newTask = *frame.Action(Command::NewTask);
    EXPECT_EQ(tasksNodes(), 0);
    EXPECT_FALSE(newTask.isEnabled());
    form.StartedBox().click();
    EXPECT_EQ(Number("select evtStarted from tblEvent"), 1);
    EXPECT_EQ(tasksNodes(), 1);
    EXPECT_TRUE(newTask.isEnabled());

    // Unstarted and started again: the nodes go and come back once.
    form.StartedBox().click();
    EXPECT_EQ(tasksNodes(), 0);
    EXPECT_FALSE(newTask.isEnabled());
    form.StartedBox().click();
    EXPECT_EQ(tasksNodes(), 1);
    EXPECT_TRUE(newTask.isEnabled());

    // With a registration (or a task) it must stay started.
    Db().Execute("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 0)");
    // The row is written with SQL, past the form, while the event is started. The next click asks
    // to unstart it, and the form must refuse and leave evtStarted at 1.
    form.StartedBox().click();
    EXPECT_EQ(form.MessageLine().GetText(),
              "Critical data still to be entered:\r\n- Must be started, as pilots are uploaded or tasks are set.");
    EXPECT_EQ(Number("select evtStarted from tblEvent"), 1);
}

TEST_F(CompetitionFormsTest, ReopeningAFinishedEventNeedsAdminRights)
{
    // Answers the password question from a variable the test changes between clicks. It returns a
    // string each time, so a cancelled prompt is not covered.
    struct Passwords : PasswordPrompt {
        std::string answer;
        std::optional<std::string> AskPassword(std::string_view) override { return answer; }
    } passwords;
    ServiceScope<PasswordPrompt> passwordScope{passwords};
    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("", "secret"));

    CDBEventForm& form = ValidEvent();
    EXPECT_TRUE(form.UpdatePilotsButton().isEnabled());
    // passwords.answer is still empty here, so finishing an event goes through without the admin
    // password; it is reopening that needs it.
    form.FinishedBox().click();
    EXPECT_EQ(Number("select evtFinished from tblEvent"), 1);
    // A finished event's registrations stay as they are.
    EXPECT_FALSE(form.UpdatePilotsButton().isEnabled());

    passwords.answer = "guess";
    form.FinishedBox().click();
    // The click itself has already cleared the box, so after a wrong answer the form has to tick
    // it again.
    EXPECT_TRUE(form.FinishedBox().isChecked());
    EXPECT_EQ(Number("select evtFinished from tblEvent"), 1);
    EXPECT_FALSE(form.UpdatePilotsButton().isEnabled());

    passwords.answer = "secret";
    form.FinishedBox().click();
    EXPECT_FALSE(form.FinishedBox().isChecked());
    EXPECT_EQ(Number("select evtFinished from tblEvent"), 0);
    EXPECT_TRUE(form.UpdatePilotsButton().isEnabled());
}

TEST_F(CompetitionFormsTest, ExportScoresAsksAboutCivlIdsThenWritesTheChosenFile)
{
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    CDBEventForm& form = ValidEvent();
    const std::filesystem::path csv = dir / "scores.csv";

    // Nothing to ask about: the Save dialog comes at once.
    chooser.Answer(csv.string());
    prompt.Answer(PromptAnswer::No);  // keep the stored names
    form.ExportScoresButton().click();
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{"Save Event Scores"});
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Replace Aerotally names with CIVL names?"});
    EXPECT_TRUE(ReadFileBytes(csv).starts_with("Num of tasks = 0\r\n"));

    // An unverified pilot: the export goes on only when the installed check passes.
    Db().Execute("insert into tblPilot (pilPk, pilCompId, pilCivlId, pilCivlOK) values (1, 7, 4711, 0)");
    int checks = 0;
    // False on the first call and true on the second: checks is raised to 1, and 1 > 1 fails; then
    // to 2, and 2 > 1 holds.
    form.SetCivlIdCheck([&checks] { return ++checks > 1; });
    for (int run = 0; run < 2; ++run) {
        prompt.Answer(PromptAnswer::Ok);
        chooser.Answer(std::nullopt);
        form.ExportScoresButton().click();
    }
    EXPECT_EQ(checks, 2);
    // One title comes from the first export and one from the run whose check passed; the run whose
    // check failed must not reach the dialog.
    EXPECT_EQ(chooser.Titles().size(), 2u);
}

TEST_F(CompetitionFormsTest, XmlScoresOfTheFileMenuWriteTheWholeCompetition)
{
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    // Called for the event it leaves in the file; the returned form is not needed, since the
    // command comes from the menu.
    ValidEvent();
    const std::filesystem::path xml = dir / "all.xml";
    chooser.Answer(xml.string());
    frame.Action(Command::ExportXmlScores)->trigger();
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{"Save XML Scores"});
    const std::string text = ReadFileBytes(xml);
    EXPECT_NE(text.find("<Aerotally version=\"4.3 VYD Version #5\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Event id=\"1\""), std::string::npos) << text;
}

TEST_F(CompetitionFormsTest, ANewEventLeavesNothingForTheCheckOnOpen)
{
    NewEvent();
    EXPECT_GT(Number("select count(*) from tblEventScoring where evtPk=1"), 0);
    // Drops whatever was asked while the event was made, so that what is left comes from
    // CheckTables alone.
    prompt.Clear();
    EXPECT_TRUE(doc.CheckTables());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
}

}  // namespace
