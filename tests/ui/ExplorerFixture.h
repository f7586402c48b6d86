/*
 * Feeds the explorer fixed rows in place of a database and turns the resulting tree into text that
 * a test can compare. FixtureSource builds its rows afresh on each call, and they refer to one
 * another by key, so changing a key in one method means changing it in the others. Labels lists
 * one level of a tree, Dump everything below a node.
 */
#pragma once
// A small competition for the explorer tests: two events (one not started), three tasks,
// pilots with a zeroed and duplicated competition numbers, flights, reminders and versions.
#include <string>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/ExplorerSource.h"
#include "platform/Text.h"

class FixtureSource : public explorer::Source {
public:
    // Both flags may be changed by a test, but the change shows only when the source is asked
    // again.
    bool useRegistration = true;
    bool comparison = false;

    explorer::CompetitionRow Competition() override { return {"Open 2026", useRegistration}; }
    bool HasComparison() override { return comparison; }
    std::vector<explorer::AttributeRow> Attributes() override
    {
        return {{1, "Class", {{11, "Sport"}, {12, "Open"}}}, {2, "Sex", {}}};
    }
    std::vector<explorer::ScoringRow> ScoringMethods() override { return {{1, 0, "Overall"}, {2, 2, "Women"}}; }
    std::vector<explorer::SummingRow> Summings() override
    {
        return {{1, "Overall", "All pilots", true}, {2, "Ladies", "Women only", false}};
    }
    std::vector<int> SummingsOfEvent(const explorer::EventRow& event) override
    {
        return event.evtPk == 1 ? std::vector<int>{2} : std::vector<int>{};
    }
    bool ScoringApplies(const explorer::ScoringRow& scoring, int avaPk) override
    {
        // Method 1 applies whatever avaPk is; method 2 applies only for 11, the key that "Sport"
        // has in Attributes().
        return scoring.scrPk == 1 || avaPk == 11;
    }
    std::vector<explorer::EventRow> Events() override
    {
        return {{1, 1, 11, "Day Event", true, false}, {2, 2, 0, "Later Event", false, false}};
    }
    std::vector<explorer::TaskRow> Tasks() override
    {
        // The keys are deliberately not in ascending order here: 3 comes before 2.
        return {{1, 1, 1, "Task 1"}, {3, 1, 5, "Task 2"}, {2, 2, 2, "Hidden"}};
    }
    std::vector<explorer::NamedRow> Makers() override { return {{3, "Gin"}, {1, "Ozone"}}; }
    std::vector<explorer::GliderRow> Gliders() override
    {
        // "Orphan" names maker 2, which Makers() does not return.
        return {{2, 3, "Boomerang"}, {1, 1, "Enzo"}, {3, 2, "Orphan"}};
    }
    std::vector<explorer::WaypointRow> Waypoints() override { return {{1, 1, "A01"}, {2, 2, "B01"}}; }
    std::vector<explorer::GpsRow> GpsRecords() override
    {
        return {{1, 1, 1, "Alice GPS", "Garmin"}, {2, 1, 2, "Bob GPS", "Mlr"}, {3, 1, 4, "Dora GPS", "Top"}};
    }
    std::vector<explorer::TurnpointRow> Turnpoints() override { return {{1, 1, "Launch"}, {2, 1, "Goal"}}; }
    std::vector<explorer::PilotRow> Pilots() override
    {
        // Alice, Bob and Dora share number 5, and Carl has 0. Eve appears in neither the GPS
        // records nor the results.
        return {{3, 0, "Carl", true},
                {1, 5, "Alice", true},
                {2, 5, "Bob", true},
                {4, 5, "Dora", false},
                {5, 7, "Eve", false}};
    }
    std::vector<explorer::ResultRow> Results() override
    {
        return {{10, 1, 1, kNYP, kGOAL, 0}, {11, 1, 2, kNYP, kNYP, 0x20000}, {12, 1, 4, kNYP, kLO, 0x40}};
    }
    std::vector<explorer::TaskPilotRow> Adjustments() override { return {{7, 1, 1, 1, 10, "", kNYP, 0}}; }
    std::vector<explorer::TaskPilotRow> Incidents() override { return {{8, 1, 1, 1, 10, "Tree landing", kNYP, 0}}; }
    std::vector<explorer::TaskPilotRow> Versions() override
    {
        // Both versions belong to result 10, as do the adjustment and the incident; the reminder
        // belongs to result 11.
        return {{20, 1, 1, 1, 10, "v1", kLO, 0}, {21, 1, 1, 1, 10, "v2", kGOAL, 0}};
    }
    std::vector<explorer::ReminderRow> Reminders() override { return {{30, 11}}; }
};

// Labels of a node's children, in order (none for a missing node).
inline std::vector<std::string> Labels(const explorer::Node* node)
{
    std::vector<std::string> labels;
    if (node != nullptr)
        for (const auto& child : node->children)
            labels.push_back(child->label);
    return labels;
}

// The subtree as indented lines "label [kind:key] image".
inline std::string Dump(const explorer::Node& node, int depth = 0)
{
    // The node passed in gets no line of its own; its children start at depth 0. At depth 1, a
    // child "Goal" of kind 10, key 2 and image 5 gives "  Goal [0A:2] 5".
    std::string out;
    for (const auto& child : node.children) {
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + child->label +
               text::Format(" [%02X:%u] %d\n", child->Kind(), child->Key(), child->image);
        // Recursing straight after the child's own line keeps each subtree directly beneath its
        // parent.
        out += Dump(*child, depth + 1);
    }
    return out;
}
