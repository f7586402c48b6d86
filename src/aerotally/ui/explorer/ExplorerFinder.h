#pragma once
// The explorer's named finders. The group nodes of events and tasks and the maker nodes come
// from the build cache while a build runs; everything else, and everything after a build, is
// found by walking the model. Each returns the node, or null when there is none.
#include "aerotally/ui/explorer/ExplorerLookup.h"
#include "aerotally/ui/explorer/ExplorerModel.h"

namespace explorer {

class Finder {
public:
    explicit Finder(const Model& model) : m_model(model) {}

    // The build cache, or null outside a build.
    void SetCache(Lookup* cache) { m_cache = cache; }
    Lookup* Cache() const { return m_cache; }

    Node* FindCompetitionNode() const;
    Node* FindEventNode(int evtPk) const;
    Node* FindEventChild(int evtPk, Kind kind) const;
    Node* FindUploadNode(int evtPk) const { return EventGroup(evtPk, Lookup::kEventUpload, kRegisterUpload); }
    Node* FindGpsesNode(int evtPk) const { return EventGroup(evtPk, Lookup::kEventGpses, kGpses); }
    Node* FindTasksNode(int evtPk) const { return EventGroup(evtPk, Lookup::kEventTasks, kTasks); }
    Node* FindIncidentsNode(int evtPk) const { return EventGroup(evtPk, Lookup::kEventIncidents, kListHolder); }
    Node* FindEventWaypointsNode(int evtPk) const
    {
        return EventGroup(evtPk, Lookup::kEventWaypoints, kEventWaypoints);
    }

    Node* FindTaskNode(int tasPk) const;
    Node* FindTaskChild(int tasPk, Kind kind) const;
    Node* FindCheckInNode(int tasPk) const { return TaskGroup(tasPk, Lookup::kTaskCheckIn, kCheckIn); }
    Node* FindFlightsNode(int tasPk) const { return TaskGroup(tasPk, Lookup::kTaskFlights, kFlights); }
    Node* FindTaskWaypointsNode(int tasPk) const { return TaskGroup(tasPk, Lookup::kTaskWaypoints, kTaskWaypoints); }
    Node* FindTaskScoresNode(int tasPk) const { return FindTaskChild(tasPk, kTaskScores); }
    Node* FindCommentaryNode(int tasPk) const { return FindTaskChild(tasPk, kCommentary); }
    Node* FindLiveTrackingNode(int tasPk) const { return FindTaskChild(tasPk, kLiveTracking); }
    Node* FindLiveFlightsNode(int tasPk) const;
    Node* FindPositionsNode(int tasPk) const;

    // The flight node of a result.
    Node* FindChildByData(int tasPk, int resPk) const;
    Node* FindPilotInTaskNode(int tasPk, int resPk) const;
    Node* FindLiveFlightNode(int tasPk, int resPk) const;
    Node* FindVersionsNode(int tasPk, int resPk) const;
    Node* FindVersionNode(int tasPk, int resPk, int verPk) const;

    Node* FindMakerNode(int manPk) const;
    Node* FindAttributeNode(int attPk) const;

private:
    Node* EventGroup(int evtPk, Lookup::EventNode which, Kind kind) const;
    Node* TaskGroup(int tasPk, Lookup::TaskNode which, Kind kind) const;
    Node* LiveGroup(int tasPk, Lookup::TaskNode which, size_t index) const;

    const Model& m_model;
    Lookup* m_cache = nullptr;
};

}  // namespace explorer
