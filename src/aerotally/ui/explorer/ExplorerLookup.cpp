/*
 * Stores values in plain arrays indexed by key minus the lowest key of the table, so a read costs
 * a range check and an index. AddEvent and AddTask must come before the per-pilot setters for that
 * event or task, because they create its row of pilot slots. A setter that finds no slot does
 * nothing, and the getter then returns null, 0 or a default entry. Node pointers are stored but
 * never deleted here.
 */
#include "aerotally/ui/explorer/ExplorerLookup.h"

#include <algorithm>

namespace explorer {

// Keys may come in any order: 7, 3 and 12 give the range 3 to 12 with count 10.
KeyRange KeyRange::Of(const std::vector<int>& keys)
{
    if (keys.empty())
        return {};
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    return {*low, *high};
}

// Sizes follow the span of the keys and not the number of rows, so gaps between keys cost empty
// slots.
Lookup::Lookup(KeyRange makers, KeyRange pilots, KeyRange events, KeyRange tasks)
    : m_makers(makers), m_pilots(pilots), m_events(events), m_tasks(tasks),
      m_makerNodes(static_cast<size_t>(std::max(0, makers.Count()))),
      m_eventEntries(static_cast<size_t>(std::max(0, events.Count()))),
      m_taskEntries(static_cast<size_t>(std::max(0, tasks.Count())))
{
}

// Returns -1 for a key out of range. With the range 3 to 12, key 7 gives 4; the default range 0 to
// -1 rejects every key.
int Lookup::Index(const KeyRange& range, int key)
{
    if (key < range.minimum || key > range.maximum)
        return -1;
    return key - range.minimum;
}

void Lookup::SetMakerNode(int manPk, Node* node)
{
    if (const int i = Index(m_makers, manPk); i >= 0)
        m_makerNodes[static_cast<size_t>(i)] = node;
}

Node* Lookup::GetMakerNode(int manPk) const
{
    const int i = Index(m_makers, manPk);
    return i >= 0 ? m_makerNodes[static_cast<size_t>(i)] : nullptr;
}

void Lookup::AddEvent(int evtPk, int gapPk, const std::array<Node*, kEventNodeCount>& nodes)
{
    const int i = Index(m_events, evtPk);
    if (i < 0)
        return;
    Event& event = m_eventEntries[static_cast<size_t>(i)];
    event.added = true;
    event.gapPk = gapPk;
    event.nodes = nodes;
    // The pilot slots exist only from here on; adding the same event again resets them to 0.
    event.pilotGps.assign(static_cast<size_t>(std::max(0, m_pilots.Count())), 0);
}

bool Lookup::HasEvent(int evtPk) const
{
    // Being in range is not enough, since a gap in the keys has a slot too; added tells the two
    // apart.
    const int i = Index(m_events, evtPk);
    return i >= 0 && m_eventEntries[static_cast<size_t>(i)].added;
}

int Lookup::GetEventGapPk(int evtPk) const
{
    const int i = Index(m_events, evtPk);
    return i >= 0 ? m_eventEntries[static_cast<size_t>(i)].gapPk : 0;
}

Node* Lookup::GetEventNode(int evtPk, EventNode which) const
{
    const int i = Index(m_events, evtPk);
    return i >= 0 ? m_eventEntries[static_cast<size_t>(i)].nodes[which] : nullptr;
}

void Lookup::SetPilotGps(int evtPk, int pilPk, int gpsPk)
{
    const int e = Index(m_events, evtPk);
    const int p = Index(m_pilots, pilPk);
    // The added test guards the indexing below, as pilotGps is empty until AddEvent. The test for
    // a negative pilot key is separate because a range that reaches below 0 would let such a key
    // through Index.
    if (pilPk < 0 || e < 0 || p < 0 || !m_eventEntries[static_cast<size_t>(e)].added)
        return;
    m_eventEntries[static_cast<size_t>(e)].pilotGps[static_cast<size_t>(p)] = gpsPk;
}

int Lookup::GetPilotGps(int evtPk, int pilPk) const
{
    const int e = Index(m_events, evtPk);
    const int p = Index(m_pilots, pilPk);
    if (e < 0 || p < 0 || !m_eventEntries[static_cast<size_t>(e)].added)
        return 0;
    return m_eventEntries[static_cast<size_t>(e)].pilotGps[static_cast<size_t>(p)];
}

void Lookup::AddTask(int tasPk, const std::array<Node*, kTaskNodeCount>& nodes)
{
    const int i = Index(m_tasks, tasPk);
    if (i < 0)
        return;
    Task& task = m_taskEntries[static_cast<size_t>(i)];
    task.added = true;
    task.nodes = nodes;
    task.pilots.assign(static_cast<size_t>(std::max(0, m_pilots.Count())), TaskPilot{});
}

Node* Lookup::GetTaskNode(int tasPk, TaskNode which) const
{
    const int i = Index(m_tasks, tasPk);
    return i >= 0 ? m_taskEntries[static_cast<size_t>(i)].nodes[which] : nullptr;
}

// The pointer leads into the task's own vector and is valid until AddTask is called again for that
// task.
const Lookup::TaskPilot* Lookup::FindTaskPilot(int tasPk, int pilPk) const
{
    const int t = Index(m_tasks, tasPk);
    const int p = Index(m_pilots, pilPk);
    if (t < 0 || p < 0 || !m_taskEntries[static_cast<size_t>(t)].added)
        return nullptr;
    return &m_taskEntries[static_cast<size_t>(t)].pilots[static_cast<size_t>(p)];
}

Lookup::TaskPilot* Lookup::TaskPilotEntry(int tasPk, int pilPk)
{
    return const_cast<TaskPilot*>(FindTaskPilot(tasPk, pilPk));
}

// Writes only these four fields, so adjustments, incidents and versions may be stored before or
// after it, once the task is added.
void Lookup::SetTaskResult(int tasPk, int pilPk, int resPk, ResultType liveType, ResultType realType, uint32_t flags)
{
    if (TaskPilot* entry = TaskPilotEntry(tasPk, pilPk)) {
        entry->result = resPk;
        entry->liveType = liveType;
        entry->realType = realType;
        entry->flags = flags;
    }
}

void Lookup::SetTaskAdjust(int tasPk, int pilPk, int adjPk)
{
    if (TaskPilot* entry = TaskPilotEntry(tasPk, pilPk))
        entry->adjust = adjPk;
}

void Lookup::SetTaskIncident(int tasPk, int pilPk, int incPk)
{
    if (TaskPilot* entry = TaskPilotEntry(tasPk, pilPk))
        entry->incident = incPk;
}

void Lookup::CountTaskVersion(int tasPk, int pilPk)
{
    if (TaskPilot* entry = TaskPilotEntry(tasPk, pilPk))
        ++entry->versions;
}

// Returns a copy, so later setters do not change what the caller holds.
Lookup::TaskPilot Lookup::GetTaskPilot(int tasPk, int pilPk) const
{
    const TaskPilot* entry = FindTaskPilot(tasPk, pilPk);
    return entry != nullptr ? *entry : TaskPilot{};
}

}  // namespace explorer
