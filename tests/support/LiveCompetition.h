#pragma once
// A competition tracked live through a recorded-reply tracking service: tasks 7 and 8 of
// 14 July 2026 (UTC, event local time 0; window 09:00, land by 18:00) over a launch, a 2 km
// start, a turnpoint 10 km north and goal. Pilots 1 (number 12, tracker 5001), 2 (13, 5002) and
// 1500 (14, 5003) have results 11 to 13 in task 7; task 8 has result 21 of pilot 1 and a live
// position of its own. Task 7's live identifier needs encoding in a URL.
#include <cmath>
#include <string>

#include "platform/OleDateTime.h"
#include "platform/Text.h"
#include "support/TaskRows.h"

namespace live_competition {

constexpr int kTask = 7;
constexpr int kOtherTask = 8;

inline COleDateTime At(int hour, int minute, int second = 0)
{
    return COleDateTime(2026, 7, 14, hour, minute, second);
}

inline long long Unix(int hour, int minute, int second = 0)
{
    return std::llround(At(hour, minute, second).ToUnixTime());
}

inline std::string TaskSql(int taskKey)
{
    std::string sql = text::Format("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasWOpen, "
                                   "tasWClose, tasSSOpen, tasLandBy) values (%d, 1, 1, 'Day', %f, 1, %f, %f, %f, %f);",
                                   taskKey, COleDateTime(2026, 7, 14, 0, 0, 0).GetValue(), At(9, 0).GetValue(),
                                   At(11, 0).GetValue(), At(9, 30).GetValue(), At(18, 0).GetValue());
    struct Point {
        const char* name;
        double north;
        int flags, type, radius;  // the start an exit cylinder (type 2), the others entry ones
    };
    static constexpr Point kPoints[] = {
        {"LAU", 0, 1, 1, 400}, {"SSS", 0, 2, 2, 2000}, {"TP1", 10000, 0, 1, 400}, {"GOA", 20000, 12, 1, 400}};
    for (int i = 0; i < 4; ++i) {
        const int key = taskKey * 100 + i;
        const Semicircles at = TaskRows::Place(0, kPoints[i].north).ToSemicircles();
        sql +=
            text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) "
                         "values (%d, 1, '%s', %d, %d, 500);"
                         "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) "
                         "values (%d, %d, %d, %d, %d, %d, %d);",
                         key, kPoints[i].name, at.lat, at.lon, key, taskKey, key, i, kPoints[i].flags, kPoints[i].type,
                         kPoints[i].radius);
    }
    return sql;
}

// The whole competition, its tracking settings pointing at the service's address.
inline std::string Sql(const std::string& serviceAddress)
{
    return text::Format("update tblCompetition set comTrkServer='%s', comTrkScript='/track', comPosScript='/pos', "
                        "comSimScript='/sim', comTrkIdKey='id', comPosIdKey='', comMapDelay=0, comMapTrail=600, "
                        "comMapSample=10, comTrkSerial=0;"
                        "insert into tblParams (gapPk) values (1);"
                        "insert into tblEvent (evtPk, gapPk, evtLocTime) values (1, 1, 0);",
                        serviceAddress) +
           TaskSql(kTask) + TaskSql(kOtherTask) +
           "update tblTask set tasLiveId='a b&c' where tasPk=7;"
           "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 12, 'Ann', 'Berg'), "
           "(2, 13, 'Bo', 'Lund'), (1500, 14, 'Cy', 'Moor');"
           "insert into tblResult (resPk, pilPk, tasPk, resTracker) values (11, 1, 7, 5001), (12, 2, 7, 5002), "
           "(13, 1500, 7, 5003), (21, 1, 8, 5001);"
           "insert into tblTracker (trkPk, resPk) values (1, 21);";
}

// "T" line of a fix north metres up the course at the time (seconds since 1970).
inline std::string Fix(long long time, double north, int altitude = 1500, int code = 0)
{
    const LatLong place = TaskRows::Place(0, north);
    return text::Format("T%d,%.6f,%.6f,%d,%d,%d,0,0,400,x", time, place.ToDegrees().lat, place.ToDegrees().lon,
                        altitude, altitude, code);
}

}  // namespace live_competition
