/*
 * Checks the statistics that the scoring queries draw from a competition's results: totals per
 * task, per event and for a stopped task, the best values per task and method, and the copying of
 * a parameter set. The fixture's constructor stores one small competition; the fixture tests then
 * open a query object on db and compare its fields with values worked out by hand, some of them
 * after changing the stored results. The parameter test stands apart and works on a new
 * competition file of its own.
 */
#include <gtest/gtest.h>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBParams.h"
#include "aerotally/scoring/CDBTotals.h"
#include "file/FileException.h"

namespace {

// Event 1 with task 1 (flown), task 2 (nobody flew) and task 3 (at ES, nobody in goal); task 9
// belongs to no event. Six pilots; the template's method 1 sums event standings.
class TotalsTest : public ScoringFixture {
protected:
    TotalsTest()
    {
        AddEvent(1);
        for (int task : {1, 2, 3})
            AddTask(task, 1);
        AddTask(9, 0);
        for (int pilot = 1; pilot <= 6; ++pilot)
            AddPilot(pilot, "P", false);
        Link();
        SetResult(1, 1, kGOAL, 50000, 10.0, 11.0);
        // Pilot 2 needs 3600 + 1234 = 4834 seconds, between pilot 1's 3600 and pilot 3's 5400, so
        // this time must show up as neither the minimum nor the maximum of task 1.
        SetResult(2, 1, kGOAL, 50000, 10.0, 11.0 + 1234.0 / 3600);
        SetResult(3, 1, kMISS, 48000, 10.0, 11.5);
        SetResult(4, 1, kLO, 20000, 10.25);
        SetResult(5, 1, kABS, 0);
        SetResult(6, 1, kDNF, 0);
        for (int pilot = 1; pilot <= 6; ++pilot)
            SetResult(pilot, 2, pilot < 3 ? kABS : kNYP, 0);
        // Pilots 3 to 6 are given no result here, and the expected totals count them as NYP.
        SetResult(1, 3, kMISS, 40000, 12.0, 13.0);
        SetResult(2, 3, kLO, 30000);
    }
};

TEST_F(TotalsTest, TaskTotalsCountTypesAndUseSentinels)
{
    CDBTotals totals(db);
    // With nothing to measure, a minimum reads 999999 and a maximum 0. The counts overlap: a MISS
    // counts as LO and as ES, a GOAL as ES and as GOAL, so the four flights of task 1 give 2 LO, 3
    // ES and 2 GOAL. In task 3 the one flight to ES sets maxSecs to 3600 but leaves minSecs at
    // 999999, because that minimum takes goal flights alone.
    struct Case {
        int task;
        int abs, dnf, nyp, lo, es, goal, minDist, maxDist, minSecs, maxSecs;
    } cases[] = {
        {1, 1, 1, 0, 2, 3, 2, 20000, 50000, 3600, 5400},
        {2, 2, 0, 4, 0, 0, 0, 999999, 0, 999999, 0},
        {3, 0, 0, 4, 2, 1, 0, 30000, 40000, 999999, 3600},
    };
    for (const Case& c : cases) {
        totals.OpenTask(c.task);
        ASSERT_FALSE(totals.IsEOF()) << c.task;
        EXPECT_EQ(totals.m_evtPk, 1);
        EXPECT_EQ(totals.m_scrPk, 1);
        EXPECT_EQ(
            (std::vector<int>{totals.m_sumABS, totals.m_sumDNF, totals.m_sumNYP, totals.m_sumLO, totals.m_sumES,
                              totals.m_sumGOAL, totals.m_minDist, totals.m_maxDist, totals.m_minSecs,
                              totals.m_maxSecs}),
            (std::vector<int>{c.abs, c.dnf, c.nyp, c.lo, c.es, c.goal, c.minDist, c.maxDist, c.minSecs, c.maxSecs}))
            << "task " << c.task;
        totals.Close();
    }
    totals.OpenTaskScoring(1, 1);
    EXPECT_EQ(totals.m_gapMinDist, 5000);
    EXPECT_EQ(totals.GetFirstES(), COleDateTime(kDay + 11.0 / 24));
    // Pilots 1 to 3 reached ES and started at 10.0. Pilot 4 started later, at 10.25, but landed
    // out, so that start is left out here and appears in the next check.
    EXPECT_EQ(totals.GetLastStart(), COleDateTime(kDay + 10.0 / 24));
    EXPECT_EQ(totals.GetFirstStartNotAtES(), COleDateTime(kDay + 10.25 / 24));
    EXPECT_FALSE(totals.m_tasStopped);
}

TEST_F(TotalsTest, StopBitStopsTheTaskAtItsStopTime)
{
    // tasStopped is a date-time counted in days, so the fraction .6 is 14:24.
    Exec("update tblTask set tasTimes=16, tasStopped=46000.6 where tasPk=1");
    CDBTotals totals(db);
    totals.OpenTask(1);
    EXPECT_TRUE(totals.m_tasStopped);
    EXPECT_EQ(totals.GetStopTime(), COleDateTime(46000.6));
}

TEST_F(TotalsTest, TaskOfNoEventIsFoundByTheFallback)
{
    SetResult(1, 9, kLO, 12000);
    CDBTotals totals(db);
    // The row has to come back although there is no event to join, with the event's fields reading
    // 0.
    totals.OpenTaskScoring(9, 1);
    ASSERT_FALSE(totals.IsEOF());
    EXPECT_EQ(totals.m_tasPk, 9);
    EXPECT_EQ(totals.m_evtPk, 0);
    EXPECT_EQ(totals.m_sumLO, 1);
    EXPECT_EQ(totals.m_evtAltType, 0);
}

// With event and competition standings every result has two use rows: the per-event and
// stopped statistics still count each result once.
TEST_F(TotalsTest, EventAndStoppedStatisticsCountEachResultOnce)
{
    SetSummingTarget(1, 3);
    CDBPointsUse(db).Rebuild(0, 0);
    SetResult(1, 1, kSTOP, 10000);
    SetResult(2, 1, kSTPE, 20001);
    SetResult(3, 1, kLO, 5000);  // landed before the stop: not counted

    CDBStopped stopped(db);
    stopped.OpenTaskScoring(1, 1);
    ASSERT_FALSE(stopped.IsEOF());
    // The mean is (10000 + 20001) / 2 = 15000.5, cut to 15000 in the integer field. The deviation
    // below divides by the count, which gives 5000.5; dividing by the count less one would give
    // about 7071.8.
    EXPECT_EQ((std::vector<int>{stopped.m_sumLO, stopped.m_sumStopLO, stopped.m_sumStopES, stopped.m_sumStopGoal,
                                stopped.m_minDist, stopped.m_maxDist, stopped.m_avgDist}),
              (std::vector<int>{2, 1, 1, 0, 10000, 20001, 15000}));
    EXPECT_NEAR(stopped.m_sdvDist, 5000.5, 1e-6);
    stopped.MoveNext();
    EXPECT_TRUE(stopped.IsEOF());

    // The distance sum is 10000 + 20001 + 5000 + 20000 from task 1 and 40000 + 30000 from task 3,
    // together 125001. Counting both use rows would double it.
    CDBTotalsEvt event(db);
    event.OpenEvent(1);
    ASSERT_FALSE(event.IsEOF());
    // Task 1: two stopped, two LO, an absent and a DNF; task 2: two absent, four NYP; task 3:
    // an ES and a LO, four NYP.
    EXPECT_EQ((std::vector<int>{event.m_sumABS, event.m_sumDNF, event.m_sumNYP, event.m_sumLO, event.m_sumStop,
                                event.m_sumDist}),
              (std::vector<int>{3, 1, 8, 6, 2, 125001}));
}

TEST_F(TotalsTest, MaximaPerTaskAndMethodHaveNoKey)
{
    SetScore(1, 1, 980000);
    Exec("update tblPoints set ptsDist=600400, ptsTime=300100 where resPk in "
         "(select resPk from tblResult where pilPk=1 and tasPk=1)");
    CDQMaxima maxima(db);
    maxima.OpenForTaskScoring(1, 1);
    ASSERT_FALSE(maxima.IsEOF());
    // The two parts set above add up to 900500, and m_maxAvail is 900: the remaining 500 does not
    // raise it to 901.
    EXPECT_EQ((std::vector<int>{maxima.m_maxDist, maxima.m_maxAvail, maxima.m_maxScore}),
              (std::vector<int>{50000, 900, 980000}));
    maxima.Close();
    maxima.OpenForScoring(1);
    EXPECT_EQ(maxima.CountToEnd(), 4);
    maxima.Close();
    maxima.OpenForTask(3);
    EXPECT_EQ(maxima.m_maxDist, 40000);
    EXPECT_THROW(maxima.GetPk(), FileException);
    // EXPECT_THROW checks the type alone, so the message needs a catch of its own; ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        maxima.GetPkName();
        ADD_FAILURE();
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "This query does not have a unique ID");
    }
}

TEST(ParamsTest, NewSetAndCopy)
{
    TestServices services;
    CompetitionFile file;
    CDBParams params(file.db.get());
    params.Open();
    params.AddNewWithPk(-1);
    EXPECT_EQ(params.m_gapESOnly, 100);
    EXPECT_EQ(params.m_gapTVRank, 1);
    params.m_gapNomTime = 90;
    params.m_gapNomDist = 25000;
    params.m_gapESGoal = true;
    params.Update();
    params.MoveLast();
    EXPECT_DOUBLE_EQ(params.GetNominalTime().GetTotalMinutes(), 90.0);

    CDBParams copy(file.db.get());
    EXPECT_EQ(copy.AddCopy(params, -1), 2);
    // One number checks three copied fields, each in its own decimal places: 90 * 100000 + 25000 +
    // 1 * 1000000000 = 1009025000.
    EXPECT_EQ(file.Number("select gapNomTime * 100000 + gapNomDist + gapESGoal * 1000000000 from tblParams "
                          "where gapPk=2"),
              1009025000);
}

}  // namespace
