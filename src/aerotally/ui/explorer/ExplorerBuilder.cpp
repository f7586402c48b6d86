/*
 * Builds the whole explorer tree from the rows of a source. Build loads events, tasks, makers and
 * pilots first and sizes a temporary lookup by their keys. CreateCompetition then adds the fixed
 * folders, events and tasks and fills the lookup with results, and the equipment nodes and GPS
 * registrations follow. MainLoop comes last, because it combines each pilot with each task through
 * that lookup. The order matters throughout: a parent node must exist before its children, and the
 * lookup must be attached to the finder only while it lives.
 */
#include "aerotally/ui/explorer/ExplorerBuilder.h"

#include <algorithm>
#include <optional>

#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace explorer {

namespace {

// The second argument is a pointer to member, such as &TaskRow::tasPk, so one function extracts
// the key from different row types.
std::vector<int> KeysOf(const auto& rows, auto key)
{
    std::vector<int> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(row.*key);
    return keys;
}

// Drops the rows whose keys the tree cannot hold, so that the build cache never sizes itself
// by them.
template <typename Row> std::vector<Row> Fitting(Tree& tree, Kind kind, std::vector<Row> rows, int Row::*key)
{
    std::erase_if(rows, [&](const Row& row) { return !tree.Fits(kind, row.*key); });
    return rows;
}

}  // namespace

// Without a finder from the caller, the builder creates its own in m_ownFinder and binds m_finder
// to it. That object must therefore be constructed before m_finder is initialised.
Builder::Builder(Model& model, Source& source, Profile& profile)
    : m_model(model), m_source(source), m_profile(profile), m_ownFinder(std::in_place, model), m_finder(*m_ownFinder)
{
}

// Uses the caller's finder by reference, so it must outlive this builder.
Builder::Builder(Model& model, Source& source, Profile& profile, Finder& finder)
    : m_model(model), m_source(source), m_profile(profile), m_finder(finder)
{
}

// Traces the time elapsed since Build set m_started, not the time since the previous milestone.
void Builder::Milestone(const char* text)
{
    Trace("%2.3f: %s\r\n", GetTimeNow() - m_started, text);
}

// Returns a pointer into m_events, valid only until that list changes. It is null for a key that
// is absent or was dropped by Fitting.
const EventRow* Builder::EventOf(int evtPk) const
{
    for (const EventRow& event : m_events)
        if (event.evtPk == evtPk)
            return &event;
    return nullptr;
}

BuildResult Builder::Build()
{
    m_started = GetTimeNow();
    m_result = {};
    Tree tree(m_model, m_source, m_profile, m_finder);
    m_events = Fitting(tree, kEvent, m_source.Events(), &EventRow::evtPk);
    m_tasks = Fitting(tree, kTask, m_source.Tasks(), &TaskRow::tasPk);
    // Versions are grouped by result key so that MainLoop can find all versions of one flight with
    // a single search.
    for (TaskPilotRow& version : m_source.Versions())
        m_versionsByResult[version.resPk].push_back(version);
    for (const ReminderRow& reminder : m_source.Reminders())
        m_reminderByResult[reminder.resPk] = reminder.remPk;

    const std::vector<NamedRow> makers = Fitting(tree, kMaker, m_source.Makers(), &NamedRow::key);
    m_pilotRows = Fitting(tree, kPilot, m_source.Pilots(), &PilotRow::pilPk);
    // The key ranges come from the filtered lists, so one oversized key cannot inflate the lookup.
    // Filtering must therefore happen before this point.
    m_lookup = std::make_unique<Lookup>(
        KeyRange::Of(KeysOf(makers, &NamedRow::key)), KeyRange::Of(KeysOf(m_pilotRows, &PilotRow::pilPk)),
        KeyRange::Of(KeysOf(m_events, &EventRow::evtPk)), KeyRange::Of(KeysOf(m_tasks, &TaskRow::tasPk)));
    // From here on the finder can use the lookup while nodes are being created.
    m_finder.SetCache(m_lookup.get());

    const bool useRegistration = CreateCompetition(tree);
    Milestone("Competition created");

    // Maker nodes are recorded in the lookup because the gliders in the next step hang below them.
    for (const NamedRow& maker : makers)
        m_lookup->SetMakerNode(maker.key, tree.Add(maker.name, image::Factory, kMaker, maker.key, m_equipment));
    Milestone("Makers created");
    for (const GliderRow& glider : m_source.Gliders())
        tree.Add(glider.name, image::Wing, kGlider, glider.gliPk, m_finder.FindMakerNode(glider.manPk));
    Milestone("Gliders created");
    for (const WaypointRow& waypoint : m_source.Waypoints())
        tree.Add(waypoint.name, image::Signpost, kWaypoint, waypoint.trnPk,
                 m_finder.FindEventWaypointsNode(waypoint.evtPk));
    Milestone("Waypoints created");
    for (const GpsRow& gps : m_source.GpsRecords()) {
        tree.AddGpsRecordNode(gps);
        // Records which registration a pilot has in an event. MainLoop reads this entry and takes
        // 0 as not registered, so the registrations must be loaded before it runs.
        m_lookup->SetPilotGps(gps.evtPk, gps.pilPk, gps.gpsPk);
    }
    Milestone("GPSs created");
    for (const TurnpointRow& turnpoint : m_source.Turnpoints())
        tree.Add(turnpoint.name, image::Signpost, kTurnpoint, turnpoint.ttpPk,
                 m_finder.FindTaskWaypointsNode(turnpoint.tasPk));
    Milestone("Task Wpts created");

    MainLoop(tree, useRegistration);
    // The finder lets go of the lookup before it is destroyed; in the other order it would hold a
    // dangling pointer, which matters most for a caller's finder that lives on after the build.
    m_finder.SetCache(nullptr);
    m_lookup.reset();
    m_result.competition = m_root;
    m_result.currentEvent = tree.CurrentEvent();
    m_result.currentTask = tree.CurrentTask();
    if (const std::string refused = tree.RefusedMessage(); !refused.empty())
        m_result.messages.push_back(refused);
    Milestone("Finished");
    return m_result;
}

// Creates the root and its fixed folders first, since the attributes, scoring methods, summings
// and later the equipment and pilots use them as parents. Returns whether the competition works
// with pilot registration, which MainLoop needs.
bool Builder::CreateCompetition(Tree& tree)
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
        Node* node = tree.Add(attribute.name, image::ClosedFolder, kAttribute, attribute.attPk, m_attributes);
        for (const AttributeValueRow& value : attribute.values)
            tree.Add(value.name, image::DocumentTick, kAttrValue, value.avaPk, node);
    }
    Trace("CreateCompetition: added attributes\r\n");

    for (const ScoringRow& scoring : tree.Scorings())
        tree.Add(scoring.name, image::Calculator, kScoringMethod, scoring.scrPk, m_scoring);
    Trace("CreateCompetition: added scores\r\n");

    // Each event's tasks are added right after its own node. A task whose event is not in the list
    // gets no node here.
    for (const EventRow& event : m_events) {
        tree.AddEventNode(event);
        for (const TaskRow& task : m_tasks)
            if (task.evtPk == event.evtPk)
                tree.AddTaskNode(task, event);
    }
    Trace("CreateCompetition: added events/tasks\r\n");

    // Results and adjustments create no nodes yet; they are stored by task and pilot, and MainLoop
    // reads the results from there. Incidents are stored too, but get their node at once.
    for (const ResultRow& result : m_source.Results())
        m_lookup->SetTaskResult(result.tasPk, result.pilPk, result.resPk, result.liveType, result.realType,
                                result.flags);
    for (const TaskPilotRow& adjustment : m_source.Adjustments())
        m_lookup->SetTaskAdjust(adjustment.tasPk, adjustment.pilPk, adjustment.key);
    for (const TaskPilotRow& incident : m_source.Incidents()) {
        m_lookup->SetTaskIncident(incident.tasPk, incident.pilPk, incident.key);
        tree.Add(incident.name, image::Reserve, kIncident, incident.key, m_finder.FindIncidentsNode(incident.evtPk));
    }
    for (const auto& [resPk, versions] : m_versionsByResult)
        for (const TaskPilotRow& version : versions)
            m_lookup->CountTaskVersion(version.tasPk, version.pilPk);
    Trace("CreateCompetition: added results\r\n");

    for (const auto& [sumPk, summing] : tree.Summings()) {
        tree.Add(summing.description, image::Sum, kSumming, sumPk, m_overalls);
        // An event-only summing keeps its node under Overalls but gets no competition scores
        // folder. The same holds for a key at which Fits refuses kSummingKeyLimit, because the
        // folder's item key has to hold a summing and a scoring method together.
        if (!summing.targetsCompetition || !tree.Fits(kCompScores, sumPk, kSummingKeyLimit))
            continue;
        Node* scores = m_model.AddNode(text::Format("Comp Scores (%s)", summing.name), image::Folder,
                                       ItemData(kCompScores, SummingKey(Key(sumPk), 0)), m_root);
        // A method with sumPk 0 belongs to every summing. With summings 1 and 2, such a method
        // appears in both folders, while one with sumPk 2 appears only in the second. The folder
        // itself uses 0 as the method part of its key.
        for (const ScoringRow& scoring : tree.Scorings())
            if ((scoring.sumPk == 0 || scoring.sumPk == sumPk) &&
                tree.Fits(kCompScoresMethod, scoring.scrPk, kSummingKeyLimit))
                m_model.AddNode(scoring.name, image::Notepad,
                                ItemData(kCompScoresMethod, SummingKey(Key(sumPk), Key(scoring.scrPk))), scores);
    }
    Trace("CreateCompetition: done\r\n");
    return competition.useRegistration;
}

void Builder::MainLoop(Tree& tree, bool useRegistration)
{
    int zeroed = 0;
    std::string duplicates;
    std::optional<int> previous;
    for (const PilotRow& pilot : m_pilotRows) {
        if (pilot.compId == 0)
            ++zeroed;
        // Relies on the source returning pilots sorted by number. Each repeat is listed once, so
        // numbers 7, 12, 12, 12 give " 12 12". Zeros take part as well, besides being counted
        // above.
        if (previous && *previous == pilot.compId)
            duplicates += text::Format(" %d", pilot.compId);
        previous = pilot.compId;

        tree.Add(pilot.name, image::Face, kPilot, pilot.pilPk, m_pilots);
        // With registration in use, only registered pilots are offered for upload; without it, all
        // are. In both cases the pilot is listed only under events where no GPS is assigned to
        // them yet.
        if (!useRegistration || pilot.registered)
            for (const EventRow& event : m_events)
                if (m_lookup->GetPilotGps(event.evtPk, pilot.pilPk) == 0)
                    tree.Add(pilot.name, image::Face, kUnregisteredPilot, pilot.pilPk,
                             m_finder.FindUploadNode(event.evtPk));

        for (const TaskRow& task : m_tasks) {
            // A pilot without a GPS in the task's event does not take part, so no node is made for
            // that task.
            if (m_lookup->GetPilotGps(task.evtPk, pilot.pilPk) == 0)
                continue;
            const Lookup::TaskPilot entry = m_lookup->GetTaskPilot(task.tasPk, pilot.pilPk);
            const EventRow* event = EventOf(task.evtPk);
            const bool liveCheck = event != nullptr && event->checksLiveTracking;
            tree.AddLiveNodes(pilot.name, task.tasPk, entry.result, entry.liveType, entry.flags, liveCheck,
                              NodePass::Build);
            // A result still at kNYP is listed under the task's check-in node, with its reminder
            // key or 0. Any other type becomes a flight node together with its versions.
            if (entry.realType == kNYP) {
                const auto reminder = m_reminderByResult.find(entry.result);
                tree.AddPilotInTaskNode(pilot.name, entry.result, m_finder.FindCheckInNode(task.tasPk), entry.flags,
                                        liveCheck, reminder != m_reminderByResult.end() ? reminder->second : 0);
            } else {
                // The static empty list lets both branches of the conditional below refer to an
                // existing vector, so no version list is copied for a pilot.
                static const std::vector<TaskPilotRow> kNoVersions;
                const auto versions = m_versionsByResult.find(entry.result);
                tree.AddFlightNode(pilot.name, task.tasPk, entry, liveCheck,
                                   versions != m_versionsByResult.end() ? versions->second : kNoVersions,
                                   NodePass::Build);
            }
        }
    }
    Milestone("End of main loop");
    if (zeroed > 0)
        m_result.messages.push_back(text::Format("There are %d pilots with zeroed competition numbers.", zeroed));
    if (!duplicates.empty())
        m_result.messages.push_back(text::Format("The following competition numbers are duplicate:%s", duplicates));
}

}  // namespace explorer
