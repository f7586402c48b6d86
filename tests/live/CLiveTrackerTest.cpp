// The live-tracking server against recorded replies of a tracking service on 127.0.0.1: the
// requests it makes, the dispatch of reply lines, the positions and fixes it takes or refuses,
// the simulation clock, the live results and the feeds.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "aerotally/live/CLiveTracker.h"
#include "file/Colour.h"
#include "file/KmlDoc.h"
#include "geodesy/LatLong.h"
#include "live/ProcessFixture.h"
#include "support/LiveCompetition.h"
#include "support/TestServer.h"

namespace {

// What the tracker hands the live-page writers.
class RecordingFeeds : public LiveFeeds {
public:
    // Keeps only the texts of the latest call but counts the calls, so a test can tell a rewritten
    // board from one held back.
    bool WriteLiveFeed(const PassedTask&, const PilotTrackTexts& texts, int) override
    {
        lastTexts = texts;
        ++feeds;
        return true;
    }
    bool WriteLiveKml(const KmlDoc&, std::string_view name) override
    {
        kml.emplace_back(name);
        return true;
    }
    // The name comes first, then a blank and the text, so that one prefix comparison checks both
    // the file and the start of its content.
    bool WriteAscii(std::string_view text, std::string_view name) override
    {
        ascii.emplace_back(std::string(name) + " " + std::string(text));
        return true;
    }

    // Keyed by pilot key, not by position in a list.
    PilotTrackTexts lastTexts;
    int feeds = 0;
    std::vector<std::string> ascii;
    std::vector<std::string> kml;
};

// Inherits the constructors and makes Cycle public, so that a test can run single cycles on its
// own thread and look at the state between them.
class TestTracker : public CLiveTracker {
public:
    using CLiveTracker::CLiveTracker;
    using CLiveTracker::Cycle;
};

// The live competition of its support header on the document.
class LiveTrackerTest : public ProcessTest {
protected:
    // The base class has to set up first, because Exec needs the document's database. The test
    // server is a member and therefore exists by now, so its address can go into the competition's
    // rows.
    void SetUp() override
    {
        ProcessTest::SetUp();
        Exec(live_competition::Sql(server.Address()));
    }
    void Exec(const std::string& sql) { doc.GetDatabase()->ExecuteScript(sql); }
    // Takes the first column of the first row. No row gives -1, which keeps a missing record apart
    // from a count of 0.
    long long Number(const std::string& sql)
    {
        auto rows = doc.GetDatabase()->Query(sql);
        return rows->Next() ? rows->Get(0).AsInt() : -1;
    }
    // The application clock in seconds since 1970.
    static long long AppSeconds() { return std::llround(GetApp().GetNow().ToUnixTime()); }
    // The file name matches the request path: "sim" answers /sim, "track" answers /track. A reply
    // stays in force until the next call for the same name replaces it.
    void Reply(const std::string& name, const std::string& body) { WriteFileBytes(replies / name, body); }
    // Gives the requests in the order they were logged. If there is no log yet, the stream fails
    // to open and the list is empty, which is what the tests for "no request" rely on.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> lines;
        std::ifstream log(replies / "requests.log");
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }
    // The tracker takes ownership of the recorder, and feeds is only a view of it: it is valid
    // while that tracker lives and points to the newest one after each call. Start runs here, so a
    // prompt's answer must be set before the call and an abort checked after it.
    std::shared_ptr<TestTracker> MakeTracker(LiveTrackStart start = {live_competition::kTask, 0, false})
    {
        auto ownFeeds = std::make_unique<RecordingFeeds>();
        feeds = ownFeeds.get();
        auto tracker = std::make_shared<TestTracker>(doc, observer, start, std::move(ownFeeds));
        tracker->Start();
        return tracker;
    }
    // Searches everything the fixture's observer has heard in this test, including reports of
    // trackers made earlier in it.
    bool Reported(std::string_view part) const
    {
        for (const std::string& event : observer->Events())
            if (event.find(part) != std::string::npos)
                return true;
        return false;
    }
    // '?' stands for a pilot without a state, which differs from status 0, a pilot that no reply
    // line has named yet.
    char Status(const CLiveTracker& tracker, int pilotKey) const
    {
        const auto* state = tracker.FindState(pilotKey);
        return state != nullptr ? state->status : '?';
    }

    // Declared before the server, which is handed this folder; destruction runs the other way, so
    // the server is gone before its folder is removed.
    TempDir replies;
    TestServer server{"http_server.py", {replies.Path().string()}};
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    RecordingFeeds* feeds = nullptr;
};

TEST_F(LiveTrackerTest, RequestCarriesDateEncodedIdentifierPilotsAndStamp)
{
    ASSERT_NE(server.Port(), 0);
    Reply("sim", "R0,0,0,0,0\n");
    Reply("track", "Q\n");
    Reply("pos", "");
    auto tracker = MakeTracker();
    ASSERT_FALSE(tracker->AbortRequested());
    // The identifier is "a b&c". Its blank and ampersand must be encoded, or the part after the
    // ampersand would read as a parameter of its own. The pilots and the time stamp are not part
    // of this base query; the cycle appends them.
    EXPECT_EQ(tracker->TrackQuery(), "/track?date=26-07-14&id=a%20b%26c");
    tracker->Cycle();  // no tracklogs: every pilot is queried from the window's opening on
    EXPECT_TRUE(Reported("No tracklog"));
    const long long now = AppSeconds();
    const long long since = live_competition::Unix(8, 0);  // window open - 1 h
    const auto requests = Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], text::Format("/sim?date=26-07-14&ts=%d", now));
    // The simulation request goes out first, as it may change the clock that the later ones use.
    // Each pilot number is padded to four digits and carries the time from which fixes are wanted;
    // the doubled percent signs give single ones after formatting.
    EXPECT_EQ(requests[1], text::Format("/track?date=26-07-14&id=a%%20b%%26c&P0012=%d&P0013=%d&P0014=%d&ts=%d", since,
                                        since, since, now));
}

TEST_F(LiveTrackerTest, StartWritesTheTaskFeedsAndKeepsTheirStamp)
{
    auto tracker = MakeTracker();
    ASSERT_EQ(feeds->ascii.size(), 2u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(feeds->ascii[0].rfind("feed_task.json [\"2026-07-14\",\"Day\"", 0), 0u) << feeds->ascii[0];
    // The pair is the start stamp and the time of the last update, which is 0 until a cycle has
    // written one.
    EXPECT_EQ(feeds->ascii[1], text::Format("feed_upd.json [%d,0]\r\n", AppSeconds()));
    EXPECT_EQ(tracker->StartStamp(), AppSeconds());
    EXPECT_EQ(feeds->kml, (std::vector<std::string>{KmlDoc::GetFeedTaskName(false), KmlDoc::GetFeedLiveName(false),
                                                    KmlDoc::GetLiveName(false)}));
}

// Without feeds of its own the tracker publishes into the competition's live folder.
TEST_F(LiveTrackerTest, DocumentFeedsSaveTheTaskKmlInTheHtmlFolder)
{
    const std::string taskKml = doc.BuildPath(0, 0, KmlDoc::GetFeedTaskName(false), "html");
    // Makes sure that the file found below can only come from Start.
    ASSERT_FALSE(std::filesystem::exists(taskKml));
    CLiveTracker tracker(doc, observer, {live_competition::kTask, 0, false});
    tracker.Start();
    ASSERT_FALSE(tracker.AbortRequested());
    EXPECT_TRUE(std::filesystem::exists(taskKml)) << taskKml;
    EXPECT_GT(tracker.StartStamp(), 0);
}

// Nothing to ask counts as success: the empty path returns true before the message is logged and
// before a connection is made.
TEST_F(LiveTrackerTest, EmptyQueryMakesNoRequestAndSucceeds)
{
    auto tracker = MakeTracker();
    EXPECT_TRUE(
        tracker->QueryServer("", "Querying server...", live_competition::At(10, 0), CLiveTracker::Reply::Track));
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(Reported("Querying server..."));
}

TEST_F(LiveTrackerTest, DispatchesTrackReplyLines)
{
    // One reply with the expected return value, the status of pilot 1 afterwards, and a part of
    // the report, or null where none is checked.
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        char status1;  // pilot 1 (number 12)
        const char* report;
    };
    const std::string fix = live_competition::Fix(live_competition::Unix(9, 50), 0);
    // A P or S line chooses the pilot for the lines after it. The reading succeeds once a known
    // pilot has been named, even if other lines were refused: the fix before P12 is reported and
    // the reply still counts. P99 alone names nobody and fails. After Q or E the F is no longer
    // read, so the status stays P.
    const Case cases[] = {
        {"pilot then status", "P12\nF\n", true, 'F', nullptr},
        {"S line is a pilot line", "S12,x\n", true, 'P', nullptr},
        {"fix", "P12\n" + fix + "\n", true, 'T', nullptr},
        {"Q ends the reading", "P12\nQ\nF\n", true, 'P', nullptr},
        {"E fails at once", "P12\nE bad key\nF\n", false, 'P', "Error: 'E bad key'."},
        {"line before a pilot", fix + "\nP12\n", true, 'P', "' before 'P'"},
        {"unknown pilot", "P99\nF\n", false, 0, "No response from server."},
        {"undocumented letter", "P12\nZ what\n", true, 'P', "Unknown line: 'Z what'"},
        {"R line in a track reply", "R0,0,60,0,0\n", false, 0, "No response from server."},
    };
    // A new tracker for each case, so that no status is carried over from the case before.
    for (const Case& c : cases) {
        auto tracker = MakeTracker();
        Reply("track", c.reply);
        EXPECT_EQ(tracker->QueryServer("/track?x=1", "Querying server...", live_competition::At(10, 0),
                                       CLiveTracker::Reply::Track),
                  c.ok)
            << c.what;
        EXPECT_EQ(Status(*tracker, 1), c.status1) << c.what;
        if (c.report) {
            EXPECT_TRUE(Reported(c.report)) << c.what;
        }
        // An R line counts only in a simulation reply; in a track reply it must leave the clock
        // alone.
        EXPECT_FALSE(GetApp().Clock().IsSimulated()) << c.what;
    }
}

TEST_F(LiveTrackerTest, FailedRequestsFailTheCycleAndKeepTheFixes)
{
    auto tracker = MakeTracker();
    // One good fix is taken first, so that there is something a failed request could lose.
    Reply("track", "P12\n" + live_competition::Fix(live_competition::Unix(9, 50), 0) + "\n");
    ASSERT_TRUE(tracker->QueryServer("/track?a=1", "q", live_competition::At(10, 0), CLiveTracker::Reply::Track));
    // The reply opens with a known pilot and would be accepted for its content, so only its size
    // can make the request fail.
    Reply("big", "P12\n" + std::string(5000, 'F') + "\n");
    tracker->SetRequestLimits({5, 1, 1000});
    // No reply file exists for "missing", so that request has nothing to deliver.
    for (const char* path : {"/missing?a=1", "/stall?a=1", "/big?a=1"}) {
        EXPECT_FALSE(tracker->QueryServer(path, "q", live_competition::At(10, 0), CLiveTracker::Reply::Track)) << path;
        // A failed request must leave the earlier fix in place, or one bad cycle would cost the
        // pilot the track so far.
        EXPECT_EQ(tracker->FindState(1)->sets[0].flight.GetCount(), 1) << path;
    }
    EXPECT_TRUE(Reported("ERROR: Request failed."));

    // Changed before the second tracker is made, so that it starts with the new address, where the
    // connection is expected to fail.
    Exec("update tblCompetition set comTrkServer='127.0.0.1:1'");
    auto refused = MakeTracker();
    EXPECT_FALSE(refused->QueryServer("/track?a=1", "q", live_competition::At(10, 0), CLiveTracker::Reply::Track));
}

TEST_F(LiveTrackerTest, PositionsAreCheckedAndTakenInOrder)
{
    auto tracker = MakeTracker();
    // The first column is the device: 5001 belongs to pilot 1 and 5002 to pilot 2. Lines are
    // judged one at a time, so the valid 5002 line is still taken after two refused ones, and the
    // reply as a whole succeeds.
    Reply("pos", "5001,0,a,b,-45.5,-6.25,0,1200,1000,90,2026-07-14 09:50:00,rest\n"
                 "5001,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:50:00,rest\n"  // same time: dropped
                 "5001,0,a,b,45.5,6.25,0,100,1000,2026-07-14 09:51:00,rest\n"     // a field missing
                 "5001,0,a,b,95.5,6.25,0,100,1000,90,2026-07-14 09:52:00,rest\n"  // latitude out of range
                 "5002,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:53:00,rest\n"
                 "5999,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:53:00,rest\n");  // nobody's
    ASSERT_TRUE(tracker->QueryServer("/pos?a=1", "p", live_competition::At(10, 0), CLiveTracker::Reply::Positions));
    // Positions go into sets[1], apart from the fixes of the track replies in sets[0].
    const Flight& first = tracker->FindState(1)->sets[1].flight;
    ASSERT_EQ(first.GetCount(), 1);
    const TrackPoint& fix = *first.GetHead();
    EXPECT_NEAR(fix.GetPosition().ToDegrees().lat, -45.5, 1e-9);
    EXPECT_NEAR(fix.GetPosition().ToDegrees().lon, -6.25, 1e-9);
    // The line gives 1200 m above ground at an altitude of 1000 m, which would put the ground at
    // -200 m; it is held at 0.
    EXPECT_EQ(fix.m_GroundAltitude, 0);  // height above ground over the altitude
    EXPECT_EQ(fix.GetAlt(), 1000);
    EXPECT_EQ(tracker->FindState(2)->sets[1].flight.GetCount(), 1);
    EXPECT_TRUE(Reported("Invalid position: '5001,0,a,b,45.5,6.25,0,100,1000,2026-07-14 09:51:00,rest'"));
    EXPECT_TRUE(Reported("Invalid position: '5001,0,a,b,95.5"));
}

TEST_F(LiveTrackerTest, MalformedFixLinesAreRefusedAndCallsAreStored)
{
    auto tracker = MakeTracker();
    // In turn: no fields, a zero time, one field too few, a latitude over 90, an altitude that is
    // no number, and a 7 in the sixth field. Each has to be reported with its full text.
    const std::string refused[] = {"T",
                                   "T0,0,0,0,0,0,0,0,0",
                                   text::Format("T%d,45.1,6.1,1000,1000,0,0,0", live_competition::Unix(9, 40)),
                                   text::Format("T%d,91,6.1,1000,1000,0,0,0,400", live_competition::Unix(9, 40)),
                                   text::Format("T%d,45.1,6.1,1000,abc,0,0,0,400", live_competition::Unix(9, 40)),
                                   text::Format("T%d,45.1,6.1,1000,1000,7,0,0,400", live_competition::Unix(9, 40))};
    // The first fix carries a call as its last argument. The second has the same time but lies 100
    // m away, and is dropped because the time is already held.
    std::string reply = "P12\n" + live_competition::Fix(live_competition::Unix(9, 50), 0, 1500, 1) + "\n" +
                        live_competition::Fix(live_competition::Unix(9, 50), 100) + "\n";
    for (const std::string& line : refused)
        reply += line + "\n";
    // Both lines are well formed and still not taken: 9:45 lies before the held 9:50, and 10:05
    // lies after the limit of 10:00 passed to the query.
    reply += live_competition::Fix(live_competition::Unix(9, 45), 0) + "\n" +
             live_competition::Fix(live_competition::Unix(10, 5), 0) + "\n";  // earlier than held; after the limit
    Reply("track", reply);
    ASSERT_TRUE(tracker->QueryServer("/track?a=1", "q", live_competition::At(10, 0), CLiveTracker::Reply::Track));
    EXPECT_EQ(tracker->FindState(1)->sets[0].flight.GetCount(), 1);
    for (const std::string& line : refused)
        EXPECT_TRUE(Reported("Invalid fix: '" + line + "'")) << line;
    EXPECT_EQ(Number("select count(*) from tblLevelCall"), 1);
    // The call sent as 1 is stored as level 3.
    EXPECT_EQ(Number("select lvlLevel from tblLevelCall where resPk=11"), 3);
    auto call = doc.GetDatabase()->Query("select lvlTime, lvlGpsAlt from tblLevelCall");
    ASSERT_TRUE(call->Next());
    // The times are in days, so the tolerance of 1e-6 is just under a tenth of a second.
    EXPECT_NEAR(call->Get(0).AsDouble(), live_competition::At(9, 50).GetValue(), 1e-6);
    EXPECT_EQ(call->Get(1).AsInt(), 1500);
}

TEST_F(LiveTrackerTest, SimulationLineSetsTheApplicationClock)
{
    auto tracker = MakeTracker();
    const double now = GetTimeNow();
    // The line ties 9:00 in the simulation to the present moment and sets a rate of 60.
    Reply("sim", text::Format("R,%d,%d,60,0,0\n", live_competition::Unix(9, 0), static_cast<long long>(now)));
    ASSERT_TRUE(tracker->QueryServer("/sim?a=1", "s", COleDateTime(0.0), CLiveTracker::Reply::Simulation));
    clock.Advance(10);
    // Ten real seconds at a rate of 60 are 600 simulated ones, so 9:00 has become 9:10.
    EXPECT_NEAR((GetApp().GetNow() - live_competition::At(9, 10)).GetTotalSeconds(), 0.0, 0.001);
    Reply("sim", "R0,0,0,0,0\n");
    ASSERT_TRUE(tracker->QueryServer("/sim?a=1", "s", COleDateTime(0.0), CLiveTracker::Reply::Simulation));
    EXPECT_FALSE(GetApp().Clock().IsSimulated());
    // The second line has too few fields, so the whole reply fails and the application stays on
    // real time.
    Reply("sim", "R0,0,5000,0,0\nR1,2\n");
    EXPECT_FALSE(tracker->QueryServer("/sim?a=1", "s", COleDateTime(0.0), CLiveTracker::Reply::Simulation));
    EXPECT_TRUE(Reported("Invalid simulation: 'R1,2'"));
    EXPECT_FALSE(GetApp().Clock().IsSimulated());
}

TEST_F(LiveTrackerTest, CyclesValidateWriteFeedsAndTrackHighKeys)
{
    auto tracker = MakeTracker();
    Reply("sim", "R0,0,0,0,0\n");
    // Pilot 2 gets only a position, while the other two get only track fixes, so the cycle has to
    // handle both kinds.
    Reply("pos", "5002,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:50:00,rest\n");
    std::string reply = "P12\n";
    std::string other = "P14\n";
    // Thirty fixes 20 s apart, from 9:35:00 to 9:44:40. Pilot 12 covers 200 m a step, or 10 m/s,
    // and pilot 14 half of that.
    for (int i = 0; i < 30; ++i) {
        const long long t = live_competition::Unix(9, 35) + 20 * i;
        reply += live_competition::Fix(t, 200.0 * i) + "\n";
        other += live_competition::Fix(t, 100.0 * i) + "\n";
    }
    Reply("track", reply + other);
    ASSERT_TRUE(tracker->Cycle());
    EXPECT_EQ(tracker->FindState(1)->sets[0].flight.GetCount(), 30);
    // Number 14 is the pilot with key 1500. States have to be found by key, since such a key is
    // far beyond the number of pilots.
    EXPECT_EQ(tracker->FindState(1500)->sets[0].flight.GetCount(), 30);
    EXPECT_GT(Number("select resDistance from tblResult where resPk=11"), 0);
    EXPECT_GT(Number("select resDistance from tblResult where resPk=13"), 0);
    EXPECT_EQ(Number("select count(*) from tblTracker where resPk in (11, 13)"), 2);
    ASSERT_EQ(feeds->lastTexts.count(1500), 1u);
    // A pilot without track fixes still has an entry, with an empty list; the single position does
    // not appear in it.
    EXPECT_EQ(feeds->lastTexts.at(2), "[0,[]]");
    EXPECT_EQ(feeds->lastTexts.at(1).rfind(text::Format("[%d,", RainbowColour(0, 33)), 0), 0u);
    // The start stamp stays the same through the run, and only the second number moves on with
    // each update.
    EXPECT_EQ(feeds->ascii.back(), text::Format("feed_upd.json [%d,%d]\r\n", tracker->StartStamp(), AppSeconds()));
    EXPECT_TRUE(Reported("Updated 3 pilots successfully (written to server)."));
    // The fixes came at 1500 m over ground at 400 m, on a track without ground levels.
    const auto rows = doc.ReadLog(1, live_competition::kTask, CLiveTracker::kLogName).rows;
    // The column count is tested first, because shorter rows have no columns 6 and 7 to read.
    const auto row = std::find_if(rows.begin(), rows.end(), [](const std::vector<std::string>& columns) {
        return columns.size() == CLiveTracker::kLogColumns && columns[6] == "Ann Berg" && !columns[7].empty();
    });
    ASSERT_NE(row, rows.end());
    // Without a known ground level the height cannot be given above ground, so the log states it
    // above mean sea level.
    EXPECT_EQ((*row)[7], "1500 m AMSL");
}

// A pilot's result verified under an earlier form of the task would stand on the leader board
// beside live positions of the new form: the board keeps its last form and the log says why,
// while the positions and the update stamp go on.
TEST_F(LiveTrackerTest, AChangedTasksLeaderBoardIsNotRewritten)
{
    auto tracker = MakeTracker();
    // Result 13 belongs to pilot 1500, who sends nothing in this test: one result verified under
    // another form of the task is enough to hold the whole board back.
    Exec("update tblResult set resRealType=4, resVerified='earlier' where resPk=13");
    Reply("sim", "R0,0,0,0,0\n");
    Reply("pos", "5002,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:50:00,rest\n");
    std::string reply = "P12\n";
    for (int i = 0; i < 10; ++i)
        reply += live_competition::Fix(live_competition::Unix(9, 35) + 20 * i, 200.0 * i) + "\n";
    Reply("track", reply);
    const std::string held = "Leader board kept as it was: Task Day changed since its flights were verified";
    // The rows of the log that say it.
    const auto times = [&](const std::string& part) {
        return std::ranges::count_if(observer->Events(),
                                     [&](const std::string& event) { return event.starts_with("row " + part); });
    };
    // Said once however many cycles hold it back; the positions and the stamp are written.
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_TRUE(tracker->Cycle());
    // The cycles above returned true although no board was written: holding it back is not a
    // failure, and the next checks show that the positions and the stamp went out.
    EXPECT_EQ(feeds->feeds, 0);
    EXPECT_EQ(times(held), 1);
    EXPECT_FALSE(Reported("not written to server"));
    EXPECT_EQ(feeds->kml.back(), KmlDoc::GetFeedLiveName(false));
    EXPECT_EQ(feeds->ascii.back(), text::Format("feed_upd.json [%d,%d]\r\n", tracker->StartStamp(), AppSeconds()));

    // Clearing the mark is enough to release the board; resRealType keeps its 4.
    Exec("update tblResult set resVerified=null where resPk=13");
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_TRUE(tracker->Cycle());
    // One board for each of the two cycles since the release, and none made up for the cycles held
    // back.
    EXPECT_EQ(feeds->feeds, 2);
    EXPECT_EQ(times("Leader board written again"), 1);
    EXPECT_EQ(times(held), 1);
}

// Pilot 12 gets its flight in three replies, pilot 13 the same flight in the first one: both end
// with the same live result, and the stored live track holds every fix once.
TEST_F(LiveTrackerTest, ThreeCyclesGiveTheResultOfOne)
{
    Reply("sim", "R0,0,0,0,0\n");
    Reply("pos", "5003,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:50:00,rest\n");
    std::string parts[3], whole;
    // 45 fixes, 20 s and 250 m apart. The division i / 15 puts fixes 0 to 14 in the first part, 15
    // to 29 in the second and 30 to 44 in the third.
    for (int i = 0; i < 45; ++i) {
        const std::string line = live_competition::Fix(live_competition::Unix(9, 35) + 20 * i, 250.0 * i) + "\n";
        parts[i / 15] += line;
        whole += line;
    }
    auto tracker = MakeTracker();
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Each reply replaces the one before, so from the second cycle on the tracker must add the
        // new fixes to those it holds. Pilot 13 gets everything in the first cycle and nothing
        // afterwards.
        Reply("track", "P12\n" + parts[cycle] + (cycle == 0 ? "P13\n" + whole : std::string()));
        ASSERT_TRUE(tracker->Cycle()) << cycle;
    }
    // Joined into one text, so that a single comparison covers all five columns.
    const std::string columns = "resLiveType||','||resFlags||','||resDistance||','||resReached||','||resDistSS";
    auto row = [&](int key) {
        auto rows = doc.GetDatabase()->Query("select " + columns + " from tblResult where resPk=?", {key});
        return rows->Next() ? rows->Get(0).AsText() : std::string();
    };
    EXPECT_EQ(row(11), row(12));
    // Two empty results would be equal as well; this shows that a real distance was scored.
    EXPECT_GT(Number("select resDistance from tblResult where resPk=11"), 5000);

    // A second tracker stands for a restart. Its track reply delivers nothing, so the 45 fixes
    // below can only come from the stored track.
    auto again = MakeTracker();
    Reply("track", "Q\n");
    again->Cycle();
    EXPECT_TRUE(Reported("Loaded tracklog"));
    ASSERT_NE(again->FindState(1), nullptr);
    EXPECT_EQ(again->FindState(1)->sets[0].flight.GetCount(), 45);
    EXPECT_EQ(again->FindState(2)->sets[0].flight.GetCount(), 45);
}

// Pilot 12 flies north and lands: G or L, no longer queried, and the run ends.
TEST_F(LiveTrackerTest, LandedPilotEndsTheRun)
{
    Reply("sim", "R0,0,0,0,0\n");
    Reply("pos", "5001,0,a,b,45.5,6.25,0,100,1000,90,2026-07-14 09:30:00,rest\n");
    std::string reply = "P12\n";
    // A steady glide at 15 m/s that loses 25 m a step, from 1500 m down to 525 m at the last fix.
    for (int i = 0; i < 40; ++i)
        reply += live_competition::Fix(live_competition::Unix(9, 0) + 20 * i, 300.0 * i, 1500 - 25 * i) + "\n";
    // Then 40 fixes at one spot and one height, 12000 m out, spanning 780 s, so that the pilot
    // counts as down.
    for (int i = 40; i < 80; ++i)
        reply += live_competition::Fix(live_competition::Unix(9, 0) + 20 * i, 300.0 * 40, 500) + "\n";
    Reply("track", reply);
    // The run tracks pilot 1 alone, so that one landing leaves nobody to query.
    auto tracker = MakeTracker({live_competition::kTask, 1, false});
    ASSERT_TRUE(tracker->Cycle());
    const char status = Status(*tracker, 1);
    EXPECT_TRUE(status == 'G' || status == 'L') << status;
    const size_t requests = Requests().size();
    // With no pilot left the cycle returns false without sending even the simulation request, and
    // KeepRunning turns false, which ends the run.
    EXPECT_FALSE(tracker->Cycle());
    EXPECT_EQ(Requests().size(), requests);
    EXPECT_TRUE(Reported("No pilots left to track."));
    EXPECT_FALSE(tracker->KeepRunning());
}

TEST_F(LiveTrackerTest, ResetClearsOnlyWhatItNames)
{
    // With the row already there for result 21 this makes three.
    Exec("insert into tblTracker (trkPk, resPk) values (2, 11), (3, 12)");
    prompt.Answer(PromptAnswer::Cancel);
    // Cancel aborts the start before anything is deleted.
    EXPECT_TRUE(MakeTracker({live_competition::kTask, 0, true})->AbortRequested());
    EXPECT_EQ(Number("select count(*) from tblTracker"), 3);

    prompt.Answer(PromptAnswer::Ok);
    // A reset for one pilot leaves the rows of tblTracker alone; only the reset of the whole task,
    // with pilot 0, removes them.
    ASSERT_FALSE(MakeTracker({live_competition::kTask, 1, true})->AbortRequested());
    EXPECT_EQ(Number("select count(*) from tblTracker"), 3);

    prompt.Answer(PromptAnswer::Ok);
    ASSERT_FALSE(MakeTracker({live_competition::kTask, 0, true})->AbortRequested());
    EXPECT_EQ(Number("select count(*) from tblTracker where resPk in (11, 12)"), 0);
    EXPECT_EQ(Number("select count(*) from tblTracker where resPk=21"), 1);  // task 8's position stays

    const auto texts = prompt.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[1].find("all tracking data for this pilot."), std::string::npos);
    EXPECT_NE(texts[2].find("all tracking data and the log file."), std::string::npos);
}

// The factories' maker takes the run's task, pilot and reset from the form that starts it.
TEST_F(LiveTrackerTest, MakerStartsTheFormsTaskAndPilotAtItsInterval)
{
    prompt.Answer(PromptAnswer::Cancel);
    // The settings hold the event, the task, the interval, the pilot and the reset flag, in that
    // order.
    auto form = std::make_shared<RecordingObserver>(ProcessSettings{1, live_competition::kTask, 1, 1, true});
    const auto tracker = MakeLiveTracker(doc, form);
    tracker->Start();
    EXPECT_TRUE(tracker->AbortRequested());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("all tracking data for this pilot."), std::string::npos);

    const auto whole =
        MakeLiveTracker(doc, std::make_shared<RecordingObserver>(ProcessSettings{1, live_competition::kTask, 20}));
    whole->Start();
    EXPECT_FALSE(whole->AbortRequested());
    EXPECT_EQ(whole->TaskKey(), live_competition::kTask);
    EXPECT_EQ(whole->Interval(), 20);
    // Still the one question from before: without a reset in the form, Start asks nothing.
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

}  // namespace
