/*
 * Checks how overall standings are read, ranked and formatted. The fixture stores scores in
 * thousandths of a point, then Walk steps through a ranked listing that applies the method's
 * filter and counts places, while the other tests read the rows unranked with MoveNext.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ScoringFixture.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQOveralls.h"

namespace {

// Event 1 with four pilots; method 1 (the template's) sums event standings, method 2 (women)
// too.
class OverallStandingsTest : public ScoringFixture {
protected:
    OverallStandingsTest()
    {
        AddEvent(1);
        AddTask(1, 1);
        AddPilot(1, "Jean_Pierre", false);
        AddPilot(2, "Anna", true);
        AddPilot(3, "Max", false);
        AddPilot(4, "Eva", true);
        AddMethod(2, 1, "Women", "scrSex=2");
        Link();
        CDBPilotMap(db).RebuildAll();
        SetOverall(1, 1, 1234400);
        SetOverall(1, 2, 1233600);
        SetOverall(1, 3, 1232400);
        SetOverall(1, 4, 0);
        open.OpenOne(1);
        women.OpenOne(2);
    }
    // This is an update, so the standing's row must exist before the call; without one nothing is
    // stored and no error is raised. The score is in thousandths.
    void SetOverall(int method, int pilot, int score, bool dropped = false)
    {
        Exec("update tblOveralls set ovrScore=%d, ovrDrop=%d where pilPk=%d and escPk=%d", score, dropped ? 1 : 0,
             pilot, CDBObject::MakeEscPk(1, method, 1));
    }
    std::vector<std::tuple<int, int, int>> Walk(CDBScoring& method)
    {
        std::vector<std::tuple<int, int, int>> steps;
        for (rows.OpenRanked(method, 1, 1); !rows.IsEOF(); rows.MoveNextRanked())
            steps.emplace_back(rows.m_pilPk, rows.GetRank(), rows.GetScore());
        rows.Close();
        return steps;
    }

    CDBScoring open{db};
    CDBScoring women{db};
    CDQOveralls rows{db};
};

TEST_F(OverallStandingsTest, PlacesTieOnWholePointsAndSkipFilteredRows)
{
    // 1234.4 and 1233.6 both show 1234; the pilot without points is left out.
    EXPECT_EQ(Walk(open), (std::vector<std::tuple<int, int, int>>{{1, 1, 1234}, {2, 1, 1234}, {3, 3, 1232}}));
    // Pilot 3 has more points but is a man, so he is skipped without using up a place and pilot 2
    // comes first.
    SetOverall(2, 2, 500000);
    SetOverall(2, 3, 600000);
    EXPECT_EQ(Walk(women), (std::vector<std::tuple<int, int, int>>{{2, 1, 500}}));
}

TEST_F(OverallStandingsTest, RowsCarryThePilotAndFormatTheirScore)
{
    // A negative half rounds away from zero, so -1500 shows as -2. The dropped mark adds brackets
    // in plain text and a del tag in HTML.
    SetOverall(1, 3, -1500, true);
    rows.SetSort("pilPk");
    rows.OpenForSumming(1, 1, 1);
    EXPECT_NE(rows.m_pilName.find("Jean Pierre"), std::string::npos);
    EXPECT_EQ(rows.GetCompIdText(), "0101");
    EXPECT_EQ(rows.FormatScore(true), "1234");
    rows.MoveNext();
    rows.MoveNext();
    EXPECT_EQ(rows.m_pilPk, 3);
    EXPECT_EQ(rows.FormatScore(true), "(-2)");
    EXPECT_EQ(rows.FormatScore(false), "<del>-2</del>");
    rows.Close();

    rows.OpenForScoringSumming(2, 1);
    int count = 0;
    for (; !rows.IsEOF(); rows.MoveNext())
        ++count;
    // Four pilots at two levels make 8 rows, although none of them has points for this method.
    EXPECT_EQ(count, 8);  // both levels of method 2
}

TEST_F(OverallStandingsTest, TeamScoreRoundsUnlessTheMethodRanksTeams)
{
    Exec("update tblOveralls set ovrTeam=12345678");
    rows.OpenForSumming(1, 1, 1);
    // The rounded value applies only when the method does not rank teams, so that is established
    // first; 12345.678 points then become 12346.
    ASSERT_FALSE(open.RanksTeams());
    EXPECT_EQ(rows.GetTeamScore(open), 12346);
}

}  // namespace
