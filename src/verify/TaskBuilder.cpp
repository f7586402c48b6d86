/*
 * Turns the rows of a task definition into a finished Task, or into nothing when the task cannot
 * be used. Build walks the rows in order; for each, MakePoint picks the point class and ZoneKindOf
 * the zone, and flags for a start or ES already seen carry over to the next row, so row order
 * matters. The task must arrive with its type and times set, since the points copy them in.
 * IsComplete then decides whether it goes on to Prepare.
 */
#include "verify/TaskBuilder.h"

#include "platform/Trace.h"

ZoneKind TaskBuilder::ZoneKindOf(int type, bool startRow)
{
    // A start's cylinder counts the other way round: the stored cylinder is an exit one.
    using enum ZoneKind;
    static constexpr ZoneKind kStartKinds[] = {kNone, kExitCylinder, kEntryCylinder, kFaiSector, kCombinedFaiSector,
                                               kLine, kGoalLine,     kCone};
    static constexpr ZoneKind kOtherKinds[] = {kNone, kEntryCylinder, kExitCylinder, kFaiSector, kCombinedFaiSector,
                                               kLine, kGoalLine,      kCone};
    // Both tables have eight entries, so this bound keeps the index inside them. Types 1 and 2 are
    // the only ones that differ: 1 is an exit cylinder for a start row and an entry cylinder
    // elsewhere.
    if (type < 0 || type > 7)
        return kNone;
    return startRow ? kStartKinds[type] : kOtherKinds[type];
}

std::unique_ptr<CtrlPoint> TaskBuilder::MakePoint(const Task& task, const TaskRow& row, PointPlace place)
{
    // A row may carry several flags, and the order of the tests settles which wins: take-off,
    // start, ES, then goal. A row with none of them is placed by what came before it.
    const LatLong& at = row.position;
    if (row.takeOff)
        return std::make_unique<LaunchPoint>(at, row.altitude, task.m_WindowOpen, task.m_WindowClose, row.start);
    if (row.start)
        return std::make_unique<StartPoint>(at, row.altitude, task.m_StartOpen, task.m_StartClose);
    if (row.es && !place.secondUse)
        return std::make_unique<EndPoint>(at, row.altitude, task.m_WindowOpen, task.m_ESClose, row.slope / 1000.0,
                                          row.goal);
    if (row.goal) {
        // A real position of exactly 0, 0 means none was given, and the row's own position is
        // used.
        const bool real = row.realPosition.x != 0.0 || row.realPosition.y != 0.0;
        return std::make_unique<GoalPoint>(real ? row.realPosition : at, row.altitude, task.m_WindowOpen,
                                           task.m_ESClose);
    }
    if (!place.startSeen)
        return std::make_unique<PreTurnpt>(at, row.altitude, task.m_WindowOpen, task.m_TaskClose);
    if (place.esSeen)
        return std::make_unique<PostTurnpt>(at, row.altitude, task.m_WindowOpen, task.m_TaskClose);
    return std::make_unique<TurnPoint>(at, row.altitude, task.m_WindowOpen, task.m_TaskClose);
}

bool TaskBuilder::IsComplete(const Task& task)
{
    // The flags are gathered separately, so one point can satisfy several of them, such as ES and
    // goal.
    bool launch = false, start = false, es = false, goal = false;
    for (const CtrlPoint* p = task.GetFirst(); p != nullptr; p = p->GetNext()) {
        launch |= p->IsLaunch();
        start |= p->IsStart();
        es |= p->IsES();
        goal |= p->IsGoal();
    }
    if (task.m_Type == Task::kRace || task.m_Type == Task::kElapsed)
        return launch && start && es && goal;
    if (task.m_Type == Task::kOpen)
        return launch;
    return true;
}

std::unique_ptr<Task> TaskBuilder::Build(std::unique_ptr<Task> task, std::span<const TaskRow> rows,
                                         const Errors& accuracy, bool faiSphere)
{
    if (task->m_Type == Task::kHeaded)
        return nullptr;
    // A grid set beforehand is kept; otherwise one is laid out from the first row's position.
    if (task->grid() == nullptr && !rows.empty())
        task->SetGrid(std::make_shared<const LocalGrid>(LocalGrid::ForTask(rows.front().position, faiSphere)));
    const GridScope scope(task->grid());

    bool startSeen = false;
    bool esSeen = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TaskRow& row = rows[i];
        // An ES row that is also goal makes the ES point and then, once more, the goal.
        for (bool secondUse = false;; secondUse = true) {
            std::unique_ptr<CtrlPoint> point =
                MakePoint(*task, row, {.secondUse = secondUse, .startSeen = startSeen, .esSeen = esSeen});
            // Updated after the point is made, so a row is judged by the points before it and not
            // by itself.
            startSeen |= point->IsStart();
            esSeen |= point->IsES();
            point->m_Key = row.key;
            // Names that are refused are cut to the limits and set again.
            if (!point->SetNames(row.name, row.description))
                point->SetNames(row.name.substr(0, CtrlPoint::kMaxName),
                                row.description.substr(0, CtrlPoint::kMaxDescription));
            point->SetZone(ZoneKindOf(row.type, row.start), row.radius, accuracy.m_Absolute, accuracy.m_Relative,
                           accuracy.m_Correlation, accuracy.m_Degradation * 100000.0);
            // Worked out before Append takes the point away. A row that is ES and goal goes round
            // twice: an EndPoint first, then, with secondUse set, a GoalPoint.
            const bool again = point->IsESAndGoal() && !secondUse;
            task->Append(std::move(point));
            if (!again)
                break;
        }
    }
    if (!IsComplete(*task)) {
        Trace("Free");
        // The task is owned here, so returning nothing also destroys it and its points.
        return nullptr;
    }
    // Comes last because the routes need every point and its zone in place.
    task->Prepare();
    return task;
}
