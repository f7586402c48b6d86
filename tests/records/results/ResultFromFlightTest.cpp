/*
 * Turns flights into a stored result through CDBResult::UpdateFromFlight and reads the row back
 * with SQL. The fixture builds one event, task, pilot and result; each round opens result 5 afresh
 * and passes it a task link, a newly built task and a flight. The update is expected to store
 * type, distance and times, mark the task for scoring and write a report line. All rounds of a
 * test share the same row, so what one leaves behind is there for the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "support/CompetitionFile.h"
#include "verify/ValidationFixture.h"

namespace {

// Flights validated against the six-point task become pilot 1's result of task 11; the event is
// two hours east of UTC and its parameters set a minimum distance of 5 km.
class ResultFromFlight : public ValidationFixture {
protected:
    ResultFromFlight()
    {
        file.Exec("insert into tblParams (gapPk, gapMinDist) values (3, 5000);"
                  "insert into tblEvent (evtPk, gapPk, evtLocTime) values (1, 3, 120);"
                  "insert into tblTask (tasPk, evtPk) values (11, 1);"
                  "insert into tblPilot (pilPk, pilCompId, gliPk) values (1, 12, 0);"
                  "insert into tblResult (resPk, pilPk, tasPk) values (5, 1, 11);"
                  "insert into tblTaskScoring (tscPk, tasPk, scrPk) values (1011, 11, 1)");
        // The record can be opened only now that task 11 has been inserted.
        taskRecord.OpenOne(11);
    }
    // Needs no condition because tblResult holds the single row 5.
    long long Column(const char* column) { return file.Number(std::string("select ") + column + " from tblResult"); }

    TestServices services;
    CompetitionFile file;
    // Takes the connection from file, so it has to be declared after it.
    CDBTask taskRecord{file.db.get()};
};

TEST_F(ResultFromFlight, ValidatedFlightsBecomeTheResultRow)
{
    auto stopped = [] {
        auto task = SixPoints().Build(Task::kRace);
        task->m_StartClock = "@0 +15*";
        task->m_StartLast = TaskRows::At(12, 30);
        task->m_StoppedTime = TaskRows::At(14, 0);
        task->m_Stopped = true;
        return task;
    };
    // Named race, but the task it builds is of the elapsed time type.
    auto race = [] { return SixPoints().Build(Task::kElapsed); };
    struct Case {
        const char* what;
        // A function instead of a task, so that each round gets a new one.
        std::function<std::unique_ptr<Task>()> task;
        Flight flight;
        int type;
    } cases[] = {
        {"goal", race, SixPointFlight(), kGOAL},
        {"ES not goal", race, SixPointFlight(3000), kMISS},
        {"landed out", race, Fly({{0, 0, 1800}, {0, 200, 3900}, {15000, 0, 5400}}), kLO},
        {"no take-off", race, Fly({{0, 0, 1800, 400}, {0, 0, 3000, 400}}), kMIN},
        {"stopped task", stopped,
         Fly({{0, 0, 1800}, {0, 200, 4500}, {20000, 0, 6500}, {20000, 20000, 8500}, {0, 20000, 10500}}), kSTOP},
    };
    for (auto& c : cases) {
        // Clears what the round before stored. Without this a rescoring mark left over from an
        // earlier case would satisfy the check on tscCompute.
        file.Exec("update tblResult set resRealType=0, resDistance=0; update tblTaskScoring set tscCompute=0");
        CDBResult result(file.db.get());
        result.OpenOne(5);
        auto task = c.task();
        ASSERT_NE(task, nullptr);
        CDBTaskLink link(taskRecord);
        FlightUpdate update;
        update.pilotName = "0012. Pilot";
        EXPECT_TRUE(result.UpdateFromFlight(link, *task, c.flight, update)) << c.what;

        EXPECT_EQ(Column("resRealType"), c.type) << c.what << ": " << update.report;
        // The expected values come from the flight object after the update has worked on it, with
        // the distance rounded to whole metres as the column holds it.
        EXPECT_EQ(Column("resDistance"), points::RoundHalfAway(c.flight.m_Distance)) << c.what;
        EXPECT_EQ(Column("resReached"), c.flight.m_Reached) << c.what;
        EXPECT_EQ(file.Number("select count(*) from tblTaskScoring where tscCompute"), 1) << c.what;
        EXPECT_EQ(update.report, "[BAD G RECORD] 0012. Pilot,   " + c.flight.m_ResultText) << c.what;
        // The types are ordered: from kMISS up the pilot reached the end of the speed section, so
        // only those cases have both times. Goal and "ES not goal" share the same ones.
        if (c.type >= kMISS) {
            // Exit and ES in the event's local time.
            CDBResult row(file.db.get());
            row.OpenOne(5);
            EXPECT_EQ(row.GetSSTime(), TaskRows::At(14, 13, 20)) << c.what;
            EXPECT_EQ(row.GetESTime(), TaskRows::At(15, 41, 40)) << c.what;
            // From 14:13:20 to 15:41:40 is 88 minutes 20 seconds, 5300 seconds.
            EXPECT_EQ(row.GetSpeedSeconds(), 88 * 60 + 20) << c.what;
        }
    }
}

// A verification writes every column it owns: one that now finds less (a goal flight taken to
// landed out, or to no take-off) leaves nothing of what the earlier one found.
TEST_F(ResultFromFlight, AVerificationClearsWhatItNoLongerFinds)
{
    struct Case {
        const char* what;
        Flight flight;
        // Whether the second flight still has a start, which decides if resSSTime may stay.
        bool started;
    } cases[] = {
        {"landed out after the start", Fly({{0, 0, 1800}, {0, 200, 3900}, {15000, 0, 5400}}), true},
        {"no take-off", Fly({{0, 0, 1800, 400}, {0, 0, 3000, 400}}), false},
    };
    for (auto& c : cases) {
        CDBTaskLink link(taskRecord);
        Flight goal = SixPointFlight();
        // The goal flight goes first and fills the row, then the lesser flight is written over it.
        // The order matters: the other way round there would be nothing to clear.
        for (Flight* flight : {&goal, &c.flight}) {
            CDBResult result(file.db.get());
            result.OpenOne(5);
            auto task = SixPoints().Build(Task::kElapsed);
            FlightUpdate update;
            result.UpdateFromFlight(link, *task, *flight, update);
            // Compares addresses, so the check runs in the first round only. It proves that the
            // row really held a goal before the second flight.
            if (flight == &goal) {
                ASSERT_EQ(Column("resRealType"), kGOAL) << c.what;
            }
        }
        EXPECT_LT(Column("resRealType"), kMISS) << c.what;
        // Null and zero both count as no time.
        EXPECT_EQ(file.Number("select count(*) from tblResult where resESTime is not null and resESTime<>0"), 0)
            << c.what;
        EXPECT_EQ(Column("resAltGoalG"), 0) << c.what;
        EXPECT_EQ(Column("resAltGoalP"), 0) << c.what;
        EXPECT_EQ(file.Number("select count(*) from tblResult where resSSTime is not null and resSSTime<>0"),
                  c.started ? 1 : 0)
            << c.what;
        // The landing time is checked only without a take-off; a pilot who landed out did land.
        if (!c.started) {
            EXPECT_EQ(file.Number("select count(*) from tblResult where resLandTime is not null and resLandTime<>0"), 0)
                << c.what;
        }
    }
}

}  // namespace
