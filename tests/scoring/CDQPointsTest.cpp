/*
 * Checks the rows that join a pilot's task result with the points scored and the share of them
 * used in a standing. The fixture stores results and scores for seven pilots, and the tests read
 * them through plain listings, ranked walks and single-pilot rows. The last two tests need no
 * database, since rounding and score marks depend only on the numbers given.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"

namespace {

// Task 1 of event 1 with seven pilots. Method 1 (the template's) sums event and competition
// standings; method 2, women only, sums a competition standing only.
class PointsRowsTest : public ScoringFixture {
protected:
    PointsRowsTest()
    {
        AddEvent(1);
        AddTask(1, 1);
        AddPilot(1, "Jean_Pierre", false);
        AddPilot(2, "Anna", true);
        AddPilot(3, "Max", false);
        AddPilot(4, "Eva", true);
        AddPilot(5, "Abs", false);
        AddPilot(6, "Short", true);
        AddPilot(7, "Nyp", false);
        SetSummingTarget(1, 3);
        AddSumming(2, 2);
        AddMethod(2, 2, "Women", "scrSex=2");
        Link();
        for (int pilot : {1, 2, 3, 4})
            SetResult(pilot, 1, kLO, 30000);
        SetResult(5, 1, kABS, 0);
        SetResult(6, 1, kMIN, 3000);
        SetResult(7, 1, kNYP, 8000);
        SetScore(1, 1, 900000);
        SetScore(2, 1, 900000);
        SetScore(3, 1, 750400);
        SetScore(4, 1, 750300);
        open.OpenOne(1);
        women.OpenOne(2);
    }

    // (pilot, place, shown score) of each step of a ranked walk.
    std::vector<std::tuple<int, int, int>> Walk(CDBScoring& method)
    {
        std::vector<std::tuple<int, int, int>> steps;
        for (rows.OpenRanked(method, 1); !rows.IsEOF(); rows.MoveNextRanked())
            steps.emplace_back(rows.m_pilPk, rows.GetRank(), rows.GetScore());
        rows.Close();
        return steps;
    }

    CDBScoring open{db};
    CDBScoring women{db};
    CDQPoints rows{db, false};
};

// Method 1 has rows at both levels, so a count equal to the number of distinct pilots shows that
// none is listed twice. Event key 0 marks the competition level, the only one method 2 sums. All
// seven come back for method 2 too, since this listing ignores the women's filter.
TEST_F(PointsRowsTest, EachPilotListedOnceFromTheEventOrElseTheCompetitionLevel)
{
    const auto listed = [&](int method) {
        std::set<int> pilots, events;
        int count = 0;
        for (rows.OpenForTask(1, method); !rows.IsEOF(); rows.MoveNext(), ++count) {
            pilots.insert(rows.m_pilPk);
            events.insert(rows.m_evtPk);
        }
        rows.Close();
        return std::make_tuple(count, pilots.size(), events);
    };
    EXPECT_EQ(listed(1), std::make_tuple(7, size_t{7}, std::set<int>{1}));
    EXPECT_EQ(listed(2), std::make_tuple(7, size_t{7}, std::set<int>{0}));
    // Pilots 1 to 4 and 6 count as flown; the kABS and kNYP results do not, even with 8 km stored
    // for the latter.
    EXPECT_EQ(rows.CountFlown(1, 1, false), 5);
}

TEST_F(PointsRowsTest, RankedWalksTieOnThousandthsAndSkipFilteredRows)
{
    // 900 and 900 share place 1; 750.4 and 750.3 both show 750 but take places 3 and 4; the
    // absent pilot is not listed.
    EXPECT_EQ(Walk(open), (std::vector<std::tuple<int, int, int>>{
                              {1, 1, 900}, {2, 1, 900}, {3, 3, 750}, {4, 4, 750}, {6, 5, 0}, {7, 5, 0}}));
    // Places are counted among the women alone, so pilot 4 moves up from place 4 to 2.
    EXPECT_EQ(Walk(women), (std::vector<std::tuple<int, int, int>>{{2, 1, 900}, {4, 2, 750}, {6, 3, 0}}));
}

TEST_F(PointsRowsTest, RankTextNamesAndScoredDistances)
{
    struct Expected {
        std::string name, rank, km;
    };
    std::map<int, Expected> seen;
    rows.SetSort("pilPk");
    for (rows.OpenForTask(1, 1); !rows.IsEOF(); rows.MoveNext())
        seen[rows.m_pilPk] = {rows.GetPilotName(), rows.GetRankText(7),
                              text::Format("%.3f/%d", rows.GetScoredDistanceKm(), rows.GetScoredDistance100())};
    rows.Close();
    EXPECT_EQ(seen[1].name, "Jean Pierre Pilot");
    EXPECT_EQ(seen[5].rank, "ABS");
    EXPECT_EQ(seen[7].rank, "NYP");
    EXPECT_EQ(seen[1].rank, "7");
    EXPECT_EQ(seen[1].km, "30.000/3000");
    EXPECT_EQ(seen[6].km, "5.000/500");  // short of the minimum distance
    EXPECT_EQ(seen[7].km, "0.000/0");    // not flown, whatever is stored

    // Passing 0 makes the text use the walk's own place. The first step reaches pilot 2, tied at
    // 1, and the second reaches pilot 3 at place 3.
    rows.OpenRanked(open, 1);
    rows.MoveNextRanked();
    EXPECT_EQ(rows.GetRankText(0), "1");  // the walk's place
    rows.MoveNextRanked();
    EXPECT_EQ(rows.GetRankText(0), "3");
}

TEST_F(PointsRowsTest, TeamWalkOfAMethodWithoutTeamsGivesNoPlaces)
{
    CDQPoints teamRows(db, true);
    EXPECT_FALSE(teamRows.OpenTeamRanked(open, 1));
    EXPECT_EQ(teamRows.GetRankCount(), 0);
}

TEST_F(PointsRowsTest, StoringWritesThePointsRowAndOnlyItsOwnUseRow)
{
    rows.OpenForPilot(1, 1, 3);
    ASSERT_FALSE(rows.IsEOF());
    rows.m_ptsDist = 500000;
    rows.m_ptsScore = 812345;
    // The share differs from the score so that a mix-up would show. Both levels share the points,
    // but each keeps its own share, so the competition level must still read 0 after the store.
    rows.m_useScore = 700000;
    CMutex lock;
    rows.StorePoints(&lock);
    EXPECT_TRUE(lock.Lock(0));  // released again
    lock.Unlock();
    rows.Close();

    // The competition-level row shows the same points with its own share.
    rows.OpenForPilot(0, 1, 3);
    ASSERT_FALSE(rows.IsEOF());
    EXPECT_EQ(std::make_tuple(rows.m_ptsDist, rows.m_ptsScore, rows.m_useScore), std::make_tuple(500000, 812345, 0));
    rows.Close();
    rows.OpenForPilot(1, 1, 3);
    EXPECT_EQ(rows.m_useScore, 700000);
}

TEST_F(PointsRowsTest, AdjustmentMarks)
{
    rows.OpenForPilot(1, 1, 3);
    EXPECT_EQ(rows.FormatAdjustments(), "750");
    // The flag is set on the loaded row only. With the flag but no matching tblAdjust row, the
    // message replaces the score.
    rows.m_resFlags |= ResultFlag::kAdjusted;
    EXPECT_EQ(rows.FormatAdjustments(), "MISSING ADJUSTMENT");
    Exec("insert into tblAdjust (adjPk, resPk, adjType, adjValue) values (1, %d, 5, 2000)", rows.m_resPk);
    EXPECT_EQ(rows.FormatAdjustments(), "750 (+)");
    // The sign changes without the row being opened again, so the adjustments are looked up at
    // each call and must not be assumed to come with the row.
    Exec("update tblAdjust set adjType=1");
    EXPECT_EQ(rows.FormatAdjustments(), "750 (-)");
}

TEST(PointsShownValues, WholePointsRoundHalfAwayFromZero)
{
    const std::pair<int, int> cases[] = {{2500, 3}, {2499, 2}, {-2500, -3}, {-2499, -2}, {0, 0}, {12345678, 12346}};
    for (const auto& [thousandths, whole] : cases)
        EXPECT_EQ(CDQPoints::WholePoints(thousandths), whole) << thousandths;
}

// The share used decides the form: all of it shows the score alone, none marks it as dropped, and
// 300 of 412 shows both. A share above the score, such as 413 of 412, can't be right and gives
// ERR.
TEST(PointsShownValues, ScoreMarksDroppedAndPartlyCountedTasks)
{
    CDQPoints row(nullptr, false);
    struct Case {
        int score, used;
        const char* plain;
        const char* html;
    } cases[] = {
        {412000, 412000, "412", "412"},
        {412000, 0, "(412)", "<del>412</del>"},
        {412000, 300000, "300/412", "300/<del>412</del>"},
        {412000, 413000, "ERR", "ERR"},
    };
    for (const Case& c : cases) {
        row.m_ptsScore = c.score;
        row.m_useScore = c.used;
        EXPECT_EQ(row.FormatScore(true), c.plain) << c.used;
        EXPECT_EQ(row.FormatScore(false), c.html) << c.used;
    }
}

}  // namespace
