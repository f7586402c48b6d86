// The download form's check-in desk on a competition open in the window, with the port
// monitor's reports and the scanners' codes played by the test: the checked-in mark and its
// retries, the live-track verdicts, the modes of new and repeated reports, and scanned trackers;
// and the values queued to the form's thread.
#include "aerotally/ui/instruments/CheckInDesk.h"

#include <gtest/gtest.h>

#include <QThread>

#include <fstream>
#include <sstream>
#include <thread>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/instruments/QueuedCheckIn.h"
#include "file/Log.h"
#include "ui/FlightFixture.h"

namespace {

// Takes the form's place: it keeps, in order of arrival, what the desk passes on through
// CheckInRows for scanned codes. The verdicts of port reports are read from what Report returns
// instead.
class RecordingRows : public CheckInRows {
public:
    void ShowCheckIn(int row, const RowCheckIn& values) override { shown.emplace_back(row, values); }
    void StartRow(int row) override { started.push_back(row); }

    std::vector<std::pair<int, RowCheckIn>> shown;
    std::vector<int> started;
};

// Results 1 to 5 of pilots 1 to 5 ("0001. P Pilot1" ..): a good live track, a blocked one, one of low
// quality, none, and a good one on tracker 5005.
class CheckInDeskTest : public FlightFixture {
protected:
    // The pilots come first, since the updates need their results to exist; result 4 gets no
    // update and so stays without a live track. The trigger is created after the updates, so the
    // flags set here for results 2 and 3 leave no row in FlagWrites. The tree is rebuilt last,
    // once the data its nodes show is complete.
    CheckInDeskTest()
    {
        for (int pilot = 1; pilot <= 5; ++pilot)
            AddPilot(pilot);
        Db().ExecuteScript("update tblEvent set evtCheckLT=1;"
                           "update tblResult set resLiveType=9, resTracker=5001 where resPk=1;"
                           "update tblResult set resLiveType=4, resFlags=32, resTracker=42 where resPk=2;"
                           "update tblResult set resLiveType=3, resFlags=1024 where resPk=3;"
                           "update tblResult set resLiveType=5, resTracker=5005 where resPk=5;"
                           "create table FlagWrites (resPk int);"
                           "create trigger CountFlagWrites after update of resFlags on tblResult "
                           "begin insert into FlagWrites values (new.resPk); end;");
        frame.RebuildTree();
        rows->SetKeys(kEvent, kTask);
    }
    bool CheckedIn(int result)
    {
        return (Number(text::Format("select resFlags from tblResult where resPk=%d", result)) &
                ResultFlag::kGotTracker) != 0;
    }
    // Counts writes, not changes: the trigger fires for each update that names resFlags, even one
    // that stores the value already there.
    long long FlagWrites(int result)
    {
        return Number(text::Format("select count(*) from FlagWrites where resPk=%d", result));
    }

    // Declared before the desk, which is built from both; members are initialised in the order of
    // their declaration.
    std::shared_ptr<PortRowTable> rows = std::make_shared<PortRowTable>();
    std::shared_ptr<RecordingRows> form = std::make_shared<RecordingRows>();
    CheckInDesk desk{doc, rows, form};
};

TEST_F(CheckInDeskTest, EveryReportedPilotGetsTheVerdictOnlyTrackersAreCheckedIn)
{
    // The key's size is the result and its sign tells how the pilot was found, negative by
    // tracker. So -2 is result 2, checked in although its live track is blocked, while 5 has a
    // good live track but is not checked in. Tracker mode needs both a negative key and a good
    // live track; the mode choice is locked only where there is no live track.
    struct Case {
        int key;
        const char* verdict;
        RowMode mode;
        bool modeEnabled;
    };
    const Case cases[] = {
        {-1, "Live Track OK", RowMode::Tracker, true},         {5, "Live Track OK", RowMode::Instrument, true},
        {-2, "Live Track BLOCKED", RowMode::Instrument, true}, {3, "Low Quality Live Track", RowMode::Instrument, true},
        {-4, "No Live Track", RowMode::Instrument, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int result = std::abs(c.key);
        // Each case takes a row of its own, so that none is treated as a repeat on a row already
        // in use.
        const RowCheckIn values = desk.Report(row++, "Flymaster", RowLamp::Cyan, RowConnection::Connected, c.key);
        EXPECT_EQ(values.text, std::string("Flymaster - ") + c.verdict);
        EXPECT_EQ(values.lamp, RowLamp::Cyan);
        EXPECT_EQ(values.resultKey, result);
        EXPECT_EQ(values.goodLiveTrack, std::string(c.verdict) == "Live Track OK");
        EXPECT_EQ(values.mode, c.mode);
        EXPECT_EQ(values.modeEnabled, c.modeEnabled);
        EXPECT_EQ(values.buttonEnabled, true);
        EXPECT_TRUE(values.disableView);
        EXPECT_EQ(CheckedIn(result), c.key < 0);
    }
}

// The first of four equal reports writes the flag and the other three write nothing, hence one row
// in FlagWrites.
TEST_F(CheckInDeskTest, ACheckedInPilotIsMarkedOnceAndItsPilotInTaskNodeFollows)
{
    // Looks the node up again at each call, so the wait below sees the current image. The check
    // before the reports makes sure that the mark was not already there.
    const auto image = [&] { return Node(explorer::kPilotInTask, 1)->image; };
    ASSERT_NE(image(), explorer::image::WarningMark);
    for (int report = 0; report < 4; ++report)
        desk.Report(0, "Flymaster", RowLamp::Cyan, RowConnection::Connected, -1);
    EXPECT_TRUE(CheckedIn(1));
    EXPECT_EQ(FlagWrites(1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return image() == explorer::image::WarningMark; }));
}

TEST_F(CheckInDeskTest, ARepeatedReportKeepsTheOperatorsChoiceANewOneResetsTheRow)
{
    const RowCheckIn first = desk.Report(0, "Flymaster", RowLamp::Cyan, RowConnection::Connected, -1);
    EXPECT_EQ(first.mode, RowMode::Tracker);

    // The repeat brings its text again but no mode or enabling, so the form has nothing to
    // overwrite the operator's setting with. The report after it, with key 1 in place of -1,
    // brings no mode either.
    const RowCheckIn again = desk.Report(0, "Flymaster", RowLamp::Cyan, RowConnection::Connected, -1);
    EXPECT_EQ(again.text, "Flymaster - Live Track OK");
    EXPECT_FALSE(again.mode || again.modeEnabled || again.buttonEnabled || again.disableView);

    // The same pilot found another way is a new report.
    EXPECT_FALSE(desk.Report(0, "Flymaster", RowLamp::Cyan, RowConnection::Connected, 1).mode);
    // Key 0 stands for no pilot: the text passes through without a verdict, and the row goes back
    // to instrument mode with the choice locked and the button usable.
    const RowCheckIn gone = desk.Report(0, "Not connected", RowLamp::Grey, RowConnection::None, 0);
    EXPECT_EQ(gone.text, "Not connected");
    EXPECT_EQ(gone.lamp, RowLamp::Grey);
    EXPECT_EQ(gone.resultKey, 0);
    EXPECT_EQ(gone.mode, RowMode::Instrument);
    EXPECT_EQ(gone.modeEnabled, false);
    EXPECT_EQ(gone.buttonEnabled, true);
}

// Each code goes through its leading number to the result with that resTracker: "0042x" gives 42
// and so result 2, while "U1F" gives 0, which no result has. All four rows are shown, but only row
// 3 is started.
TEST_F(CheckInDeskTest, ScannedTrackersAreCheckedInAndOnlyGoodLiveTracksAccepted)
{
    desk.RowMessage(2, "0042x");
    desk.RowMessage(3, "5005\r\n");
    desk.RowMessage(4, "77");
    desk.RowMessage(5, "U1F");
    ASSERT_EQ(form->shown.size(), 4u);
    EXPECT_EQ(form->started, std::vector<int>{3});

    const auto& [blockedRow, blocked] = form->shown[0];
    EXPECT_EQ(blockedRow, 2);
    EXPECT_EQ(blocked.text, "Tracker 42: 0002. P Pilot2 - Live Track BLOCKED");
    EXPECT_EQ(blocked.lamp, RowLamp::Amber);
    EXPECT_EQ(blocked.resultKey, 2);
    // A scanned tracker keeps tracker mode even when its live track is blocked, whereas a port
    // report of the same pilot falls back to instrument mode.
    EXPECT_EQ(blocked.mode, RowMode::Tracker);
    EXPECT_TRUE(rows->IsHeld(2));
    EXPECT_TRUE(CheckedIn(2));

    const RowCheckIn& good = form->shown[1].second;
    EXPECT_EQ(good.text, "Tracker 5005: 0005. P Pilot5 - Live Track OK");
    EXPECT_EQ(good.lamp, RowLamp::Cyan);
    EXPECT_EQ(good.mode, RowMode::Tracker);
    EXPECT_TRUE(CheckedIn(5));

    EXPECT_EQ(form->shown[2].second.text, "ERROR: Tracker 77 not found in database.");
    EXPECT_EQ(form->shown[3].second.text, "ERROR: Tracker 0 not found in database.");
    // These are places in the shown list; the messages began at row 2, so place 2 is row 4 and
    // place 3 is row 5.
    for (int unknown : {2, 3}) {
        EXPECT_EQ(form->shown[unknown].second.lamp, RowLamp::Red);
        EXPECT_FALSE(form->shown[unknown].second.resultKey);
        EXPECT_FALSE(rows->IsHeld(unknown + 2));
    }
    // Scanner rows never take the operator's input.
    for (const auto& [row, values] : form->shown) {
        EXPECT_EQ(values.modeEnabled, false) << row;
        EXPECT_EQ(values.buttonEnabled, false) << row;
    }
}

TEST_F(CheckInDeskTest, TheTrackerNumberIsTheCodesLeadingNumber)
{
    // Leading blanks and zeros are skipped and whatever follows the digits is ignored. A code that
    // does not begin with a number, an empty one and one too large for an int all give 0.
    const std::pair<const char*, int> cases[] = {{"0042x", 42}, {" 17\r\n", 17}, {"5001", 5001},
                                                 {"x12", 0},    {"", 0},         {"99999999999999", 0}};
    for (const auto& [code, number] : cases)
        EXPECT_EQ(CheckInDesk::TrackerNumber(code), number) << code;
}

TEST_F(CheckInDeskTest, ACheckInThatCannotBeWrittenIsTriedTwiceAndLogged)
{
    const programlog::FolderScope log(dir / "log");
    // Aborts each later update of resFlags while reading still works, so the verdict is unaffected
    // and only the mark is missing.
    Db().ExecuteScript("create trigger NoFlagWrites before update of resFlags on tblResult "
                       "begin select raise(abort, 'read-only'); end;");
    const RowCheckIn values = desk.Report(0, "Flymaster", RowLamp::Cyan, RowConnection::Connected, -1);
    EXPECT_EQ(values.text, "Flymaster - Live Track OK");
    EXPECT_FALSE(CheckedIn(1));

    std::ostringstream contents;
    contents << std::ifstream(programlog::FilePath()).rdbuf();
    const std::string logged = contents.str();
    // The second search starts where the first message was found, so "giving up" must come after
    // "retrying".
    const auto retry = logged.find("Update failed for result#1 - retrying\r\n");
    ASSERT_NE(retry, std::string::npos) << logged;
    EXPECT_NE(logged.find("Update failed for result#1 - giving up\r\n", retry), std::string::npos) << logged;

    // Both tries let go of the record lock.
    bool free = false;
    // Tried from another thread, because a mutex may let the thread that already holds it lock it
    // again, which would hide a lock left behind. Lock(0) does not wait, and the join makes the
    // answer ready to read.
    std::thread([&] {
        CMutex& lock = doc.Locks().record;
        free = lock.Lock(0);
        if (free)
            lock.Unlock();
    }).join();
    EXPECT_TRUE(free);
}

}  // namespace

namespace {

// A form that notes on which thread the desk's values arrive.
class NotingForm : public QObject {
public:
    void ShowCheckIn(int row, const RowCheckIn& values) { noted.push_back({row, values.text, OnOwnThread()}); }
    void StartPort(int row) { noted.push_back({row, "start", OnOwnThread()}); }
    // A QObject belongs to the thread it was created on, here the test's, unless it is moved.
    bool OnOwnThread() const { return QThread::currentThread() == thread(); }

    struct Note {
        int row;
        std::string what;
        bool ownThread;
        bool operator==(const Note&) const = default;
    };
    // Needs no lock as long as the queue calls the form on its own thread only, which is what the
    // test checks.
    std::vector<Note> noted;
};

TEST(QueuedCheckInTest, TheMonitorsValuesReachTheFormOnItsThreadUntilItDisconnects)
{
    TestApp();
    NotingForm form;
    QueuedCheckIn<NotingForm> queue(form);
    RowCheckIn values;
    values.text = "Tracker 42";
    // The join ends both calls before the list is checked: it is still empty, so the calls were
    // queued and not run on the caller's thread. The wait then runs the event loop, which delivers
    // them in the order they were made.
    std::thread([&] {
        queue.ShowCheckIn(2, values);
        queue.StartRow(2);
    }).join();
    EXPECT_TRUE(form.noted.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.noted.size() == 2; }));
    EXPECT_EQ(form.noted, (std::vector<NotingForm::Note>{{2, "Tracker 42", true}, {2, "start", true}}));

    queue.Disconnect();
    queue.StartRow(4);
    // Gives the event loop time to deliver the start of row 4, had it been queued; the count
    // staying at 2 shows that it was dropped.
    QTest::qWait(50);
    EXPECT_EQ(form.noted.size(), 2u);
}

}  // namespace
