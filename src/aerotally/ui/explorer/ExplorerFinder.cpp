/*
 * Resolves keys to tree nodes by descending from the competition node one level at a time,
 * matching kind and key at each step. Null passes down these chains, so a missing ancestor gives
 * null at the end. With a cache set, the group and maker finders return what the cache holds, even
 * null, and do not fall back to the walk.
 */
#include "aerotally/ui/explorer/ExplorerFinder.h"

namespace explorer {

namespace {

Node* ChildOf(const Node* parent, Kind kind, int key)
{
    return parent != nullptr ? parent->FindChild(ItemData(kind, Key(key))) : nullptr;
}

}  // namespace

Node* Finder::FindCompetitionNode() const
{
    return m_model.Root().FindChild(ItemData(kCompetition, 0));
}

Node* Finder::FindEventNode(int evtPk) const
{
    return ChildOf(FindCompetitionNode(), kEvent, evtPk);
}

// Group nodes under an event carry the event's own key, so evtPk serves for both steps.
Node* Finder::FindEventChild(int evtPk, Kind kind) const
{
    return ChildOf(FindEventNode(evtPk), kind, evtPk);
}

Node* Finder::EventGroup(int evtPk, Lookup::EventNode which, Kind kind) const
{
    return m_cache != nullptr ? m_cache->GetEventNode(evtPk, which) : FindEventChild(evtPk, kind);
}

// A task key does not tell its event, so the Tasks node of each event is tried in turn until one
// holds the task. This walk does not use the cache.
Node* Finder::FindTaskNode(int tasPk) const
{
    const Node* competition = FindCompetitionNode();
    if (competition == nullptr)
        return nullptr;
    for (const auto& event : competition->children)
        if (event->Kind() == kEvent)
            if (Node* task = ChildOf(event->FindChild(ItemData(kTasks, event->Key())), kTask, tasPk))
                return task;
    return nullptr;
}

Node* Finder::FindTaskChild(int tasPk, Kind kind) const
{
    return ChildOf(FindTaskNode(tasPk), kind, tasPk);
}

Node* Finder::TaskGroup(int tasPk, Lookup::TaskNode which, Kind kind) const
{
    return m_cache != nullptr ? m_cache->GetTaskNode(tasPk, which) : FindTaskChild(tasPk, kind);
}

// Without a cache the two live groups are told apart only by position under the live tracking
// node: flights at 0, positions at 1. Adding them in another order would swap the two finders.
Node* Finder::LiveGroup(int tasPk, Lookup::TaskNode which, size_t index) const
{
    if (m_cache != nullptr)
        return m_cache->GetTaskNode(tasPk, which);
    const Node* live = FindLiveTrackingNode(tasPk);
    return live != nullptr && live->children.size() > index ? live->children[index].get() : nullptr;
}

Node* Finder::FindLiveFlightsNode(int tasPk) const
{
    return LiveGroup(tasPk, Lookup::kTaskLiveFlights, 0);
}

Node* Finder::FindPositionsNode(int tasPk) const
{
    return LiveGroup(tasPk, Lookup::kTaskLivePositions, 1);
}

Node* Finder::FindChildByData(int tasPk, int resPk) const
{
    return ChildOf(FindTaskChild(tasPk, kFlights), kFlight, resPk);
}

Node* Finder::FindPilotInTaskNode(int tasPk, int resPk) const
{
    return ChildOf(FindTaskChild(tasPk, kCheckIn), kPilotInTask, resPk);
}

Node* Finder::FindLiveFlightNode(int tasPk, int resPk) const
{
    return ChildOf(FindLiveFlightsNode(tasPk), kLiveFlight, resPk);
}

// The versions node has key 0 under each flight, so it can be told apart only by going through its
// flight.
Node* Finder::FindVersionsNode(int tasPk, int resPk) const
{
    return ChildOf(FindChildByData(tasPk, resPk), kVersions, 0);
}

Node* Finder::FindVersionNode(int tasPk, int resPk, int verPk) const
{
    return ChildOf(FindVersionsNode(tasPk, resPk), kVersion, verPk);
}

Node* Finder::FindMakerNode(int manPk) const
{
    if (m_cache != nullptr)
        return m_cache->GetMakerNode(manPk);
    return ChildOf(ChildOf(FindCompetitionNode(), kEquipment, 0), kMaker, manPk);
}

Node* Finder::FindAttributeNode(int attPk) const
{
    return ChildOf(ChildOf(FindCompetitionNode(), kAttributes, 0), kAttribute, attPk);
}

}  // namespace explorer
