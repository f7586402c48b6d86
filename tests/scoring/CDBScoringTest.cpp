/*
 * Checks which pilots a scoring method lets through, when it lists a row, how it names its teams
 * and finds its formula, and which methods and tasks the related queries return. The two filter
 * tests use objects built with a null database pointer and fill the fields themselves; the others
 * build a small competition through ScoringFixture. ScoringTargetsTest adds summings and methods
 * to what ScoringMethodTest provides, and its record objects are opened, read and closed in turn.
 */
#include <gtest/gtest.h>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/CDQTask.h"
#include "aerotally/scoring/CDQValue.h"
#include "file/FileException.h"

namespace {

// A condition of 0 asks nothing, so the first case passes with all of them at 0. Asking for value
// 2 accepts only a row with 2; with m_scrLess set, 3 passes as well and 1 still fails.
TEST(ScoringFilter, SexOriginContinentAndAttributes)
{
    struct Case {
        const char* what;
        // valueSlot counts from 0. Slot 3 puts the row's value in m_avaPk4 and any other slot puts
        // it in m_avaPk1, so a case pairs method and row correctly only with slot 0 or 3.
        int sex, origin, continent, value, valueSlot;
        bool atLeast;
        bool female;
        int rowOrigin, rowContinent, rowValue, type;
        bool passes;
    } cases[] = {
        {"no conditions", 0, 0, 0, 0, 0, false, false, 40, 1, 1, kLO, true},
        {"absent", 0, 0, 0, 0, 0, false, false, 40, 1, 1, kABS, false},
        {"men only, a woman", 1, 0, 0, 0, 0, false, true, 40, 1, 1, kLO, false},
        {"men only, a man", 1, 0, 0, 0, 0, false, false, 40, 1, 1, kLO, true},
        {"women only, a woman", 2, 0, 0, 0, 0, false, true, 40, 1, 1, kNYP, true},
        {"other origin", 0, 1001, 0, 0, 0, false, false, 40, 1, 1, kLO, false},
        {"same origin", 0, 1001, 0, 0, 0, false, false, 1001, 1, 1, kLO, true},
        {"other continent", 0, 0, 2, 0, 0, false, false, 40, 1, 1, kLO, false},
        {"value equal", 0, 0, 0, 2, 0, false, false, 40, 1, 2, kLO, true},
        {"value above, equal asked", 0, 0, 0, 2, 0, false, false, 40, 1, 3, kLO, false},
        {"value above, at least asked", 0, 0, 0, 2, 0, true, false, 40, 1, 3, kLO, true},
        {"value below, at least asked", 0, 0, 0, 2, 0, true, false, 40, 1, 1, kLO, false},
        {"fourth attribute", 0, 0, 0, 7, 3, false, false, 40, 1, 7, kLO, true},
        {"fourth attribute differs", 0, 0, 0, 7, 3, false, false, 40, 1, 6, kLO, false},
    };
    for (const Case& c : cases) {
        CDBScoring method(nullptr);
        method.m_scrSex = c.sex;
        method.m_oriPk = c.origin;
        method.m_scrCont = c.continent;
        method.m_avaPk[c.valueSlot] = c.value;
        method.m_scrLess[c.valueSlot] = c.atLeast;
        CDQPoints row(nullptr, false);
        row.m_pilFemale = c.female;
        row.m_oriPk = c.rowOrigin;
        row.m_natContinent = c.rowContinent;
        (c.valueSlot == 3 ? row.m_avaPk4 : row.m_avaPk1) = c.rowValue;
        row.m_resRealType = c.type;
        EXPECT_EQ(method.PassesFilter(row), c.passes) << c.what;

        const OverallStanding standing{row.GetFilterData(), 1000, 0, false};
        // The result type plays no part for a standing, so the absent pilot passes here. This
        // expectation holds only while a kABS case breaks no other condition.
        EXPECT_EQ(method.PassesFilterOverall(standing), c.passes || c.type == kABS) << c.what;
    }
}

TEST(ScoringFilter, ListingsOfTeamMethods)
{
    CDBScoring method(nullptr);
    CDQPoints row(nullptr, true);
    row.m_resRealType = kLO;
    OverallStanding standing;
    EXPECT_FALSE(method.IncludesOverallRow(standing));  // no points
    standing.score = 1;
    EXPECT_TRUE(method.IncludesPointsRow(row));
    EXPECT_TRUE(method.IncludesOverallRow(standing));

    // With teams a row shows when the pilot's own share counts, or (scrDispZero) the team's.
    method.m_scrTeam = 2;
    EXPECT_FALSE(method.IncludesPointsRow(row));
    row.m_useScore = 1;
    EXPECT_TRUE(method.IncludesPointsRow(row));
    method.m_scrDispZero = true;
    // The pilot's share is still 1, but scrDispZero makes the team's score decide, and m_tmpScore
    // is not set yet. The standing follows the same rule through teamScore.
    EXPECT_FALSE(method.IncludesPointsRow(row));
    row.m_tmpScore = 5;
    EXPECT_TRUE(method.IncludesPointsRow(row));
    EXPECT_FALSE(method.IncludesOverallRow(standing));
    standing.teamScore = 5;
    EXPECT_TRUE(method.IncludesOverallRow(standing));
    method.m_scrDispZero = false;
    // With scrDispZero off again the pilot's own score of 1 would be enough, so being dropped is
    // what hides the standing.
    standing.dropped = true;
    EXPECT_FALSE(method.IncludesOverallRow(standing));
}

class ScoringMethodTest : public ScoringFixture {
protected:
    CDBScoring method{db};
};

// The key for having no team must differ from a real team's key: for scrTeam 1 it can't be 0,
// which is the women's team. From 3 on scrTeam selects an attribute: 5 looks at attribute 3 and
// gives its empty value, 6.
TEST_F(ScoringMethodTest, NoTeamKeyPerTeamKind)
{
    // Attribute 1 has no empty value; attributes 3 and 4 have one (keys 6 and 7).
    const std::pair<int, int> cases[] = {{0, -1}, {1, -1}, {2, 0}, {3, 0}, {5, 6}, {6, 7}, {7, -1}};
    for (const auto& [team, key] : cases) {
        method.m_scrTeam = team;
        EXPECT_EQ(method.GetNoTeamKey(), key) << "scrTeam " << team;
    }
}

TEST_F(ScoringMethodTest, TeamNamesAndTheirHtml)
{
    file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (1001, 40, 'Tirol');"
              "insert into tblAttributeValue (avaPk, attPk, avaValue, avaComment) values (20, 1, 'A&B', '<x>'),"
              " (21, 1, 'Plain', null);");
    method.m_scrTeam = 1;  // women are team 0, men team 1, as the points query keys them
    EXPECT_EQ(method.GetTeamName(0), "Female");
    EXPECT_EQ(method.GetTeamName(1), "Male");
    EXPECT_EQ(method.GetTeamNameHtml(0), "<b>Female</b>");
    EXPECT_EQ(method.GetTeamColumn(), "iif(pilFemale, 0, 1)");
    method.m_scrTeam = 2;
    EXPECT_EQ(method.GetTeamName(40), file.Text("select natName from tblNation where natPk=40"));
    EXPECT_EQ(method.GetTeamName(1001), "Tirol");
    method.m_scrTeam = 3;
    EXPECT_EQ(method.GetTeamColumn(), "avaPk1");
    EXPECT_EQ(method.GetTeamName(20), "A&B");
    // Only the HTML form escapes the stored text and adds the comment; a null comment, as for
    // value 21, leaves no empty italics behind.
    EXPECT_EQ(method.GetTeamNameHtml(20), "<b>A&amp;B</b> <i>&lt;x&gt;</i>");
    EXPECT_EQ(method.GetTeamNameHtml(21), "<b>Plain</b>");
}

TEST_F(ScoringMethodTest, NameFormulaAndDeletion)
{
    method.OpenOne(1);
    EXPECT_EQ(method.GetShortName(), "Open (GAP 2007)");
    EXPECT_EQ(method.GetFormulaId(), 5);
    std::string reasons;
    EXPECT_TRUE(method.IsInUse(reasons));
    EXPECT_EQ(reasons, "\r\n- You cannot delete the default scoring method.");
    // The formula is read once for the life of the record.
    file.Exec("update tblCompetition set comFormula=6");
    EXPECT_EQ(method.GetFormulaId(), 5);
    // The new object has opened no record, yet answers 6: the formula comes from the competition,
    // not from the method's own row.
    EXPECT_EQ(CDBScoring(db).GetFormulaId(), 6);
}

// Summing 1 (template) makes event standings, 2 the competition's, 3 both with an attribute
// filter; method 4 belongs to every summing.
class ScoringTargetsTest : public ScoringMethodTest {
protected:
    ScoringTargetsTest()
    {
        AddSumming(2, 2);
        AddSumming(3, 0);
        Exec("update tblSumming set avaPk=8 where sumPk=3");
        AddMethod(2, 2, "Comp");
        AddMethod(3, 3, "Typed");
        AddMethod(4, 0, "All");
    }
    // Expects records that are already open and closes them at the end, so the same object can be
    // opened again at once. Repeated keys are kept, which shows a method returned for several
    // summings.
    template <typename Records> std::vector<int> OpenedKeys(Records& records)
    {
        std::vector<int> keys;
        for (; !records.IsEOF(); records.MoveNext())
            keys.push_back(records.m_scrPk);
        records.Close();
        return keys;
    }
};

TEST_F(ScoringTargetsTest, MethodsByTheStandingsOfTheirSumming)
{
    method.SetSort("scrPk");
    method.OpenForCompetition();
    EXPECT_EQ(OpenedKeys(method), (std::vector<int>{2, 3, 4}));
    method.OpenForEvents();
    EXPECT_EQ(OpenedKeys(method), (std::vector<int>{1, 3, 4}));
    // The second argument of 2 outweighs the level: method 2 is returned although its summing
    // makes no event standings.
    method.OpenForTarget(OverallLevel::kEvent, 2);
    EXPECT_EQ(OpenedKeys(method), (std::vector<int>{2}));

    struct Case {
        int method;
        bool events, competition, value8, value9;
    } cases[] = {{1, true, false, true, true},
                 {2, false, true, true, true},
                 {3, true, true, true, false},
                 {4, true, true, true, true}};
    // Method 4 answers for all three summings: 1 gives it events, 2 the competition, and both let
    // value 9 through because only summing 3 has an attribute filter.
    for (const Case& c : cases) {
        method.OpenOne(c.method);
        EXPECT_EQ(method.HasSummingFor(OverallLevel::kEvent), c.events) << c.method;
        EXPECT_EQ(method.HasSummingFor(OverallLevel::kCompetition), c.competition) << c.method;
        EXPECT_EQ(method.SummingHasAttribute(8), c.value8) << c.method;
        EXPECT_EQ(method.SummingHasAttribute(9), c.value9) << c.method;
        method.Close();
    }
}

TEST_F(ScoringTargetsTest, ScoringQueryWithItsSummingsTargetAndAttribute)
{
    CDQScoring scoring(db);
    scoring.SetSort("scrPk, sumTarget");
    // The competition level takes summing target 0 too; method 4 comes once per summing.
    scoring.OpenForTarget(0, 0, 0);
    EXPECT_EQ(OpenedKeys(scoring), (std::vector<int>{2, 3, 4, 4}));
    scoring.OpenForTarget(1, 8, 0);
    EXPECT_EQ(OpenedKeys(scoring), (std::vector<int>{1, 3, 4, 4}));
    // The last argument of 3 removes method 1 but not method 4, which still comes once each for
    // summings 1 and 3.
    scoring.OpenForTarget(1, 0, 3);
    EXPECT_EQ(OpenedKeys(scoring), (std::vector<int>{3, 4, 4}));
    // Value 9 fails the filter of summing 3, which takes away method 3 and leaves method 4 with
    // summings 1 and 2, whatever their target.
    scoring.OpenForAttributeValue(9);
    EXPECT_EQ(OpenedKeys(scoring), (std::vector<int>{1, 2, 4, 4}));
}

// Event 1 with tasks 1 and 2, event 2 with task 3; two pilots.
class SmallQueriesTest : public ScoringFixture {
protected:
    SmallQueriesTest()
    {
        AddEvent(1);
        AddEvent(2);
        AddTask(1, 1);
        AddTask(2, 1);
        AddTask(3, 2);
        AddPilot(1, "A", false);
        AddPilot(2, "B", true);
        Link();
    }
};

TEST_F(SmallQueriesTest, ScoredTasksNeedMoreThan800Thousandths)
{
    SetScore(1, 1, 800);
    SetScore(2, 2, 801);
    SetScore(1, 3, 900000);
    CDQTask scored(db);
    scored.SetSort("tasPk");
    // Event 0 asks for the tasks of all events, so task 3 of event 2 joins task 2.
    const auto keys = [&](int event) {
        std::vector<int> tasks;
        for (scored.OpenScored(event); !scored.IsEOF(); scored.MoveNext())
            tasks.push_back(scored.m_tasPk);
        scored.Close();
        return tasks;
    };
    EXPECT_EQ(keys(1), (std::vector<int>{2}));
    EXPECT_EQ(keys(0), (std::vector<int>{2, 3}));
    scored.OpenScored(2);
    EXPECT_EQ(scored.m_tasMaxScore, 900000);
    EXPECT_EQ(scored.m_tasName, "T3");
}

TEST_F(SmallQueriesTest, EventQualityAndOneValueStatements)
{
    Exec("update tblTaskScoring set tscMaxAvail=400000 where tasPk in (1, 2) and scrPk=1");
    CDQEvtQual quality(db);
    quality.SetSort("evtPk");
    quality.OpenForScoring(1);
    ASSERT_FALSE(quality.IsEOF());
    // Event 1 has two tasks at 400000 each, which add up to 800000; the sort makes it the first
    // row.
    EXPECT_EQ(quality.m_sumQual, 800000);
    EXPECT_EQ(quality.m_natCode, file.Text("select natCode3 from tblNation where natPk=40"));
    EXPECT_THROW(quality.GetPk(), FileException);
    EXPECT_THROW(quality.GetPkName(), FileException);

    CDQValue value(db);
    EXPECT_EQ(value.QueryValue("select count(*) as sqlVal from tblAdjust"), 0);
    EXPECT_EQ(value.QueryValue("select count(*) as sqlVal from tblTask where evtPk=?", {1}), 2);
    // The bound text is compared whole, quotes included, so no task name matches, and a query
    // without rows gives 0.
    EXPECT_EQ(value.QueryValue("select tasPk as sqlVal from tblTask where tasName=?", {"T3' or '1'='1"}), 0);
    value.OpenExpression("select max(tasPk) as sqlVal from tblTask where evtPk=?", {1});
    EXPECT_EQ(value.m_sqlVal, 2);
}

}  // namespace
