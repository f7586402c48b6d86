/*
 * Checks which rows tblOveralls and tblEventScoring hold after pilots register, after a summing
 * changes its target and after a repair or rebuild. The tests start from the fixture's small
 * database, call CDBOveralls or CDBEventScoring, and compare the tables with a short text of their
 * keys. A key is method * 10000 + summing * 100 + event, so 20201 is method 2, summing 2, event 1;
 * event 0 stands for the whole competition. The target selects the levels: bit 1 asks for event
 * rows, bit 2 for competition rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "support/CompetitionFile.h"

namespace {

// Two events; pilot 1 flies both, pilot 2 only event 1, pilot 3 only event 2. Method 1 is
// summed by the template's summing 1, method 2 by summing 2.
class OverallRowsTest : public ::testing::Test {
protected:
    OverallRowsTest()
    {
        // Event 2 also has a registration with pilPk 0. The expected lists have no row for it, so
        // EnsureRows must pass over it.
        file.Exec("insert into tblEvent (evtPk) values (1), (2);"
                  "insert into tblSumming (sumPk, sumName, sumFormula, sumTarget) values (2, 'Two', 1, 3);"
                  "insert into tblScoring (scrPk, sumPk, scrName) values (2, 2, 'Women');"
                  "insert into tblGPS (evtPk, pilPk) values (1, 1), (2, 1), (1, 2), (2, 3), (2, 0);");
    }
    void SetTarget(int summing, int target)
    {
        file.Exec(text::Format("update tblSumming set sumTarget=%d where sumPk=%d", target, summing));
    }
    // The overall rows as "event/method/summing:pilot" in key order of their parts.
    std::string Rows(const std::string& where = "1")
    {
        // In SQLite || binds tighter than % and /, so each key part needs its parentheses. Sorting
        // by the parts instead of escPk puts the competition rows first: 20200 comes before 10101.
        return Text("select group_concat(r, ' ') from (select (escPk % 100) || '/' || (escPk / 10000) || '/' || "
                    "(escPk / 100 % 100) || ':' || pilPk as r from tblOveralls where " +
                    where + " order by escPk % 100, escPk / 10000, escPk / 100 % 100, pilPk)");
    }
    std::string EventScoringRows()
    {
        return Text("select group_concat(r, ' ') from (select evtPk || '/' || scrPk || '/' || sumPk as r from "
                    "tblEventScoring order by evtPk, scrPk, sumPk)");
    }
    std::string Text(const std::string& sql)
    {
        // group_concat over no rows yields NULL, which becomes an empty string here; an expected
        // "" therefore means that no row matched.
        const auto value = file.db->QueryValue(sql);
        return value && !value->IsNull() ? value->AsText() : std::string();
    }
    long long Count(const std::string& sql) { return file.Number(sql); }
    void RegisterAll(CDBOveralls& overalls)
    {
        // The arguments are event, then pilot.
        overalls.InsertForPilot(1, 1);
        overalls.InsertForPilot(2, 1);
        overalls.InsertForPilot(1, 2);
        overalls.InsertForPilot(2, 3);
    }

    // Must stay declared before overalls, which takes its database pointer from it and has to be
    // destroyed first.
    CompetitionFile file;
    CDBOveralls overalls{file.db.get()};
};

TEST_F(OverallRowsTest, RegistrationAddsOneCompetitionRowPerPilot)
{
    RegisterAll(overalls);
    // Summing 1 yields event rows only; summing 2 both levels, pilot 1's competition row once.
    EXPECT_EQ(Rows("escPk % 100 = 0"), "0/2/2:1 0/2/2:2 0/2/2:3");
    // Four registrations times two methods; with the three competition rows that makes the 11
    // distinct keys below.
    EXPECT_EQ(Count("select count(*) from tblOveralls where escPk % 100 <> 0"), 8);
    EXPECT_EQ(Count("select count(distinct ovrPk) from tblOveralls"), 11);
}

TEST_F(OverallRowsTest, TargetZeroGetsRowsOnlyFromEnsureRows)
{
    SetTarget(2, 0);
    RegisterAll(overalls);
    EXPECT_EQ(Rows("escPk / 10000 = 2"), "");
    overalls.ResetForScoring(2, 2, 0);
    EXPECT_EQ(Rows("escPk / 10000 = 2"), "");

    // The zeros restrict nothing, and a summing with target 0 gets rows at both levels here,
    // unlike in registration.
    overalls.EnsureRows(0, 0, 0, 0);
    EXPECT_EQ(Rows("escPk / 10000 = 2"), "0/2/2:1 0/2/2:2 0/2/2:3 1/2/2:1 1/2/2:2 2/2/2:1 2/2/2:3");
    // Running it again adds nothing.
    overalls.EnsureRows(0, 0, 0, 0);
    // Method 1 keeps its 4 event rows; method 2 has 4 event rows and 3 competition rows.
    EXPECT_EQ(Count("select count(*) from tblOveralls"), 4 + 7);
}

TEST_F(OverallRowsTest, ResetForScoringFollowsTheTargetBits)
{
    RegisterAll(overalls);
    const std::string before = Rows();
    // tblSumming still says 3 at this point, so it is the target passed in that decides: 1 drops
    // the competition rows, and 3 below brings them back.
    overalls.ResetForScoring(2, 2, 1);
    EXPECT_EQ(Rows("escPk / 10000 = 2"), "1/2/2:1 1/2/2:2 2/2/2:1 2/2/2:3");
    overalls.ResetForScoring(2, 2, 3);
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Count("select count(distinct ovrPk) from tblOveralls"), 11);
}

TEST_F(OverallRowsTest, RetargetingAddsAndRemovesOnlyTheChangedLevel)
{
    SetTarget(2, 1);
    RegisterAll(overalls);
    CDBEventScoring(file.db.get()).InsertTargets(1);
    CDBEventScoring(file.db.get()).InsertTargets(2);
    const std::string eventRows = Rows("escPk % 100 <> 0");

    SetTarget(2, 3);
    // Going from target 1 to 3 adds the competition level only. The event rows must stay as they
    // were, and tblEventScoring gains its 0/2/2 row in the same call.
    overalls.RetargetSumming(2, {.addCompetition = true});
    EXPECT_EQ(Rows("escPk % 100 <> 0"), eventRows);
    EXPECT_EQ(Rows("escPk % 100 = 0"), "0/2/2:1 0/2/2:2 0/2/2:3");
    EXPECT_EQ(EventScoringRows(), "0/2/2 1/1/1 1/2/2 2/1/1 2/2/2");

    SetTarget(2, 2);
    // Going from 3 to 2 removes summing 2's event rows from both tables; method 1, summed by
    // summing 1, keeps its own.
    overalls.RetargetSumming(2, {.removeEvents = true});
    EXPECT_EQ(Rows("escPk / 10000 = 2"), "0/2/2:1 0/2/2:2 0/2/2:3");
    EXPECT_EQ(Rows("escPk / 10000 = 1"), "1/1/1:1 1/1/1:2 2/1/1:1 2/1/1:3");
    EXPECT_EQ(EventScoringRows(), "0/2/2 1/1/1 2/1/1");
    EXPECT_EQ(Count("select count(distinct ovrPk) from tblOveralls"), Count("select count(*) from tblOveralls"));
}

TEST_F(OverallRowsTest, FixRebuildsWhatRegistrationMakes)
{
    RegisterAll(overalls);
    const std::string registered = Rows();
    // Damages the table in both directions: pilot 2's rows go missing, and event 1 of method 1
    // gains a row for the unregistered pilot -4.
    file.Exec("delete from tblOveralls where pilPk=2; insert into tblOveralls (escPk, pilPk) values (10101, -4);");
    EXPECT_TRUE(overalls.Fix());
    EXPECT_EQ(Rows(), registered);
}

TEST_F(OverallRowsTest, MethodWithoutSummingIsSummedByEverySumming)
{
    file.Exec("insert into tblScoring (scrPk, sumPk, scrName) values (3, 0, 'All');");
    CDBEventScoring eventScoring(file.db.get());
    eventScoring.InsertTargets(1);
    // Event 0 asks for the competition rows. Summing 1 has none to give, so method 3 gets 0/3/2
    // but no 0/3/1.
    eventScoring.InsertTargets(0);
    EXPECT_EQ(EventScoringRows(), "0/2/2 0/3/2 1/1/1 1/2/2 1/3/1 1/3/2");

    overalls.EnsureRows(1, 3, 0, 0);
    EXPECT_EQ(Rows(), "1/3/1:1 1/3/1:2 1/3/2:1 1/3/2:2");
}

TEST_F(OverallRowsTest, EventScoringRowsOfTargets)
{
    CDBEventScoring eventScoring(file.db.get());
    for (const auto& [target, expected] :
         {std::pair{0, ""}, std::pair{1, "1/2/2 2/2/2"}, std::pair{2, "0/2/2"}, std::pair{3, "0/2/2 1/2/2 2/2/2"}}) {
        file.Exec("delete from tblEventScoring;");
        SetTarget(2, target);
        // The rows are made in two ways, by rebuilding one method here and by inserting event by
        // event below, and both must agree for each target.
        eventScoring.RebuildForScoring(2, 2, target);
        EXPECT_EQ(EventScoringRows(), expected) << "target " << target;
        file.Exec("delete from tblEventScoring;");
        for (int event : {0, 1, 2})
            eventScoring.InsertTargets(event);
        EXPECT_EQ(Text("select group_concat(r, ' ') from (select evtPk || '/' || scrPk || '/' || sumPk as r from "
                       "tblEventScoring where scrPk=2 order by evtPk)"),
                  expected)
            << "target " << target;
    }
}

TEST_F(OverallRowsTest, NewMethodOrSummingGetsOneRowPerEvent)
{
    CDBEventScoring eventScoring(file.db.get());
    // No competition row is made, although summing 2 has target 3.
    EXPECT_EQ(eventScoring.InsertForSumming(2), 2);
    EXPECT_EQ(EventScoringRows(), "1/2/2 2/2/2");
    file.Exec("delete from tblEventScoring;");
    EXPECT_EQ(eventScoring.InsertForScoring(1), 2);
    EXPECT_EQ(EventScoringRows(), "1/1/1 2/1/1");
}

TEST_F(OverallRowsTest, EventScoringFiltersAndRebuild)
{
    // A zero argument drops its condition, so three zeros give an empty filter.
    EXPECT_EQ(CDBEventScoring::MakeFilter(1, 2, 3), "evtPk=1 and scrPk=2 and sumPk=3");
    EXPECT_EQ(CDBEventScoring::MakeFilter(1, 0, 3), "evtPk=1 and sumPk=3");
    EXPECT_EQ(CDBEventScoring::MakeFilter(0, 2, 0), "scrPk=2");
    EXPECT_EQ(CDBEventScoring::MakeFilter(0, 0, 0), "");

    CDBEventScoring eventScoring(file.db.get());
    EXPECT_EQ(eventScoring.InsertFromOveralls(0, 0, 0), 0);
    EXPECT_EQ(Count("select count(*) from tblEventScoring"), 0);

    // Method 1 summed by summings 1 and 2 in event 1: recomputing the method marks both.
    file.Exec("insert into tblEventScoring (escPk, evtPk, scrPk, sumPk, escCompute) values "
              "(10101, 1, 1, 1, 0), (10201, 1, 1, 2, 0), (20201, 1, 2, 2, 0), (10102, 2, 1, 1, 0);");
    // Summing 0 matches both summings; method 2's row 20201 and event 2's row 10102 stay unmarked.
    eventScoring.MarkForRecompute(1, 1, 0);
    EXPECT_EQ(Text("select group_concat(escPk) from (select escPk from tblEventScoring where escCompute<>0 "
                   "order by escPk)"),
              "10101,10201");

    // Rebuilt from the overall rows: flagged unless some pilot scored.
    file.Exec("insert into tblOveralls (escPk, pilPk, ovrScore) values (10101, 1, 0), (10101, 2, 5000), "
              "(20200, 1, 0);");
    // Rows without overall rows, such as 10201, disappear. 10101 is unflagged because pilot 2 has
    // 5000, while 20200 has only a zero score and gets -1.
    EXPECT_TRUE(eventScoring.Fix());
    EXPECT_EQ(Text("select group_concat(r, ' ') from (select escPk || ':' || evtPk || scrPk || sumPk || ':' || "
                   "escCompute as r from tblEventScoring order by escPk)"),
              "10101:111:0 20200:022:-1");
}

}  // namespace
