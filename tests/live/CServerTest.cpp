/*
 * Runs a test server on its own thread and checks how it cycles, counts down, takes the download
 * locks and ends. A callback given to MakeServer runs inside the cycle and ends the run through
 * EndRun or an exception; one test passes none and stops the server from outside. EndRun(false)
 * leaves the worker registered, while EndRun(true) has it removed. The test thread waits for a
 * trace line or for the thread's end before it checks the server's state.
 */
#include <algorithm>

#include "ProcessFixture.h"
#include "file/FileException.h"

namespace {

class ServerTest : public ProcessTest {};

}  // namespace

TEST_F(ServerTest, CountsTheIntervalDownInSecondsBetweenCycles)
{
    struct Case {
        int interval;
        std::vector<std::string> events;
        double seconds;
    };
    // Three cycles have two countdowns between them. With an interval of 2 each shows 2, 1, 0 and
    // takes 2 seconds, so the run takes 4.0; showing the 0 adds no time.
    const Case cases[] = {
        // An interval of 0 shows the countdown once and cycles again at once.
        {0, {"state 1", "state 1", "countdown 0", "countdown 0", "state 2"}, 0.0},
        {2,
         {"state 1", "state 1", "countdown 2", "countdown 1", "countdown 0", "countdown 2", "countdown 1",
          "countdown 0", "state 2"},
         4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        const double start = clock.Steady();
        auto observer = std::make_shared<RecordingObserver>(ProcessSettings{0, 0, c.interval});
        auto server = StartProcess(MakeServer(
            c.interval,
            [](auto& s) {
                // The counter already includes the running cycle, so the run ends in the third one
                // and no third countdown follows.
                if (s.cycles == 3)
                    s.EndRun(false);
            },
            observer));
        ASSERT_TRUE(WaitForThreadEnd());
        EXPECT_EQ(server->cycles, 3);
        EXPECT_EQ(observer->Events(), c.events);
        EXPECT_DOUBLE_EQ(clock.Steady() - start, c.seconds);
        EXPECT_EQ(doc.Workers().Get(WorkerKind::SmsServer), server);  // paused, kept
        // The thread has already ended, so freeing removes the worker at once.
        doc.FreeProcess(WorkerKind::SmsServer, true);
        EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
    }
}

TEST_F(ServerTest, WaitsForEachBusyDownloadLockInTurn)
{
    // The server takes the locks in ascending order, so it must block on 3 and reach 9 only after
    // row3 is released. Holding both from the start makes each wait visible in the trace.
    HeldLock row3(doc.Locks().dnl[3]);
    HeldLock row9(doc.Locks().dnl[9]);
    auto server = StartProcess(MakeServer(0, [](auto& s) { s.EndRun(true); }));

    ASSERT_TRUE(WaitUntil([this] { return Traced("CTestServer: Getting DNL Lock (0) {3,"); }));
    EXPECT_EQ(server->cycles, 0);
    row3.Release();
    ASSERT_TRUE(WaitUntil([this] { return Traced("CTestServer: Getting DNL Lock (0) {9,"); }));
    EXPECT_EQ(server->cycles, 0);
    row9.Release();

    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 1);
    EXPECT_TRUE(Traced("CTestServer: Acquired DNL Lock (ALL)"));
    EXPECT_TRUE(Traced("CTestServer: Releasing DNL Lock (ALL) {9,"));
    EXPECT_TRUE(AllDownloadLocksFree());
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
}

TEST_F(ServerTest, StopIsNoticedOnceTheAwaitedLockIsFreeAndTheCycleSkipped)
{
    HeldLock row0(doc.Locks().dnl[0]);
    auto server = StartProcess(MakeServer(0, {}));
    ASSERT_TRUE(WaitUntil([this] { return Traced("CTestServer: Getting DNL Lock (0) {0,"); }));

    // The thread is still blocked on lock 0, so this call can only mark the server as stopped. The
    // entry goes when the thread wakes, sees the stop and ends without a cycle.
    doc.FreeProcess(WorkerKind::SmsServer, true);
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::SmsServer));  // its thread frees it
    row0.Release();

    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->cycles, 0);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(AllDownloadLocksFree());
}

TEST_F(ServerTest, ExceptionEndsTheServerWithTheRedLightAndItsLocksFree)
{
    auto observer = std::make_shared<RecordingObserver>(ProcessSettings{0, 0, 20});
    auto server = StartProcess(MakeServer(
        20, [](auto&) { throw FileException("Cannot open smsin1.txt", 0); }, observer));

    ASSERT_TRUE(WaitForThreadEnd());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot open smsin1.txt");
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Error);
    EXPECT_EQ(server->StatusText(), "Exception: 'Cannot open smsin1.txt'.");
    EXPECT_EQ(observer->Events(), (std::vector<std::string>{"state 1", "state 1",
                                                            "log 3 Exception: 'Cannot open smsin1.txt'.", "state 3"}));
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::SmsServer));
    EXPECT_TRUE(AllDownloadLocksFree());
}

TEST_F(ServerTest, LogRowsGoToTheTaskLogAndOnTopOfTheFormList)
{
    auto observer = std::make_shared<RecordingObserver>(ProcessSettings{4, 0, 20});
    auto server = StartProcess(MakeServer(
        20,
        [](auto& s) {
            // The first cell is passed empty and read back with the length of a date and time, so
            // the stamp is added when the row is written.
            s.LogToDocument({"", "+4470000", "Processing SMS from: +4470000"}, "smsserve.log");
            s.EndRun(true);
        },
        observer));
    ASSERT_TRUE(WaitForThreadEnd());

    const LogFile::Rows log = doc.ReadLog(4, 0, "smsserve.log");
    ASSERT_EQ(log.rows.size(), 1u);
    ASSERT_EQ(log.rows[0].size(), 3u);
    EXPECT_EQ(log.rows[0][0].size(), std::string("14/07/26 10:00:00").size());
    EXPECT_EQ(log.rows[0][2], "Processing SMS from: +4470000");
    // Kept in one variable so that both iterators given to find belong to the same vector.
    const auto events = observer->Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "row Processing SMS from: +4470000"), events.end());
}
