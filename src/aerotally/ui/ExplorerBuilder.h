#pragma once
// Builds the nodes of an open competition into the explorer model from its rows, with the
// build cache for the per-pilot lookups.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aerotally/ui/ExplorerLookup.h"
#include "aerotally/ui/ExplorerModel.h"
#include "aerotally/ui/ExplorerSource.h"

class Profile;

namespace explorer {

struct BuildResult {
    Node* competition = nullptr;
    int currentEvent = 0;  // the last event and task added, 0 when none
    int currentTask = 0;
    std::vector<std::string> messages;  // warnings about competition numbers
};

class Builder {
public:
    Builder(Model& model, Source& source, Profile& profile);
    // Expects the program nodes in the model (a flight's "Views" copies "Flight Views").
    BuildResult Build();

private:
    bool CreateCompetition();
    Node* AddEventNode(const EventRow& event);
    void AddEventChildren(const EventRow& event, Node* eventNode, Node* waypoints);
    Node* AddTaskNode(const TaskRow& task, const EventRow& event);
    Node* AddGpsRecordNode(const GpsRow& gps);
    Node* AddPilotInTaskNode(const std::string& pilot, int resPk, Node* parent, uint32_t flags, bool liveCheck);
    Node* AddFlightNode(const PilotRow& pilot, const TaskRow& task, const Lookup::TaskPilot& entry, bool liveCheck);
    Node* AddLiveNodes(const PilotRow& pilot, const TaskRow& task, int resPk, int liveType, uint32_t flags,
                       bool liveCheck);
    void MainLoop(bool useRegistration);
    const EventRow* EventOf(int evtPk) const;
    void Milestone(const char* text);

    Model& m_model;
    Source& m_source;
    Profile& m_profile;
    std::unique_ptr<Lookup> m_lookup;
    BuildResult m_result;
    bool m_comparison = false;

    std::vector<EventRow> m_events;
    std::vector<TaskRow> m_tasks;
    std::vector<PilotRow> m_pilotRows;
    std::vector<ScoringRow> m_scorings;
    std::map<int, SummingRow> m_summings;
    std::map<int, std::vector<TaskPilotRow>> m_versionsByResult;
    std::map<int, int> m_reminderByResult;

    Node* m_root = nullptr;
    Node* m_attributes = nullptr;
    Node* m_scoring = nullptr;
    Node* m_overalls = nullptr;
    Node* m_equipment = nullptr;
    Node* m_pilots = nullptr;
    double m_started = 0;
};

}  // namespace explorer
