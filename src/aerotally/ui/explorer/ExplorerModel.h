#pragma once
// The competition explorer's tree as plain data: node kinds, item data (kind and key), labels,
// image pairs and sibling order. The tree widget only mirrors it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/store/ResultType.h"

class Profile;

namespace explorer {

// Node kinds: the top byte of a node's item data.
enum Kind : uint8_t {
    kBlank = 0x00,
    kCompetition = 0x01,
    kSettings = 0x02,
    kPilots = 0x03,
    kPilot = 0x04,
    kEquipment = 0x05,
    kMaker = 0x06,
    kGlider = 0x07,
    kEvent = 0x09,
    kRegisterUpload = 0x0A,
    kWaypoint = 0x0C,
    kGpses = 0x0D,
    kGpsRecord = 0x0E,
    kTasks = 0x0F,
    kTask = 0x10,
    kCheckIn = 0x11,
    kAnimate = 0x12,
    kTaskWaypoints = 0x13,
    kTurnpoint = 0x14,
    kFlights = 0x15,
    kFlight = 0x16,
    kFlightTurnpoint = 0x17,
    kFlightView = 0x18,
    kProgram = 0x1A,
    kPorts = 0x1C,
    kEventWaypoints = 0x1D,
    kLanding = 0x1E,
    kUnregisteredPilot = 0x20,
    kPilotInTask = 0x21,
    kScoring = 0x22,
    kScoringMethod = 0x23,
    kCompScores = 0x24,
    kCompScoresMethod = 0x25,
    kEventScores = 0x26,
    kEventScoresMethod = 0x27,
    kTaskScores = 0x28,
    kTaskScoresMethod = 0x29,
    kAdjustment = 0x2A,
    kOveralls = 0x2B,
    kSumming = 0x2C,
    kParameters = 0x2D,
    kBasicGps = 0x2E,
    kLiveTracking = 0x2F,
    kInternet = 0x30,
    kAttributes = 0x31,
    kAttribute = 0x32,
    kAttrValue = 0x33,
    kLiveFlight = 0x34,
    kSmsServer = 0x35,
    kOverviews = 0x36,
    kFinalTracks = 0x37,
    kVersions = 0x38,
    kVersion = 0x39,
    kLiveTracks = 0x40,
    kTaskCompare = 0x42,
    kTaskCompareMethod = 0x43,
    kEventCompare = 0x44,
    kEventCompareMethod = 0x45,
    kIncident = 0x46,
    kListHolder = 0x48,  // "Flight Views", an event's "Incidents", a flight's "Views"
    kReminder = 0x47,
    kProgramView = 0x49,
    kTaskLeaderBoards = 0x50,
    kLeaderBoard = 0x51,
    kFullSizeCommentary = 0x52,
    kCommentary = 0x53,
    kAllTracks = 0x54,
    kProgramLeaderBoards = 0x55,
    kLiveFlights = 0x56,
    kLivePositions = 0x57,
    kLivePilotPositions = 0x58,
};

// A record's key as the key part of item data.
constexpr uint32_t Key(int key)
{
    return static_cast<uint32_t>(key);
}

constexpr uint32_t ItemData(uint8_t kind, uint32_t key)
{
    return (uint32_t(kind) << 24) | (key & 0xFFFFFFu);
}
constexpr uint8_t KindOf(uint32_t data)
{
    return uint8_t(data >> 24);
}
constexpr uint32_t KeyOf(uint32_t data)
{
    return data & 0xFFFFFFu;
}
// Score and comparison nodes pack a summing key above a second key (event or scoring method).
constexpr uint32_t SummingKey(uint32_t sumPk, uint32_t second)
{
    return (sumPk << 12) + second;
}
// A task leader board: variant (0-3) << 20 | board (0-15) << 16 | task key.
constexpr uint32_t LeaderBoardKey(uint32_t variant, uint32_t board, uint32_t tasPk)
{
    return (variant << 20) + (board << 16) + tasPk;
}

// Image pairs: a node shows image i, and i + 1 while selected.
namespace image {
constexpr int Folder = 0, Trophy = 2, Pictures = 4, Signpost = 6, Face = 8, Stopwatch = 10, Wing = 12,
              InstrumentIn = 14, InstrumentOut = 16, Film = 18, InstrumentBlack = 20, InstrumentBlue = 22,
              InstrumentScreen = 24, Factory = 26, Magnifier = 28, Cable = 32, Bomb = 38, Flag = 40, Notepad = 42,
              Calculator = 44, Tools = 46, Warning = 48, FlagCrossedRed = 50, FlagRed = 52, Recorder = 54, NoEntry = 56,
              Mast = 58, Globe = 60, ClosedFolder = 62, DocumentTick = 64, Sum = 66, RedCross = 68, PaleWing = 70,
              FlagCrossedBlack = 72, Phone = 74, Medical = 76, Reserve = 92, WarningQuestion = 94,
              NoEntryLandscape = 96, ReserveLandscape = 100, BlueCross = 132, WarningWing = 134, FaceWarning = 136,
              WarningMark = 138, Gear = 140, BlueWindow = 142;
constexpr int kCount = 144;  // 72 pairs
}  // namespace image

// The image of a flight or version node: result type t (0-9), result flags f, live check c.
int FlightImage(ResultType type, uint32_t flags, bool liveCheck);
// The image of a pilot listed in a task without a flight.
int PilotInTaskImage(uint32_t flags, bool liveCheck);

// One row of the table of node kinds.
struct KindInfo {
    uint8_t kind;
    std::string_view node;   // what the node stands for
    std::string_view label;  // fixed label; empty: the record's short name
    int image;               // normal image; -1 when a rule chooses it
    std::string_view parent;
};
std::span<const KindInfo> Kinds();
const KindInfo* FindKind(uint8_t kind);

struct Node {
    std::string label;
    int image = 0;
    uint32_t data = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    uint8_t Kind() const { return KindOf(data); }
    uint32_t Key() const { return KeyOf(data); }
    // The first child with that item data, or null.
    Node* FindChild(uint32_t childData) const;
    // The first child of that kind, whatever its key, or null.
    Node* FindChildOfKind(uint8_t kind) const;
    int IndexOf(const Node* child) const;
};

// Follows the model so a widget can mirror it.
class ModelListener {
public:
    virtual ~ModelListener() = default;
    virtual void NodeAdded(Node& node) = 0;
    virtual void NodeRemoving(Node& node) = 0;
    virtual void NodeChanged(Node& node) = 0;
    // The node has its new place among its siblings.
    virtual void NodeMoved(Node& node) = 0;
};

class Model {
public:
    enum class Place { Last, First };

    Model();
    void SetListener(ModelListener* listener) { m_listener = listener; }

    // The invisible parent of the top-level nodes.
    Node& Root() { return m_root; }
    const Node& Root() const { return m_root; }

    // Inserts a node (images image and image + 1); none without a parent.
    Node* AddNode(std::string_view label, int image, uint32_t data, Node* parent, Place place = Place::Last);
    // Inserts the node right after the sibling; first under the parent when there is none.
    Node* AddNode(std::string_view label, int image, uint32_t data, Node* parent, const Node* after);
    // Gives a node its place right after the sibling (first without one), children and all.
    void MoveNode(Node& node, const Node* after);
    void RemoveNode(Node* node);
    // Deletes the first child whose key (low 24 bits) equals the key; true when one was deleted.
    bool RemoveChildByKey(Node* parent, uint32_t key);
    void SetImage(Node& node, int image);
    void SetLabel(Node& node, std::string_view label);
    // Removes every node.
    void Clear();

    // "Program" with "Ports", "Basic GPS", "Flight Views" (one child per configured view) and
    // "Leader Boards".
    void AddProgramNodes(Profile& profile);
    Node* ProgramNode() const { return m_program; }
    Node* FlightViewsNode() const { return m_flightViews; }

    // Depth-first search of the whole tree for a node with that item data.
    Node* Find(uint32_t data) const;
    // Every node with that item data, in the order of the search.
    std::vector<Node*> FindAll(uint32_t data) const;

    // Where a node stands: the item data of it and its ancestors, top first. A node built
    // again from the same rows has the same path.
    using Path = std::vector<uint32_t>;
    static Path PathOf(const Node& node);
    // The node at the path (the first child with each item data), or null.
    Node* FindPath(const Path& path) const;

private:
    void Forget(Node& node);

    Node m_root;
    ModelListener* m_listener = nullptr;
    Node* m_program = nullptr;
    Node* m_flightViews = nullptr;
};

}  // namespace explorer
