/*
 * Checks the semicolon-separated text of the formula parameters in both directions, then the
 * loading of that text from the competition table. A separate formula table for tasks is read
 * through its own record class.
 */
#include <gtest/gtest.h>

#include "aerotally/online/CDBFrmComp.h"
#include "support/CompetitionFile.h"

namespace {

TEST(FormulaParameters, ParseAndFormatTheSevenFields)
{
    const FormulaParameters p = FormulaParameters::Parse("10.0; 60.0; 30.0; 2.0; 1; 2002; 1");
    EXPECT_EQ(p.minDistanceKm, 10);
    EXPECT_EQ(p.nominalDistanceKm, 60);
    EXPECT_EQ(p.nominalGoalPercent, 30);
    EXPECT_EQ(p.nominalTimeHours, 2);
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.gapYear, 2002);
    // The seventh field is a switch, not a percentage: "1" gives 20 and anything else gives 100.
    // Format turns it back into 1 or 0.
    EXPECT_EQ(p.timeLostAtESPercent, 20);
    EXPECT_EQ(p.Format(), "10.0; 60.0; 30.0; 2.0; 1; 2002; 1");

    for (const char* seventh : {"0", "2", "yes", ""}) {
        const FormulaParameters other =
            FormulaParameters::Parse(std::string("1.5; 40.0; 25.0; 1.5; 0; 1998; ") + seventh);
        EXPECT_EQ(other.timeLostAtESPercent, 100) << seventh;
        EXPECT_FALSE(other.flag);
        // The round trip normalises the last field: "2", "yes" and an empty one all come back as
        // 0.
        EXPECT_EQ(other.Format(), "1.5; 40.0; 25.0; 1.5; 0; 1998; 0");
    }

    // Text that is no number counts as 0; a decimal comma is not read in any locale.
    const FormulaParameters bad = FormulaParameters::Parse("ten; 60,5; ; 2.0");
    EXPECT_EQ(bad.minDistanceKm, 0);
    // "60,5" gives 0 and not 60, so a field with a bad tail is dropped whole.
    EXPECT_EQ(bad.nominalDistanceKm, 0);
    EXPECT_EQ(bad.nominalGoalPercent, 0);
    EXPECT_EQ(bad.nominalTimeHours, 2);
    // The text ends after its fourth field; the missing year counts as 0 as well.
    EXPECT_EQ(bad.gapYear, 0);
}

TEST(CDBFrmComp, LoadsTheFirstRowOrTheValuesOfAnEmptyString)
{
    TestServices services;
    CompetitionFile file;
    file.Exec("create table tblFormulaCompetition (forPk integer primary key, forParameter varchar(255));"
              "create table tblFormulaTask (fotPk integer primary key, fotFormulaID integer, tasPk integer, "
              "fotParameter varchar(255))");
    CDBFrmComp empty(file.db.get());
    empty.LoadParameters();
    EXPECT_EQ(empty.m_parameters.minDistanceKm, 0);
    EXPECT_EQ(empty.m_parameters.gapYear, 0);
    EXPECT_FALSE(empty.m_parameters.flag);
    // With no row the seventh field is not "1", hence 100 while the numbers are 0.
    EXPECT_EQ(empty.m_parameters.timeLostAtESPercent, 100);

    file.Exec("insert into tblFormulaCompetition values (1, '5.0; 45.0; 20.0; 1.5; 0; 2000; 1');"
              "insert into tblFormulaTask values (3, 2, 7, 'x')");
    CDBFrmComp competition(file.db.get());
    competition.LoadParameters();
    EXPECT_EQ(competition.m_parameters.nominalDistanceKm, 45);
    EXPECT_EQ(competition.m_parameters.gapYear, 2000);
    EXPECT_EQ(competition.m_parameters.timeLostAtESPercent, 20);

    CDBFrmTask task(file.db.get());
    task.Open();
    ASSERT_FALSE(task.IsEOF());
    EXPECT_EQ(task.m_fotFormulaID, 2);
    EXPECT_EQ(task.m_tasPk, 7);
    // The task's parameter stays raw text: "x" is kept, not parsed into numbers.
    EXPECT_EQ(task.m_fotParameter, "x");
}

}  // namespace
