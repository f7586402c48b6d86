#pragma once
// Event 1, two hours east of UTC, with exact zones and the waypoints LAU, SSS, TP1, TP2, ESS and
// GOA placed in metres from 45 N 6 E (TaskRows), for tasks set by text command.
#include <string>

#include "aerotally/db/Database.h"
#include "platform/Text.h"
#include "support/TaskRows.h"

struct CourseWaypoint {
    const char* name;
    double east, north;
};
inline constexpr CourseWaypoint kCourse[] = {{"LAU", 0, 0},         {"SSS", 0, 0},     {"TP1", 20000, 0},
                                             {"TP2", 20000, 20000}, {"ESS", 0, 20000}, {"GOA", 0, 16000}};

inline void AddEventWithCourse(Database& db)
{
    db.ExecuteScript("update tblCompetition set comAbsAcc=0, comRelAcc=0, comCorrel=0, comDegrad=0, comWptAcc=10;"
                     "insert into tblParams (gapPk) values (1);"
                     "insert into tblEvent (evtPk, gapPk, evtLocTime, evtDefType, evtDefRadius) "
                     "values (1, 1, 120, 1, 400);");
    int key = 1;
    for (const CourseWaypoint& point : kCourse) {
        const Semicircles at = TaskRows::Place(point.east, point.north).ToSemicircles();
        db.Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) "
                   "values (?, 1, ?, ?, ?, 500)",
                   {key++, point.name, at.lat, at.lon});
    }
}

// A race through every waypoint: 5 km exit start, ES 2 km, goal 400 m; 64 km through the centres.
inline constexpr const char* kRaceText =
    "race wo1200 wc1400 so1300 tc1900 sf1300 lau sss.ss.r5k tp1.r1k tp2.r1k ess.es.r2k goa.r400";
