#pragma once
// Turnpoint rows placed in metres east and north of 45 N 6 E, built into a verification task
// the way the task records build one (TaskBuilder). Times are UTC on 3 July 2016: window
// 11:00-13:00, start 12:00-13:00, ES and task close 18:00.
//
//     auto task = TaskRows().Launch("LAU", 0, 0).Start("SSS", 0, 0, 5000)
//                     .Turn("TP1", 20000, 0, 1000).ES("ESS", 20000, 20000, 2000)
//                     .Goal("GOA", 20000, 21000, 400).Build();
#include <memory>
#include <string>
#include <vector>

#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "verify/TaskBuilder.h"

class TaskRows {
public:
    static COleDateTime At(int hour, int minute, int second = 0)
    {
        return COleDateTime(2016, 7, 3, hour, minute, second);
    }
    // The place east and north metres from 45 N 6 E on that place's task grid.
    static LatLong Place(double east, double north)
    {
        const LatLong origin = LatLong::FromDegrees(6.0, 45.0);
        const GridScope scope(LocalGrid::ForTask(origin, false));
        const TMGridRef centre(origin);
        return LatLong(TMGridRef(centre.x + east, centre.y + north));
    }

    TaskRows& Add(TaskRow row)
    {
        if (row.key == 0)
            row.key = static_cast<int>(rows.size()) + 1;
        rows.push_back(std::move(row));
        return *this;
    }
    TaskRows& Launch(const std::string& name, double east, double north, bool alsoStart = false)
    {
        return Add(Row(name, east, north, 400, 1, [&](TaskRow& r) { r.takeOff = true, r.start = alsoStart; }));
    }
    // Stored as the task form stores them: type 2 (exit cylinder) an exit start, 1 an entry start.
    TaskRows& Start(const std::string& name, double east, double north, double radius, bool exit = true)
    {
        return Add(Row(name, east, north, radius, exit ? 2 : 1, [](TaskRow& r) { r.start = true; }));
    }
    // A start line (type 5) of the half-length across the way to the next point.
    TaskRows& StartLine(const std::string& name, double east, double north, double halfLength)
    {
        return Add(Row(name, east, north, halfLength, 5, [](TaskRow& r) { r.start = true; }));
    }
    TaskRows& Turn(const std::string& name, double east, double north, double radius, int type = 1)
    {
        return Add(Row(name, east, north, radius, type, [](TaskRow&) {}));
    }
    TaskRows& ES(const std::string& name, double east, double north, double radius, bool alsoGoal = false)
    {
        return Add(Row(name, east, north, radius, 1, [&](TaskRow& r) { r.es = true, r.goal = alsoGoal; }));
    }
    TaskRows& Goal(const std::string& name, double east, double north, double radius, int type = 1)
    {
        return Add(Row(name, east, north, radius, type, [](TaskRow& r) { r.goal = true; }));
    }

    // A task of the type with the times above.
    static std::unique_ptr<Task> NewTask(Task::Type type)
    {
        auto task = std::make_unique<Task>();
        task->m_Type = type;
        task->m_Date = COleDateTime(2016, 7, 3, 0, 0, 0);
        task->m_WindowOpen = At(11, 0);
        task->m_WindowClose = At(13, 0);
        task->m_StartOpen = At(12, 0);
        task->m_StartLast = At(13, 0);
        task->m_StartClose = At(13, 0);
        task->m_ESClose = At(18, 0);
        task->m_TaskClose = At(18, 0);
        return task;
    }
    // The event's local-time offset, which the built task carries.
    TaskRows& LocalOffset(const COleDateTimeSpan& offset)
    {
        localOffset = offset;
        return *this;
    }
    std::unique_ptr<Task> Build(Task::Type type = Task::kRace) const { return Build(NewTask(type)); }
    std::unique_ptr<Task> Build(std::unique_ptr<Task> task) const
    {
        task->m_LocalOffset = localOffset;
        return TaskBuilder::Build(std::move(task), rows, accuracy, faiSphere);
    }

    std::vector<TaskRow> rows;
    COleDateTimeSpan localOffset;
    Errors accuracy{0, 0, 0, 0, 10};
    bool faiSphere = false;

private:
    template <typename Flags>
    static TaskRow Row(const std::string& name, double east, double north, double radius, int type, Flags flags)
    {
        TaskRow r;
        r.name = name;
        r.position = Place(east, north);
        r.altitude = 500;
        r.radius = radius;
        r.type = type;
        flags(r);
        return r;
    }
};
