/*
 * Runs the text commands of CDBTask against a competition database and checks the replies, the
 * stored rows and the calls that reach the outside. CmdTask gets a feed host, which also leads to
 * the explorer, and an optional list for the waypoints it read; here all three are recorders held
 * by the fixture, so a test can see what a command told them. Between commands, state carries over
 * in the database, the test clock and the explorer's switches. A second fixture adds two tasks to
 * show which one counts as the latest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/TaskCommandHost.h"
#include "file/KmlDoc.h"
#include "records/TaskCourse.h"
#include "support/CompetitionFile.h"

namespace {

// Notes the notifications in calls, in order of arrival. A test sets currentEvent and trackingLive
// to steer the command. StartLiveTracking leaves calls alone and notes its task in startedTask,
// where 0 stands for not started.
class TaskExplorer : public ExplorerLink {
public:
    int GetCurrentEvent() const override { return currentEvent; }
    bool IsTrackingLive() const override { return trackingLive; }
    std::string StartLiveTracking(int taskKey) override
    {
        startedTask = taskKey;
        return "started";
    }
    void TaskAdded(int taskKey) override { calls.push_back(text::Format("added %d", taskKey)); }
    void TaskChanged(int taskKey, const std::string& label) override
    {
        calls.push_back(text::Format("label %d %s", taskKey, label));
    }
    void TurnpointsChanged(int taskKey, const std::vector<TurnpointLabel>& turnpoints) override
    {
        calls.push_back(text::Format("turnpoints %d %d", taskKey, static_cast<int>(turnpoints.size())));
    }
    void EnableGoToDownload() override { calls.push_back("download"); }

    int currentEvent = 1;
    bool trackingLive = false;
    int startedTask = 0;
    std::vector<std::string> calls;
};

// Keeps the feed files by name, in the order written.
class RecordingHost : public TaskCommandHost {
public:
    explicit RecordingHost(ExplorerLink* explorer) : m_explorer(explorer) {}
    bool WriteAscii(std::string_view text, std::string_view name) override
    {
        names.emplace_back(name);
        files[std::string(name)] = text;
        return true;
    }
    // Keeps the name and drops the document, so the KMZ archives show up in names but not in
    // files.
    bool WriteLiveKml(const KmlDoc&, std::string_view name) override
    {
        names.emplace_back(name);
        return true;
    }
    ExplorerLink* GetExplorer() const override { return m_explorer; }

    std::vector<std::string> names;
    std::map<std::string, std::string> files;

private:
    ExplorerLink* m_explorer;
};

class RecordingLines : public CommandListSink {
public:
    void AddListLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class TaskCommandTest : public ::testing::Test {
protected:
    TaskCommandTest() { AddEventWithCourse(*file.db); }

    std::string Tsk(const std::string& text)
    {
        lines.lines.clear();
        // Each command gets a new record object, so an edit has to find its task again through the
        // database.
        return CDBTask(file.db.get()).CmdTask(host, text, &lines);
    }
    // Order, waypoint, flags, type, radius and slope of the task's rows.
    std::string Turnpoints(int taskKey) { return Turnpoints(file, taskKey); }
    static std::string Turnpoints(CompetitionFile& competition, int taskKey)
    {
        // The inner select sorts the rows before group_concat joins them. In the result,
        // 1:SSS,2,2,5000,0 is the row of order 1 on waypoint SSS with flags 2, type 2, radius 5000
        // and slope 0.
        return competition.Text(text::Format(
            "select group_concat(row, ' ') from (select ttpOrder || ':' || trnName || ',' || ttpFlags || ',' || "
            "ttpType || ',' || ttpRadius || ',' || ttpSlope as row from tblTaskTurnpoint join tblTurnpoint "
            "using (trnPk) where tasPk=%d order by ttpOrder)",
            taskKey));
    }
    std::string TaskRow(const std::string& columns)
    {
        return file.Text("select " + columns + " from tblTask order by tasPk desc limit 1");
    }
    long long Count(const char* table) { return file.Number(text::Format("select count(*) from %s", table)); }

    TestServices services;
    CompetitionFile file;
    TaskExplorer explorer;
    RecordingHost host{&explorer};
    RecordingLines lines;
};

// Follows one task through its creation, an edit inside the time limit and refusals after it. An
// edit finds its task by name within the current event, keeps the task's row and key, and replaces
// the turnpoints.
TEST_F(TaskCommandTest, CreatesThenEditsWithinTwelveHoursOnly)
{
    // 64 km through the centres; the optimised route is shorter.
    EXPECT_THAT(Tsk(std::string("T1 ") + kRaceText),
                ::testing::MatchesRegex(
                    "Task created\\. Dist: 5.\\.. km \\(64\\.0 gps\\), SS: 5.\\.. km \\(5.\\.. gps\\)\\. "));
    const long long key = file.Number("select tasPk from tblTask");
    // The flags are bits: 1 take-off, 2 start, 4 end of speed section and 8 goal, with 0 for a
    // plain turnpoint. Type 2 on the start is the exit kind.
    EXPECT_EQ(Turnpoints(static_cast<int>(key)),
              "0:LAU,1,1,400,0 1:SSS,2,2,5000,0 2:TP1,0,1,1000,0 3:TP2,0,1,1000,0 4:ESS,4,1,2000,0 "
              "5:GOA,8,1,400,0");
    // tasTimes is a mask of the optional times in use; 1 is the first start alone. The distance is
    // in metres, 64000 for the 64.0 km of the reply.
    EXPECT_EQ(TaskRow("tasName || ',' || tasTaskType || ',' || tasTimes || ',' || tasGPSDistance"), "T1,1,1,64000");
    EXPECT_EQ(lines.lines.size(), 6u);
    EXPECT_EQ(lines.lines[1], "WP: sss 5000m  SS EXIT");
    EXPECT_EQ(lines.lines[2], "WP: tp1 1000m  ENTRY");
    const std::string label = file.Text("select tasName from tblTask") + ". ";
    ASSERT_EQ(explorer.calls.size(), 4u);
    EXPECT_EQ(explorer.calls[0], text::Format("added %d", key));
    EXPECT_EQ(explorer.calls[2], text::Format("turnpoints %d 6", key));
    EXPECT_EQ(explorer.calls[3], "download");
    EXPECT_EQ(host.names, (std::vector<std::string>{"feed_task.json", "feed_task.kmz", "feed_live.kmz", "live.kmz",
                                                    "feed_upd.json"}));

    // The name compares without case; the turnpoints are replaced. A task of that name in
    // another event stays as it is.
    file.Exec(
        "insert into tblEvent (evtPk, gapPk) values (2, 1);"
        "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) select 50, 2, 1, 'T1', tasDate from tblTask");
    services.clock.Advance(3600);
    EXPECT_EQ(Tsk("t1 race wo1200 wc1400 so1300 tc1900 lau sss.ss.r5k tp2.r1k ess.es.r2k goa").substr(0, 12),
              "Task edited.");
    EXPECT_EQ(Count("tblTask"), 2);
    EXPECT_EQ(Turnpoints(static_cast<int>(key)),
              "0:LAU,1,1,400,0 1:SSS,2,2,5000,0 2:TP2,0,1,1000,0 3:ESS,4,1,2000,0 4:GOA,8,1,400,0");
    // The six rows of the first course are gone, and task 50 was inserted without turnpoints.
    EXPECT_EQ(Count("tblTaskTurnpoint"), 5);

    services.clock.Advance(12 * 3600);
    EXPECT_EQ(Tsk(std::string("T1 ") + kRaceText), "Cannot edit a previous task. ");
    EXPECT_EQ(Tsk(std::string("T2 ") + kRaceText).substr(0, 13), "Task created.");
    // T2 is new enough to edit, so the refusal that follows comes from live tracking alone.
    explorer.trackingLive = true;
    EXPECT_EQ(Tsk(std::string("T2 ") + kRaceText), "Cannot edit an active task. ");
    EXPECT_EQ(Turnpoints(static_cast<int>(key)),
              "0:LAU,1,1,400,0 1:SSS,2,2,5000,0 2:TP2,0,1,1000,0 3:ESS,4,1,2000,0 4:GOA,8,1,400,0");
}

// A text is checked as a whole before anything is stored, so one bad waypoint or missing time
// leaves both tables empty. Replies are compared in full, trailing blanks included.
TEST_F(TaskCommandTest, RefusedTextsWriteNothing)
{
    // The parser and the look-up end each name with a blank, and their texts add one.
    const struct {
        const char* text;
        const char* reply;
    } cases[] = {
        {"T1 race wo1200 wc1400 so1300 tc1900 lau xx1 tp1.zz goa.r400 yy2", "Bad WP params: zz  Not found: xx1 yy2  "},
        {"T1 race wc1400 so1300 tc1900 lau sss.ss goa", "Missing: WO  "},
        // A start cannot end the speed section as well.
        {"T1 race wo1200 wc1400 so1300 tc1900 lau sss.ss.es goa", "Incompatible: sss  "},
        {"T1", "Missing: type WO WC TC  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tsk(c.text), c.reply) << c.text;
        EXPECT_EQ(Count("tblTask") + Count("tblTaskTurnpoint"), 0) << c.text;
    }
    // Sent again because Tsk clears the list each time, and the loop's last text has replaced what
    // this one left.
    EXPECT_EQ(Tsk("T1 race wo1200 wc1400 so1300 tc1900 lau xx1 tp1.zz goa.r400 yy2"),
              "Bad WP params: zz  Not found: xx1 yy2  ");
    // The list is filled for a refused text too. Without an r parameter the unknown waypoint is
    // shown with a radius of 400 m.
    EXPECT_EQ(lines.lines[1], "WP: xx1 400m  ENTRY (NOT FOUND)");

    file.Exec("delete from tblEvent");
    explorer.currentEvent = 0;
    EXPECT_EQ(Tsk(std::string("T1 ") + kRaceText), "No current event. ");
    // No step clears calls in this test, so this covers the refused texts above too.
    EXPECT_TRUE(explorer.calls.empty());
}

TEST_F(TaskCommandTest, FailedEditLeavesTheTaskAsItWas)
{
    Tsk(std::string("T1 ") + kRaceText);
    const std::string before = Turnpoints(1) + TaskRow("tasTimes || tasWOpen || tasName");
    // A waypoint missing halfway through the course.
    EXPECT_EQ(Tsk("T1 race wo1100 wc1400 so1300 tc1900 lau sss.ss.r5k nope ess.es.r2k goa"), "Not found: nope  ");
    EXPECT_EQ(Turnpoints(1) + TaskRow("tasTimes || tasWOpen || tasName"), before);

    // A name the task table refuses: the new task and its rows go again.
    const std::string longName(51, 'N');
    // CmdTask lets the database's exception through instead of making a reply of it, so the new
    // rows have to be undone on the way out.
    EXPECT_THROW(Tsk(longName + " " + kRaceText), DBException);
    EXPECT_EQ(Count("tblTask"), 1);
    EXPECT_EQ(Count("tblResult"), file.Number("select count(*) from tblResult where tasPk=1"));
    EXPECT_EQ(Count("tblTaskTurnpoint"), 6);
}

// Shows what an edit does with optional values its text leaves out: a first start set earlier
// stays, while the start schedule is cleared. A last start given again replaces the old one.
TEST_F(TaskCommandTest, OptionalTimesAreOnlyEverAdded)
{
    Tsk("T1 race wo1200 wc1400 so1300 tc1900 sf1310 sl1345 cs@5.+10 lau sss.ss.r5k tp1 goa");
    // 3 is the first start (1) plus the last start (2). The dot in cs@5.+10 is stored as a
    // semicolon.
    EXPECT_EQ(TaskRow("tasTimes || ' ' || tasSSClock"), "3 @5;+10");
    Tsk("T1 race wo1200 wc1400 so1300 tc1900 sl1350 lau sss.ss.r5k tp1 goa");
    CDBTask task(file.db.get());
    task.OpenOne(1);
    // The second text has sl but no sf, yet both bits remain: 13:10 is from the first command,
    // 13:50 from the second.
    EXPECT_EQ(task.m_tasTimes, 3);
    EXPECT_EQ(task.GetFirstStartTime(true).Format("%H:%M"), "13:10");
    EXPECT_EQ(task.GetLastStartTime(true).Format("%H:%M"), "13:50");
    EXPECT_EQ(task.GetLandByTime(true).Format("%H:%M"), "19:00");
    // This task is not stopped, so the stop time falls back to the land-by time.
    EXPECT_EQ(task.GetStoppedTime(true).Format("%H:%M"), "19:00");
    EXPECT_EQ(task.m_tasSSClock, "");
}

// The task text of a task set up by hand recreates it in another competition.
TEST_F(TaskCommandTest, CommandTextRoundTrip)
{
    // Times are fractions of a day: 0.5 is 12:00, 0.5625 is 13:30, 0.59375 is 14:15 and 0.8125 is
    // 19:30.
    file.Exec("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasTimes, tasWOpen, "
              "tasWClose, tasSSOpen, tasSSFirst, tasSSLast, tasLandBy, tasSSClock) "
              "values (7, 1, 1, 'Day', 42554.0, 1, 3, 0.5, 0.75, 0.5625, 0.5625, 0.59375, 0.8125, '@5;+10');"
              "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpSlope)"
              " values (1, 7, 1, 0, 1, 1, 400, 0), (2, 7, 2, 1, 2, 2, 5000, 0), (3, 7, 3, 2, 0, 1, 1000, 0),"
              " (4, 7, 5, 3, 4, 7, 2000, 2500), (5, 7, 6, 4, 8, 5, 400, 0);");
    CDBTask original(file.db.get());
    original.OpenOne(7);
    const std::string command = original.GetCommandText();
    ASSERT_EQ(command.substr(0, 4), "tsk ");

    CompetitionFile other;
    AddEventWithCourse(*other.db);
    EXPECT_EQ(CDBTask(other.db.get()).CmdTask(host, command.substr(4), nullptr).substr(0, 13), "Task created.");
    // The command text writes the name in capitals, so Day comes back as DAY and both names are
    // compared in upper case.
    const std::string row = "select upper(tasName) || ',' || tasTaskType || ',' || tasTimes || ',' || tasSSClock || "
                            "',' || tasWOpen || ',' || tasWClose || ',' || tasSSOpen || ',' || tasSSFirst || ',' || "
                            "tasSSLast || ',' || tasLandBy from tblTask where tasPk=";
    EXPECT_EQ(other.Text(row + "1"), file.Text(row + "7"));
    EXPECT_EQ(Turnpoints(other, 1), Turnpoints(7));
    CDBTask copy(other.db.get());
    copy.OpenOne(1);
    EXPECT_EQ(copy.GetFirstStartTime(true).Format("%H:%M"), "13:30");
    EXPECT_EQ(copy.GetLastStartTime(true).Format("%H:%M"), "14:15");
    // Skips "tsk " and "Day", four and three characters; the rest must match to the letter.
    EXPECT_EQ(copy.GetCommandText(), "tsk DAY" + command.substr(7));
}

// ---- stp, ltr, tek: on the latest task

class LatestTaskTest : public TaskCommandTest {
protected:
    LatestTaskTest()
    {
        // Tasks 9 then 3: the latest is the largest key. Task 9 starts at 14:00 local.
        file.Exec("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasSSOpen) "
                  "values (9, 1, 1, 'B', 46217.4, 0.5833333333333334), (3, 1, 1, 'A', 46216.0, 0.5);");
    }
    std::string Stp(const std::string& text) { return CDBTask(file.db.get()).CmdStp(kHash, text); }
    std::string Code(int hour, int minute, int minutes)
    {
        // The date has to equal task 9's tasDate, and the hash the one that Stp passes, or the
        // code will not confirm the stop.
        return CDBTask::StopCode(kHash, COleDateTime(46217.4), hour, minute, minutes);
    }
    static constexpr std::uint16_t kHash = 4711;
};

// A stop takes two messages. The first is answered with a code made from the hash, the task's day
// and the stop itself; the second must repeat the stop with that code. Until then nothing is
// stored.
TEST_F(LatestTaskTest, StopIsStoredOnlyWithItsCode)
{
    const std::string code = Code(14, 15, 5);
    ASSERT_EQ(code.size(), 3u);
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    const std::string request =
        "Task B being stopped due to rain on course at 14:15 (scored -5 min). Confirm by repeating with this code: " +
        code + ".";
    EXPECT_EQ(Stp("ra 1415 5"), request);
    // Without a letter the lower-case code would be the same text and would confirm the stop.
    ASSERT_NE(text::ToLower(code), code);  // the code has a letter
    EXPECT_EQ(Stp("ra 1415 5 " + text::ToLower(code)), request);
    EXPECT_EQ(TaskRow("tasTimes"), "0");

    EXPECT_EQ(Stp("ra 1415 5 " + code),
              "CONFIRMED: Task B has been stopped due to rain on course at 14:15 and will be scored to 14:10 "
              "(00:10 after the start).");
    CDBTask task(file.db.get());
    task.OpenOne(9);
    EXPECT_EQ(task.m_tasTimes, CDBTask::kStopped);
    // The time stored is the one scored to, 14:10, not the announced 14:15.
    EXPECT_EQ(task.GetStoppedTime(true).Format("%H:%M"), "14:10");

    // Any change of the stop, the task's day or the competition gives another code.
    EXPECT_NE(Code(14, 15, 6), code);
    EXPECT_NE(CDBTask::StopCode(kHash, COleDateTime(46218.4), 14, 15, 5), code);
    EXPECT_NE(CDBTask::StopCode(kHash + 1, COleDateTime(46217.4), 14, 15, 5), code);
}

TEST_F(LatestTaskTest, StopRepliesAndFormat)
{
    EXPECT_EQ(Stp("od 1400 30 " + Code(14, 0, 30)),
              "CONFIRMED: Task B has been stopped due to overdevelopment at 14:00 and will be scored to 13:30 "
              "(00:30 before the start).");
    EXPECT_EQ(Stp("TB 1500 15 " + Code(15, 0, 15)),
              "CONFIRMED: Task B has been stopped due to TB at 15:00 and will be scored to 14:45 "
              "(00:45 after the start).");
    const std::string format = "STP format: stp od|wi|ra|tb <hhmm> <diff> <code>?";
    // In turn: hour 24, minute 60, a time of three digits, an unknown reason, a code of two
    // characters and a difference of three digits.
    for (const char* text : {"ra 2400 5", "ra 1460 5", "ra 141 5", "sn 1415 5", "ra 1415 5 AB", "ra 1415 123"})
        EXPECT_EQ(Stp(text), format) << text;
    EXPECT_EQ(TaskRow("tasTimes"), "16");

    file.Exec("delete from tblTask");
    EXPECT_EQ(Stp("wi 1415 5"), "Cannot stop task. There is no task.");
}

// An identifier given with ltr is stored on the task and used again when the text is empty.
TEST_F(LatestTaskTest, LiveTrackingIdentifier)
{
    CDBTask task(file.db.get());
    EXPECT_EQ(task.CmdLtr(&explorer, ""), "Cannot start live tracking. No task ID has been specified.");
    EXPECT_EQ(task.CmdLtr(&explorer, "ab-12"), "LTR format: ltr <tid>?");
    EXPECT_EQ(explorer.startedTask, 0);

    EXPECT_EQ(task.CmdLtr(&explorer, "ab_12"), "started");
    EXPECT_EQ(explorer.startedTask, 9);
    EXPECT_EQ(TaskRow("tasLiveId"), "ab_12");
    EXPECT_EQ(task.CmdLtr(nullptr, ""), "Live tracking is not available.");

    // Two results with one tracker: their report, and live tracking does not start.
    file.Exec("insert into tblPilot (pilPk, pilLastName) values (1, 'P'), (2, 'Q');"
              "insert into tblResult (resPk, tasPk, pilPk, resTracker) values (1, 9, 1, 77), (2, 9, 2, 77);");
    // Set back to 0 so that a start would be noticed. The identifier is still stored, which leaves
    // the shared tracker as the obstacle.
    explorer.startedTask = 0;
    EXPECT_EQ(task.CmdLtr(&explorer, "").substr(0, 31), "Duplicate trackers in tblResult");
    EXPECT_EQ(explorer.startedTask, 0);

    file.Exec("delete from tblResult; delete from tblTask");
    EXPECT_EQ(task.CmdLtr(&explorer, "x"), "Cannot start live tracking. There is no task.");
}

TEST_F(LatestTaskTest, OnlineKey)
{
    CDBTask task(file.db.get());
    // A letter, an empty text, a minus sign and a number beyond the 32-bit range are all refused.
    for (const char* text : {"4a", "", "-4", "99999999999"})
        EXPECT_EQ(task.CmdTek(text), "TEK format: tek <tek>?") << text;
    EXPECT_EQ(task.CmdTek("42"), "B. " + COleDateTime(46217.4).Format("%a %d %b %y") + ": EK set to 42");
    EXPECT_EQ(TaskRow("tasEk"), "42");
    file.Exec("delete from tblTask");
    EXPECT_EQ(task.CmdTek("42"), "Cannot get Task EK. There is no task.");
}

}  // namespace
