#pragma once
// A competition file for the benchmarks: one event of 150 registered pilots and a number of 60 km
// tasks, each with a take-off turnpoint, scored under three methods (the default one, a women's
// and a nations team method). A third of the field reaches goal within an hour, the rest lands
// out along the course.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/CDBGPS.h"
#include "aerotally/records/CDBPilot.h"
#include "aerotally/records/CDBTaskScoring.h"
#include "platform/Text.h"

class BenchCompetition {
public:
    static constexpr int kPilots = 150;
    static constexpr double kDay = 46000.0;

    explicit BenchCompetition(int tasks = 1)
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
            "(3, 1, 'Nations', 2, 1, 3, 1);"
            "insert into tblEvent (evtPk, oriPk, gapPk) values (1, 40, 1);"
            "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
            "values (1, 1, 'TO', 268435456, 35791394);"
            "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) select scrPk * 10000 + 100 + evtPk, evtPk, "
            "scrPk, 1 from tblScoring, (select 1 as evtPk union select 0)");
        for (int task = 1; task <= tasks; ++task) {
            db->Execute("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasDistance, tasSSDistance, "
                        "tasESDistance, tasSSOpen) values (?, 1, 1, ?, ?, 60000, 50000, 55000, ?)",
                        {task, text::Format("T%d", task), kDay + task, kDay + task + 11.0 / 24});
            db->Execute("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags) values (?, 1, 0, 1)", {task});
            CDBTaskScoring(db.get()).InsertForTask(task);
        }

        CDBPilot pilots(db.get());
        CDBGPS registrations(db.get());
        registrations.Open();
        for (int pilot = 1; pilot <= kPilots; ++pilot) {
            db->Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk) values "
                        "(?, ?, 'P', 'Pilot', ?, ?)",
                        {pilot, pilot, pilot % 4 == 0 ? 1 : 0, 40 + pilot % 12});
            pilots.OpenOne(pilot);
            registrations.AddDummyEntry(pilots, 1);
            pilots.Close();
        }
        registrations.Close();
        db->ExecuteScript(text::Format(
            "update tblResult set resRealType=iif(pilPk %% 3 = 0, 9, 4), "
            "resDistance=iif(pilPk %% 3 = 0, 60000, 6000 + pilPk * 350), resDistStop=resDistance, "
            "resSSTime=iif(pilPk %% 3 = 0, %f, null), resESTime=iif(pilPk %% 3 = 0, %f + pilPk / 86400.0, null)",
            kDay + 12.0 / 24, kDay + 13.0 / 24));
    }
    ~BenchCompetition()
    {
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path Path() const { return m_dir / "bench.aer"; }

    std::unique_ptr<SqliteDatabase> db;

private:
    std::filesystem::path m_dir;
};
