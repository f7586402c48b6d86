/*
 * Tests the text commands WIN and TOP, which take an argument string and return one line of text.
 * WIN ranks the latest task and TOP the overall of the latest event, both for the method given.
 * The fixture stores only flight results, no points, so the commands have to score, and for TOP
 * also sum, before they can answer. The tests compare the whole reply and then look into the
 * tables for what was computed, or left alone, on the way.
 */
#include <gtest/gtest.h>

#include "ScoringFixture.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"

namespace {

// Event 1 with tasks 1 and 2 (the latest) of 60 km: a man in goal, three women landed out (two
// of them level) and an absent man. Method 2 ranks the women, method 3 teams of origin.
class WinTopCommandTest : public ScoringFixture {
protected:
    WinTopCommandTest()
    {
        // The points are computed here rather than set by hand, so the formula and its nominal
        // values have to be in place.
        Exec("update tblCompetition set comFormula=1;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapUsage=3 "
             "where gapPk=1");
        AddEvent(1);
        AddTask(1, 1);
        AddTask(2, 1);
        // Both tasks open their start at 11:00, an hour before the start time given to pilot 1.
        Exec("update tblTask set tasSSDistance=50000, tasESDistance=55000, tasSSOpen=%f", kDay + 11.0 / 24);
        AddPilot(1, "Mark", false);
        AddPilot(2, "Wilma", true);
        AddPilot(3, "Vera", true);
        AddPilot(4, "Ursula", true);
        AddPilot(5, "Adam", false);
        AddMethod(2, 1, "Women", "scrSex=2");
        AddMethod(3, 1, "Nations", "scrTeam=2, scrPerTsk=1, scrMaxTm=2");
        // Link makes rows for the methods, tasks and pilots that exist when it runs, so it follows
        // all the additions and precedes SetResult, which only updates result rows.
        Link();
        for (int task : tasks) {
            SetResult(1, task, kGOAL, 60000, 12, 13);
            SetResult(2, task, kLO, 45000);
            SetResult(3, task, kLO, 30000);
            SetResult(4, task, kLO, 30000);
            SetResult(5, task, kABS, 0);
        }
        // SetResult does not write resDistStop, so it is copied once the distances are in.
        Exec("update tblResult set resDistStop=resDistance");
    }
    std::string Win(std::string_view arguments) { return CDBScoring::CmdWin(*db, arguments); }
    std::string Top(std::string_view arguments) { return CDBScoring::CmdTop(*db, arguments); }
};

TEST_F(WinTopCommandTest, WinListsEachMethodsWinnerByName)
{
    // A pilot appears with the competition number padded to four digits (pilot 1 has 101), a team
    // by its name alone. All pilots share one origin, so there is a single nation.
    EXPECT_EQ(Win(""), "Open: 0101. Mark Pilot Women: 0102. Wilma Pilot Nations: Austria ");
    // The task was scored on the way.
    EXPECT_GT(file.Number("select ptsScore from tblPoints inner join tblResult on tblResult.resPk=tblPoints.resPk "
                          "where tasPk=2 and pilPk=1"),
              0);
}

TEST_F(WinTopCommandTest, WinWithAMethodListsByRankWithTies)
{
    // The women's ranks come from the default method's points, scored on the way.
    EXPECT_EQ(Win("2 2"), "1: 0102. Wilma Pilot 2: 0103. Vera Pilot 2: 0104. Ursula Pilot ");
    EXPECT_EQ(Win("2  1"), "1: 0102. Wilma Pilot ");
    // An unknown method gives an empty reply, not the format text.
    EXPECT_EQ(Win("9 3"), "");
}

TEST_F(WinTopCommandTest, ATaskWithoutPointsAsksNobody)
{
    // With every pilot absent there is nothing to rank: the reply is empty and no prompt appears.
    Exec("update tblResult set resRealType=%d where tasPk=2", kABS);
    EXPECT_EQ(Win("1 1"), "");
    EXPECT_TRUE(services.prompt.Texts().empty());
}

TEST_F(WinTopCommandTest, MalformedArgumentsGiveTheFormat)
{
    // Accepted are no arguments at all or exactly two numbers parted by spaces; one number, a
    // word, three numbers and a comma all fail.
    for (const char* arguments : {"2", "x", "2 3 4", "2,3"}) {
        EXPECT_EQ(Win(arguments), "WIN format: win (<scr> <top>)?") << arguments;
        EXPECT_EQ(Top(arguments), "TOP format: top (<scr> <top>)?") << arguments;
    }
}

TEST_F(WinTopCommandTest, TopListsTheLatestEventsOverall)
{
    EXPECT_EQ(Top("2 1"), "1: 0102. Wilma Pilot ");
    EXPECT_EQ(Top("1 2"), "1: 0101. Mark Pilot 2: 0102. Wilma Pilot ");
    EXPECT_EQ(Top("3 1"), "1: Austria ");
    // The set-up never calls for the pilot map to be built, so these rows come from the command.
    EXPECT_GT(file.Number("select count(*) from tblPilotMap"), 0);
}

TEST_F(WinTopCommandTest, TopTakesTheFirstSummingWhateverTheMethodNames)
{
    AddSumming(2, 0);
    Exec("update tblScoring set sumPk=2 where scrPk=1");
    // Link ran while method 1 still named summing 1, so the rows for summing 2 (escPk 10201) are
    // added by hand. Both summings now have overalls, and the scores show which one was summed:
    // 10101 is filled and 10201 stays at 0.
    Exec("insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (%d, 1, 1, 2)",
         CDBObject::MakeEscPk(1, 1, 2));
    Exec("insert into tblOveralls (escPk, pilPk) select %d, pilPk from tblPilot", CDBObject::MakeEscPk(1, 1, 2));
    EXPECT_EQ(Top("1 1"), "1: 0101. Mark Pilot ");
    EXPECT_GT(file.Number(
                  text::Format("select max(ovrScore) from tblOveralls where escPk=%d", CDBObject::MakeEscPk(1, 1, 1))),
              0);
    EXPECT_EQ(file.Number(
                  text::Format("select max(ovrScore) from tblOveralls where escPk=%d", CDBObject::MakeEscPk(1, 1, 2))),
              0);
}

TEST_F(WinTopCommandTest, AChangedTasksRanksAreNotSent)
{
    // Results verified against another form of the task than the one stored.
    const auto changeTask = [&](int task) {
        Exec("update tblResult set resVerified='earlier' where tasPk=%d", task);
        CDBTask check(db);
        check.OpenOne(task);
        ASSERT_EQ(check.CheckVerified(), CDBTask::Verified::Changed);
        check.Close();
    };
    const auto refusal = [](const char* task) {
        return "Results out of date: " + CDBTask::TitleOf(task) + " changed since its flights were verified.";
    };
    changeTask(1);
    // The latest task passes; the event's totals count the changed one and are not summed.
    EXPECT_EQ(Win("2 1"), "1: 0102. Wilma Pilot ");
    EXPECT_EQ(Top("1 2"), refusal("T1"));
    EXPECT_EQ(file.Number("select count(*) from tblOveralls where ovrScore>0"), 0);
    // Now the latest task itself is out of date, so WIN refuses too, and names T2 because it looks
    // at that task alone.
    changeTask(2);
    EXPECT_EQ(Win(""), refusal("T2"));
}

}  // namespace
