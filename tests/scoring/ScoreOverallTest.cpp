#include <gtest/gtest.h>

#include <string>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQAggr.h"

namespace {

// Two finished events (tasks 1 to 3, tasks 4 and 5) and six pilots registered for both, whose
// stored points stand. Origin teams: 40 = pilots 1, 2, 5; 41 = pilots 3, 4; pilot 6 has none.
// Method 1 is the open one, method 2 the women's (filtered by the saved query), method 3 the
// nations' teams of two. Summing 1 yields event and competition standings, drops one task of
// three and takes partially valid tasks in.
class ScoreOverallTest : public ScoringFixture {
protected:
    ScoreOverallTest()
    {
        Exec("update tblCompetition set comFormula=1;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapESOnly=50, "
             "gapUsage=15 where gapPk=1");
        AddEvent(1);
        AddEvent(2);
        for (int task : {1, 2, 3})
            AddTask(task, 1);
        for (int task : {4, 5})
            AddTask(task, 2);
        Exec("update tblEvent set evtFinished=1");
        const int origins[] = {40, 40, 894, 894, 40, 0};
        for (int pilot = 1; pilot <= 6; ++pilot)
            AddPilot(pilot, "P", pilot == 2 || pilot == 4, origins[pilot - 1]);
        AddMethod(2, 1, "Women", "scrFilter=1, scrSex=2");
        AddMethod(3, 1, "Nations", "scrTeam=2, scrMaxTm=2, scrPerTsk=1");
        Exec("update tblSumming set sumTarget=3, sumTaskDrop='@3', sumIncludeLV=1 where sumPk=1");
    }

    // Every pilot registered for both events, with these points.
    void Register()
    {
        RegisterAll();
        const int scores[6][5] = {{500, 300, 700, 100, 200}, {400, 600, 200, 900, 300}, {800, 100, 100, 0, 400},
                                  {100, 200, 300, 500, 500}, {0, 0, 0, 0, 0},           {300, 300, 300, 300, 300}};
        for (int pilot = 1; pilot <= 6; ++pilot)
            for (int task = 1; task <= 5; ++task) {
                SetResult(pilot, task, kLO, 20000);
                SetScore(pilot, task, scores[pilot - 1][task - 1] * 1000);
            }
    }

    int ScoreOverall(int method, int event, int summing = 1)
    {
        CDBScoring scoring(db);
        scoring.OpenOne(method);
        CDBSumming sum(db);
        sum.OpenOne(summing);
        return sum.ScoreOverall(scoring, event);
    }
    // "pilot:score" (whole points) of an overall, with "/team" and "-" for a dropped row.
    std::string Overall(int method, int event, int summing = 1, bool withTeam = false)
    {
        return file.Text(text::Format(
            "select group_concat(r, ' ') from (select pilPk || ':' || (ovrScore / 1000) || %s || iif(ovrDrop, '-', '') "
            "as r from tblOveralls where escPk=%d order by pilPk)",
            withTeam ? "'/' || (ovrTeam / 1000)" : "''", CDBObject::MakeEscPk(event, method, summing)));
    }
    // The counted shares (whole points) of a pilot's tasks in an overall, in task order.
    std::string Uses(int method, int event, int pilot, int summing = 1)
    {
        return file.Text(text::Format(
            "select group_concat(u, ' ') from (select useScore / 1000 as u from tblPointsUse inner join tblOveralls "
            "on tblOveralls.ovrPk=tblPointsUse.ovrPk where escPk=%d and pilPk=%d order by tscPk)",
            CDBObject::MakeEscPk(event, method, summing), pilot));
    }
    std::string Dump(const std::string& columns, const std::string& table)
    {
        return file.Text("select group_concat(" + columns + ", ' ') from " + table);
    }
};

TEST_F(ScoreOverallTest, BestTasksAtEventAndCompetitionLevel)
{
    Register();
    EXPECT_EQ(ScoreOverall(1, 1), 3);
    EXPECT_EQ(Overall(1, 1), "1:1200 2:1000 3:900 4:500 5:0 6:600");
    // The dropped task counts nothing.
    EXPECT_EQ(Uses(1, 1, 1), "500 0 700");
    EXPECT_EQ(ScoreOverall(1, 2), 2);
    EXPECT_EQ(Overall(1, 2), "1:300 2:1200 3:400 4:1000 5:0 6:600");

    // Five tasks: one dropped over the competition.
    EXPECT_EQ(ScoreOverall(1, 0), 5);
    EXPECT_EQ(Overall(1, 0), "1:1700 2:2200 3:1400 4:1500 5:0 6:1200");
    EXPECT_EQ(Uses(1, 0, 3), "800 100 100 0 400");
    // Summing them up left the event's standing alone and cleared the recompute marks.
    EXPECT_EQ(Overall(1, 1), "1:1200 2:1000 3:900 4:500 5:0 6:600");
    EXPECT_EQ(file.Number("select count(*) from tblEventScoring where scrPk=1 and escCompute<>0 and evtPk=0"), 0);
}

TEST_F(ScoreOverallTest, FilteredMethodSumsItsPilotsOnly)
{
    Register();
    ScoreOverall(2, 1);
    EXPECT_EQ(Overall(2, 1), "1:0 2:1000 3:0 4:500 5:0 6:0");
}

TEST_F(ScoreOverallTest, SummingAgainGivesIdenticalRows)
{
    Register();
    ScoreOverall(1, 0);
    ScoreOverall(3, 1);
    const std::string overallColumns =
        "ovrPk || ':' || escPk || ':' || pilPk || ':' || ovrScore || ':' || ovrTeam || ':' || ovrDrop";
    const std::string useColumns = "usePk || ':' || tscPk || ':' || ptsPk || ':' || ovrPk || ':' || useScore";
    const std::string overalls = Dump(overallColumns, "tblOveralls");
    const std::string uses = Dump(useColumns, "tblPointsUse");
    ScoreOverall(1, 0);
    ScoreOverall(3, 1);
    EXPECT_EQ(Dump(overallColumns, "tblOveralls"), overalls);
    EXPECT_EQ(Dump(useColumns, "tblPointsUse"), uses);
}

TEST_F(ScoreOverallTest, TeamsPerTaskSumEachPilotsCountedShares)
{
    Register();
    ScoreOverall(3, 1);
    // The two best of each team count per task; pilot 5's share is 0, so the row is dropped.
    // Team 40 scores 900 in each task, team 894 900, 300 and 400.
    EXPECT_EQ(Overall(3, 1, 1, true), "1:1500/2700 2:1200/2700 3:1000/1600 4:600/1600 5:0/2700- 6:0/0-");

    // The competition sums the events' shares.
    ScoreOverall(3, 0);
    EXPECT_EQ(Overall(3, 0, 1, true), "1:1800/4200 2:2400/4200 3:1400/3000 4:1600/3000 5:0/4200- 6:0/0-");
}

TEST_F(ScoreOverallTest, TeamsWithoutPerTaskScoresSumTheirBestMembers)
{
    Exec("update tblScoring set scrPerTsk=0 where scrPk=3");
    Register();
    ScoreOverall(3, 1);
    // Each pilot's best tasks as the open method sums them; the two best members of a team
    // make its total, pilot 5 (third of team 40) and pilot 6 (no team) count nothing.
    EXPECT_EQ(Overall(3, 1, 1, true), "1:1200/2200 2:1000/2200 3:900/1400 4:500/1400 5:0/2200- 6:600/0-");
    ScoreOverall(3, 0);
    EXPECT_EQ(Overall(3, 0, 1, true), "1:1700/3900 2:2200/3900 3:1400/2900 4:1500/2900 5:0/3900- 6:1200/0-");
}

TEST_F(ScoreOverallTest, MethodOfEverySummingSumsOnlyTheRowsOfTheSummingAsked)
{
    // Method 1 is summed by summing 1 and by summing 2 (event standings keeping every task).
    AddSumming(2, 1);
    Exec("update tblSumming set sumFormula=1, sumIncludeLV=1 where sumPk=2; update tblScoring set sumPk=0 where "
         "scrPk=1");
    Register();
    ScoreOverall(1, 1, 2);
    ScoreOverall(1, 1, 1);
    EXPECT_EQ(Overall(1, 1, 2), "1:1500 2:1200 3:1000 4:600 5:0 6:900");
    EXPECT_EQ(Overall(1, 1, 1), "1:1200 2:1000 3:900 4:500 5:0 6:600");
    EXPECT_EQ(Uses(1, 1, 1, 2), "500 300 700");
}

TEST_F(ScoreOverallTest, MissingEventScoringRowIsAnError)
{
    Register();
    Exec("delete from tblEventScoring where escPk=%d", CDBObject::MakeEscPk(1, 1, 1));
    EXPECT_THROW(ScoreOverall(1, 1), DBException);
}

TEST_F(ScoreOverallTest, RankingSummingGivesPointsByPlace)
{
    // Method 4 ranks everybody under the second place table (3 places for event 1); summing 2
    // is a ranking summing over the events.
    AddSumming(2, 3);
    Exec("update tblSumming set sumFormula=2 where sumPk=2");
    AddMethod(4, 0, "Everybody");
    Register();
    CDBScoring method(db);
    method.OpenOne(4);
    CDBSumming ranking(db);
    ranking.OpenOne(2);
    EXPECT_EQ(ranking.ScoreOverall(method, 1), 1);
    // The standard standing is 1200, 1000, 900, 600 (pilot 6), 500 (pilot 4); a step is
    // 10 points / 311.
    EXPECT_EQ(Overall(4, 1, 1), "1:1200 2:1000 3:900 4:500 5:0 6:600");
    EXPECT_EQ(file.Text(text::Format("select group_concat(ovrScore, ' ') from (select ovrScore from tblOveralls "
                                     "where escPk=%d order by pilPk)",
                                     CDBObject::MakeEscPk(1, 4, 2))),
              "10000000 10000000 10000000 9999936 0 9999968");

    // The competition of this type takes events from 3 on only.
    EXPECT_EQ(ranking.ScoreOverall(method, 0), 0);
    EXPECT_EQ(Overall(4, 0, 2), "1:0 2:0 3:0 4:0 5:0 6:0");

    // Over every event, the six lowest events of each pilot leave the competition total.
    Exec("update tblSumming set sumFormula=3 where sumPk=2");
    CDBSumming allEvents(db);
    allEvents.OpenOne(2);
    EXPECT_EQ(allEvents.ScoreOverall(method, 0), 2);
    EXPECT_EQ(allEvents.RankingPoints(2, 2), 10000000);
    EXPECT_EQ(allEvents.RankingPoints(1, 5), 0);
    EXPECT_EQ(Overall(4, 0, 2), "1:0 2:0 3:0 4:0 5:0 6:0");
    EXPECT_EQ(file.Number(text::Format("select count(*) from tblOveralls where escPk in (%d, %d) and ovrDrop",
                                       CDBObject::MakeEscPk(1, 4, 2), CDBObject::MakeEscPk(2, 4, 2))),
              12);

    // Type 4: the men (method 4 not being 2) without the value 4 of the second attribute take
    // the top points.
    Exec("update tblSumming set sumFormula=4 where sumPk=2; "
         "insert into tblAttributeValue (avaPk, attPk, avaValue) values (77, 2, 'Other');"
         "update tblPilot set avaPk2=77 where pilPk in (4, 5, 6)");
    CDBSumming finalRanking(db);
    finalRanking.OpenOne(2);
    finalRanking.ScoreOverall(method, 1);
    EXPECT_EQ(Overall(4, 1, 2), "1:10000 2:10000 3:10000 4:9999 5:10000 6:10000");
}

TEST_F(ScoreOverallTest, PilotAggregateOfNoEventSumsEveryRow)
{
    Register();
    CDBScoring method(db);
    method.OpenOne(1);
    CDQAggr aggregate(db);
    aggregate.OpenPilotAggregate(method, 0, {}, 0);
    ASSERT_FALSE(aggregate.IsEOF());
    // Pilot 1's five tasks, each counted at the event level and at the competition level.
    EXPECT_EQ(aggregate.m_pilPk, 1);
    EXPECT_EQ(aggregate.m_aggSumScore, 2 * 1800000);
    EXPECT_EQ(aggregate.m_aggMaxScore, 700000);
}

TEST_F(ScoreOverallTest, TeamAggregateTakesEachTasksTeamScoreOnceWithinTheEvents)
{
    Register();
    ScoreOverall(3, 1);
    ScoreOverall(3, 2);
    CDBScoring method(db);
    method.OpenOne(3);
    CDQAggr aggregate(db);
    aggregate.SetSort("avaTeam");
    aggregate.OpenTeamAggregate(method, 0, {1});
    std::string teams;
    for (; !aggregate.IsEOF(); aggregate.MoveNext())
        teams += text::Format("%d=%d ", aggregate.m_avaTeam, aggregate.m_aggSumTeam / 1000);
    EXPECT_EQ(teams, "0=0 40=2700 894=1600 ");
}

}  // namespace
