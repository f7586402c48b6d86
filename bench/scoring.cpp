// Scoring on a real competition file of 150 registered pilots under three scoring methods (the
// default one computing the points, a women's and a team method reading them): one task
// rescored (goal: under 50 ms on one core), and a competition of two events of five tasks
// summed at both overall levels, every task scored on the way. Validation of the tracks is
// not part of it.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/CDBEventScoring.h"
#include "aerotally/records/CDBGPS.h"
#include "aerotally/records/CDBPilot.h"
#include "aerotally/records/CDBTaskScoring.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "platform/Text.h"

namespace {

constexpr int kPilots = 150;
constexpr double kDay = 46000.0;

// Events 1.. with tasksPerEvent tasks each, every pilot registered for every event.
class Competition {
public:
    explicit Competition(int events = 1, int tasksPerEvent = 1)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "aerotally-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern;
        CreateCompetitionFile(m_dir / "bench.aer");
        db = std::make_unique<SqliteDatabase>(m_dir / "bench.aer");
        db->ExecuteScript(
            "update tblCompetition set comFormula=1;"
            "update tblSumming set sumTarget=3;"
            "insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch, gapESOnly, "
            "gapUsage) values (1, 5000, 40000, 30, 100, 96, 50, 39);"
            "insert into tblScoring (scrPk, sumPk, scrName, scrSex, scrMaxTm, scrPosTm) values (2, 1, 'Women', 2, 1, 1);"
            "insert into tblScoring (scrPk, sumPk, scrName, scrTeam, scrPerTsk, scrMaxTm, scrPosTm) values "
            "(3, 1, 'Nations', 2, 1, 3, 1)");
        for (int event = 1; event <= events; ++event) {
            db->Execute("insert into tblEvent (evtPk, oriPk, gapPk) values (?, 40, 1)", {event});
            for (int i = 0; i < tasksPerEvent; ++i) {
                const int task = (event - 1) * tasksPerEvent + i + 1;
                db->Execute("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDistance, tasSSDistance, "
                            "tasESDistance, tasSSOpen) values (?, ?, 1, 'T', 60000, 50000, 55000, ?)",
                            {task, event, kDay + 11.0 / 24});
                CDBTaskScoring(db.get()).InsertForTask(task);
            }
        }
        CDBEventScoring eventScoring(db.get());
        for (int event = 0; event <= events; ++event)
            eventScoring.InsertTargets(event);

        CDBPilot pilots(db.get());
        CDBGPS registrations(db.get());
        registrations.Open();
        for (int pilot = 1; pilot <= kPilots; ++pilot) {
            db->Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk) values "
                        "(?, ?, 'P', 'Pilot', ?, ?)",
                        {pilot, pilot, pilot % 4 == 0 ? 1 : 0, 40 + pilot % 12});
            pilots.OpenOne(pilot);
            for (int event = 1; event <= events; ++event)
                registrations.AddDummyEntry(pilots, event);
            pilots.Close();
        }
        registrations.Close();
        // A third of the field in goal within an hour, the rest landed out along the course.
        db->ExecuteScript(text::Format(
            "update tblResult set resRealType=iif(pilPk %% 3 = 0, 9, 4), "
            "resDistance=iif(pilPk %% 3 = 0, 60000, 6000 + pilPk * 350), resDistStop=resDistance, "
            "resSSTime=iif(pilPk %% 3 = 0, %f, null), resESTime=iif(pilPk %% 3 = 0, %f + pilPk / 86400.0, null)",
            kDay + 12.0 / 24, kDay + 13.0 / 24));
    }
    ~Competition()
    {
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::unique_ptr<SqliteDatabase> db;

private:
    std::filesystem::path m_dir;
};

void BM_RescoreTaskUnderThreeMethods(benchmark::State& state)
{
    Competition competition;
    for (auto _ : state) {
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            benchmark::DoNotOptimize(scoring.ScoreTask(1, nullptr));
            scoring.ScoreTeams(1, nullptr);
        }
    }
}
BENCHMARK(BM_RescoreTaskUnderThreeMethods)->Unit(benchmark::kMillisecond);

void BM_SumBothOverallLevelsUnderThreeMethods(benchmark::State& state)
{
    Competition competition(2, 5);
    CDBSumming summing(competition.db.get());
    summing.OpenOne(1);
    for (auto _ : state) {
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(competition.db.get());
            scoring.OpenOne(method);
            for (int event : {1, 2, 0})
                benchmark::DoNotOptimize(summing.ScoreOverall(scoring, event));
        }
    }
}
BENCHMARK(BM_SumBothOverallLevelsUnderThreeMethods)->Unit(benchmark::kMillisecond);

}  // namespace
