#pragma once
// An open-distance task from a take-off at 45 N 6 E on 3 July 2016, open all day, with three
// registered pilots (P1 to P3) whom real flights moved there (MovedFlight) can fly. The minimum
// distance is 1 km, below the shortest flight of the corpus used (3.7 km).
#include "ScoringFixture.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "support/TaskRows.h"
#include "verify/Task.h"

class OpenTaskFixture : public ScoringFixture {
protected:
    static constexpr int kTask = 1;
    static constexpr int kEvent = 1;

    OpenTaskFixture()
    {
        Exec("update tblCompetition set comFormula=1, comAbsAcc=0, comRelAcc=0, comCorrel=0, comDegrad=0;"
             "update tblParams set gapMinDist=1000, gapNomDist=20000, gapNomGoal=0, gapNomTime=60, gapNomLnch=96, "
             "gapESOnly=100, "
             "gapUsage=1 where gapPk=1");
        Exec("insert into tblEvent (evtPk, oriPk, gapPk, evtLocTime) values (1, 40, 1, 0)");
        Exec("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values (1, 1, 1, 'Open', "
             "42554.0, %d)",
             static_cast<int>(Task::kOpen));
        tasks.push_back(kTask);
        const Semicircles launch = TaskRows::Place(0, 0).ToSemicircles();
        Exec("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) values "
             "(1, 1, 'LAU', %d, %d, 500);"
             "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values "
             "(1, 1, 1, 0, 1, 1, 400)",
             launch.lat, launch.lon);
        CDBTask task(db);
        task.OpenOne(kTask);
        task.Edit();
        TIMESTAMP_STRUCT open{2016, 7, 3, 0, 0, 0, 0};
        TIMESTAMP_STRUCT close{2016, 7, 3, 23, 59, 0, 0};
        task.m_tasWOpen = open, task.m_tasSSOpen = open, task.m_tasWClose = close, task.m_tasLandBy = close;
        task.Update();
        task.Close();
        for (int pilot = 1; pilot <= 3; ++pilot)
            AddPilot(pilot, "P" + std::to_string(pilot), false);
        Link();
    }

    // Whose track the pilot's files of the task are.
    TrackOwner Owner(int pilot)
    {
        CDBTask task(db);
        task.OpenOne(kTask);
        CDBPilot record(db);
        record.OpenOne(pilot);
        return task.MakeTrackOwner(record.GetTrackPilot());
    }
};
