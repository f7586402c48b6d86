/*
 * Turns the rows of a Source into the explorer's tree of nodes. Build first loads the rows that
 * several steps share and creates the Lookup, which maps database keys to the folder nodes made
 * for them. CreateCompetition then makes the fixed folders, events and tasks and files the results
 * in the Lookup; Build hangs makers, gliders, waypoints, GPS records and turnpoints below them.
 * MainLoop comes last, because it places every pilot by what the earlier steps have stored. The
 * Lookup lives only for the duration of a build, while messages and the current event and task
 * collect in m_result.
 */
#include "aerotally/ui/ExplorerBuilder.h"

#include <algorithm>
#include <optional>

#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace explorer {

namespace {

// Result flags the flight and live nodes take their images from.
constexpr uint32_t kFlightFlagMask = 0xD80DF;
// Covers bits 0x20 to 0x1000 and 0x100000. The tracker bit 0x40000 is outside it, which is why
// AddLiveNodes sets that bit itself.
constexpr uint32_t kLiveFlagMask = 0x101FE0;
constexpr uint32_t kHasTracker = 0x40000;
// Lies inside kFlightFlagMask, so AddFlightNode can still test it after masking.
constexpr uint32_t kNoTrack = 0x40;

uint32_t Key(int key) { return static_cast<uint32_t>(key); }

// The key is a pointer to a member, so one template serves every row type. Keys come back in row
// order with duplicates kept, and no rows give an empty list.
std::vector<int> KeysOf(const auto& rows, auto key)
{
    std::vector<int> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(row.*key);
    return keys;
}

// Copies every child of the source under the target with the kind moved by the shift.
void CopyChildren(Model& model, const Node* source, Node* target, int image, int kindShift)
{
    // Either node may be missing, and then nothing is copied. Only direct children are taken, each
    // with its label and key unchanged. Source and target must be different nodes, since the loop
    // walks the source's children while it adds to the target.
    if (source == nullptr || target == nullptr)
        return;
    for (const auto& child : source->children)
        model.AddNode(child->label, image, ItemData(uint8_t(child->Kind() + kindShift), child->Key()), target);
}

}  // namespace

Builder::Builder(Model& model, Source& source, Profile& profile) : m_model(model), m_source(source), m_profile(profile)
{
}

// The time shown is counted from m_started, so Build has to set that before the first milestone.
void Builder::Milestone(const char* text) { Trace("%2.3f: %s\r\n", GetTimeNow() - m_started, text); }

// A linear search that answers a pointer into m_events, valid until that list is changed, or null
// for an unknown key.
const EventRow* Builder::EventOf(int evtPk) const
{
    for (const EventRow& event : m_events)
        if (event.evtPk == evtPk)
            return &event;
    return nullptr;
}

// The order of the steps matters: a parent's node has to be in the Lookup before its children ask
// for it, and the GPS records, results and turnpoints have to be in place before MainLoop reads
// them.
BuildResult Builder::Build()
{
    m_started = GetTimeNow();
    m_result = {};
    m_comparison = m_source.HasComparison();
    m_events = m_source.Events();
    m_tasks = m_source.Tasks();
    m_scorings = m_source.ScoringMethods();
    // Keyed by sumPk so that AddEventChildren can find a summing's name; of two rows with the same
    // key the later one stays.
    for (SummingRow& summing : m_source.Summings())
        m_summings[summing.sumPk] = summing;
    // Grouped by result in the source's order, which is the order AddFlightNode lists them in.
    for (TaskPilotRow& version : m_source.Versions())
        m_versionsByResult[version.resPk].push_back(version);
    // One reminder is kept per result; where a result has several, the last row read wins.
    for (const ReminderRow& reminder : m_source.Reminders())
        m_reminderByResult[reminder.resPk] = reminder.remPk;

    const std::vector<NamedRow> makers = m_source.Makers();
    m_pilotRows = m_source.Pilots();
    const std::vector<PilotRow>& pilots = m_pilotRows;
    // Must exist before CreateCompetition, which registers events and tasks in it. The four key
    // lists it is built from are therefore read first.
    m_lookup = std::make_unique<Lookup>(KeyRange::Of(KeysOf(makers, &NamedRow::key)),
                                        KeyRange::Of(KeysOf(pilots, &PilotRow::pilPk)),
                                        KeyRange::Of(KeysOf(m_events, &EventRow::evtPk)),
                                        KeyRange::Of(KeysOf(m_tasks, &TaskRow::tasPk)));

    // Makes m_equipment and the event and task folders that the loops below use as parents. The
    // answer is held back for MainLoop.
    const bool useRegistration = CreateCompetition();
    Milestone("Competition created");

    // The maker's node is stored under its key, because the glider loop that follows finds its
    // parent through it.
    for (const NamedRow& maker : makers)
        m_lookup->SetMakerNode(maker.key, m_model.AddNode(maker.name, image::Factory, ItemData(kMaker, Key(maker.key)),
                                                         m_equipment));
    Milestone("Makers created");
    for (const GliderRow& glider : m_source.Gliders())
        m_model.AddNode(glider.name, image::Wing, ItemData(kGlider, Key(glider.gliPk)),
                        m_lookup->GetMakerNode(glider.manPk));
    Milestone("Gliders created");
    for (const WaypointRow& waypoint : m_source.Waypoints())
        m_model.AddNode(waypoint.name, image::Signpost, ItemData(kWaypoint, Key(waypoint.trnPk)),
                        m_lookup->GetEventNode(waypoint.evtPk, Lookup::kEventWaypoints));
    Milestone("Waypoints created");
    // A GPS record does two jobs: it shows as a node of its event and it marks the pilot as
    // registered for that event. MainLoop reads the mark back with GetPilotGps, where 0 means not
    // registered.
    for (const GpsRow& gps : m_source.GpsRecords()) {
        AddGpsRecordNode(gps);
        m_lookup->SetPilotGps(gps.evtPk, gps.pilPk, gps.gpsPk);
    }
    Milestone("GPSs created");
    // Has to be done before MainLoop, because AddFlightNode copies these nodes from the task's
    // folder into each flight that has a track.
    for (const TurnpointRow& turnpoint : m_source.Turnpoints())
        m_model.AddNode(turnpoint.name, image::Signpost, ItemData(kTurnpoint, Key(turnpoint.ttpPk)),
                        m_lookup->GetTaskNode(turnpoint.tasPk, Lookup::kTaskWaypoints));
    Milestone("Task Wpts created");

    MainLoop(useRegistration);
    m_lookup.reset();
    m_result.competition = m_root;
    Milestone("Finished");
    return m_result;
}

// Builds the part of the tree that does not depend on single pilots, and answers whether the
// competition uses registration.
bool Builder::CreateCompetition()
{
    Trace("CreateCompetition: start\r\n");
    const CompetitionRow competition = m_source.Competition();
    m_root = m_model.AddNode(competition.shortName, image::Trophy, ItemData(kCompetition, 0), &m_model.Root());
    m_model.AddNode("Settings", image::Tools, ItemData(kSettings, 0), m_root);
    m_model.AddNode("SMS Server", image::Phone, ItemData(kSmsServer, 0), m_root);
    m_model.AddNode("Internet", image::Globe, ItemData(kInternet, 0), m_root);
    m_attributes = m_model.AddNode("Attributes", image::Folder, ItemData(kAttributes, 0), m_root);
    m_scoring = m_model.AddNode("Scoring", image::Folder, ItemData(kScoring, 0), m_root);
    m_overalls = m_model.AddNode("Overalls", image::Folder, ItemData(kOveralls, 0), m_root);
    m_equipment = m_model.AddNode("Equipment", image::Folder, ItemData(kEquipment, 0), m_root);
    m_pilots = m_model.AddNode("Pilots", image::Folder, ItemData(kPilots, 0), m_root);
    Trace("CreateCompetition: added static\r\n");

    for (const AttributeRow& attribute : m_source.Attributes()) {
        Node* node = m_model.AddNode(attribute.name, image::ClosedFolder, ItemData(kAttribute, Key(attribute.attPk)),
                                     m_attributes);
        for (const AttributeValueRow& value : attribute.values)
            m_model.AddNode(value.name, image::DocumentTick, ItemData(kAttrValue, Key(value.avaPk)), node);
    }
    Trace("CreateCompetition: added attributes\r\n");

    for (const ScoringRow& scoring : m_scorings)
        m_model.AddNode(scoring.name, image::Calculator, ItemData(kScoringMethod, Key(scoring.scrPk)), m_scoring);
    Trace("CreateCompetition: added scores\r\n");

    // The event goes first, as AddTaskNode looks up the event's Tasks folder. The tasks keep their
    // own order within the event, and a task whose event is not in the list gets no node.
    for (const EventRow& event : m_events) {
        AddEventNode(event);
        for (const TaskRow& task : m_tasks)
            if (task.evtPk == event.evtPk)
                AddTaskNode(task, event);
    }
    Trace("CreateCompetition: added events/tasks\r\n");

    // These rows make no nodes yet. They are gathered per task and pilot, so that MainLoop gets
    // result, adjustment, incident and version count in one entry from GetTaskPilot.
    for (const ResultRow& result : m_source.Results())
        m_lookup->SetTaskResult(result.tasPk, result.pilPk, result.resPk, result.liveType, result.realType,
                                result.flags);
    for (const TaskPilotRow& adjustment : m_source.Adjustments())
        m_lookup->SetTaskAdjust(adjustment.tasPk, adjustment.pilPk, adjustment.key);
    // An incident is filed twice: in the entry of its task and pilot, for the flight's own node,
    // and as a node in its event's Incidents folder.
    for (const TaskPilotRow& incident : m_source.Incidents()) {
        m_lookup->SetTaskIncident(incident.tasPk, incident.pilPk, incident.key);
        m_model.AddNode(incident.name, image::Reserve, ItemData(kIncident, Key(incident.key)),
                        m_lookup->GetEventNode(incident.evtPk, Lookup::kEventIncidents));
    }
    // Only the count is stored here; the version rows themselves stay in m_versionsByResult for
    // AddFlightNode.
    for (const auto& [resPk, versions] : m_versionsByResult)
        for (const TaskPilotRow& version : versions)
            m_lookup->CountTaskVersion(version.tasPk, version.pilPk);
    Trace("CreateCompetition: added results\r\n");

    for (const auto& [sumPk, summing] : m_summings) {
        // Every summing is listed under Overalls, while the score folder below is made only for
        // one that targets the competition.
        m_model.AddNode(summing.description, image::Sum, ItemData(kSumming, Key(sumPk)), m_overalls);
        if (!summing.targetsCompetition)
            continue;
        Node* scores = m_model.AddNode(text::Format("Comp Scores (%s)", summing.name), image::Folder,
                                       ItemData(kCompScores, SummingKey(Key(sumPk), 0)), m_root);
        // A scoring method with sumPk 0 belongs to every summing. With summings 1 and 2, a method
        // with 0 is listed under both and a method with 2 only under the second.
        for (const ScoringRow& scoring : m_scorings)
            if (scoring.sumPk == 0 || scoring.sumPk == sumPk)
                m_model.AddNode(scoring.name, image::Notepad,
                                ItemData(kCompScoresMethod, SummingKey(Key(sumPk), Key(scoring.scrPk))), scores);
    }
    Trace("CreateCompetition: done\r\n");
    return competition.useRegistration;
}

// Parameters and Waypoints are made for every event. One that has not started is registered with
// null for its other folders, and AddTaskNode takes the null Tasks folder as the sign to add
// nothing.
Node* Builder::AddEventNode(const EventRow& event)
{
    Node* node = m_model.AddNode(event.name, image::Trophy, ItemData(kEvent, Key(event.evtPk)), m_root);
    m_model.AddNode("Parameters", image::Calculator, ItemData(kParameters, Key(event.gapPk)), node);
    Node* waypoints = m_model.AddNode("Waypoints", image::Folder, ItemData(kEventWaypoints, Key(event.evtPk)), node);
    if (event.started)
        AddEventChildren(event, node, waypoints);
    else
        m_lookup->AddEvent(event.evtPk, event.gapPk, {waypoints, nullptr, nullptr, nullptr, nullptr});
    return node;
}

void Builder::AddEventChildren(const EventRow& event, Node* eventNode, Node* waypoints)
{
    const uint32_t evtPk = Key(event.evtPk);
    Node* gpses = m_model.AddNode("GPSes", image::Folder, ItemData(kGpses, evtPk), eventNode);
    Node* upload = m_model.AddNode("Register/Upload", image::InstrumentIn, ItemData(kRegisterUpload, evtPk), eventNode);
    Node* tasks = m_model.AddNode("Tasks", image::Folder, ItemData(kTasks, evtPk), eventNode);
    Node* incidents = m_model.AddNode("Incidents", image::Folder, ItemData(kListHolder, evtPk), eventNode);

    for (int sumPk : m_source.SummingsOfEvent(event)) {
        const auto summing = m_summings.find(sumPk);
        // A summing key without a row gives an empty name, so the label reads "Event Scores ()"
        // instead of the build failing.
        const std::string name = summing != m_summings.end() ? summing->second.name : std::string();
        Node* scores = m_model.AddNode(text::Format("Event Scores (%s)", name), image::Gear,
                                       ItemData(kEventScores, SummingKey(Key(sumPk), evtPk)), eventNode);
        Node* compare = m_comparison ? m_model.AddNode(text::Format("Event Compare (%s)", name), image::Folder,
                                                       ItemData(kEventCompare, SummingKey(Key(sumPk), evtPk)), eventNode)
                                     : nullptr;
        for (const ScoringRow& scoring : m_scorings) {
            if (scoring.sumPk != 0 && scoring.sumPk != sumPk)
                continue;
            // The key joins summing and scoring method and leaves the event out; the event's key
            // is in the parent folder's item data.
            const uint32_t key = SummingKey(Key(sumPk), Key(scoring.scrPk));
            m_model.AddNode(scoring.name, image::Notepad, ItemData(kEventScoresMethod, key), scores);
            // Without a comparison the parent is null here, so this relies on AddNode accepting a
            // null parent.
            m_model.AddNode(scoring.name, image::Notepad, ItemData(kEventCompareMethod, key), compare);
        }
    }
    // The folders are registered by position, so their order has to agree with the Lookup
    // constants that GetEventNode is called with.
    m_lookup->AddEvent(event.evtPk, event.gapPk, {waypoints, gpses, upload, tasks, incidents});
    // Each started event overwrites the one before: with events 3 and 5 started and 7 not, the
    // current event ends as 5.
    m_result.currentEvent = event.evtPk;
}

Node* Builder::AddTaskNode(const TaskRow& task, const EventRow& event)
{
    // The tasks of an event that has not started have no place in the tree.
    Node* tasks = m_lookup->GetEventNode(event.evtPk, Lookup::kEventTasks);
    if (tasks == nullptr)
        return nullptr;
    const uint32_t tasPk = Key(task.tasPk);
    Node* node = m_model.AddNode(task.name, image::Stopwatch, ItemData(kTask, tasPk), tasks);
    // A task shows its own parameters only where they differ from the event's. With gapPk 4 for
    // both there is no node; a task with 9 gets one keyed 9.
    if (event.gapPk != task.gapPk)
        m_model.AddNode("Parameters", image::Calculator, ItemData(kParameters, Key(task.gapPk)), node);
    Node* waypoints = m_model.AddNode("Waypoints", image::Folder, ItemData(kTaskWaypoints, tasPk), node);
    Node* live = m_model.AddNode("Live Tracking", image::Mast, ItemData(kLiveTracking, tasPk), node);
    Node* liveFlights = m_model.AddNode("Flights", image::Folder, ItemData(kLiveFlights, tasPk), live);
    Node* livePositions = m_model.AddNode("Positions", image::Folder, ItemData(kLivePositions, tasPk), live);
    Node* commentary = m_model.AddNode("Commentary", image::BlueWindow, ItemData(kCommentary, tasPk), node);
    m_model.AddNode("Full Size", image::BlueWindow, ItemData(kFullSizeCommentary, tasPk), commentary);
    Node* checkIn = m_model.AddNode("Check In/Download", image::InstrumentOut, ItemData(kCheckIn, tasPk), node);
    Node* flights = m_model.AddNode("Flights", image::Folder, ItemData(kFlights, tasPk), node);
    Node* scores = m_model.AddNode("Task Scores", image::Gear, ItemData(kTaskScores, tasPk), node);
    Node* compare =
        m_comparison ? m_model.AddNode("Task Compare", image::Folder, ItemData(kTaskCompare, tasPk), node) : nullptr;
    Node* overviews = m_model.AddNode("Overviews", image::Folder, ItemData(kOverviews, tasPk), node);

    Node* boards = m_model.AddNode("Leader Boards", image::Folder, ItemData(kTaskLeaderBoards, 0), overviews);
    // One board is assumed when the profile has no number. Each board gives four nodes, so NumUsed
    // 2 reads Name0 and Name1 and makes eight.
    const int used = m_profile.GetInt("LLBs", "NumUsed", 1);
    static const char* const kVariants[] = {"_S", "_C", "_N", "_A"};
    for (int board = 0; board < used; ++board) {
        const std::string name = m_profile.GetString("LLBs", text::Format("Name%d", board), "");
        // The variant is both the index of the label's suffix and part of the key, so reordering
        // kVariants would change which key a label stands for.
        for (uint32_t variant = 0; variant < 4; ++variant)
            m_model.AddNode(name + kVariants[variant], image::Notepad,
                            ItemData(kLeaderBoard, LeaderBoardKey(variant, Key(board), tasPk)), boards);
    }
    Node* tracks = m_model.AddNode("All Tracks", image::Folder, ItemData(kAllTracks, 0), overviews);
    m_model.AddNode("Live Tracks", image::Wing, ItemData(kLiveTracks, tasPk), tracks);
    m_model.AddNode("Final Tracks", image::Wing, ItemData(kFinalTracks, tasPk), tracks);
    m_model.AddNode("Animate", image::Film, ItemData(kAnimate, tasPk), overviews);

    // Here the source decides by the event's avaPk which methods apply, unlike the event and
    // competition scores, which are matched by sumPk.
    for (const ScoringRow& scoring : m_scorings) {
        if (!m_source.ScoringApplies(scoring, event.avaPk))
            continue;
        m_model.AddNode(scoring.name, image::Notepad, ItemData(kTaskScoresMethod, Key(scoring.scrPk)), scores);
        m_model.AddNode(scoring.name, image::Notepad, ItemData(kTaskCompareMethod, Key(scoring.scrPk)), compare);
    }
    m_lookup->AddTask(task.tasPk, {waypoints, liveFlights, livePositions, checkIn, flights});
    // The last task given a node wins. It can belong to an earlier event than currentEvent, when
    // the last started event has no tasks.
    m_result.currentTask = task.tasPk;
    return node;
}

Node* Builder::AddGpsRecordNode(const GpsRow& gps)
{
    // An empty description is caught first, because front() on an empty string is undefined; it
    // then gets the black instrument.
    const char first = gps.desc.empty() ? '\0' : gps.desc.front();
    const int picture = first == 'M' ? image::InstrumentBlue : first == 'T' ? image::InstrumentScreen
                                                                            : image::InstrumentBlack;
    return m_model.AddNode(gps.name, picture, ItemData(kGpsRecord, Key(gps.gpsPk)),
                           m_lookup->GetEventNode(gps.evtPk, Lookup::kEventGpses));
}

Node* Builder::AddPilotInTaskNode(const std::string& pilot, int resPk, Node* parent, uint32_t flags, bool liveCheck)
{
    Node* node = m_model.AddNode(pilot, PilotInTaskImage(flags, liveCheck), ItemData(kPilotInTask, Key(resPk)), parent);
    // Reminders are found by the result's key, not by pilot and task, and a pilot without one gets
    // no child node.
    if (const auto reminder = m_reminderByResult.find(resPk); reminder != m_reminderByResult.end())
        m_model.AddNode("Reminder", image::Warning, ItemData(kReminder, Key(reminder->second)), node);
    return node;
}

Node* Builder::AddFlightNode(const PilotRow& pilot, const TaskRow& task, const Lookup::TaskPilot& entry, bool liveCheck)
{
    // The mask drops bits such as 0x20 but keeps 0x40: flags 0x60 become 0x40, and the flight
    // counts as having no track.
    const uint32_t flags = entry.flags & kFlightFlagMask;
    Node* node = m_model.AddNode(pilot.name, FlightImage(entry.realType, flags, liveCheck),
                                 ItemData(kFlight, Key(entry.result)),
                                 m_lookup->GetTaskNode(task.tasPk, Lookup::kTaskFlights));
    // Without a node there is no parent for the details below, so the flight is left out as a
    // whole.
    if (node == nullptr)
        return nullptr;
    const bool hasTrack = (flags & kNoTrack) == 0;
    // Adjustment, incident and waypoints are shown only for a flight with a track, and a key of 0
    // means there is no such record.
    if (hasTrack) {
        if (entry.adjust != 0)
            m_model.AddNode("Adjustments", image::Tools, ItemData(kAdjustment, Key(entry.adjust)), node);
        if (entry.incident != 0)
            m_model.AddNode("Incident", image::Reserve, ItemData(kIncident, Key(entry.incident)), node);
        Node* waypoints = m_model.AddNode("Waypoints", image::Folder, ItemData(kTaskWaypoints, Key(task.tasPk)), node);
        // The shift turns each kTurnpoint into a kFlightTurnpoint with the same key, so the tree
        // can tell a flight's turnpoint from the task's own.
        CopyChildren(m_model, m_lookup->GetTaskNode(task.tasPk, Lookup::kTaskWaypoints), waypoints, image::Signpost,
                     kFlightTurnpoint - kTurnpoint);
        // Added after the copied turnpoints so that the landing follows them.
        m_model.AddNode("Landing", image::Signpost, ItemData(kLanding, Key(entry.result)), waypoints);
    }
    // Outside the track test, so earlier versions stay reachable for a flight that has no track
    // now. The folder depends on the count per task and pilot, its content on the rows filed under
    // the result.
    if (entry.versions != 0) {
        Node* versions = m_model.AddNode("Versions", image::Folder, ItemData(kVersions, 0), node);
        if (const auto rows = m_versionsByResult.find(entry.result); rows != m_versionsByResult.end())
            for (const TaskPilotRow& version : rows->second)
                m_model.AddNode(version.name, FlightImage(version.type, version.flags & kFlightFlagMask, false),
                                ItemData(kVersion, Key(version.key)), versions);
    }
    // Tested a second time, rather than joined with the block above, to keep Views below Versions.
    if (hasTrack) {
        Node* views = m_model.AddNode("Views", image::Folder, ItemData(kListHolder, 0), node);
        CopyChildren(m_model, m_model.FlightViewsNode(), views, image::Magnifier, kFlightView - kProgramView);
    }
    return node;
}

Node* Builder::AddLiveNodes(const PilotRow& pilot, const TaskRow& task, int resPk, int liveType, uint32_t flags,
                            bool liveCheck)
{
    // The caller's mask has removed the tracker bit, so it is set again for all live pictures:
    // 0x40020 arrives as 0x20 and becomes 0x40020.
    const int picture = FlightImage(liveType, flags | kHasTracker, liveCheck);
    m_model.AddNode(pilot.name, picture, ItemData(kLivePilotPositions, Key(resPk)),
                    m_lookup->GetTaskNode(task.tasPk, Lookup::kTaskLivePositions));
    return m_model.AddNode(pilot.name, picture, ItemData(kLiveFlight, Key(resPk)),
                           m_lookup->GetTaskNode(task.tasPk, Lookup::kTaskLiveFlights));
}

// Places each pilot under Pilots, under the upload node of events he is not registered for, and in
// the tasks of events he is. It also gathers the warnings about competition numbers.
void Builder::MainLoop(bool useRegistration)
{
    int zeroed = 0;
    std::string duplicates;
    // Empty for the first pilot, so that a first number of 0 is not taken for a repeat.
    std::optional<int> previous;
    for (const PilotRow& pilot : m_pilotRows) {
        if (pilot.compId == 0)
            ++zeroed;
        // Only neighbours are compared, which relies on the rows being ordered by competition
        // number. Numbers 0, 0, 5, 5 give the text " 0 5" and a zeroed count of 2.
        if (previous && *previous == pilot.compId)
            duplicates += text::Format(" %d", pilot.compId);
        previous = pilot.compId;

        m_model.AddNode(pilot.name, image::Face, ItemData(kPilot, Key(pilot.pilPk)), m_pilots);
        // Where registration is in use, a pilot who is not registered for the competition is not
        // offered for upload in any event.
        if (!useRegistration || pilot.registered)
            for (const EventRow& event : m_events)
                if (m_lookup->GetPilotGps(event.evtPk, pilot.pilPk) == 0)
                    m_model.AddNode(pilot.name, image::Face, ItemData(kUnregisteredPilot, Key(pilot.pilPk)),
                                    m_lookup->GetEventNode(event.evtPk, Lookup::kEventUpload));

        for (const TaskRow& task : m_tasks) {
            // Without a GPS record for the task's event the pilot does not appear in the task at
            // all.
            if (m_lookup->GetPilotGps(task.evtPk, pilot.pilPk) == 0)
                continue;
            const Lookup::TaskPilot entry = m_lookup->GetTaskPilot(task.tasPk, pilot.pilPk);
            const EventRow* event = EventOf(task.evtPk);
            // An unknown event counts as one that does not check live tracking.
            const bool liveCheck = event != nullptr && event->checksLiveTracking;
            AddLiveNodes(pilot, task, entry.result, entry.liveType, entry.flags & kLiveFlagMask, liveCheck);
            // A realType of 0 leaves the pilot in the task's check-in list; any other value makes
            // a flight. The live nodes above are added in both cases.
            if (entry.realType == 0)
                AddPilotInTaskNode(pilot.name, entry.result, m_lookup->GetTaskNode(task.tasPk, Lookup::kTaskCheckIn),
                                   entry.flags, liveCheck);
            else
                AddFlightNode(pilot, task, entry, liveCheck);
        }
    }
    Milestone("End of main loop");
    // The messages go back in the result and do not stop the build; the tree is complete by now.
    if (zeroed > 0)
        m_result.messages.push_back(text::Format("There are %d pilots with zeroed competition numbers.", zeroed));
    if (!duplicates.empty())
        m_result.messages.push_back(text::Format("The following competition numbers are duplicate:%s", duplicates));
}

}  // namespace explorer
