#pragma once
// Builds a verification task from the turnpoint rows of a task record: one control point per
// row, its kind chosen by the row's flags, named, given its zone settings and prepared in the
// task's own grid (centred on the first row). The task records and the tests build tasks
// this one way.
#include <boost/hana/accessors.hpp>
#include <boost/hana/define_struct.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>

#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "verify/Airspace.h"
#include "verify/Task.h"

// One turnpoint row, in task order. Its members can be walked (a Boost.Hana struct): the stamp of
// a task's definition hashes each one but those that only label the point.
struct TaskRow {
    BOOST_HANA_DEFINE_STRUCT(TaskRow,
                             // The turnpoint record's key and the waypoint's names.
                             (int, key), (std::string, name), (std::string, description),
                             // The waypoint, its altitude (metres) and a goal's own place when either
                             // coordinate is not 0.
                             (LatLong, position), (int, altitude), (LatLong, realPosition),
                             // The zone: its radius and stored type 0..7 (none, cylinder, exit cylinder,
                             // FAI, combined, line, goal line, cone).
                             (double, radius), (int, type),
                             // The roles and the ES value in thousandths.
                             (bool, takeOff), (bool, start), (bool, es), (bool, goal), (double, slope));

    // A cylinder of 400 m with no role; every other member zero or empty.
    TaskRow()
    {
        boost::hana::for_each(boost::hana::accessors<TaskRow>(), [this](const auto& accessor) {
            auto& member = boost::hana::second(accessor)(*this);
            member = std::remove_reference_t<decltype(member)>{};
        });
        radius = 400.0;
        type = 1;
    }
};

class TaskBuilder {
public:
    // The zone kind of a stored zone type: types 1 and 2 swap for a start row; no zone for
    // unknown types.
    static ZoneKind ZoneKindOf(int type, bool startRow);

    // Takes a task whose type, times and settings (and possibly its grid; else one centred on
    // the first row is made) are set, adds the points of the rows and
    // prepares it. Null for a headed-distance task, and when the points do not form a task:
    // a race or elapsed-time task needs a launch, a start, an ES and a goal; an open-distance
    // task a launch.
    static std::unique_ptr<Task> Build(std::unique_ptr<Task> task, std::span<const TaskRow> rows,
                                       const Errors& accuracy, bool faiSphere);

private:
    // Where a row's point falls: the row's second point (the goal of an ES row that is also
    // goal), and whether a start and an ES point came before it.
    struct PointPlace {
        bool secondUse = false;
        bool startSeen = false;
        bool esSeen = false;
    };
    static std::unique_ptr<CtrlPoint> MakePoint(const Task& task, const TaskRow& row, PointPlace place);
    static bool IsComplete(const Task& task);
};
