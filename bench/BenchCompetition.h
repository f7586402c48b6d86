#pragma once
// A competition file for the benchmarks: events of 150 pilots (or as many as asked) registered
// for each, a number of 60 km tasks in each event, every task with a take-off turnpoint, scored
// under three methods (the default one, a women's and a nations team method). A third of the
// field reaches goal within an hour, the rest lands out along the course. The pilots come from
// twelve nations of the template. A fixture whose results the scoring queries would not all list
// stops the program: a benchmark on it would time a fraction of its work.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "platform/Text.h"

class BenchCompetition {
public:
    static constexpr int kPilots = 150;
    static constexpr double kDay = 46000.0;
    // Origins the template holds: its nations, each its own origin.
    static constexpr std::array<int, 12> kOrigins = {40, 56, 76, 124, 203, 208, 250, 276, 380, 528, 724, 756};

    explicit BenchCompetition(int tasksPerEvent = 1, int events = 1, int pilotCount = kPilots)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "aerotally-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern;
        CreateCompetitionFile(Path());
        db = std::make_unique<SqliteDatabase>(Path());
        db->ExecuteScript(
            "update tblCompetition set comFormula=1;"
            "update tblSumming set sumTarget=3;"
            "insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch, gapESOnly, "
            "gapUsage) values (1, 5000, 40000, 30, 100, 96, 50, 39);"
            "insert into tblScoring (scrPk, sumPk, scrName, scrSex, scrMaxTm, scrPosTm) values (2, 1, 'Women', 2, 1, "
            "1);"
            "insert into tblScoring (scrPk, sumPk, scrName, scrTeam, scrPerTsk, scrMaxTm, scrPosTm) values "
            "(3, 1, 'Nations', 2, 1, 3, 1)");
        for (int event = 1; event <= events; ++event) {
            db->Execute("insert into tblEvent (evtPk, oriPk, gapPk) values (?, 40, 1)", {event});
            db->Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
                        "values (?, ?, 'TO', 268435456, 35791394)",
                        {event, event});
            for (int i = 0; i < tasksPerEvent; ++i) {
                const int task = (event - 1) * tasksPerEvent + i + 1;
                db->Execute("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasDistance, tasSSDistance, "
                            "tasESDistance, tasSSOpen) values (?, ?, 1, ?, ?, 60000, 50000, 55000, ?)",
                            {task, event, text::Format("T%d", task), kDay + task, kDay + task + 11.0 / 24});
                db->Execute("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags) values (?, ?, 0, 1)",
                            {task, event});
                CDBTaskScoring(db.get()).InsertForTask(task);
            }
        }
        CDBEventScoring eventScoring(db.get());
        for (int event = 0; event <= events; ++event)
            eventScoring.InsertTargets(event);

        for (int pilot = 1; pilot <= pilotCount; ++pilot)
            RegisterPilot(pilot, events);
        db->ExecuteScript(text::Format(
            "update tblResult set resRealType=iif(pilPk %% 3 = 0, 9, 4), "
            "resDistance=iif(pilPk %% 3 = 0, 60000, 6000 + pilPk * 350), resDistStop=resDistance, "
            "resSSTime=iif(pilPk %% 3 = 0, %f, null), resESTime=iif(pilPk %% 3 = 0, %f + pilPk / 86400.0, null)",
            kDay + 12.0 / 24, kDay + 13.0 / 24));
        // The results name the placeholder glider and harness, as results the program makes do, and
        // have the use rows that put their points rows into the standings: the points query lists
        // them.
        db->ExecuteScript("update tblPilot set gliPk=0, harPk=0; update tblResult set gliPk=0, harPk=0");
        CDBOveralls(db.get()).EnsureRows(0, 0, 0, 0);
        CDBPointsUse(db.get()).Rebuild(0, 0);
        const int listed = static_cast<int>(db->QueryValue("select count(*) from qryResult")->AsInt());
        if (listed != pilotCount * tasksPerEvent * events) {
            std::fprintf(stderr, "BenchCompetition: the result query lists %d of %d results\n", listed,
                         pilotCount * tasksPerEvent * events);
            std::abort();
        }
    }
    ~BenchCompetition()
    {
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path Path() const { return m_dir / "bench.aer"; }

    // Adds the pilot and registers it for the events 1 to events, as the program does.
    void RegisterPilot(int pilot, int events)
    {
        db->Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk) values "
                    "(?, ?, 'P', 'Pilot', ?, ?)",
                    {pilot, pilot, pilot % 4 == 0 ? 1 : 0, kOrigins[pilot % kOrigins.size()]});
        CDBPilot pilots(db.get());
        pilots.OpenOne(pilot);
        CDBGPS registrations(db.get());
        registrations.Open();
        for (int event = 1; event <= events; ++event)
            registrations.AddDummyEntry(pilots, event);
    }

    // Pilots with a score in the task under the default method, and pilots with an overall total
    // under it: a benchmark's proof that it timed all its work, every pilot of the fixture
    // counting.
    int ScoredPilots(int task) const
    {
        return static_cast<int>(db->QueryValue("select count(distinct tblResult.pilPk) from tblPoints "
                                               "inner join tblResult on tblPoints.resPk=tblResult.resPk "
                                               "inner join tblTaskScoring on tblPoints.tscPk=tblTaskScoring.tscPk "
                                               "where tblResult.tasPk=? and tblTaskScoring.scrPk=1 and ptsScore>0",
                                               {task})
                                    ->AsInt());
    }
    int ScoredOverallPilots() const
    {
        return static_cast<int>(db->QueryValue("select count(distinct tblOveralls.pilPk) from tblOveralls "
                                               "inner join tblEventScoring on tblOveralls.escPk=tblEventScoring.escPk "
                                               "where tblEventScoring.scrPk=1 and ovrScore>0")
                                    ->AsInt());
    }

    std::unique_ptr<SqliteDatabase> db;

private:
    std::filesystem::path m_dir;
};
