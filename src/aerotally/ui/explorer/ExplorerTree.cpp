/*
 * Builds the competition's nodes in the model from the source's rows, and updates flight and live
 * nodes on a refresh. Parents come first: events hang under the competition node, tasks under a
 * started event's Tasks folder, flights and live nodes under their task's folders, which the
 * finder locates. New event and task folders are also entered in the finder's lookup when it has
 * one. Single-key nodes go through Add and paired summing keys through AddSummingNode; both pass a
 * null parent on as null, so a branch that could not be made is skipped without further checks by
 * the caller.
 */
#include "aerotally/ui/explorer/ExplorerTree.h"

#include "aerotally/ui/live/LeaderBoardSettings.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace explorer {

// The comparison state, scoring methods and summings are read once here, so later changes to them
// in the source are not seen by this tree.
Tree::Tree(Model& model, Source& source, Profile& profile, const Finder& finder)
    : m_model(model), m_source(source), m_profile(profile), m_finder(finder), m_comparison(source.HasComparison()),
      m_scorings(source.ScoringMethods())
{
    // The move happens only in the assignment, after sumPk has been read as the index. Of two rows
    // with the same key the later one stays.
    for (SummingRow& summing : source.Summings())
        m_summings[summing.sumPk] = std::move(summing);
}

// Guards the packing of keys into item data, which would cut off high bits without notice:
// ItemData keeps 24 bits, so key 16777217 would come out as 1 and point to another record. Accepts
// 0 up to limit - 1; zero must pass because some folders use it. A refused key is noted for
// RefusedMessage, once per refused call.
bool Tree::Fits(Kind kind, int key, int limit)
{
    if (key >= 0 && key < limit)
        return true;
    const KindInfo* info = FindKind(kind);
    m_refused.push_back(text::Format("%s with key %d", info != nullptr ? info->node : "node", key));
    return false;
}

std::string Tree::RefusedMessage() const
{
    // Empty text means that nothing was refused.
    if (m_refused.empty())
        return {};
    std::string list;
    for (const std::string& line : m_refused)
        list += "\r\n- " + line;
    return text::Format("The following records have keys too large for the explorer and are not shown:%s", list);
}

Node* Tree::Add(std::string_view label, int image, Kind kind, int key, Node* parent, Model::Place place)
{
    // The parent is tested before the key, so children of a refused record add no lines of their
    // own to the refused list.
    if (parent == nullptr || !Fits(kind, key))
        return nullptr;
    return m_model.AddNode(label, image, ItemData(kind, Key(key)), parent, place);
}

Node* Tree::AddSummingNode(std::string_view label, int image, Kind kind, int sumPk, int second, Node* parent)
{
    // Each half is checked by itself, since SummingKey leaves the second key 12 bits and a larger
    // one would spill into the first. Summing 3 with second key 7 gives 3 * 4096 + 7 = 12295.
    if (parent == nullptr || !Fits(kind, sumPk, kSummingKeyLimit) || !Fits(kind, second, kSummingKeyLimit))
        return nullptr;
    return m_model.AddNode(label, image, ItemData(kind, SummingKey(Key(sumPk), Key(second))), parent);
}

Node* Tree::AddEventNode(const EventRow& event)
{
    Node* node = Add(event.name, image::Trophy, kEvent, event.evtPk, m_finder.FindCompetitionNode());
    if (node == nullptr)
        return nullptr;
    Add("Parameters", image::Calculator, kParameters, event.gapPk, node);
    Node* waypoints = Add("Waypoints", image::Folder, kEventWaypoints, event.evtPk, node);
    // An event that has not started gets just Parameters and Waypoints, and its other folders are
    // entered as null. AddEventChildren makes its own entry, so each event is entered once.
    if (event.started)
        AddEventChildren(event, node, waypoints);
    else if (Lookup* cache = m_finder.Cache())
        cache->AddEvent(event.evtPk, event.gapPk, {waypoints, nullptr, nullptr, nullptr, nullptr});
    return node;
}

void Tree::AddEventChildren(const EventRow& event, Node* eventNode, Node* waypoints)
{
    const int evtPk = event.evtPk;
    Node* gpses = Add("GPSes", image::Folder, kGpses, evtPk, eventNode);
    Node* upload = Add("Register/Upload", image::InstrumentIn, kRegisterUpload, evtPk, eventNode);
    Node* tasks = Add("Tasks", image::Folder, kTasks, evtPk, eventNode);
    Node* incidents = Add("Incidents", image::Folder, kListHolder, evtPk, eventNode);

    for (int sumPk : m_source.SummingsOfEvent(event)) {
        const auto summing = m_summings.find(sumPk);
        // A summing without a row still gets its nodes, with empty brackets in the label.
        const std::string name = summing != m_summings.end() ? summing->second.name : std::string();
        Node* scores =
            AddSummingNode(text::Format("Event Scores (%s)", name), image::Gear, kEventScores, sumPk, evtPk, eventNode);
        Node* compare = m_comparison ? AddSummingNode(text::Format("Event Compare (%s)", name), image::Folder,
                                                      kEventCompare, sumPk, evtPk, eventNode)
                                     : nullptr;
        for (const ScoringRow& scoring : m_scorings) {
            // A scoring method with summing key 0 goes under every summing of the event, any other
            // only under its own.
            if (scoring.sumPk != 0 && scoring.sumPk != sumPk)
                continue;
            AddSummingNode(scoring.name, image::Notepad, kEventScoresMethod, sumPk, scoring.scrPk, scores);
            AddSummingNode(scoring.name, image::Notepad, kEventCompareMethod, sumPk, scoring.scrPk, compare);
        }
    }
    if (Lookup* cache = m_finder.Cache())
        cache->AddEvent(evtPk, event.gapPk, {waypoints, gpses, upload, tasks, incidents});
    // Each call replaces the last, so the current event is the one whose children were added
    // latest.
    m_currentEvent = evtPk;
}

Node* Tree::AddTaskNode(const TaskRow& task, const EventRow& event)
{
    // The tasks of an event that has not started have no place in the tree.
    Node* node = Add(task.name, image::Stopwatch, kTask, task.tasPk, m_finder.FindTasksNode(event.evtPk));
    if (node == nullptr)
        return nullptr;
    const int tasPk = task.tasPk;
    // Shown only when the task's gapPk differs from its event's; otherwise the event's Parameters
    // node already stands for it.
    if (event.gapPk != task.gapPk)
        Add("Parameters", image::Calculator, kParameters, task.gapPk, node);
    Node* waypoints = Add("Waypoints", image::Folder, kTaskWaypoints, tasPk, node);
    Node* live = Add("Live Tracking", image::Mast, kLiveTracking, tasPk, node);
    Node* liveFlights = Add("Flights", image::Folder, kLiveFlights, tasPk, live);
    Node* livePositions = Add("Positions", image::Folder, kLivePositions, tasPk, live);
    Node* commentary = Add("Commentary", image::BlueWindow, kCommentary, tasPk, node);
    Add("Full Size", image::BlueWindow, kFullSizeCommentary, tasPk, commentary);
    Node* checkIn = Add("Check In/Download", image::InstrumentOut, kCheckIn, tasPk, node);
    Node* flights = Add("Flights", image::Folder, kFlights, tasPk, node);
    Node* scores = Add("Task Scores", image::Gear, kTaskScores, tasPk, node);
    Node* compare = m_comparison ? Add("Task Compare", image::Folder, kTaskCompare, tasPk, node) : nullptr;
    Node* overviews = Add("Overviews", image::Folder, kOverviews, tasPk, node);

    // Leader Boards and All Tracks carry key 0, so their item data is the same in each task and
    // only the parent tells them apart.
    AddLeaderBoards(tasPk, Add("Leader Boards", image::Folder, kTaskLeaderBoards, 0, overviews));
    Node* tracks = Add("All Tracks", image::Folder, kAllTracks, 0, overviews);
    Add("Live Tracks", image::Wing, kLiveTracks, tasPk, tracks);
    Add("Final Tracks", image::Wing, kFinalTracks, tasPk, tracks);
    Add("Animate", image::Film, kAnimate, tasPk, overviews);

    for (const ScoringRow& scoring : m_scorings) {
        // The event's attribute value decides which methods apply. Without a comparison database
        // compare is null and the second Add does nothing.
        if (!m_source.ScoringApplies(scoring, event.avaPk))
            continue;
        Add(scoring.name, image::Notepad, kTaskScoresMethod, scoring.scrPk, scores);
        Add(scoring.name, image::Notepad, kTaskCompareMethod, scoring.scrPk, compare);
    }
    if (Lookup* cache = m_finder.Cache())
        cache->AddTask(tasPk, {waypoints, liveFlights, livePositions, checkIn, flights});
    m_currentTask = tasPk;
    return node;
}

void Tree::AddLeaderBoards(int tasPk, Node* boards)
{
    // The task key shares the 24 bits with board and variant, so it has a tighter limit than a
    // plain key. If it is refused, the folder stays empty.
    if (boards == nullptr || !Fits(kLeaderBoard, tasPk, kLeaderBoardTaskLimit))
        return;
    const LeaderBoardSettings settings(m_profile);
    const int used = settings.Count();
    static const char* const kVariants[] = {"_S", "_C", "_N", "_A"};
    // Fits runs only for boards in use. The first board number past the limit is noted once and
    // ends the loop.
    for (int board = 0; board < used && Fits(kLeaderBoard, board, kLeaderBoardCount); ++board) {
        const std::string name = settings.Name(board);
        // Four nodes for each board. Variant 2 of board 3 in task 5 has key 0x230005 and the
        // suffix "_N".
        for (uint32_t variant = 0; variant < 4; ++variant)
            m_model.AddNode(name + kVariants[variant], image::Notepad,
                            ItemData(kLeaderBoard, LeaderBoardKey(variant, Key(board), Key(tasPk))), boards);
    }
}

Node* Tree::AddGpsRecordNode(const GpsRow& gps)
{
    // The first letter of the description chooses the picture; the empty case is split off because
    // front() needs at least one character.
    const char first = gps.desc.empty() ? '\0' : gps.desc.front();
    const int picture = first == 'M'   ? image::InstrumentBlue
                        : first == 'T' ? image::InstrumentScreen
                                       : image::InstrumentBlack;
    return Add(gps.name, picture, kGpsRecord, gps.gpsPk, m_finder.FindGpsesNode(gps.evtPk));
}

Node* Tree::AddPilotInTaskNode(const std::string& pilot, int resPk, Node* parent, uint32_t flags, bool liveCheck,
                               int remPk)
{
    // A remPk of 0 means no reminder, as in Source::ReminderOf.
    Node* node = Add(pilot, PilotInTaskImage(flags, liveCheck), kPilotInTask, resPk, parent);
    if (node != nullptr && remPk != 0)
        Add("Reminder", image::Warning, kReminder, remPk, node);
    return node;
}

Node* Tree::AddFlightNode(const std::string& pilot, int tasPk, const Lookup::TaskPilot& entry, bool liveCheck,
                          const std::vector<TaskPilotRow>& versions, NodePass pass)
{
    const uint32_t flags = entry.flags & kFlightFlagMask;
    const int picture = FlightImage(entry.realType, flags, liveCheck);
    const bool refresh = pass == NodePass::Refresh;
    // A refresh reuses the node in place: only its image changes, while label and children stay as
    // built. A result that has gone back to NYP loses its node, and the caller gets null.
    if (refresh) {
        if (Node* existing = m_finder.FindChildByData(tasPk, entry.result)) {
            if (entry.realType == kNYP) {
                m_model.RemoveNode(existing);
                return nullptr;
            }
            m_model.SetImage(*existing, picture);
            return existing;
        }
    }
    // An NYP result has no flight node.
    if (refresh && entry.realType == kNYP)
        return nullptr;
    Node* node = Add(pilot, picture, kFlight, entry.result, m_finder.FindFlightsNode(tasPk));
    if (node == nullptr)
        return nullptr;
    // Adjustments, Incident, Waypoints and Views need a track; Versions does not. The test is made
    // twice so that Versions is added between Waypoints and Views.
    const bool hasTrack = (flags & kNoTrack) == 0;
    if (hasTrack) {
        if (entry.adjust != 0)
            Add("Adjustments", image::Tools, kAdjustment, entry.adjust, node);
        if (entry.incident != 0)
            Add("Incident", image::Reserve, kIncident, entry.incident, node);
        // Has the same kind and key as the task's own Waypoints node, so item data alone does not
        // tell the two apart.
        Node* waypoints = Add("Waypoints", image::Folder, kTaskWaypoints, tasPk, node);
        // Copied from the task's turnpoint nodes rather than from the source, so those must be in
        // the tree before the flight is added. The keys come from existing nodes and already fit.
        if (const Node* turnpoints = m_finder.FindTaskWaypointsNode(tasPk);
            turnpoints != nullptr && waypoints != nullptr)
            for (const auto& turnpoint : turnpoints->children)
                m_model.AddNode(turnpoint->label, image::Signpost, ItemData(kFlightTurnpoint, turnpoint->Key()),
                                waypoints);
        Add("Landing", image::Signpost, kLanding, entry.result, waypoints);
    }
    if (!versions.empty()) {
        Node* list = Add("Versions", image::Folder, kVersions, 0, node);
        for (const TaskPilotRow& version : versions)
            AddVersionNode(version, list);
    }
    if (hasTrack) {
        Node* views = Add("Views", image::Folder, kListHolder, 0, node);
        // Needs Model::AddProgramNodes to have run; without the program's node the flight's Views
        // folder stays empty.
        if (const Node* programViews = m_model.FlightViewsNode(); programViews != nullptr && views != nullptr)
            for (const auto& view : programViews->children)
                m_model.AddNode(view->label, image::Magnifier, ItemData(kFlightView, view->Key()), views);
    }
    return node;
}

Node* Tree::AddVersionNode(const TaskPilotRow& version, Node* versions)
{
    // Uses the version's own type and flags, not those of the result, and no live check.
    return Add(version.name, FlightImage(version.type, version.flags & kFlightFlagMask, false), kVersion, version.key,
               versions);
}

Node* Tree::AddLiveNodes(const std::string& pilot, int tasPk, int resPk, ResultType liveType, uint32_t flags,
                         bool liveCheck, NodePass pass)
{
    // kHasTracker is set whatever the record's flags say, after the mask has dropped the bits that
    // do not concern the live image.
    const int picture = FlightImage(liveType, (flags & kLiveFlagMask) | kHasTracker, liveCheck);
    if (pass == NodePass::Refresh)
        if (Node* existing = m_finder.FindLiveFlightNode(tasPk, resPk)) {
            m_model.SetImage(*existing, picture);
            return existing;
        }
    // A pilot gets two nodes with the same result key, told apart by kind: one under Positions and
    // one under the live Flights. The latter is returned.
    Add(pilot, picture, kLivePilotPositions, resPk, m_finder.FindPositionsNode(tasPk));
    return Add(pilot, picture, kLiveFlight, resPk, m_finder.FindLiveFlightsNode(tasPk));
}

}  // namespace explorer
