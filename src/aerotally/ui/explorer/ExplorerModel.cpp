/*
 * Holds the explorer tree and chooses the images of its flight and pilot nodes. Each node owns its
 * children and points back to its parent, and lookups match on a data value made of kind and key.
 * Changes go through Model, which tells the listener, if there is one, after a node is added,
 * moved or changed and before it is removed. A node can be found by searching the whole tree for
 * its data or by following a path of data values from the root.
 */
#include "aerotally/ui/explorer/ExplorerModel.h"

#include <algorithm>
#include <array>
#include <functional>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace explorer {

namespace {

// Images of the result types 0-9: plain, with an adjustment, live and excluded from scores.
constexpr std::array<int, 10> kNormalImages = {132, 68, 68, 38, 12, 70, 72, 52, 50, 40};
// Entries 0 to 2 are the same in all four tables. From type 3 on, this one counts up from 78 in
// steps of 2, the pairs the icon code draws over a landscape: type 5 gives 82.
constexpr std::array<int, 10> kAdjustedImages = {132, 68, 68, 78, 80, 82, 84, 86, 88, 90};
// From type 3 on, the pairs drawn faded, starting at 102: type 4 gives 104.
constexpr std::array<int, 10> kLiveImages = {132, 68, 68, 102, 104, 106, 108, 110, 112, 114};
// From type 3 on, the pairs drawn with a small cross, starting at 116. Results flagged
// kLiveNotClean use them too.
constexpr std::array<int, 10> kExcludedImages = {132, 68, 68, 116, 118, 120, 122, 124, 126, 128};

// Clamps instead of failing: a type below 0 reads entry 0 and one above 9 reads entry 9.
int ByType(const std::array<int, 10>& table, ResultType type)
{
    return table[static_cast<size_t>(std::clamp(static_cast<int>(type), 0, 9))];
}

// An image of -1 stands for no fixed image, as for a flight, where FlightImage works it out from
// type and flags. AddProgramNodes spells out its own labels and images, so a change to those rows
// must be repeated there.
constexpr KindInfo kKinds[] = {
    {kBlank, "no node: the blank form", "", -1, ""},
    {kCompetition, "competition root", "", image::Trophy, "root"},
    {kSettings, "competition settings", "Settings", image::Tools, "competition"},
    {kPilots, "pilot list", "Pilots", image::Folder, "competition"},
    {kPilot, "pilot", "", image::Face, "\"Pilots\""},
    {kEquipment, "equipment list", "Equipment", image::Folder, "competition"},
    {kMaker, "manufacturer", "", image::Factory, "\"Equipment\""},
    {kGlider, "glider", "", image::Wing, "its manufacturer's node"},
    {kEvent, "event", "", image::Trophy, "competition"},
    {kRegisterUpload, "registration and upload", "Register/Upload", image::InstrumentIn, "event"},
    {kWaypoint, "waypoint", "", image::Signpost, "event \"Waypoints\""},
    {kGpses, "instrument list", "GPSes", image::Folder, "event"},
    {kGpsRecord, "instrument registration", "", -1, "event \"GPSes\""},
    {kTasks, "task list", "Tasks", image::Folder, "event"},
    {kTask, "task", "", image::Stopwatch, "event \"Tasks\""},
    {kCheckIn, "check-in and download", "Check In/Download", image::InstrumentOut, "task"},
    {kAnimate, "task animation", "Animate", image::Film, "task \"Overviews\""},
    {kTaskWaypoints, "task waypoints", "Waypoints", image::Folder, "task, and each flight"},
    {kTurnpoint, "task turnpoint", "", image::Signpost, "task \"Waypoints\""},
    {kFlights, "flight list", "Flights", image::Folder, "task"},
    {kFlight, "flight", "", -1, "task \"Flights\""},
    {kFlightTurnpoint, "turnpoint of a flight", "", image::Signpost, "flight \"Waypoints\""},
    {kFlightView, "data view of a flight", "", image::Magnifier, "flight \"Views\""},
    {kProgram, "program root", "Program", image::Pictures, "root"},
    {kPorts, "port assignments", "Ports", image::Cable, "\"Program\""},
    {kEventWaypoints, "event waypoints", "Waypoints", image::Folder, "event"},
    {kLanding, "landing of a flight", "Landing", image::Signpost, "flight \"Waypoints\""},
    {kUnregisteredPilot, "pilot not registered in an event", "", image::Face, "event \"Register/Upload\""},
    {kPilotInTask, "pilot in a task without a flight", "", -1, "task \"Check In/Download\""},
    {kScoring, "scoring-method list", "Scoring", image::Folder, "competition"},
    {kScoringMethod, "scoring method", "", image::Calculator, "\"Scoring\""},
    {kCompScores, "competition scores of a summing", "Comp Scores (%s)", image::Folder, "competition"},
    {kCompScoresMethod, "competition scores by method", "", image::Notepad, "its \"Comp Scores\""},
    {kEventScores, "event scores of a summing", "Event Scores (%s)", image::Gear, "event"},
    {kEventScoresMethod, "event scores by method", "", image::Notepad, "its \"Event Scores\""},
    {kTaskScores, "task score list", "Task Scores", image::Gear, "task"},
    {kTaskScoresMethod, "task scores by method", "", image::Notepad, "task \"Task Scores\""},
    {kAdjustment, "adjustment of a flight", "Adjustments", image::Tools, "flight"},
    {kOveralls, "summing list", "Overalls", image::Folder, "competition"},
    {kSumming, "summing", "", image::Sum, "\"Overalls\""},
    {kParameters, "parameter set", "Parameters", image::Calculator, "event, or task"},
    {kBasicGps, "basic instrument tasks", "Basic GPS", image::Recorder, "\"Program\""},
    {kLiveTracking, "live tracking of a task", "Live Tracking", image::Mast, "task"},
    {kInternet, "internet settings", "Internet", image::Globe, "competition"},
    {kAttributes, "attribute list", "Attributes", image::Folder, "competition"},
    {kAttribute, "attribute", "", image::ClosedFolder, "\"Attributes\""},
    {kAttrValue, "attribute value", "", image::DocumentTick, "its attribute"},
    {kLiveFlight, "live flight of a pilot", "", -1, "task live \"Flights\""},
    {kSmsServer, "SMS server", "SMS Server", image::Phone, "competition"},
    {kOverviews, "overview list", "Overviews", image::Folder, "task"},
    {kFinalTracks, "final tracks of a task", "Final Tracks", image::Wing, "\"All Tracks\""},
    {kVersions, "version list of a flight", "Versions", image::Folder, "flight"},
    {kVersion, "flight version", "", -1, "flight \"Versions\""},
    {kLiveTracks, "live tracks of a task", "Live Tracks", image::Wing, "\"All Tracks\""},
    {kTaskCompare, "task comparison", "Task Compare", image::Folder, "task"},
    {kTaskCompareMethod, "task comparison by method", "", image::Notepad, "\"Task Compare\""},
    {kEventCompare, "event comparison of a summing", "Event Compare (%s)", image::Folder, "event"},
    {kEventCompareMethod, "event comparison by method", "", image::Notepad, "its \"Event Compare\""},
    {kIncident, "incident", "", image::Reserve, "event \"Incidents\", or flight"},
    {kReminder, "reminder", "Reminder", image::Warning, "pilot-in-task node"},
    {kListHolder, "list holders", "", image::Folder, "\"Program\", event, or flight"},
    {kProgramView, "flight data view", "", image::Tools, "\"Flight Views\""},
    {kTaskLeaderBoards, "task leader boards", "Leader Boards", image::Folder, "task \"Overviews\""},
    {kLeaderBoard, "leader board variant", "", image::Notepad, "task \"Leader Boards\""},
    {kFullSizeCommentary, "full-size commentary", "Full Size", image::BlueWindow, "\"Commentary\""},
    {kCommentary, "commentary of a task", "Commentary", image::BlueWindow, "task"},
    {kAllTracks, "track overview", "All Tracks", image::Folder, "task \"Overviews\""},
    {kProgramLeaderBoards, "program leader boards", "Leader Boards", image::Tools, "\"Program\""},
    {kLiveFlights, "live flights of a task", "Flights", image::Folder, "\"Live Tracking\""},
    {kLivePositions, "live positions of a task", "Positions", image::Folder, "\"Live Tracking\""},
    {kLivePilotPositions, "live positions of a pilot", "", -1, "task \"Positions\""},
};

}  // namespace

// The order of the tests is the priority, and the first match wins. A result that is both
// kExcluded and kAdjusted, with no earlier test matching, shows only the excluded picture: type 4
// gives 118 and not 80.
int FlightImage(ResultType type, uint32_t flags, bool liveCheck)
{
    namespace F = ResultFlag;
    const auto has = [flags](int bits) { return (flags & static_cast<uint32_t>(bits)) != 0; };
    // Exactly the first of the bits, not the second.
    const auto onlyFirst = [flags](int first, int second) {
        // With bits 1 and 2 as the pair, flags 1 and 5 pass, while 0, 2 and 3 fail.
        return (flags & static_cast<uint32_t>(first | second)) == static_cast<uint32_t>(first);
    };
    if (has(F::kBadGRecord))
        return image::Warning;
    // This ranks above airspace and incidents, so with liveCheck on, a flight without kGotTracker
    // shows none of the pictures below.
    if (liveCheck && !has(F::kGotTracker))
        return image::WarningMark;
    if (has(F::kAirspace))
        return has(F::kAdjusted) ? image::NoEntryLandscape : image::NoEntry;
    if (has(F::kAverage))
        return image::Medical;
    // kIgnoreReserve has no picture of its own; it switches off this test and the next two, and
    // the result falls through to the excluded, live and type tests.
    if (onlyFirst(F::kIncident, F::kIgnoreReserve))
        return has(F::kAdjusted) ? image::ReserveLandscape : image::Reserve;
    if (onlyFirst(F::kLiveReserve, F::kIgnoreReserve))
        return image::Reserve;
    if (onlyFirst(F::kReserve, F::kIgnoreReserve))
        return image::WarningWing;
    if (has(F::kExcluded))
        return ByType(kExcludedImages, type);
    if (has(F::kLiveFlying))
        return ByType(kLiveImages, type);
    if (has(F::kLiveNotClean))
        return ByType(kExcludedImages, type);
    if (has(F::kNoLanding))
        return image::WarningQuestion;
    return ByType(has(F::kAdjusted) ? kAdjustedImages : kNormalImages, type);
}

// The tracker test is the reverse of the one in FlightImage: here having kGotTracker raises the
// mark, there lacking it does. The mark also wins over a reminder.
int PilotInTaskImage(uint32_t flags, bool liveCheck)
{
    if (liveCheck && (flags & ResultFlag::kGotTracker) != 0)
        return image::WarningMark;
    if ((flags & ResultFlag::kReminder) != 0)
        return image::FaceWarning;
    return image::Face;
}

std::span<const KindInfo> Kinds()
{
    return kKinds;
}

const KindInfo* FindKind(uint8_t kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

// Looks at direct children only and returns the first match; nothing in the model stops two
// siblings from having the same data.
Node* Node::FindChild(uint32_t childData) const
{
    for (const auto& child : children)
        if (child->data == childData)
            return child.get();
    return nullptr;
}

Node* Node::FindChildOfKind(uint8_t kind) const
{
    for (const auto& child : children)
        if (child->Kind() == kind)
            return child.get();
    return nullptr;
}

int Node::IndexOf(const Node* child) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

// The root is only an anchor: it has no parent, and neither the searches nor the paths include it.
Model::Model()
{
    m_root.data = ItemData(kBlank, 0);
}

namespace {

// The index right after the sibling, 0 without one (or when it is not the parent's child).
std::size_t IndexAfter(const Node& parent, const Node* after)
{
    const int index = after != nullptr ? parent.IndexOf(after) : -1;
    return static_cast<std::size_t>(index + 1);
}

}  // namespace

Node* Model::AddNode(std::string_view label, int image, uint32_t data, Node* parent, Place place)
{
    if (parent == nullptr)
        return nullptr;
    // In an empty parent last is null, which IndexAfter turns into position 0, the right place for
    // either choice.
    const Node* last = parent->children.empty() ? nullptr : parent->children.back().get();
    return AddNode(label, image, data, parent, place == Place::First ? nullptr : last);
}

Node* Model::AddNode(std::string_view label, int image, uint32_t data, Node* parent, const Node* after)
{
    if (parent == nullptr)
        return nullptr;
    auto node = std::make_unique<Node>();
    node->label = std::string(label);
    node->image = image;
    node->data = data;
    node->parent = parent;
    // Taken before ownership moves into the list. The address stays valid when the list grows or
    // is reordered, because the list holds pointers to nodes; it ends when the node is removed.
    Node* added = node.get();
    auto& siblings = parent->children;
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(IndexAfter(*parent, after)), std::move(node));
    if (m_listener != nullptr)
        m_listener->NodeAdded(*added);
    return added;
}

// Reorders among siblings only; the parent stays the same. When after is the node itself nothing
// happens, since once taken out it could not be found and the node would jump to the front.
void Model::MoveNode(Node& node, const Node* after)
{
    if (node.parent == nullptr || after == &node)
        return;
    auto& siblings = node.parent->children;
    const auto from = siblings.begin() + node.parent->IndexOf(&node);
    std::unique_ptr<Node> taken = std::move(*from);
    siblings.erase(from);
    // IndexAfter has to run after the erase, which shifts positions. Moving A behind C in A, B, C
    // leaves B, C, so C is at 1 and A goes in at 2; counted before the erase it would be 3, past
    // the end.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(IndexAfter(*node.parent, after)), std::move(taken));
    if (m_listener != nullptr)
        m_listener->NodeMoved(node);
}

// Drops the model's shortcuts to nodes about to be destroyed. The whole subtree is checked, since
// removing "Program" takes "Flight Views" with it.
void Model::Forget(Node& node)
{
    if (&node == m_program)
        m_program = nullptr;
    if (&node == m_flightViews)
        m_flightViews = nullptr;
    for (auto& child : node.children)
        Forget(*child);
}

void Model::RemoveNode(Node* node)
{
    if (node == nullptr || node == &m_root || node->parent == nullptr)
        return;
    // Told first, while the node and its children still exist. The listener gets one call for the
    // whole subtree and none for the descendants.
    if (m_listener != nullptr)
        m_listener->NodeRemoving(*node);
    Forget(*node);
    auto& siblings = node->parent->children;
    // Erasing the owning pointer destroys the node and everything below it, so pointers into the
    // subtree must not be used afterwards.
    siblings.erase(siblings.begin() + node->parent->IndexOf(node));
}

// Compares keys only, so a child of any kind can match, and just the first match is removed.
bool Model::RemoveChildByKey(Node* parent, uint32_t key)
{
    if (parent == nullptr)
        return false;
    for (auto& child : parent->children)
        if (child->Key() == KeyOf(key)) {
            RemoveNode(child.get());
            // The loop must end here, as the removal has invalidated child and the loop's
            // iterators.
            return true;
        }
    return false;
}

void Model::SetImage(Node& node, int image)
{
    node.image = image;
    if (m_listener != nullptr)
        m_listener->NodeChanged(node);
}

void Model::SetLabel(Node& node, std::string_view label)
{
    node.label = std::string(label);
    if (m_listener != nullptr)
        m_listener->NodeChanged(node);
}

// Goes through RemoveNode so that the listener hears of each top node and the shortcuts are reset,
// and from the back so that no siblings shift. The program nodes go as well and must be added
// again before a build.
void Model::Clear()
{
    while (!m_root.children.empty())
        RemoveNode(m_root.children.back().get());
}

// Expects a tree without these nodes: existing ones are not looked for, so a second call would add
// a second set and point the shortcuts at it.
void Model::AddProgramNodes(Profile& profile)
{
    m_program = AddNode("Program", image::Pictures, ItemData(kProgram, 0), &m_root);
    AddNode("Ports", image::Cable, ItemData(kPorts, 0), m_program);
    AddNode("Basic GPS", image::Recorder, ItemData(kBasicGps, 0), m_program);
    m_flightViews = AddNode("Flight Views", image::Folder, ItemData(kListHolder, 0), m_program);
    AddNode("Leader Boards", image::Tools, ItemData(kProgramLeaderBoards, 0), m_program);

    // The view number is both the profile section and the node's key: a count of 2 reads View0 and
    // View1 and adds keys 0 and 1. A count of 0 or less adds none.
    const int views = profile.GetInt("Settings", "NumViews", 1);
    for (int i = 0; i < views; ++i) {
        const std::string name = profile.GetString(text::Format("View%d", i), "Name", "Flight Data");
        AddNode(name, image::Tools, ItemData(kProgramView, static_cast<uint32_t>(i)), m_flightViews);
    }
}

// Depth first: a child is tested, then everything below it, before its next sibling. Data need not
// be unique in the tree: versions nodes have key 0 under each flight, so only the first of them
// would be found.
Node* Model::Find(uint32_t data) const
{
    std::function<Node*(const Node&)> search = [&](const Node& parent) -> Node* {
        for (const auto& child : parent.children) {
            if (child->data == data)
                return child.get();
            if (Node* found = search(*child))
                return found;
        }
        return nullptr;
    };
    return search(m_root);
}

// Goes on below a match, so matches nested in one another are found too, in the same order as Find
// visits them.
std::vector<Node*> Model::FindAll(uint32_t data) const
{
    std::vector<Node*> found;
    std::function<void(const Node&)> search = [&](const Node& parent) {
        for (const auto& child : parent.children) {
            if (child->data == data)
                found.push_back(child.get());
            search(*child);
        }
    };
    search(m_root);
    return found;
}

// Collects the data on the way up, then reverses it to run from the top. A path holds no pointers,
// so it can outlive its nodes and find their like in a rebuilt tree. The root gives an empty path.
Model::Path Model::PathOf(const Node& node)
{
    Path path;
    for (const Node* at = &node; at != nullptr && at->parent != nullptr; at = at->parent)
        path.push_back(at->data);
    std::ranges::reverse(path);
    return path;
}

// Undoes PathOf except for the empty path, which gives null and not the root. One missing step
// also gives null, not the nearest ancestor, and where siblings share the same data the first is
// followed.
Node* Model::FindPath(const Path& path) const
{
    Node* at = nullptr;
    for (const Node* parent = &m_root; const uint32_t data : path) {
        at = parent->FindChild(data);
        if (at == nullptr)
            return nullptr;
        parent = at;
    }
    return at;
}

}  // namespace explorer
