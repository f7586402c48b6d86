/*
 * Checks the toggles that attach an incident, adjustment or reminder row to a result, and the
 * label of an incident. A toggle adds the row and sets its bit in resFlags, or removes both when
 * they are there; the incident and adjustment toggles return the new key, or 0 after a removal,
 * and report the same number through the explorer link. Row and bit have to change together, so
 * the tests look at both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBIncident.h"
#include "aerotally/records/results/CDBRemind.h"
#include "aerotally/records/results/CDBResult.h"
#include "support/CompetitionFile.h"

namespace {

// The row hooks the toggles call, as "kind result key".
class RowHooks : public ExplorerLink {
public:
    void AdjustmentChanged(int result, int key) override { calls.push_back(text::Format("adj %d %d", result, key)); }
    void IncidentChanged(int result, int key) override { calls.push_back(text::Format("inc %d %d", result, key)); }
    std::vector<std::string> calls;
};

// The result starts with flag bit 2, which belongs to none of the toggles, so that a toggle
// overwriting the flags instead of changing its own bit is noticed. The underscore in the first
// name is there for the label test.
class ResultRowsTest : public ::testing::Test {
protected:
    ResultRowsTest()
    {
        file.Exec("insert into tblEvent (evtPk) values (3);"
                  "insert into tblTask (tasPk, evtPk, tasName) values (11, 3, 'Task 1');"
                  "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, gliPk, harPk, oriPk) "
                  "values (1, 7, 'Anna_Maria', 'Berg', 0, 0, 4);"
                  "insert into tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk, resFlags) "
                  "values (5, 1, 11, 0, 0, 4, 2)");
    }
    long long Flags() { return file.Number("select resFlags from tblResult where resPk=5"); }
    long long Rows(const char* table) { return file.Number(text::Format("select count(*) from %s", table)); }

    TestServices services;
    CompetitionFile file;
    RowHooks hooks;
};

// The table is empty, so the first report gets key 1. The second call finds the report and takes
// it away again.
TEST_F(ResultRowsTest, IncidentToggleAddsAnEmptyReportThenRemovesIt)
{
    const int key = CDBIncident::ToggleForResult(*file.db, &hooks, 5);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(Flags(), 2 | ResultFlag::kIncident);
    CDBIncident incident(file.db.get());
    incident.OpenOne(key);
    ASSERT_FALSE(incident.IsEOF());
    EXPECT_EQ(incident.m_resPk, 5);
    // One sum stands for four fields that a new report has to hold as 0.
    EXPECT_EQ(incident.m_incWhile + incident.m_incCause + incident.m_incReserve1 + incident.m_incInjury, 0);
    EXPECT_FALSE(incident.m_incCascade || incident.m_incSubmitted);

    EXPECT_EQ(CDBIncident::ToggleForResult(*file.db, &hooks, 5), 0);
    EXPECT_EQ(Rows("tblIncident"), 0);
    EXPECT_EQ(Flags(), 2);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"inc 5 1", "inc 5 0"}));

    // A result that is gone changes nothing and tells nobody.
    EXPECT_EQ(CDBIncident::ToggleForResult(*file.db, &hooks, 99), 0);
    EXPECT_EQ(hooks.calls.size(), 2u);
}

TEST_F(ResultRowsTest, AdjustmentToggleTakesTheAveragePointsFlagAway)
{
    const int key = CDBAdjust::ToggleForResult(*file.db, &hooks, 5);
    EXPECT_EQ(file.Number("select resPk from tblAdjust"), 5);
    EXPECT_EQ(Flags(), 2 | ResultFlag::kAdjusted);
    // Bit 4 is set by hand between the toggles. It means something only along with an adjustment,
    // so the removal has to clear it too and leave just the 2 the result began with.
    file.Exec("update tblResult set resFlags=resFlags|4 where resPk=5");

    EXPECT_EQ(CDBAdjust::ToggleForResult(*file.db, &hooks, 5), 0);
    EXPECT_EQ(Rows("tblAdjust"), 0);
    EXPECT_EQ(Flags(), 2);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{text::Format("adj 5 %d", key), "adj 5 0"}));
}

// Unlike the other two, this toggle takes an open result record instead of a key, and is given the
// comment to store.
TEST_F(ResultRowsTest, ReminderToggleKeepsItsComment)
{
    CDBResult result(file.db.get());
    result.OpenOne(5);
    EXPECT_GT(CDBRemind::ToggleForResult(result, "See the scorer"), 0);
    EXPECT_EQ(file.Text("select remComment from tblRemind where resPk=5"), "See the scorer");
    EXPECT_EQ(Flags(), 2 | ResultFlag::kReminder);
}

TEST_F(ResultRowsTest, IncidentLabelNamesTaskNumberAndPilotWithBlanks)
{
    // With a null link the report is added and no one is told.
    CDBIncident::ToggleForResult(*file.db, nullptr, 5);
    CDQIncident incident(file.db.get());
    incident.Open();
    ASSERT_FALSE(incident.IsEOF());
    EXPECT_EQ(incident.m_evtPk, 3);
    // The competition number 7 is filled up to four digits, and the underscore in the name is
    // shown as a blank.
    EXPECT_EQ(incident.GetShortName(), "Task 1 - 0007. Anna Maria Berg");
}

}  // namespace
