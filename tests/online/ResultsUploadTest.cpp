/*
 * Runs ResultsUpload against a running MariaDB test server and checks what reaches the four site
 * tables, the log text and the scorer's prompts. The fixture builds one scored task in the
 * competition file and stores the server's address and login in the competition record, where the
 * upload finds them. A test then changes a setting, a result or the server, calls an upload and
 * reads the site back over a connection of its own. What was scored in the competition file is
 * checked through the file itself, apart from the site.
 */
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/ResultsUpload.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "online/SiteDatabase.h"
#include "scoring/ScoringFixture.h"
#include "support/TraceCapture.h"

namespace {

// Append adds no line break, so the "\r\n" in the expected texts has to come from the upload
// itself.
struct RecordedLog : UploadLog {
    void Clear() override { text.clear(); }
    void Append(const std::string& line) override { text += line; }
    std::string text;
};

// One event of one task scored under the first GAP version: a man in goal, a woman landed out
// and an absent man. Method 1 ranks everyone, 2 the nations' teams, 3 the women. Summing 1 is
// the standard one of events; summing 2, of events and the competition, ranks the events.
class ResultsUploadTest : public ScoringFixture {
protected:
    void SetUp() override
    {
        site = FreshSiteDatabase();
        // GoogleTest skips the test body after a fatal failure in SetUp, so the tests can use
        // `site` without checking it for null.
        ASSERT_NE(site, nullptr);
        // The comma in the name matters: the log of a competition summing is expected to show only
        // "Spring Cup", the part before it.
        Exec("update tblCompetition set comFormula=1, comName='Spring Cup, Alps', comSeason=2026;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapESOnly=50, "
             "gapUsage=%d where gapPk=1",
             PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture);
        AddEvent(1);
        AddTask(1, 1);
        // Times are in days, so 11.0 / 24, about 0.458, is 11:00 of the day kDay. With 11 / 24 the
        // integer division would give 0.
        Exec("update tblTask set tasSSDistance=50000, tasESDistance=55000, tasSSOpen=%f", kDay + 11.0 / 24);
        AddPilot(1, "M", false);
        AddPilot(2, "W", true);
        AddPilot(3, "A", false);
        AddMethod(2, 1, "Nations", "scrTeam=2, scrPerTsk=1, scrMaxTm=2");
        AddMethod(3, 1, "Women", "scrSex=2");
        AddSumming(2, 0);
        Exec("update tblSumming set sumFormula=2 where sumPk=2");
        RegisterAll();
        CDBPilotMap(db).RebuildAll();
        SetResult(1, 1, kGOAL, 60000, 12, 13);
        SetResult(2, 1, kLO, 30000);
        SetResult(3, 1, kABS, 0);
        // Has to follow the SetResult calls, because it copies the distances they stored.
        Exec("update tblResult set resDistStop=resDistance");
        // Gives a working login by default; a test that needs another password or server calls
        // PointAtServer again and overwrites it.
        PointAtServer(MariaDbServer::kPassword);
    }

    // PointAtSite needs the record in edit mode, and its settings reach the file only with Update.
    // The password is kept in the record, where the upload looks for it.
    void PointAtServer(std::string_view password, const MariaDbServer& server = MariaDbServer::Shared())
    {
        CDBComp comp(db);
        comp.Open();
        comp.Edit();
        PointAtSite(comp, password, true, server);
        comp.Update();
        comp.Close();
    }

    // Reads over the fixture's own connection, not that of `online`, so it shows what other users
    // of the site would see after an upload.
    std::string Site(const std::string& sql) { return SiteRows(*site, sql); }
    // Rows of the four published tables: tasks, scores, views, usages.
    std::string Counts()
    {
        return Site("select (select count(*) from Tasks), (select count(*) from Scores), (select count(*) from Views),"
                    " (select count(*) from Usages)");
    }
    // Looked up because the fixture names only methods 2 and 3 itself; the name of method 1 is
    // whatever the file holds.
    std::string MethodName(int method)
    {
        return file.Text(text::Format("select scrName from tblScoring where scrPk=%d", method));
    }

    std::unique_ptr<MariaDbDatabase> site;
    // `online` and `log` have to be declared before `upload`: members are built in order of
    // declaration, and it works on these same objects, which the tests inspect afterwards.
    OnlineDatabase online;
    RecordedLog log;
    ResultsUpload upload{*file.db, online, log};
};

TEST_F(ResultsUploadTest, ATaskPublishesItsScoresOnceAndNothingForTeams)
{
    // Left-over text, to show that the upload clears the log: the comparison below is with the
    // whole text.
    log.text = "earlier\r\n";
    ASSERT_TRUE(upload.UploadTask(1));
    const std::string first = MethodName(1);
    // One line for each method, in order of their keys. A team method is reported as not saved,
    // yet the upload goes on to the next method and still returns true.
    EXPECT_EQ(log.text, "Saved task Task T1 (" + first +
                            ") to DB\r\n"
                            "Not saved Task T1 (Nations) to DB: team methods are not published\r\n"
                            "Saved task Task T1 (Women) to DB\r\n");
    // The task, the scores of the pilots who flew, and the views of the two individual methods.
    EXPECT_EQ(Site("select idTask, idEvent, realDist from Tasks"), "1,1,6000;");
    EXPECT_EQ(Site("select idPilot, `rank` from Scores order by idPilot"), "1,1;2,2;");
    EXPECT_EQ(Site("select name from Views order by idView"), first + ";Women;");
    // The comparison in the last column gives 1 where the two are equal: with a single task, a
    // pilot's overall is the score of that task. The women's view has pilot 2 only.
    EXPECT_EQ(Site("select v.name, s.idPilot, u.overall=s.score from Usages u join Views v on v.idView=u.idView "
                   "join Scores s on s.idScore=u.idScore order by u.idView, s.idPilot"),
              first + ",1,1;" + first + ",2,1;Women,2,1;");
    EXPECT_GT(file.Number("select ptsScore from tblPoints where tscPk=1001 and resPk in (select resPk from tblResult "
                          "where pilPk=1)"),
              0);
    EXPECT_FALSE(online.IsOpen());

    // Again: the same rows, updated.
    ASSERT_TRUE(upload.UploadTask(1));
    // Three usages: two pilots in the view of method 1 and one in the women's. Rows added anew
    // instead of updated would raise these counts.
    EXPECT_EQ(Counts(), "1,2,2,3;");
}

// PublishTaskOnline is called directly here, so the test does the preparation itself: it opens the
// connection and scores the task by the women's method first.
TEST_F(ResultsUploadTest, ANonDefaultMethodPublishesItsViewAndUsagesOnly)
{
    // Stand for what the default method would have published before. The usage written below needs
    // a score row to refer to.
    site->Execute("insert into Tasks (idTask, idEvent, name) values (1, 1, 'T1')");
    site->Execute("insert into Scores (idScore, idTask, idPilot) values (1, 1, 2)");
    ASSERT_TRUE(online.OpenSql({"127.0.0.1:" + std::to_string(MariaDbServer::Shared().Port()), MariaDbServer::kDatabase,
                                MariaDbServer::kUser, MariaDbServer::kPassword}));
    CDBScoring women(db);
    women.OpenOne(3);
    women.ScoreTask(1, nullptr);
    CDBTask task(db);
    task.OpenOne(1);
    Exec("update tblTask set tasName='Renamed'");
    upload.PublishTaskOnline(women, task);
    EXPECT_EQ(Site("select name from Tasks"), "T1;");
    EXPECT_EQ(Site("select idPilot from Scores"), "2;");
    // The usage refers to score 1, the row inserted above, so the existing score was found by its
    // task and pilot and no second one was made.
    EXPECT_EQ(Site("select v.name, u.idScore from Usages u join Views v on v.idView=u.idView"), "Women,1;");
}

TEST_F(ResultsUploadTest, EventSummings)
{
    struct Case {
        int summing;
        const char* counts;  // tasks, scores, views, usages
    };
    // The standard summing publishes the event's task with its scores, and usages of both
    // individual methods for both pilots with overall points; the ranking summing only the
    // views, as it sums no task scores.
    for (const Case& c : {Case{1, "1,2,2,4;"}, Case{2, "0,0,2,0;"}}) {
        SCOPED_TRACE(c.summing);
        // A new database for each case, so that the counts come from this summing alone. The log
        // needs no such step, as each upload clears it.
        site = FreshSiteDatabase();
        ASSERT_TRUE(upload.UploadEvent(1, c.summing));
        EXPECT_EQ(Counts(), c.counts);
        const std::string summing = file.Text(text::Format("select sumName from tblSumming where sumPk=%d", c.summing));
        const std::string suffix = "(" + summing + "-Women) to DB\r\n";
        // Guards the subtraction below: with a log shorter than the suffix the unsigned difference
        // would wrap round and substr would throw.
        ASSERT_GE(log.text.size(), suffix.size());
        EXPECT_EQ(log.text.substr(log.text.size() - suffix.size()), suffix);
        // rfind with position 0 can match only at the start, so this tests how the text begins.
        // The later tests check messages the same way.
        EXPECT_EQ(log.text.rfind("Saved event ", 0), 0u);
        EXPECT_NE(log.text.find("-Nations) to DB: team methods are not published\r\n"), std::string::npos);
    }
}

TEST_F(ResultsUploadTest, ACompetitionSummingStaysInTheCompetitionFile)
{
    // A wrong password makes an attempt to connect visible: it would fail the upload and raise a
    // prompt.
    PointAtServer("not the password");
    // The methods of summing 2 serve its competition overall.
    Exec("update tblSumming set sumFormula=1, sumIncludeLV=1 where sumPk=2; update tblScoring set sumPk=2");
    // The rows for event 0, the competition itself. The key for method 1 is 1*10000+200 = 10200,
    // which the last check reads; "or ignore" keeps a row that already exists.
    Exec("insert or ignore into tblEventScoring (escPk, evtPk, scrPk, sumPk) select scrPk*10000+200, 0, scrPk, 2 "
         "from tblScoring");
    CDBOveralls(db).EnsureRows(0, 0, 0, 0);
    CDBPointsUse(db).Rebuild(0, 0);
    ASSERT_TRUE(upload.UploadCompetition(2)) << log.text;
    std::string expected;
    for (int method : {1, 2, 3})
        expected += "Saved overalls Spring Cup (S2-" + MethodName(method) + ")\r\n";
    // The team method is listed as well: it is left out only when publishing to the site.
    EXPECT_EQ(log.text, expected);
    // No connection was tried: the wrong password would have been reported.
    EXPECT_EQ(Counts(), "0,0,0,0;");
    for (const std::string& message : services.prompt.Texts())
        EXPECT_EQ(message.find("Couldn't open"), std::string::npos);
    // Row 10200 belongs to method 1, so a score above 0 shows that the overalls were worked out
    // and stored in the file.
    EXPECT_GT(file.Number("select max(ovrScore) from tblOveralls where escPk=10200"), 0);
}

TEST_F(ResultsUploadTest, ARefusedConnectionIsReportedOnceWithoutThePassword)
{
    // Starts before the upload, so that the trace covers the whole attempt to connect, and is
    // stopped before its text is read.
    TraceCapture trace;
    PointAtServer("not the password");
    EXPECT_FALSE(upload.UploadTask(1));
    trace.Stop();
    const std::string traced = trace.Text();

    EXPECT_EQ(Counts(), "0,0,0,0;");
    const std::vector<std::string> messages = services.prompt.Texts();
    // One prompt although the task has three methods: the upload gives up at the connection. It is
    // an ASSERT because messages[0] is read next.
    ASSERT_EQ(messages.size(), 1u);
    const std::string message = messages[0];
    EXPECT_EQ(message.rfind("Couldn't open database: 'site@127.0.0.1:", 0), 0u);
    EXPECT_NE(message.find("Access denied"), std::string::npos);
    EXPECT_EQ(log.text, message + "\r\n");
    // The password must appear in none of the three places where the failure is told.
    for (const std::string& shown : {log.text, message, traced})
        EXPECT_EQ(shown.find("not the password"), std::string::npos);

    // Settings without a password try nothing and say so.
    Exec("update tblCompetition set comSqlPass=''");
    EXPECT_FALSE(upload.UploadEvent(1, 1));
    EXPECT_NE(log.text.find("The online database settings are incomplete."), std::string::npos);
    // One prompt from the refused connection and one from the incomplete settings.
    EXPECT_EQ(services.prompt.Texts().size(), 2u);
}

TEST_F(ResultsUploadTest, AFailingStatementEndsTheCommand)
{
    // The usages are the last rows written, so the statement fails when there is already something
    // to take back.
    site->Execute("drop table Usages");
    EXPECT_FALSE(upload.UploadTask(1));
    // The task, its scores and its view, written before the usages failed, went with them; no
    // method after it ran.
    EXPECT_EQ(Site("select (select count(*) from Tasks), (select count(*) from Scores), (select count(*) from Views)"),
              "0,0,0;");
    const std::vector<std::string> messages = services.prompt.Texts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Upload to DB stopped: ", 0), 0u);
    EXPECT_EQ(log.text, messages[0] + "\r\n");
    // The connection is closed after a failure too, not only after a finished upload.
    EXPECT_FALSE(online.IsOpen());
}

TEST_F(ResultsUploadTest, AServerStoppedMidPublishLeavesThePreviousStandingsWhole)
{
    MariaDbServer own;  // killed below, so not the shared one
    ASSERT_TRUE(own.IsRunning()) << own.Error();
    ASSERT_TRUE(own.LoadScript("online-site.sql"));
    PointAtServer(MariaDbServer::kPassword, own);
    // This first upload gives the standings to compare with, and it makes the score rows: the
    // trigger below fires on updates only.
    ASSERT_TRUE(upload.UploadTask(1));
    const std::string scores = "select idPilot, `rank`, status, distance, score from Scores order by idPilot";
    // The temporary connection closes at the end of this statement, well before the server is
    // killed.
    const std::string published = SiteRows(*std::make_unique<MariaDbDatabase>(SiteConnectionSettings(own)), scores);

    // The winner lands out. His row is written first; the second waits for a lock the test
    // holds, and the server dies meanwhile.
    SetResult(1, 1, kLO, 40000);
    // Updating pilot 2 makes the trigger wait up to 60 seconds for the lock 'publish'; for another
    // pilot it sets 0 and goes straight on. The process privilege lets the site's user see the
    // state of other sessions.
    ASSERT_TRUE(own.RunAsRoot(std::string("use ") + MariaDbServer::kDatabase +
                              "; create trigger hold before update on Scores for each row "
                              "set @held = if(NEW.idPilot = 2, get_lock('publish', 60), 0);"
                              "grant process on *.* to '" +
                              MariaDbServer::kUser + "'@'127.0.0.1';"));
    {
        MariaDbDatabase holder(SiteConnectionSettings(own));
        // The lock belongs to this session, so `holder` has to live until the server is killed.
        // With a timeout of 0 the call does not wait, and 1 means the lock was obtained.
        ASSERT_EQ(holder.QueryValue("select get_lock('publish', 0)")->AsInt(), 1);
        // Runs on another thread because the upload blocks in the trigger. `publishing` is
        // declared after `holder` and so destroyed first; if an assertion leaves the block early,
        // its destructor waits for the upload, which the 60 second limit on the lock lets go on.
        auto publishing = std::async(std::launch::async, [&] { return upload.UploadTask(1); });
        const auto waiting = [&] {
            return holder.QueryValue("select count(*) from information_schema.processlist where state='User lock'")
                       ->AsInt() > 0;
        };
        // Polls for up to 300 * 100 ms = 30 seconds, half of what the trigger waits.
        for (int tries = 0; tries < 300 && !waiting(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Asked again, since the loop also ends when it runs out of tries. Killing the server
        // before the update waits would not test a half-written publish.
        ASSERT_TRUE(waiting());
        own.Kill();
        EXPECT_FALSE(publishing.get());
    }

    const std::vector<std::string> messages = services.prompt.Texts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Upload to DB stopped: ", 0), 0u) << messages[0];
    ASSERT_TRUE(own.Restart()) << own.Error();
    // Pilot 1's new row was part of a transaction that never committed, so the restarted server
    // drops it and the earlier standings come back unchanged.
    EXPECT_EQ(SiteRows(*std::make_unique<MariaDbDatabase>(SiteConnectionSettings(own)), scores), published);
}

}  // namespace
