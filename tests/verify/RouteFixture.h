#pragma once
// Small tasks in metres from the launch for the route and race tests.
#include <memory>

#include "support/TaskRows.h"
#include "verify/Task.h"

namespace routefixture {

// Launch, a 3 km exit start around it, a turnpoint 15 km east, ES 15 km north of that and
// goal 2 km further.
inline std::unique_ptr<Task> Race()
{
    return TaskRows()
        .Launch("L", 0, 0)
        .Start("S", 0, 0, 3000)
        .Turn("A", 15000, 0, 1000)
        .ES("E", 15000, 15000, 2000)
        .Goal("G", 15000, 17000, 400)
        .Build();
}

// Launch at 0, a 1 km entry cylinder at (10000, 5000) and a 1 km goal cylinder at (20000, 0).
inline std::unique_ptr<Task> Triangle()
{
    return TaskRows().Launch("L", 0, 0).Turn("A", 10000, 5000, 1000).Goal("G", 20000, 0, 1000).Build(Task::kOpen);
}

inline CtrlPoint* PointAt(const Task& task, int index)
{
    CtrlPoint* p = task.GetFirst();
    while (p != nullptr && index-- > 0)
        p = p->GetNext();
    return p;
}

}  // namespace routefixture
