#pragma once
// Makes the nodes of events, tasks, registrations, pilots in tasks, flights, live flights and
// versions, with their labels, images and children: for the whole build and for the explorer's
// services that add or refresh one record's nodes later. A key that does not fit its place in
// the item data would name another record's node, so such a node is refused and noted.
#include <map>
#include <string>
#include <vector>

#include "aerotally/ui/explorer/ExplorerFinder.h"
#include "aerotally/ui/explorer/ExplorerSource.h"

class Profile;

namespace explorer {

// Result flags the flight and live nodes take their images from.
constexpr uint32_t kFlightFlagMask = 0xD80DF;
constexpr uint32_t kLiveFlagMask = 0x101FE0;
constexpr uint32_t kHasTracker = 0x40000;
constexpr uint32_t kNoTrack = 0x40;
constexpr uint32_t kHasReminder = 0x20000;

// The widths of keys in the item data.
constexpr int kKeyLimit = 1 << 24;
constexpr int kSummingKeyLimit = 1 << 12;
constexpr int kLeaderBoardTaskLimit = 1 << 16;
constexpr int kLeaderBoardCount = 16;

// Whether a record's nodes are made by the whole build, or brought in line with its row later,
// when nodes of it may already be there.
enum class NodePass { Build, Refresh };

class Tree {
public:
    // Reads the scoring methods and summings once; finder answers from the build cache
    // during a build.
    Tree(Model& model, Source& source, Profile& profile, const Finder& finder);

    Node* AddEventNode(const EventRow& event);
    // The group and score nodes of a started event.
    void AddEventChildren(const EventRow& event, Node* eventNode, Node* waypoints);
    Node* AddTaskNode(const TaskRow& task, const EventRow& event);
    Node* AddGpsRecordNode(const GpsRow& gps);
    // remPk: the result's reminder, 0 when none.
    Node* AddPilotInTaskNode(const std::string& pilot, int resPk, Node* parent, uint32_t flags, bool liveCheck,
                             int remPk);
    // On a refresh, an existing flight node only takes its new image (and goes at type 0); a
    // missing one is added unless the type is 0. Returns the node found or added, else null.
    Node* AddFlightNode(const std::string& pilot, int tasPk, const Lookup::TaskPilot& entry, bool liveCheck,
                        const std::vector<TaskPilotRow>& versions, NodePass pass);
    // On a refresh, an existing live flight node only takes its new image. Returns the live
    // flight node.
    Node* AddLiveNodes(const std::string& pilot, int tasPk, int resPk, ResultType liveType, uint32_t flags,
                       bool liveCheck, NodePass pass);
    Node* AddVersionNode(const TaskPilotRow& version, Node* versions);

    // A node whose key fits its kind, else null with the refusal noted.
    Node* Add(std::string_view label, int image, Kind kind, int key, Node* parent,
              Model::Place place = Model::Place::Last);
    // Notes a record whose key does not fit the item data; false for such a key.
    bool Fits(Kind kind, int key, int limit = kKeyLimit);

    const std::vector<ScoringRow>& Scorings() const { return m_scorings; }
    const std::map<int, SummingRow>& Summings() const { return m_summings; }
    // The last event and task added (0 when none).
    int CurrentEvent() const { return m_currentEvent; }
    int CurrentTask() const { return m_currentTask; }
    // One line per record refused, and the message that reports them (empty when none).
    const std::vector<std::string>& Refused() const { return m_refused; }
    std::string RefusedMessage() const;

private:
    Node* AddSummingNode(std::string_view label, int image, Kind kind, int sumPk, int second, Node* parent);
    void AddLeaderBoards(int tasPk, Node* overviews);

    Model& m_model;
    Source& m_source;
    Profile& m_profile;
    const Finder& m_finder;
    bool m_comparison;
    std::vector<ScoringRow> m_scorings;
    std::map<int, SummingRow> m_summings;
    int m_currentEvent = 0;
    int m_currentTask = 0;
    std::vector<std::string> m_refused;
};

}  // namespace explorer
