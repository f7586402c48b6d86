#include <gtest/gtest.h>

#include "aerotally/online/CVDBScore.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "online/SiteDatabase.h"
#include "scoring/ScoringFixture.h"

namespace {

// A scored task of four pilots in a competition file, published to the test site.
class OnlinePublishTest : public ScoringFixture {
protected:
    void SetUp() override
    {
        site = FreshSiteDatabase();
        ASSERT_NE(site, nullptr);
        AddEvent(1);
        AddTask(3, 1);
        Exec("update tblTask set tasDistance=995, tasGPSDistance=994, tasSSDistance=12344, "
             "tasDate=46000.0 where tasPk=3");
        AddPilot(1, "Ana", true);
        AddPilot(2, "Ben", false);
        AddPilot(3, "Cid", false);
        AddPilot(4, "Dan", false);
        RegisterAll();
        // Ana and Ben share 950 points; Dan, absent, fails the method's filter between them
        // and Cid.
        SetResult(1, 3, 9, 60000, 12.0, 13.0);
        SetResult(2, 3, 9, 60000, 12.0, 13.5);
        SetResult(3, 3, 4, 41234);
        SetResult(4, 3, 1, 0);
        Exec("update tblResult set resDistSS=50000 where tasPk=3");
        SetScore(1, 3, 950000, 20000);
        SetScore(2, 3, 950000, 10000);
        SetScore(4, 3, 925000);
        SetScore(3, 3, 900000);
        method.OpenOne(1);
    }

    void PublishScores()
    {
        CDQPoints points(db, false);
        CVDBScore scores(site.get());
        scores.Publish(points, method, 3);
    }

    std::string Site(const std::string& sql) { return SiteRows(*site, sql); }

    std::unique_ptr<MariaDbDatabase> site;
    CDBScoring method{file.db.get()};
};

TEST_F(OnlinePublishTest, TheTaskInTensOfMetresOnce)
{
    CDBTask task(db);
    task.OpenOne(3);
    CVDBTask online(site.get());
    online.Publish(task);
    online.Publish(task);
    task.Close();
    // 995 m gives 100, 994 m gives 99, rounded half up.
    EXPECT_EQ(Site("select idTask, idEvent, name, date_format(`date`, '%Y-%m-%d %H:%i'), gpsDist, realDist, ssDist "
                   "from Tasks"),
              "3,1,T3,2025-12-09 00:00,99,100,1234;");
}

TEST_F(OnlinePublishTest, ScoresRankedOverThePilotsTheMethodKeeps)
{
    PublishScores();
    // Equal scores share a rank; the filtered pilot takes no position.
    EXPECT_EQ(Site("select idPilot, vydId, `rank`, status, score, ptsDep, distance from Scores order by idScore"),
              "1,101,1,9,950000,20000,6000;2,102,1,9,950000,10000,6000;3,103,3,4,900000,0,4123;");
    // The speed section's times and speed of pilots who reached its end.
    EXPECT_EQ(Site("select time(ssTime), time(esTime), speed from Scores where idPilot in (1,2) order by idPilot"),
              "12:00:00,13:00:00,5000;12:00:00,13:30:00,3333;");
    EXPECT_EQ(Site("select ssTime, speed from Scores where idPilot=3"), ",0;");

    // Again: the same rows, updated.
    SetScore(3, 3, 910000);
    PublishScores();
    EXPECT_EQ(Site("select count(*), max(idScore) from Scores"), "3,3;");
    EXPECT_EQ(Site("select score from Scores where idPilot=3"), "910000;");
}

TEST_F(OnlinePublishTest, APilotWhoDidNotFlyKeepsHisEarlierPoints)
{
    PublishScores();
    // Cid's flight is withdrawn (DNF): identity, rank and status change, the points stay.
    SetResult(3, 3, 2, 0);
    SetScore(3, 3, 0);
    PublishScores();
    EXPECT_EQ(Site("select `rank`, status, score, distance from Scores where idPilot=3"), "3,2,900000,4123;");
}

TEST_F(OnlinePublishTest, TheFirstAdjustmentIsPublished)
{
    Exec("update tblResult set resFlags=resFlags|32768 where pilPk=3 and tasPk=3");
    Exec("insert into tblAdjust (adjPk, resPk, adjType, adjValue, adjComment) select 1, resPk, 3, -50000, "
         "'Airspace' from tblResult where pilPk=3 and tasPk=3");
    PublishScores();
    EXPECT_EQ(Site("select adjText, adjSize from Scores where idPilot=3"), "Airspace,-50 absolute points;");
    EXPECT_EQ(Site("select ifnull(adjText,'-') from Scores where idPilot=1"), "-;");
}

TEST_F(OnlinePublishTest, ViewsAreFoundByNameAndUsagesNotDoubled)
{
    CVDBView views(site.get());
    method.m_scrName = "Pilot's Cup";
    const int view = views.FindOrAdd(method);
    EXPECT_EQ(views.FindOrAdd(method), view);  // a second method of the same name
    method.m_scrName = "Other";
    EXPECT_NE(views.FindOrAdd(method), view);
    EXPECT_EQ(Site("select idView, name, overall from Views order by idView"), "1,Pilot's Cup,0;2,Other,0;");

    PublishScores();
    std::vector<std::string> report;
    CDQPoints points(db, false);
    CVDBUsage usages(site.get());
    usages.PublishTask(points, method, 3, view, [&](const std::string& line) { report.push_back(line); });
    usages.PublishTask(points, method, 3, view, {});
    EXPECT_EQ(Site("select idScore, overall from Usages where idView=1 order by idScore"),
              "1,950000;2,950000;3,900000;");
    EXPECT_TRUE(report.empty());

    // A pilot without a published score has no usage: a report line instead.
    site->Execute("delete from Scores where idPilot=2");
    usages.PublishTask(points, method, 3, 2, [&](const std::string& line) { report.push_back(line); });
    EXPECT_EQ(Site("select count(*) from Usages where idView=2"), "2;");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("Ben"), std::string::npos);
}

TEST_F(OnlinePublishTest, AnOverallRecordsTheSharesItCounts)
{
    PublishScores();
    // Ana counts 700 of her points in the event's standing; Ben has no overall points.
    Exec("update tblSumming set sumIncludeLV=1 where sumPk=1");
    Exec("update tblOveralls set ovrScore=950000 where pilPk=1");
    CDBPilotMap(db).RebuildAll();
    Exec("update tblPointsUse set useScore=700000 where ptsPk in (select ptsPk from tblPoints inner join tblResult "
         "on tblResult.resPk=tblPoints.resPk where pilPk=1)");
    CDBSumming summing(db);
    summing.OpenOne(1);
    CDQOveralls overalls(db);
    CDQPoints points(db, false);
    CVDBUsage usages(site.get());
    usages.PublishOverall(summing, method, overalls, points, 1, 7, {});
    EXPECT_EQ(Site("select idScore, overall from Usages where idView=7"), "1,700000;");
}

}  // namespace
