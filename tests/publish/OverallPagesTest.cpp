// The standings pages of a summing: pilot and team pages of an event, the competition's team
// page and a ranking summing's columns against the overall rows, and the crib rows each
// method leaves.
#include <gtest/gtest.h>

#include <vector>

#include "OverallFixture.h"
#include "aerotally/publish/OverallPages.h"
#include "support/TempDir.h"

class OverallPagesTest : public OverallFixture {
protected:
    // Sums the overall of the method and writes its page as the output job does.
    std::string Write(int method, int event, int summing = 1)
    {
        CDQScoring scoring(db);
        scoring.OpenOne(method);
        CDBSumming sum(db);
        sum.OpenOne(summing);
        const OverallPageSubject overall{event, sum.ScoreOverall(scoring, event)};
        const std::string path = (out.Path() / "page.htm").string();
        const std::string heading = "Label (" + sum.m_sumName + "-" + scoring.m_scrName + ")";
        const bool written = scoring.GetTeamKind() != TeamKind::None
                                 ? writer.WriteTeamOverallPage(crib, path, heading, sum, scoring, overall)
                                 : writer.WriteOverallPage(crib, path, heading, sum, scoring, overall);
        EXPECT_TRUE(written);
        return ReadFile(path);
    }

    TempDir out;
    std::string crib;
    std::vector<std::string> warnings;
    OverallPageWriter writer{*db, [this](std::string warning) { warnings.push_back(std::move(warning)); }};
};

TEST_F(OverallPagesTest, EventPilotPageListsThePilotsWithPointsByTask)
{
    Register();
    const std::string page = Write(1, 1);
    ExpectTables(page, "overall_event.htm");
    // Two task columns: the heading cell spans 5, the blank row 9.
    EXPECT_NE(page.find("<td class=r colspan=5 valign=top>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td colspan=9>&nbsp;</td></tr>"), std::string::npos);
    EXPECT_NE(RowWith(page, "Ada Pilot").find("<td class=r>100</td><td class=r>-</td><td class=r>100</td>"),
              std::string::npos);
    // Without overall points, no row.
    EXPECT_EQ(page.find("Dan Pilot"), std::string::npos);
    EXPECT_NE(page.find(kEscapedName), std::string::npos);
    EXPECT_EQ(page.find("<i>Ann"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</table>\r\n</body>\r\n</html>\r\n"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OverallPagesTest, CribTakesEveryPilotRankedUpToItsPlaces)
{
    Crib(1, 3);
    Register();
    Write(1, 1);
    // 800, 700, then 600 twice: both share third place.
    const std::vector<std::string> rows = {
        "<tr><td class=h1 colspan=5>Open</td></tr>\r\n",
        "<tr><td class=\"h2 r\">1</td><td class=\"h2 c\">AUT</td><td class=h2>Gina Pilot</td><td class=h2></td>"
        "<td class=h2></td></tr>\r\n",
        std::string("<tr><td class=\"h2 r\">2</td><td class=\"h2 c\">ZMB</td><td class=h2>") + kEscapedName +
            "</td><td class=h2></td><td class=h2></td></tr>\r\n",
        "<tr><td class=\"h2 r\">3</td><td class=\"h2 c\">AUT</td><td class=h2>Esther Pilot</td><td class=h2></td>"
        "<td class=h2></td></tr>\r\n",
        "<tr><td class=\"h2 r\">3</td><td class=\"h2 c\">ZMB</td><td class=h2>Louis Pilot</td><td class=h2></td>"
        "<td class=h2></td></tr>\r\n"};
    std::string expected;
    for (const std::string& row : rows)
        expected += row;
    EXPECT_EQ(crib, expected);
}

TEST_F(OverallPagesTest, EventTeamPageListsEachTeamWithItsMembers)
{
    Crib(2, 1);
    Register();
    const std::string page = Write(2, 1);
    ExpectTables(page, "overall_event_team.htm");
    // The leading team and its members go into the crib, under their team's name.
    EXPECT_TRUE(crib.starts_with("<tr><td class=h1 colspan=5>Nations</td></tr>\r\n<tr><td class=\"h2 r\">1</td>"));
    EXPECT_EQ(crib.find("<td class=\"h2 r\">2</td>"), std::string::npos);
    EXPECT_EQ(page.find("&nbsp<"), std::string::npos);
}

TEST_F(OverallPagesTest, CompetitionTeamPageListsTeamsWithPointsOnly)
{
    Register();
    const std::string page = Write(2, 0);
    ExpectTables(page, "overall_competition_team.htm");
    EXPECT_NE(page.find("<tr><th>Rank</th><th>Name</th><th class=r>T1</th><th class=r>T2</th><th class=r>T3</th>"
                        "<th class=r>Score</th></tr>"),
              std::string::npos);
    // Belgium's only pilot scored nothing.
    EXPECT_EQ(page.find("Belgium"), std::string::npos);
    EXPECT_NE(page.find("Austria"), std::string::npos);
}

TEST_F(OverallPagesTest, RankingSummingHasAColumnPerEventAndNoTaskList)
{
    AddEvent(3);
    AddTask(4, 3);
    Exec("update tblSumming set sumFormula=3, sumTarget=3 where sumPk=2; update tblScoring set sumPk=0 where scrPk=3");
    Register();
    const std::string page = Write(3, 0, 2);
    EXPECT_NE(page.find("<th>Sponsor</th><th class=c>E1</th><th class=c>E2</th><th class=c>E3</th><th class=r>Score"),
              std::string::npos);
    EXPECT_EQ(page.find("<th>Task</th>"), std::string::npos);
}
