#pragma once
// What a verification of a task's flights is handed from the competition, the task's event and
// its scoring parameters. Read in one place (CDBTask::ReadVerifySettings), given from there to
// the verification task, the flight and the intake limits, and stamped member by member
// (CDBTask::DefinitionStamp): a setting verification comes to read is added here, and so is in
// the stamp.
#include <boost/hana/define_struct.hpp>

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
