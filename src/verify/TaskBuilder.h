#pragma once
// Builds a verification task from the turnpoint rows of a task record: one control point per
// row, its kind chosen by the row's flags, named, given its zone settings and prepared in the
// task's own grid (centred on the first row). The task records and the tests build tasks
// this one way.
#include <memory>
#include <span>
#include <string>

#include "verify/Airspace.h"
#include "verify/Task.h"

// One turnpoint row, in task order.
struct TaskRow {
    int key = 0;  // the turnpoint record's key
    std::string name;
    std::string description;
    LatLong position;      // the waypoint
    int altitude = 0;      // metres
    LatLong realPosition;  // a goal's own place when either coordinate is not 0
    double radius = 400.0;
    int type = 1;  // stored zone type 0..7: none, cylinder, exit cylinder, FAI, combined, line, goal line, cone
    bool takeOff = false;
    bool start = false;
    bool es = false;
    bool goal = false;
    double slope = 0.0;  // ES value in thousandths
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
