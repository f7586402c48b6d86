#pragma once
// Builds the nodes of an open competition into the explorer model from its rows, in one pass
// over each table, with the build cache for the per-pilot lookups.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aerotally/ui/explorer/ExplorerFinder.h"
#include "aerotally/ui/explorer/ExplorerLookup.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/ExplorerSource.h"
#include "aerotally/ui/explorer/ExplorerTree.h"

class Profile;

namespace explorer {

struct BuildResult {
    Node* competition = nullptr;
    int currentEvent = 0;  // the last event and task added, 0 when none
    int currentTask = 0;
    // Warnings about competition numbers and about records whose keys do not fit the tree.
    std::vector<std::string> messages;
};

class Builder {
public:
    Builder(Model& model, Source& source, Profile& profile);
    // Builds with the explorer's own finders, which answer from the build cache meanwhile.
    Builder(Model& model, Source& source, Profile& profile, Finder& finder);
    // Expects the program nodes in the model (a flight's "Views" copies "Flight Views").
    BuildResult Build();

private:
    bool CreateCompetition(Tree& tree);
    void MainLoop(Tree& tree, bool useRegistration);
    const EventRow* EventOf(int evtPk) const;
    void Milestone(const char* text);

    Model& m_model;
    Source& m_source;
    Profile& m_profile;
    std::optional<Finder> m_ownFinder;
    Finder& m_finder;
    std::unique_ptr<Lookup> m_lookup;
    BuildResult m_result;

    std::vector<EventRow> m_events;
    std::vector<TaskRow> m_tasks;
    std::vector<PilotRow> m_pilotRows;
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
