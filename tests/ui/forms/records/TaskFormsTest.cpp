// The task, turnpoint and waypoint forms over a competition file: what each stores, read back
// with SQL, and how the explorer follows.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cctype>
#include <deque>
#include <tuple>

#include "aerotally/doc/AdminLock.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/WheelNeedsFocus.h"
#include "aerotally/ui/forms/records/DBTaskForm.h"
#include "aerotally/ui/forms/records/DBTaskWpForm.h"
#include "aerotally/ui/forms/records/DBWayptForm.h"
#include "support/Degrees.h"
#include "ui/FormWindow.h"
#include "ui/UiTestApp.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

using Optional = CDBTaskForm::Optional;

// Event 1 (two hours east of UTC) with waypoints on the meridian of 6 E, 46.0 to 46.3 N, and
// a race: take-off, an exit start, a turnpoint, a conical ES and a goal line. Event 2 holds
// one waypoint of its own.
const char* const kRaceCompetition = R"(
INSERT OR IGNORE INTO tblParams (gapPk) VALUES (1);
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted, evtLocTime) VALUES (1, 1, 46000, 1, 120), (2, 1, 46100, 1, 0);
INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnComment, trnAltitude, trnLatitude, trnLongitude) VALUES
  (1, 1, 'LAU', 'Launch', 1200, 548801377, 71582788), (2, 1, 'TP1', 'Turn one', 900, 549994423, 71582788),
  (3, 1, 'TP2', 'Turn two', 800, 551187470, 71582788), (4, 1, 'GOL', 'Goal field', 500, 552380515, 71582788),
  (5, 2, 'ZZZ', 'Elsewhere', 100, 548801377, 71582788);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasWOpen, tasWClose, tasSSOpen, tasLandBy)
  VALUES (1, 1, 1, 'Day 1', 46001, 1, 46001 + 10/24.0, 46001 + 18/24.0, 46001 + 12/24.0, 46001 + 19/24.0);
INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpSlope) VALUES
  (1, 1, 1, 0, 1, 1, 400, 0), (2, 1, 2, 1, 2, 2, 3000, 0), (3, 1, 3, 2, 0, 1, 1000, 0),
  (4, 1, 3, 3, 4, 7, 2000, 0), (5, 1, 4, 4, 8, 5, 400, 0);
)";

struct Passwords : PasswordPrompt {
    std::deque<std::optional<std::string>> answers;
    int asked = 0;
    std::optional<std::string> AskPassword(std::string_view) override
    {
        ++asked;
        std::optional<std::string> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
};

class TaskFormsTest : public FormWindow {
protected:
    TaskFormsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kRaceCompetition);
        Explorer().Rebuild();
    }
    long long Number(const std::string& sql)
    {
        const auto value = Db().QueryValue(sql);
        return value ? value->AsInt() : -1;
    }
    // Minutes of the day of a time column of task 1.
    long long TaskMinutes(const char* column)
    {
        return Number(std::string("select cast(round((") + column + " - cast(" + column +
                      " as int)) * 1440) as int) from tblTask where tasPk=1");
    }
    static void Choose(QComboBox& combo, int index)
    {
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    Passwords passwords;
    ServiceScope<PasswordPrompt> passwordScope{passwords};
};

// ---- Task form

TEST_F(TaskFormsTest, TaskFormShowsTheTaskAndItsCommandText)
{
    Db().Execute("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (2, 1, 1, '', 46002)");
    Explorer().Rebuild();
    auto& form = Show<CDBTaskForm>(kTask, 1);
    EXPECT_EQ(form.NameEdit().GetText(), "Day 1");
    EXPECT_EQ(form.TypeCombo().currentText(), "Race to Goal");
    EXPECT_EQ(form.StartEdit().GetText(), "Air Start");
    EXPECT_EQ(form.DistanceEdit().GetText(), "33.3");  // 0.3 degree of latitude
    EXPECT_TRUE(form.StartOpenPicker().isEnabled());
    EXPECT_EQ(form.CommandEdit().GetText(),
              "tsk Day 1 race wo1000 wc1800 so1200 tc1900 lau tp1.ss.r3k tp2.r1k tp2.ce.g0.r2k gol.gl.r400");

    // Headed distance is refused alone, and the stored type stays.
    Choose(form.TypeCombo(), 3);
    EXPECT_EQ(form.MessageLine().GetText(), "The Headed Distance task is not currently supported.");
    EXPECT_EQ(Number("select tasTaskType from tblTask where tasPk=1"), 1);
    Choose(form.TypeCombo(), 0);

    Retype(form.NameEdit(), "Day 2");
    EXPECT_EQ(Text("select tasName from tblTask where tasPk=1"), "Day 2");
    EXPECT_TRUE(form.CommandEdit().GetText().starts_with("tsk Day 2 race"));

    // A task that is not valid yet shows no command.
    EXPECT_EQ(Show<CDBTaskForm>(kTask, 2).CommandEdit().GetText(), "");
}

TEST_F(TaskFormsTest, AnEntryCylinderTheRouteReachesAtOnceIsWarnedOfUntilItIsMended)
{
    // TP2's 12 km cylinder holds where the route leaves the 3 km start round TP1, 11.1 km away;
    // the ES, a 400 m cylinder round TP2 after it, holds TP2's centre but not the route.
    Db().Execute("update tblTaskTurnpoint set ttpRadius=12000 where ttpPk=3");
    Db().Execute("update tblTaskTurnpoint set ttpType=1, ttpRadius=400 where ttpPk=4");
    auto& form = Show<CDBTaskForm>(kTask, 1);
    Retype(form.NameEdit(), "Day 2");
    EXPECT_EQ(Text("select tasName from tblTask where tasPk=1"), "Day 2");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Turnpoints that may not be what was meant:\r\n- The entry cylinder of turnpoint 2 (TP2) holds where the "
              "route leaves turnpoint 1 (TP1), so it is reached at once; flight instruments take such a cylinder as "
              "one to leave.");
    EXPECT_FALSE(form.IsErrorShown());
    // TP2 made a cylinder to leave: the route goes out to it and back in to the ES.
    Db().Execute("update tblTaskTurnpoint set ttpType=2 where ttpPk=3");
    Retype(form.NameEdit(), "Day 3");
    EXPECT_EQ(form.MessageLine().GetText(), "");
}

TEST_F(TaskFormsTest, ATaskThatIsNoLongerARaceLosesItsSpeedSection)
{
    Db().Execute("update tblEvent set evtDefRadius=1000 where evtPk=1");
    auto& form = Show<CDBTaskForm>(kTask, 1);
    Choose(form.TypeCombo(), 2);
    EXPECT_EQ(Number("select tasTaskType from tblTask where tasPk=1"), 3);
    EXPECT_FALSE(form.StartOpenPicker().isEnabled());
    EXPECT_EQ(Number("select count(*) from tblTaskTurnpoint where ttpFlags & 6"), 0);
    // A goal line needs a speed section: the goal becomes a plain one of the event's radius.
    EXPECT_EQ(Text("select ttpType || '/' || ttpRadius from tblTaskTurnpoint where ttpPk=5"), "0/1000");
    EXPECT_EQ(form.CommandEdit().GetText(), "tsk Day 1 open wo1000 wc1800 so1200 tc1900 lau tp1.r3k tp2.r1k "
                                            "tp2.g0.r2k gol.r1k");
}

TEST_F(TaskFormsTest, AGroundStartFollowsTheWindowOpen)
{
    Db().ExecuteScript(
        "update tblTaskTurnpoint set ttpFlags=3 where ttpPk=1; update tblTaskTurnpoint set ttpFlags=0 where ttpPk=2;");
    auto& form = Show<CDBTaskForm>(kTask, 1);
    EXPECT_EQ(form.StartEdit().GetText(), "Ground Start");
    EXPECT_FALSE(form.StartOpenPicker().isEnabled());
    form.WindowOpenPicker().setTime(QTime(11, 15));
    EXPECT_EQ(TaskMinutes("tasWOpen"), 11 * 60 + 15);
    EXPECT_EQ(TaskMinutes("tasSSOpen"), 11 * 60 + 15);
}

TEST_F(TaskFormsTest, StartTimesAndTheLastStartBox)
{
    Db().Execute("update tblTask set tasTimes=2, tasSSLast=46001 + 13/24.0, tasSSClock='@0;+15*' where tasPk=1");
    auto& form = Show<CDBTaskForm>(kTask, 1);
    // Local times, latest first.
    EXPECT_EQ(form.StartTimesEdit().GetText(), "Start Times\r\n13:00\r\n12:45\r\n12:30\r\n12:15\r\n12:00");
    EXPECT_TRUE(form.OptionalPicker(Optional::LastStart).isEnabled());

    form.OptionalBox(Optional::LastStart).click();
    EXPECT_FALSE(form.OptionalPicker(Optional::LastStart).isEnabled());
    EXPECT_EQ(form.OptionalPicker(Optional::LastStart).time(), QTime(0, 0));
    EXPECT_EQ(Number("select tasTimes from tblTask where tasPk=1"), 0);
    EXPECT_EQ(TaskMinutes("tasSSLast"), 0);
    // Without a last start the gates run to the land-by time.
    EXPECT_TRUE(form.StartTimesEdit().GetText().starts_with("Start Times\r\n19:00\r\n18:45"));

    Retype(form.ScheduleEdit(), "");
    EXPECT_EQ(form.StartTimesEdit().GetText(), "");
    EXPECT_EQ(Text("select tasSSClock from tblTask where tasPk=1"), "");
}

TEST_F(TaskFormsTest, TheWheelChangesATimeOnlyWhenItHasTheFocus)
{
    WheelNeedsFocus wheelNeedsFocus;
    TestApp().installEventFilter(&wheelNeedsFocus);
    auto& form = Show<CDBTaskForm>(kTask, 1);
    CCtrlTime& landBy = form.TaskEndPicker();
    const auto wheel = [&] {
        const QPointF centre = landBy.rect().center();
        QWheelEvent event(centre, landBy.mapToGlobal(centre), {}, {0, -3 * QWheelEvent::DefaultDeltasPerStep},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&landBy, &event);
        return event.isAccepted();
    };

    // Passing over the field: the form around it gets the wheel, and the wheel cannot give it
    // the focus either.
    EXPECT_FALSE(wheel());
    EXPECT_EQ(landBy.time(), QTime(19, 0));
    EXPECT_EQ(TaskMinutes("tasLandBy"), 19 * 60);
    EXPECT_NE(landBy.focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);

    frame.activateWindow();
    std::ignore = QTest::qWaitForWindowActive(&frame);
    landBy.setFocus();
    if (!landBy.hasFocus())
        GTEST_SKIP() << "no focus on this platform";
    EXPECT_TRUE(wheel());
    EXPECT_NE(landBy.time(), QTime(19, 0));
}

TEST_F(TaskFormsTest, AWholeTimeOrDateTypedOverTheFieldIsKept)
{
    auto& form = Show<CDBTaskForm>(kTask, 1);
    const auto typeOver = [](QDateTimeEdit& picker, const char* typed) {
        picker.setFocus();
        picker.selectAll();
        // As a keyboard types them: Shift pressed on its own before a capital.
        for (const char* c = typed; *c != '\0'; ++c) {
            const bool capital = std::isupper(static_cast<unsigned char>(*c)) != 0;
            if (capital)
                QTest::keyPress(&picker, Qt::Key_Shift, Qt::ShiftModifier);
            QTest::keyClick(&picker, *c, capital ? Qt::ShiftModifier : Qt::NoModifier);
            if (capital)
                QTest::keyRelease(&picker, Qt::Key_Shift);
        }
        QTest::keyClick(&picker, Qt::Key_Return);
    };
    const struct {
        const char* typed;
        int minutes;
    } times[] = {{"08:30", 8 * 60 + 30},
                 {"10:30", 10 * 60 + 30},
                 {"9.05", 9 * 60 + 5},
                 {"1115", 11 * 60 + 15},
                 {"25:00", 11 * 60 + 15}};  // no time: the last one stays
    for (const auto& t : times) {
        typeOver(form.WindowOpenPicker(), t.typed);
        EXPECT_EQ(TaskMinutes("tasWOpen"), t.minutes) << t.typed;
        EXPECT_EQ(form.WindowOpenPicker().time(), QTime(t.minutes / 60, t.minutes % 60)) << t.typed;
    }

    const struct {
        const char* typed;
        const char* stored;
    } dates[] = {{"Sat 07 Sep 2019", "2019-09-07"}, {"12 Oct 2019", "2019-10-12"}, {"3.8.2019", "2019-08-03"},
                 {"Sun 8 Sep 2019", "2019-09-08"},  {"2019-09-08", "2019-09-08"},  {"soon", "2019-09-08"}};
    for (const auto& d : dates) {
        typeOver(form.DatePicker(), d.typed);
        EXPECT_EQ(Text("select strftime('%Y-%m-%d', tasDate + 2415018.5) from tblTask where tasPk=1"), d.stored)
            << d.typed;
    }
    // The times keep their day: the task's.
    EXPECT_EQ(Text("select strftime('%Y-%m-%d %H:%M', tasWOpen + 2415018.5) from tblTask where tasPk=1"),
              "2019-09-08 11:15");
}

TEST_F(TaskFormsTest, ANewTaskTakesTheNextDayOfItsEvent)
{
    Db().Execute("update tblEvent set evtDateTo=46003 where evtPk=1");
    Explorer().SetCurrentEvent(1);
    const auto newTaskDate = [this] {
        Explorer().NewTask();
        return Number("select cast(tasDate as int) from tblTask where tasPk=(select max(tasPk) from tblTask)");
    };
    EXPECT_EQ(newTaskDate(), 46002);  // the day after task 1
    EXPECT_EQ(newTaskDate(), 46003);
    EXPECT_EQ(newTaskDate(), 46003);  // the event's last day, not past it
    Explorer().SetCurrentEvent(2);
    EXPECT_EQ(newTaskDate(), 46100);  // no task yet: the first day
}

TEST_F(TaskFormsTest, TheFirstStartIsStored)
{
    auto& form = Show<CDBTaskForm>(kTask, 1);
    EXPECT_FALSE(form.OptionalPicker(Optional::FirstStart).isEnabled());
    form.OptionalBox(Optional::FirstStart).click();
    EXPECT_EQ(Number("select tasTimes from tblTask where tasPk=1"), CDBTask::kFirstStart);
    form.OptionalPicker(Optional::FirstStart).setTime(QTime(12, 10));
    EXPECT_EQ(TaskMinutes("tasSSFirst"), 12 * 60 + 10);
    EXPECT_NE(form.CommandEdit().GetText().find(" sf1210 "), std::string::npos);
}

// The form says whether the results belong to the task as it stands. The task saved again with
// a time verification does not read (the first start) keeps them; a changed radius does not. A
// new task, without turnpoints, has nothing to verify.
TEST_F(TaskFormsTest, TheVerifiedLineSaysWhetherTheResultsBelongToTheTask)
{
    Db().ExecuteScript(
        "update tblTask set tasDistance=33000 where tasPk=1;"
        "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 7, 'Ann', 'Berg');"
        "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance) values (1, 1, 1, 4, 5000)");
    Explorer().Rebuild();
    // The form shown anew, from its first turnpoint.
    const auto shown = [this] {
        EXPECT_TRUE(Select(kTurnpoint, 1));
        return Show<CDBTaskForm>(kTask, 1).VerifiedEdit().GetText();
    };
    CDBTask task(&Db());
    task.OpenOne(1);
    task.StampVerifiedResults();
    EXPECT_EQ(shown(), "Yes");

    auto& form = Show<CDBTaskForm>(kTask, 1);
    form.OptionalBox(Optional::FirstStart).click();
    form.OptionalPicker(Optional::FirstStart).setTime(QTime(12, 10));
    Retype(form.NameEdit(), "Day 1b");
    ASSERT_EQ(Number("select tasTimes from tblTask where tasPk=1"), CDBTask::kFirstStart);
    EXPECT_EQ(shown(), "Yes");

    Db().Execute("update tblTaskTurnpoint set ttpRadius=2500 where ttpPk=3");
    EXPECT_EQ(shown(), "No: the task has changed since its flights were verified (Reverify Tracks)");
    // Its turnpoints removed, the task's results still belong to the form they were verified in.
    ASSERT_TRUE(Select(kTurnpoint, 1));
    Db().Execute("delete from tblTaskTurnpoint where tasPk=1");
    EXPECT_EQ(Show<CDBTaskForm>(kTask, 1).VerifiedEdit().GetText(),
              "No: the task has changed since its flights were verified (Reverify Tracks)");

    Explorer().SetCurrentEvent(1);
    Explorer().NewTask();
    const int added = static_cast<int>(Number("select max(tasPk) from tblTask"));
    EXPECT_EQ(Show<CDBTaskForm>(kTask, added).VerifiedEdit().GetText(), CDBTaskForm::kNothingToVerify);
}

TEST_F(TaskFormsTest, OwnParametersAddAndDeleteTheCopyAndItsNode)
{
    Db().Execute("update tblParams set gapNomDist=70000 where gapPk=1");
    auto& form = Show<CDBTaskForm>(kTask, 1);
    EXPECT_FALSE(form.OwnParamsBox().isChecked());
    form.OwnParamsBox().click();
    const long long own = Number("select gapPk from tblTask where tasPk=1");
    EXPECT_NE(own, 1);
    EXPECT_EQ(Number("select gapNomDist from tblParams where gapPk=" + std::to_string(own)), 70000);
    const explorer::Node* task = Node(kTask, 1);
    ASSERT_FALSE(task->children.empty());
    EXPECT_EQ(task->children.front()->data, ItemData(kParameters, static_cast<uint32_t>(own)));
    EXPECT_EQ(task->children.front()->label, "Parameters");
    EXPECT_EQ(task->children.front()->image, image::Calculator);

    form.OwnParamsBox().click();
    EXPECT_EQ(Number("select gapPk from tblTask where tasPk=1"), 1);
    EXPECT_EQ(Number("select count(*) from tblParams where gapPk=" + std::to_string(own)), 0);
    EXPECT_EQ(Number("select count(*) from tblParams where gapPk=1"), 1);
    EXPECT_EQ(task->FindChildOfKind(kParameters), nullptr);
}

// ---- Turnpoint form

TEST_F(TaskFormsTest, TheTakeOffHasNoZone)
{
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 1);
    EXPECT_EQ(form.TypeCombo().currentIndex(), -1);
    EXPECT_FALSE(form.TypeCombo().isEnabled());
    EXPECT_EQ(form.RadiusEdit().GetText(), "");
    EXPECT_FALSE(form.RadiusEdit().isEnabled());
    EXPECT_EQ(form.ShownPicture(), "");
    EXPECT_FALSE(form.MoveUpButton().isEnabled());
    EXPECT_TRUE(form.MoveDownButton().isEnabled());

    // The exit start shows its picture and its distances, which the task form has computed.
    ASSERT_TRUE(Select(kTask, 1));
    auto& start = Show<CDBTaskWpForm>(kTurnpoint, 2);
    EXPECT_EQ(start.ShownPicture(), "1453");
    EXPECT_EQ(start.TypeCombo().currentText().toStdString(), "Exit Cylinder");
    EXPECT_EQ(start.TimingCombo().currentText().toStdString(), "Start of Speed Section");
    EXPECT_EQ(start.LegEdit().GetText(), "11.1");
    EXPECT_EQ(start.NameCombo().currentText().toStdString(), "TP1. Turn one");
}

TEST_F(TaskFormsTest, AnotherWaypointMovesTheTurnpoint)
{
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 3);
    const int goal = form.NameCombo().findText("GOL. Goal field");
    ASSERT_GE(goal, 0);
    Choose(form.NameCombo(), goal);
    EXPECT_EQ(Number("select trnPk from tblTaskTurnpoint where ttpPk=3"), 4);
    // The task's distances follow: two legs of 0.1 degree now lie between TP1 and the goal.
    EXPECT_EQ(form.CumulativeEdit().GetText(), "33.3");
    EXPECT_EQ(form.LegEdit().GetText(), "22.2");
}

TEST_F(TaskFormsTest, OpenDistanceHasNoTiming)
{
    Db().Execute("update tblTask set tasTaskType=3 where tasPk=1");
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 3);
    EXPECT_EQ(form.TimingCombo().currentIndex(), 0);
    EXPECT_FALSE(form.TimingCombo().isEnabled());
}

TEST_F(TaskFormsTest, TimingMovesTheStartAndClearsTheSpeedSection)
{
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 3);
    Choose(form.TimingCombo(), 1);
    EXPECT_EQ(Text("select group_concat(ttpPk) from tblTaskTurnpoint where ttpFlags & 2"), "3");
    EXPECT_EQ(Text("select group_concat(ttpPk) from tblTaskTurnpoint where ttpFlags & 4"), "4");
    EXPECT_EQ(form.ShownPicture(), "1452");  // an entry start
    EXPECT_EQ(Explorer().ItemOf(Node(kTurnpoint, 3))->text(0).toStdString(), "2 SS Entry Start: TP2");

    Choose(form.TimingCombo(), 0);
    EXPECT_EQ(Number("select count(*) from tblTaskTurnpoint where ttpFlags & 6"), 0);
}

TEST_F(TaskFormsTest, TheSlopeIsTypedForAConeOnly)
{
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 4);
    EXPECT_FALSE(form.SlopeEdit().isReadOnly());
    Retype(form.SlopeEdit(), "5.5");
    EXPECT_EQ(Number("select ttpSlope from tblTaskTurnpoint where ttpPk=4"), 5500);
    ASSERT_TRUE(Select(kTurnpoint, 3));
    EXPECT_TRUE(form.SlopeEdit().isReadOnly());
    EXPECT_EQ(form.SlopeEdit().GetText(), "");
    ASSERT_TRUE(Select(kTurnpoint, 4));
    EXPECT_EQ(form.SlopeEdit().GetText(), "5.5");

    Choose(form.TypeCombo(), 0);
    EXPECT_TRUE(form.SlopeEdit().isReadOnly());
    EXPECT_EQ(form.SlopeEdit().GetText(), "");
    EXPECT_EQ(Text("select ttpType || '/' || ttpSlope from tblTaskTurnpoint where ttpPk=4"), "1/0");
    EXPECT_EQ(form.ShownPicture(), "1563");
}

// A cone's slope finer than the form's tenth (from a file) is saved as it was when the form is
// saved for another field, so the task's definition does not change; a slope typed is saved.
TEST_F(TaskFormsTest, ASlopeNotRetypedIsSavedAsItWas)
{
    Db().Execute("update tblTaskTurnpoint set ttpSlope=5555 where ttpPk=4");
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 4);
    EXPECT_EQ(form.SlopeEdit().GetText(), "5.6");
    const std::string radius = form.RadiusEdit().GetText();
    Retype(form.RadiusEdit(), (radius + "0").c_str());
    Retype(form.RadiusEdit(), radius.c_str());
    EXPECT_EQ(Number("select ttpSlope from tblTaskTurnpoint where ttpPk=4"), 5555);
    Retype(form.SlopeEdit(), "5.6");
    EXPECT_EQ(Number("select ttpSlope from tblTaskTurnpoint where ttpPk=4"), 5555);
    Retype(form.SlopeEdit(), "5.7");
    EXPECT_EQ(Number("select ttpSlope from tblTaskTurnpoint where ttpPk=4"), 5700);
}

TEST_F(TaskFormsTest, AdjustStoresTheTypedPositionOrTheGoals)
{
    // A position converted on another record first must not leak into the goal line.
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 5);
    EXPECT_TRUE(form.AdjustBox().isEnabled());
    EXPECT_FALSE(form.AdjustBox().isChecked());
    form.AdjustBox().click();
    EXPECT_EQ(Text("select ttpRealLat || ',' || ttpRealLon from tblTaskTurnpoint where ttpPk=5"), "552380515,71582788");

    auto* minutes = form.findChild<CCtrlEdit*>("1413");
    ASSERT_NE(minutes, nullptr);
    Retype(*minutes, "30");
    EXPECT_EQ(Number("select ttpRealLat from tblTaskTurnpoint where ttpPk=5"), DegreesToSemicircles(46.5));

    form.AdjustBox().click();
    EXPECT_EQ(Text("select ttpRealLat || ',' || ttpRealLon from tblTaskTurnpoint where ttpPk=5"), "0,0");
    EXPECT_EQ(minutes->GetText(), "30");  // emptied only when shown again
    EXPECT_TRUE(minutes->isReadOnly());
}

TEST_F(TaskFormsTest, APairMovesTogether)
{
    // The plain exit cylinder at order 2 takes its row and the next.
    Db().Execute("update tblTaskTurnpoint set ttpType=2 where ttpPk=3");
    auto& form = Show<CDBTaskWpForm>(kTurnpoint, 3);
    form.MoveUpButton().click();
    EXPECT_EQ(Text("select group_concat(ttpPk) from (select ttpPk from tblTaskTurnpoint order by ttpOrder)"),
              "1,3,4,2,5");

    // Down again: the row after the pair moves before it.
    form.MoveDownButton().click();
    EXPECT_EQ(Text("select group_concat(ttpPk) from (select ttpPk from tblTaskTurnpoint order by ttpOrder)"),
              "1,2,3,4,5");
}

// ---- Waypoint form

TEST_F(TaskFormsTest, WaypointNames)
{
    auto& form = Show<CDBWayptForm>(kWaypoint, 2);
    EXPECT_EQ(form.NameEdit().GetText(), "TP1");
    const struct {
        const char* typed;
        const char* line;  // "" when stored
        const char* stored;
    } cases[] = {
        {"ab", "\r\n- The waypoint name must be three characters.", "TP1"},
        {"abcd", "\r\n- The waypoint name must be three characters.", "TP1"},
        {"lau", "\r\n- The waypoint name must be unique.", "TP1"},
        {"zzz", "", "ZZZ"},  // taken in another event only
        {"abc", "", "ABC"},
    };
    for (const auto& c : cases) {
        Retype(form.NameEdit(), c.typed);
        EXPECT_EQ(form.MessageLine().GetText(),
                  *c.line ? std::string("Required data to be correctly entered:") + c.line : "")
            << c.typed;
        EXPECT_EQ(Text("select trnName from tblTurnpoint where trnPk=2"), c.stored) << c.typed;
    }
}

TEST_F(TaskFormsTest, WaypointDescriptionAndAltitude)
{
    auto& form = Show<CDBWayptForm>(kWaypoint, 2);
    Retype(form.DescriptionEdit(), "Elsewhere");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data to be correctly entered:\r\n- The waypoint description must be unique.");
    Retype(form.DescriptionEdit(), "Bridge");
    EXPECT_EQ(Text("select trnComment from tblTurnpoint where trnPk=2"), "Bridge");

    Retype(form.AltitudeEdit(), "9000");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data to be correctly entered:\r\n- The waypoint altitude must be between 0 and 8848.");
    EXPECT_EQ(Number("select trnAltitude from tblTurnpoint where trnPk=2"), 900);
    Retype(form.AltitudeEdit(), "8848");
    EXPECT_EQ(Number("select trnAltitude from tblTurnpoint where trnPk=2"), 8848);
}

TEST_F(TaskFormsTest, ANewWaypointAsksForItsPosition)
{
    Db().Execute("update tblCompetition set comWptAcc=3");
    Db().Execute("update tblTurnpoint set trnComment='<new> 13 Dec' where trnPk=3");
    auto& form = Show<CDBWayptForm>(kWaypoint, 3);
    for (CCtrlEdit* edit : {&form.NameEdit(), &form.DescriptionEdit(), &form.AltitudeEdit()})
        EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(form.findChild<CCtrlEdit*>("1412")->GetText(), "");
    Retype(form.NameEdit(), "new");
    Retype(form.DescriptionEdit(), "New one");
    Retype(form.AltitudeEdit(), "700");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Required data to be correctly entered:\r\n- The waypoint coordinates must be entered.");
    EXPECT_EQ(Text("select trnName from tblTurnpoint where trnPk=3"), "TP2");

    const std::pair<const char*, const char*> fields[] = {
        {"1412", "45"}, {"1413", "12.1234567"}, {"1415", "6"}, {"1416", "30"}};
    for (const auto& [control, text] : fields)
        Retype(*form.findChild<CCtrlEdit*>(control), text);
    EXPECT_EQ(form.findChild<CCtrlEdit*>("1413")->GetText(), "12.123");
    EXPECT_EQ(Text("select trnName || ' ' || trnComment || ' ' || trnAltitude from tblTurnpoint where trnPk=3"),
              "NEW New one 700");
    EXPECT_EQ(Number("select trnLatitude from tblTurnpoint where trnPk=3"), DegreesToSemicircles(45 + 12.123 / 60));
}

TEST_F(TaskFormsTest, LockingAndUnlockingAWaypoint)
{
    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("", "Tower42"));
    auto& form = Show<CDBWayptForm>(kWaypoint, 2);
    form.LockedBox().click();
    EXPECT_TRUE(form.NameEdit().isReadOnly());
    EXPECT_TRUE(form.findChild<CCtrlEdit*>("1412")->isReadOnly());
    EXPECT_FALSE(form.DescriptionEdit().isReadOnly());
    EXPECT_EQ(Number("select trnLocked from tblTurnpoint where trnPk=2"), 1);
    // Locked during this visit: unlocked again without a question.
    form.LockedBox().click();
    EXPECT_EQ(Number("select trnLocked from tblTurnpoint where trnPk=2"), 0);
    form.LockedBox().click();
    EXPECT_EQ(passwords.asked, 0);

    ASSERT_TRUE(Select(kWaypoint, 3));
    ASSERT_TRUE(Select(kWaypoint, 2));
    passwords.answers = {std::string("wrong")};
    form.LockedBox().click();
    EXPECT_TRUE(form.LockedBox().isChecked());
    EXPECT_TRUE(form.NameEdit().isReadOnly());
    EXPECT_EQ(Number("select trnLocked from tblTurnpoint where trnPk=2"), 1);
    passwords.answers = {std::string("Tower42")};
    form.LockedBox().click();
    EXPECT_FALSE(form.LockedBox().isChecked());
    EXPECT_FALSE(form.NameEdit().isReadOnly());
    EXPECT_EQ(Number("select trnLocked from tblTurnpoint where trnPk=2"), 0);
    EXPECT_EQ(passwords.asked, 2);
}

}  // namespace

}  // namespace explorer
