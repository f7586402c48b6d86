#pragma once
// What a verification of a task's flights is handed from the competition, the task's event and
// its scoring parameters. Read in one place (CDBTask::ReadVerifySettings), given from there to
// the verification task, the flight and the intake limits, and stamped member by member
// (CDBTask::DefinitionStamp): a setting verification comes to read is added here, and so is in
// the stamp.
#include <boost/hana/define_struct.hpp>

#include <optional>
#include <string>

#include "platform/OleDateTime.h"

struct VerifySettings {
    BOOST_HANA_DEFINE_STRUCT(VerifySettings,
                             // The competition: tolerances, waypoint decimals, stop rule and earth model.
                             (int, absoluteAccuracy), (int, relativeAccuracy), (int, correlation), (int, degradation),
                             (int, waypointDecimals), (bool, newStopRule), (int, earthModel),
                             // The event: its offset from UTC in minutes, the flight's options, the intake limits (km,
                             // km/h, m/s) and the live-tracking settings.
                             (int, localMinutes), (bool, perimeterDistances), (bool, bestPosition),
                             (bool, declaredLanding), (int, altitudeSource), (int, defaultZone), (int, maxJumpKm),
                             (int, maxSpeedKmh), (int, maxClimb), (int, liveGlide), (int, liveSpeed), (int, liveMaxGap),
                             // The scoring parameters: the task's set, else the event's.
                             (int, minimumDistance), (bool, fixedLeadOut), (double, earlyLeadOut), (double, stopGlide));
};

// What a verification takes of the task row itself, read in one place (CDBTask::ReadVerifyTask):
// the type, the date and the times as stored, in the event's local time (verification takes them
// in UTC, less the offset of the settings), each optional one as the times mask gives it, the stop
// time only for a stopped task, the start schedule and the ceiling. The verification task is
// filled from it (CDBTask::MakeVerifyTask) and it is stamped member by member
// (CDBTask::DefinitionStamp): a field verification comes to read is added here, and so is in the
// stamp.
struct VerifyTaskFields {
    BOOST_HANA_DEFINE_STRUCT(VerifyTaskFields, (int, taskType), (COleDateTime, date), (COleDateTime, windowOpen),
                             (COleDateTime, windowClose), (COleDateTime, startOpen), (COleDateTime, lastStart),
                             (COleDateTime, startClose), (COleDateTime, esClose), (COleDateTime, landBy),
                             (std::optional<COleDateTime>, stopped), (std::string, startClock), (int, ceiling));
};
