/*
 * Scores tasks and teams in a database filled by the fixture and reads the outcome back with SQL,
 * so that the stored rows are judged and not the state of a scoring object; only the rank test at
 * the end works on plain lists. Expected values come from the formula run directly on the same
 * flights, from snapshots taken before another scoring, or from small sums done by hand. Scores
 * are stored in thousandths of a point, and the key of a task-scoring row is the method times 1000
 * plus the task. Both fixtures add events, tasks, pilots and methods before Link, and results
 * after it.
 */
#include <gtest/gtest.h>

#include "FormulaFixture.h"
#include "ScoringFixture.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/scoring/CDBScoring.h"
#include "platform/Mutex.h"

namespace {

// Event 1 with tasks 1 and 2 of 60 km under the first GAP version; a man, two women and an
// absent man. Method 2 ranks the women only.
class ScoreTaskTest : public ScoringFixture {
protected:
    ScoreTaskTest()
    {
        Exec("update tblCompetition set comFormula=1;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapESOnly=50, "
             "gapUsage=%d where gapPk=1",
             kUsage);
        AddEvent(1);
        AddTask(1, 1);
        AddTask(2, 1);
        // Dates are day numbers, so 11.0 / 24 opens the start at 11:00, one hour before pilot 1
        // starts at 12. Both tasks must exist by now, as an update reaches only rows already
        // there.
        Exec("update tblTask set tasSSDistance=50000, tasESDistance=55000, tasSSOpen=%f", kDay + 11.0 / 24);
        AddPilot(1, "M", false);
        AddPilot(2, "W", true);
        AddPilot(3, "V", true, 40, 2);
        AddPilot(4, "A", false);
        AddMethod(2, 1, "Women", "scrSex=2");
        AddMethod(3, 1, "Nations", "scrTeam=2, scrPerTsk=1, scrMaxTm=2");
        Link();
        for (int task : tasks) {
            SetResult(1, task, kGOAL, 60000, 12, 13);
            SetResult(2, task, kLO, 30000);
            SetResult(3, task, kLO, 45000);
            SetResult(4, task, kABS, 0);
        }
        // Has to follow every SetResult, because it copies the distances as they are at this
        // moment. Tests that change a distance with SetResult repeat it.
        Exec("update tblResult set resDistStop=resDistance");
    }
    static constexpr std::uint32_t kUsage =
        PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture | PointsUsage::kArrivalPosition;

    // pilot:dist/time/dep/arr=score for the task under the default method.
    std::string Points(int task, const std::string& where = "1")
    {
        // The inner select sorts by pilot before group_concat joins the rows, which keeps the text
        // comparable. No matching row gives an empty string instead of null, and the default
        // condition 1 lets every row of the task through.
        return file.Text(text::Format(
            "select ifnull(group_concat(r, ' '), '') from (select pilPk || ':' || ptsDist || '/' || ptsTime || '/' || "
            "ptsDep || '/' || ptsArr || '=' || ptsScore as r from tblPoints inner join tblResult on "
            "tblResult.resPk=tblPoints.resPk where tscPk=%d and %s order by pilPk)",
            1000 + task, where));
    }
    int Number(const std::string& sql) { return static_cast<int>(file.Number(sql)); }
    // Takes the whole key, such as 2001 for method 2 in task 1, whereas Points and PilotScore take
    // a task and add the 1000 of the default method themselves.
    int Column(const std::string& column, int tscPk)
    {
        return Number(text::Format("select %s from tblTaskScoring where tscPk=%d", column, tscPk));
    }
    int PilotScore(int pilot, int task)
    {
        return Number(text::Format("select ptsScore from tblPoints where tscPk=%d and resPk in (select resPk from "
                                   "tblResult where pilPk=%d)",
                                   1000 + task, pilot));
    }

    // Opens a new scoring object on each call, so nothing but the database carries over from one
    // scoring to the next.
    std::string Score(int method, int task, CMutex* lock = nullptr)
    {
        CDBScoring scoring(db);
        scoring.OpenOne(method);
        return scoring.ScoreTask(task, lock);
    }
};

TEST_F(ScoreTaskTest, DefaultMethodScoresTheFlownPilotsAsTheFormulaDoes)
{
    CMutex lock;
    EXPECT_EQ(Score(1, 1, &lock), "");

    // The same pilots handed to the formula directly.
    FormulaTotals task = SixtyKmTask();
    // These three values repeat what the constructor stored for task 1; if they drift apart, the
    // two calculations no longer describe the same task.
    task.tasPk = 1;
    task.gapNomLnch = 96;
    task.tasSSOpen = COleDateTime(kDay + 11.0 / 24);
    const std::vector<FormulaRow> rows = {
        AtES(1, kGOAL, 60000, COleDateTime(kDay + 12.0 / 24), COleDateTime(kDay + 13.0 / 24)), Pilot(2, kLO, 30000),
        Pilot(3, kLO, 45000), Pilot(4, kABS)};
    auto formula = MakeGap98(Summed(task, rows));
    formula->ScoreTask(0, rows);
    std::string expected;
    for (const FormulaRow& row : rows) {
        if (!row.HasFlown()) {
            expected += text::Format(" %d:0/0/0/0=0", row.pilPk);
            continue;
        }
        // GetParts and GetScore report on the pilot scored last, so both are read before the loop
        // moves on.
        formula->ScorePilot(row);
        const PointParts& p = formula->GetParts();
        expected += text::Format(" %d:%d/%d/%d/%d=%d", row.pilPk, p.distance, p.time, p.departure, p.arrival,
                                 formula->GetScore());
    }
    // Each entry was appended with a leading space, and substr(1) drops the first one.
    EXPECT_EQ(Points(1), expected.substr(1));
    // Without this check, zeros on both sides would pass as agreement.
    EXPECT_GT(formula->GetBestScore(), 0);

    EXPECT_EQ(Column("tscMaxScore", 1001), formula->GetBestScore());
    // The day quality is stored in millionths: a quality of 0.5 would be 500000.
    EXPECT_EQ(Column("tscMaxAvail", 1001), points::RoundHalfAway(formula->GetDayQuality() * 1000000));
    EXPECT_EQ(Column("tscCompute", 1001), 0);
    // Every method's row of the task carries the default best; the other task is untouched.
    EXPECT_EQ(Column("tscMaxOpen", 2001), formula->GetBestScore());
    EXPECT_EQ(Column("tscCompute", 2001), 1);
    EXPECT_EQ(Points(2), "1:0/0/0/0=0 2:0/0/0/0=0 3:0/0/0/0=0 4:0/0/0/0=0");
}

// The 5000 put into every row makes stale points visible. Afterwards only the two women have
// points: pilot 1 flew but fails the filter, and pilot 4 was absent, so both must be back at zero.
TEST_F(ScoreTaskTest, FilteredDefaultMethodLeavesTheRowsItFails)
{
    Exec("update tblScoring set scrSex=2 where scrPk=1");
    Exec("update tblPoints set ptsScore=5000");
    Score(1, 1);
    // The man's row keeps nothing of before: the rescore clears every row first.
    EXPECT_EQ(Number("select count(*) from tblPoints where tscPk=1001 and ptsScore<>0"), 2);
    EXPECT_EQ(Points(1, "pilPk in (1, 4)"), "1:0/0/0/0=0 4:0/0/0/0=0");
}

TEST_F(ScoreTaskTest, OtherMethodsAndFinishedEventsKeepTheStoredPoints)
{
    Exec("update tblPoints set ptsScore=300000 where resPk in (select resPk from tblResult where pilPk=1);"
         "update tblPoints set ptsScore=200000 where resPk in (select resPk from tblResult where pilPk=2);"
         "update tblPoints set ptsScore=900000 where resPk in (select resPk from tblResult where pilPk=4);");
    // Taken after the invented scores are in place, so the later comparisons show that neither
    // scoring replaced them with calculated ones.
    const std::string before = Points(1);

    // The women's method: the best of the women's stored scores.
    Score(2, 1);
    EXPECT_EQ(Column("tscMaxScore", 2001), 200000);
    EXPECT_EQ(Points(1), before);

    // A finished event: the default method rescores nobody; the absent pilot's 900 do not count.
    Exec("update tblEvent set evtFinished=1");
    Score(1, 1);
    EXPECT_EQ(Points(1), before);
    EXPECT_EQ(Column("tscMaxScore", 1001), 300000);
    EXPECT_EQ(Column("tscMaxOpen", 2001), 300000);
    // The day quality is still worked out for a finished event, although the pilots' points stay
    // as they were.
    EXPECT_GT(Column("tscMaxAvail", 1001), 0);
}

TEST_F(ScoreTaskTest, MissingTaskScoringRowIsAnError)
{
    Exec("delete from tblTaskScoring where tscPk=1001");
    EXPECT_THROW(Score(1, 1), DBException);
}

// The trigger makes any update of tblTaskScoring fail, so the second scoring breaks off with an
// exception. The changed distance matters: without it a rescore would give the same points, and
// equal rows would not prove that the old ones survived.
TEST_F(ScoreTaskTest, InterruptedRescoreLeavesThePreviousRows)
{
    Score(1, 1);
    const std::string scored = Points(1);
    Exec("update tblResult set resDistance=50000 where pilPk=2;"
         "create trigger failMaxima before update on tblTaskScoring begin select raise(abort, 'disk full'); end;");
    EXPECT_THROW(Score(1, 1), DBException);
    EXPECT_EQ(Points(1), scored);
}

TEST_F(ScoreTaskTest, AveragePointsOverTheOtherTasks)
{
    // In task 2 the woman landed early to assist: her own flight would score far less.
    SetResult(2, 2, kLO, 10000);
    Exec("update tblResult set resDistStop=resDistance");
    Score(1, 1);
    // Score and quality of task 1 are read before the flag is set, and her own task 2 score
    // likewise, since scoring task 2 again overwrites it.
    const int task1 = PilotScore(2, 1);
    const double quality1 = Column("tscMaxAvail", 1001) / 1e6;
    Score(1, 2);
    const int own = PilotScore(2, 2);

    // Her average: the task-1 score at full quality, times task 2's quality; no distance or time.
    Exec("update tblResult set resFlags=4 where pilPk=2 and tasPk=2");
    Score(1, 2);
    const double quality2 = Column("tscMaxAvail", 1002) / 1e6;
    // Dividing by the quality of task 1 lifts the score to a full-quality day, and multiplying
    // brings it down to task 2. A score of 400000 at quality 0.8 would become 500000, then 250000
    // at quality 0.5. The tolerance of 500 is half a point.
    EXPECT_NEAR(PilotScore(2, 2), task1 / quality1 * quality2, 500);
    EXPECT_GT(PilotScore(2, 2), own + 50000);
    EXPECT_EQ(Points(2, "pilPk=2").substr(0, 6), "2:0/0/");

    // With only an unflown task beside it, a pilot keeps the own points.
    Exec("update tblResult set resFlags=0 where pilPk=2;"
         "update tblResult set resRealType=0 where pilPk=3 and tasPk=1;");
    Score(1, 2);
    // Pilot 3 is scored without the flag first, as the reference for the flagged run. Task 1 is
    // not scored again after its result type is set to 0.
    const std::string unmarked = Points(2, "pilPk=3");
    Exec("update tblResult set resFlags=4 where pilPk=3 and tasPk=2");
    Score(1, 2);
    EXPECT_EQ(Points(2, "pilPk=3"), unmarked);
}

// Every row of a table, in key order.
std::string Dump(Database& db, const std::string& table)
{
    std::string text;
    auto rows = db.Query("select * from " + table + " order by 1");
    while (rows->Next()) {
        // The comma after each value keeps neighbours apart: 1 and 23 would otherwise read the
        // same as 12 and 3.
        for (int c = 0; c < rows->ColumnCount(); ++c)
            text += rows->Get(c).AsText() + ",";
        text += "\n";
    }
    return text;
}

// Whole rows are compared, keys included, so rows deleted and written again under new keys would
// count as a change too. Teams are scored after the task because their sums build on the pilots'
// points.
TEST_F(ScoreTaskTest, RescoringAnUnchangedCompetitionChangesNoRow)
{
    const auto scoreAll = [&] {
        for (int method : {1, 2, 3})
            for (int task : tasks) {
                CDBScoring scoring(db);
                scoring.OpenOne(method);
                scoring.ScoreTask(task, nullptr);
                scoring.ScoreTeams(task, nullptr);
            }
    };
    const char* tables[] = {"tblPoints", "tblPointsUse", "tblTaskScoring", "tblTeamPoints"};
    scoreAll();
    std::vector<std::string> first;
    for (const char* table : tables)
        first.push_back(Dump(*db, table));
    // Entry 3 is tblTeamPoints; were it empty, the comparison below would say nothing about team
    // scores.
    EXPECT_NE(first[3], "");
    scoreAll();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(Dump(*db, tables[i]), first[i]) << tables[i];
}

// Task 1 of event 1. Four pilots of one team score 400, 300, 200 and 100 points, a pilot of
// no team 500, a pilot of a second team 50.
class TeamScoringTest : public ScoringFixture {
protected:
    void Build(const std::string& teamKind, int team, int otherTeam, int noTeam)
    {
        AddEvent(1);
        AddTask(1, 1);
        const int teams[] = {team, team, team, team, noTeam, otherTeam};
        const int scores[] = {400000, 300000, 200000, 100000, 500000, 50000};
        // Decides where the team key goes: into the pilot's attribute value for scrTeam=3,
        // otherwise into the origin. The other of the two gets the same value for all six pilots,
        // so it cannot tell teams apart.
        const bool byAttribute = teamKind == "scrTeam=3";
        if (byAttribute)
            Exec("insert into tblAttributeValue (avaPk, attPk, avaValue) values (%d, 1, 'Blue'), (%d, 1, 'Red'), "
                 "(%d, 1, null)",
                 team, otherTeam, noTeam);
        for (int pilot = 1; pilot <= 6; ++pilot) {
            const int key = teams[pilot - 1];
            AddPilot(pilot, "P", false, byAttribute ? 40 : key, byAttribute ? key : 1);
        }
        AddMethod(2, 1, "Teams", teamKind + ", scrPerTsk=1, scrPosTm=1, scrMaxTm=3");
        Link();
        for (int pilot = 1; pilot <= 6; ++pilot) {
            SetResult(pilot, 1, kLO, 20000);
            SetScore(pilot, 1, scores[pilot - 1]);
        }
        // A marker that no expected share equals: a row still holding 7 was not written by
        // ScoreTeams.
        Exec("update tblPointsUse set useScore=7");
    }
    std::string Shares()
    {
        return file.Text("select group_concat(useScore, ' ') from (select useScore from qryPoints where tasPk=1 and "
                         "scrPk=2 and evtPk=1 order by pilPk)");
    }
    std::string TeamScores()
    {
        return file.Text("select group_concat(tmpTeam || '=' || tmpScore, ' ') from (select * from tblTeamPoints "
                         "where tscPk=2001 order by tmpTeam)");
    }
    void ScoreTeams()
    {
        CDBScoring method(db);
        method.OpenOne(2);
        CMutex lock;
        method.ScoreTeams(1, &lock);
    }
};

// Team 894 adds 400000, 300000 and 200000 to 900000, and its fourth member's share is 0. The best
// pilot, with 500000, has no team and contributes nothing, yet key 0 still gets a row with score
// 0.
TEST_F(TeamScoringTest, FirstThreeOfEachOriginTeamCountAndNoTeamCountsNothing)
{
    // Origin keys run to 894; the pilot of origin 0 belongs to no team.
    Build("scrTeam=2", 894, 40, 0);
    ScoreTeams();
    EXPECT_EQ(Shares(), "400000 300000 200000 0 0 50000");
    EXPECT_EQ(TeamScores(), "0=0 40=50000 894=900000");
}

TEST_F(TeamScoringTest, AttributeValueKeysHaveNoBound)
{
    // The attribute's empty value stands for no team.
    Build("scrTeam=3", 1500, 2400, 9);
    CDBScoring method(db);
    method.OpenOne(2);
    // An assertion that ends the test, because the expected texts below rely on 9 being the key
    // for no team.
    ASSERT_EQ(method.GetNoTeamKey(), 9);
    ScoreTeams();
    EXPECT_EQ(Shares(), "400000 300000 200000 0 0 50000");
    EXPECT_EQ(TeamScores(), "9=0 1500=900000 2400=50000");
}

TEST_F(TeamScoringTest, MethodsWithoutTeamsPerTaskWriteNothing)
{
    Build("scrTeam=2", 894, 40, 0);
    for (const char* settings : {"scrTeam=0", "scrPerTsk=0"}) {
        // Both settings are restored before one is switched off; otherwise the second pass would
        // run with scrTeam still at 0 and never test scrPerTsk alone.
        Exec("update tblScoring set scrTeam=2, scrPerTsk=1 where scrPk=2; update tblScoring set %s where scrPk=2",
             settings);
        ScoreTeams();
        EXPECT_EQ(Shares(), "7 7 7 7 7 7") << settings;
        EXPECT_EQ(TeamScores(), "") << settings;
    }
}

// A rank is one more than the number of higher scores, so places after a tie are skipped: 9, 9, 4
// gives 1, 1, 3. The lists are in descending order, and an empty one gives no ranks.
TEST(CompetitionRanks, EqualScoresShareARank)
{
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> cases = {
        {{}, {}}, {{5}, {1}}, {{9, 9, 4}, {1, 1, 3}}, {{9, 7, 7, 7, 1}, {1, 2, 2, 2, 5}}, {{0, 0}, {1, 1}}};
    for (const auto& [scores, ranks] : cases)
        EXPECT_EQ(CompetitionRanks(scores), ranks);
}

}  // namespace
