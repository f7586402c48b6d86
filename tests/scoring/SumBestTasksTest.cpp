#include <gtest/gtest.h>

#include <string>

#include "ScoringFixture.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"

namespace {

// Event 1 with tasks 1 to 3 and event 2 with tasks 4 and 5; three pilots; summing 1 yields
// event and competition standings of method 1.
class SumBestTasksTest : public ScoringFixture {
protected:
    SumBestTasksTest()
    {
        AddEvent(1);
        AddEvent(2);
        for (int task : {1, 2, 3})
            AddTask(task, 1);
        for (int task : {4, 5})
            AddTask(task, 2);
        AddPilot(1, "One", false);
        AddPilot(2, "Two", false);
        AddPilot(3, "Three", true);
        SetSummingTarget(1, 3);
        Link();
        Exec("update tblTaskScoring set tscMaxAvail=1000000, tscMaxScore=1000000, tscMaxOpen=1000000");
        const int scores[3][5] = {
            {500000, 300000, 700000, 100000, 200000}, {400000, 600000, 0, 900000, 0}, {0, 0, 0, 0, 0}};
        for (int pilot = 1; pilot <= 3; ++pilot)
            for (int task = 1; task <= 5; ++task)
                SetScore(pilot, task, scores[pilot - 1][task - 1]);
        method.OpenOne(1);
    }
    void Sum(int event, const std::string& settings)
    {
        Exec("update tblSumming set %s where sumPk=1", settings);
        CDBSumming summing(db);
        summing.OpenOne(1);
        summing.ClearOverall(1, event);
        if (summing.m_sumUseFTV)
            summing.SumFixedTotalValidity(method, event);
        else
            summing.SumBestTasks(method, event);
    }
    long long Overall(int event, int pilot)
    {
        return file.Number(text::Format("select ovrScore from tblOveralls where escPk=%d and pilPk=%d",
                                        CDBObject::MakeEscPk(event, 1, 1), pilot));
    }
    // The counted shares of a pilot's tasks in an overall, "task:use" in task order.
    std::string Uses(int event, int pilot)
    {
        const auto value = db->QueryValue(text::Format(
            "select group_concat(r, ' ') from (select tasPk || ':' || (useScore / 1000) as r from qryPoints where "
            "evtPk=%d and scrPk=1 and pilPk=%d order by tasPk)",
            event, pilot));
        return value && !value->IsNull() ? value->AsText() : std::string();
    }

    CDBScoring method{db};
};

TEST_F(SumBestTasksTest, EventKeepsTheBestTasksAndMarksTheDroppedOnes)
{
    // "@3": one drop once three tasks are scored.
    Sum(1, "sumTaskDrop='@3', sumIncludeLV=0");
    EXPECT_EQ(Overall(1, 1), 1200000);
    EXPECT_EQ(Uses(1, 1), "1:500 2:0 3:700");
    EXPECT_EQ(Overall(1, 2), 1000000);
    EXPECT_EQ(Uses(1, 2), "1:400 2:600 3:0");
    EXPECT_EQ(Overall(1, 3), 0);

    // Summing again from cleared rows gives the same rows.
    Sum(1, "sumTaskDrop='@3', sumIncludeLV=0");
    EXPECT_EQ(Overall(1, 1), 1200000);
    EXPECT_EQ(Uses(1, 1), "1:500 2:0 3:700");
}

TEST_F(SumBestTasksTest, FullValidityIsCountedInThousandths)
{
    // Task 2 is only partially valid: without partial tasks it counts for nobody, task 1 and 3
    // (1,000,000 available) count in full.
    Exec("update tblTaskScoring set tscMaxAvail=600000 where tasPk=2");
    Sum(1, "sumTaskDrop='', sumIncludeLV=0");
    EXPECT_EQ(Overall(1, 1), 1200000);
    EXPECT_EQ(Uses(1, 1), "1:500 2:0 3:700");
    Sum(1, "sumTaskDrop='', sumIncludeLV=1");
    EXPECT_EQ(Overall(1, 1), 1500000);
}

TEST_F(SumBestTasksTest, CompetitionSkipsEventsOutsideTheAttributeValue)
{
    Sum(0, "sumTaskDrop='@5', sumIncludeLV=0");
    EXPECT_EQ(Overall(0, 1), 1700000);  // five tasks, one drop: task 4 (100) goes
    EXPECT_EQ(Overall(0, 2), 1900000);

    Exec("update tblEvent set avaPk=7 where evtPk=1");
    Sum(0, "sumTaskDrop='', sumIncludeLV=0, avaPk=7");
    EXPECT_EQ(Overall(0, 1), 1500000);
    EXPECT_EQ(Overall(0, 2), 1000000);
    EXPECT_EQ(Uses(0, 2), "1:400 2:600 3:0 4:0 5:0");
}

TEST_F(SumBestTasksTest, FixedTotalValidityKeepsThePartOfTheValue)
{
    // 3,000 points of value, a quarter discarded: 2,250 kept; pilot 1's task 2 (300 of 1,000)
    // crosses the budget with 250 of value left.
    Sum(1, "sumUseFTV=1, sumDropFTV=4, sumTaskVal=1, sumIncludeLV=0");
    EXPECT_EQ(Overall(1, 1), 700000 + 500000 + 75000);
    EXPECT_EQ(Uses(1, 1), "1:500 2:75 3:700");

    // Task 2 worth 400 points: pilot 3 did better relative to it (300 of 400) than in task 1
    // (800 of 1,000) but worse by difference. Half of 2,400 is kept.
    Exec("update tblTaskScoring set tscMaxScore=400000 where tasPk=2");
    SetScore(3, 1, 800000);
    SetScore(3, 2, 300000);
    Sum(1, "sumDropFTV=2, sumTaskVal=3, sumUseDiff=0");
    EXPECT_EQ(Overall(1, 3), 800000 + 150000);  // task 1, then half of task 2's value
    Sum(1, "sumUseDiff=1");
    EXPECT_EQ(Overall(1, 3), 300000 + 640000);  // task 2, then 800 of task 1's 1,000

    // No part given: nothing counts.
    Sum(1, "sumDropFTV=0");
    EXPECT_EQ(Overall(1, 3), 0);
}

}  // namespace
