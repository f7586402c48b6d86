#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ScoringFixture.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/ScoredTasks.h"
#include "platform/Trace.h"

namespace {

// Two unfinished events (tasks 1 to 3, tasks 4 and 5) of nine pilots scored by the default
// method, a women's method and a nations' method with team scores per task. Summing 1 yields
// event and competition standings and drops one task of three; summing 2 yields only the
// competition's, without dropping.
class ScoredTasksTest : public ScoringFixture {
protected:
    ScoredTasksTest()
    {
        Exec("update tblCompetition set comFormula=1;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapESOnly=50, "
             "gapUsage=%d where gapPk=1",
             PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture | PointsUsage::kArrivalPosition);
        AddEvent(1);
        AddEvent(2);
        for (int task : {1, 2, 3})
            AddTask(task, 1);
        for (int task : {4, 5})
            AddTask(task, 2);
        Exec("update tblTask set tasSSDistance=50000, tasESDistance=55000, tasSSOpen=%f", kDay + 11.0 / 24);
        const int origins[] = {40, 40, 894, 894, 40, 0, 894, 40, 0};
        for (int pilot = 1; pilot <= 9; ++pilot)
            AddPilot(pilot, "P", pilot % 3 == 0, origins[pilot - 1]);
        AddMethod(2, 1, "Women", "scrFilter=1, scrSex=2");
        AddMethod(3, 1, "Nations", "scrTeam=2, scrMaxTm=2, scrPerTsk=1");
        Exec("update tblSumming set sumTarget=3, sumTaskDrop='@3' where sumPk=1");
        AddSumming(2, 2);
        Exec("update tblSumming set sumFormula=1 where sumPk=2");
        AddMethod(4, 2, "Open competition");
        RegisterAll();
        for (int task : tasks)
            for (int pilot = 1; pilot <= 9; ++pilot) {
                // Goal within an hour for every third pilot, the others land out along the course.
                if ((pilot + task) % 3 == 0)
                    SetResult(pilot, task, kGOAL, 60000, 12, 12.5 + (pilot + 2 * task) % 7 / 14.0);
                else
                    SetResult(pilot, task, kLO, 6000 + ((pilot * 7 + task * 5) % 11) * 4500);
            }
        Exec("update tblResult set resDistStop=resDistance");
    }

    // Sums each method of each summing at each level it yields, at the levels given, as an
    // upload does: within the job of the record, or with every task scored every time.
    static void SumLevels(Database& database, ScoredTasks* scorings, std::initializer_list<int> events)
    {
        CDBSumming summing(&database);
        for (summing.Open(); !summing.IsEOF(); summing.MoveNext()) {
            CDBScoring method(&database);
            method.SetFilter(text::Format("sumPk=%d", summing.m_sumPk));
            for (method.Open(); !method.IsEOF(); method.MoveNext())
                for (int event : events)
                    if (summing.TargetMatches(event))
                        scorings != nullptr ? summing.ScoreOverall(method, event, *scorings)
                                            : summing.ScoreOverall(method, event);
        }
    }
    using Step = std::function<void(Database&, ScoredTasks*)>;
    // Runs the steps on the file within the job of the record, and on a copy of the file as it
    // was with every task scored every time; returns the copy's standings.
    std::string RunAlongsideFullRescoring(const std::vector<Step>& steps, ScoredTasks& scorings)
    {
        const std::filesystem::path copy = file.dir / "copy.aer";
        std::filesystem::remove(copy);
        db->Execute("vacuum into ?", {copy.string()});
        {
            // Each scoring of a task under a method traces "Score Task #<task>, Scorer #<method>".
            const trace::Sink previous = trace::SetSink([this](std::string_view line) {
                int task = 0;
                int method = 0;
                if (std::sscanf(std::string(line).c_str(), "Score Task #%d, Scorer #%d", &task, &method) == 2)
                    ++m_scorings[CDBObject::MakeTscPk(task, method)];
            });
            for (const Step& step : steps)
                step(*db, &scorings);
            trace::SetSink(previous);
        }
        SqliteDatabase other(copy);
        for (const Step& step : steps)
            step(other, nullptr);
        return Standings(other);
    }
    // Task scorings of the file (not its copy) by task-scoring key.
    const std::map<int, int>& Scorings() const { return m_scorings; }
    // Every row the scoring and summing write, in key order.
    static std::string Standings(Database& database)
    {
        std::string dump;
        for (const char* sql :
             {"select group_concat(ovrPk || ':' || ovrScore || '/' || ovrTeam || '/' || ovrDrop, ' ') from "
              "(select * from tblOveralls order by ovrPk)",
              "select group_concat(usePk || ':' || useScore, ' ') from (select * from tblPointsUse order by usePk)",
              "select group_concat(ptsPk || ':' || ptsDist || '/' || ptsTime || '/' || ptsDep || '/' || ptsArr || '/' "
              "|| ptsScore, ' ') from (select * from tblPoints order by ptsPk)",
              "select group_concat(tscPk || ':' || tscMaxAvail || '/' || tscMaxScore || '/' || tscMaxOpen, ' ') from "
              "(select * from tblTaskScoring order by tscPk)",
              "select group_concat(tmpTeam || ':' || tmpScore || '/' || tmpRnkPts, ' ') from "
              "(select * from tblTeamPoints order by tscPk, tmpTeam)",
              "select group_concat(escPk || ':' || escCompute, ' ') from (select * from tblEventScoring order by "
              "escPk)",
              "select group_concat(resPk || ':' || ifnull(resLeadCoeff, ''), ' ') from (select * from tblResult "
              "order by resPk)"})
            dump += database.QueryValue(sql)->AsText() + "\n";
        return dump;
    }

private:
    std::map<int, int> m_scorings;
};

// Each level by the same thread, or each by a thread of its own with its own connection, as the
// results form's jobs run.
TEST_F(ScoredTasksTest, JobsOfEveryLevelScoreEachTaskOncePerMethodAndSumAsAFullRescoring)
{
    for (const bool ownThreads : {false, true}) {
        SCOPED_TRACE(ownThreads ? "a thread per level" : "one thread");
        // The threads stay until every level is summed: no connection passes from one to the next.
        std::vector<std::jthread> threads;
        std::promise<void> allSummed;
        const std::shared_future<void> ended = allSummed.get_future().share();
        const auto level = [&](int event) -> Step {
            return [&, event](Database& database, ScoredTasks* job) {
                if (!ownThreads)
                    return SumLevels(database, job, {event});
                std::promise<void> summed;
                std::future<void> done = summed.get_future();
                threads.emplace_back([&database, job, event, ended, summed = std::move(summed)]() mutable {
                    SumLevels(database, job, {event});
                    summed.set_value();
                    ended.wait();
                });
                done.wait();
            };
        };
        ScoredTasks scorings;
        const std::map<int, int> before = Scorings();
        const std::string expected = RunAlongsideFullRescoring({level(1), level(2), level(0)}, scorings);
        allSummed.set_value();
        threads.clear();
        // Tasks 1 to 5 under methods 1 to 4, each once.
        std::map<int, int> once;
        for (int method = 1; method <= 4; ++method)
            for (int task = 1; task <= 5; ++task)
                once[method * 1000 + task] = 1;
        std::map<int, int> scored = Scorings();
        for (auto& [tscPk, count] : scored)
            count -= before.contains(tscPk) ? before.at(tscPk) : 0;
        EXPECT_EQ(scored, once);
        EXPECT_EQ(Standings(*db), expected);
    }
    // The points were scored, tasks dropped, teams summed.
    EXPECT_GT(file.Number("select count(*) from tblPoints where ptsScore>0"), 30);
    EXPECT_GT(file.Number("select count(*) from tblOveralls where ovrDrop<>0"), 0);
    EXPECT_GT(file.Number("select count(*) from tblTeamPoints where tmpScore>0"), 0);
}

// Something changed between two levels of a job, by the job's own connection or another's: the
// tasks are scored again, and the standings are those of a full rescoring.
TEST_F(ScoredTasksTest, AChangeBetweenLevelsScoresTheTasksAgain)
{
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "the same connection");
        const auto change = [otherThread](Database& database, ScoredTasks*) {
            const auto update = [&database] {
                database.Execute("update tblResult set resDistance=resDistance+4000, resDistStop=resDistStop+4000 "
                                 "where tasPk=2 and pilPk=1");
            };
            if (otherThread)
                std::thread(update).join();
            else
                update();
        };
        std::map<int, int> before;
        ScoredTasks scorings;
        const std::string expected = RunAlongsideFullRescoring(
            {[](Database& database, ScoredTasks* job) { SumLevels(database, job, {1}); }, change,
             [&](Database& database, ScoredTasks* job) {
                 if (job != nullptr)
                     before = Scorings();
                 SumLevels(database, job, {0});
             }},
            scorings);
        // Each task again under each method of the competition's standings.
        std::map<int, int> again = Scorings();
        for (auto& [tscPk, count] : again)
            count -= before[tscPk];
        EXPECT_EQ(again.size(), 20U);
        EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const auto& entry) { return entry.second != 1; }), 0);
        EXPECT_EQ(Standings(*db), expected);
    }
}

// Outside WAL nothing tells the record whether another connection wrote: no scoring is taken as
// done.
TEST_F(ScoredTasksTest, AFileOutsideWalNeverTakesAScoringAsDone)
{
    // Opened again, the file has one connection, which alone may take it out of WAL.
    file.db.reset();
    file.db = std::make_unique<SqliteDatabase>(file.Path());
    db = file.db.get();
    db->ExecuteScript("pragma journal_mode=delete");
    ASSERT_EQ(db->QueryValue("pragma journal_mode")->AsText(), "delete");
    ScoredTasks scorings;
    CDBScoring method(db);
    method.OpenOne(1);
    for (int pass = 0; pass < 2; ++pass)
        scorings.Score(method, 1);
    EXPECT_EQ(scorings.Scorings(), 2);
    EXPECT_EQ(scorings.Recalled(), 0);
}

}  // namespace
