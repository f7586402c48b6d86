#pragma once
// The competition explorer: a tree widget that mirrors the explorer model and turns every
// selection into the form of that node's kind through the main frame. It keeps the tree in
// step with records that change later (its services and the hooks of ExplorerLink) and carries
// out the Edit and View commands the main frame forwards to it.
//
// Only the interface thread touches the tree: a hook called on another thread is queued to
// it with its keys, so the event queue serialises every change and the tree needs no mutex.
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/DocJobs.h"
#include "aerotally/ui/explorer/ExplorerFinder.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/ExplorerPopup.h"
#include "aerotally/ui/explorer/ExplorerSource.h"

class ApplicationLink;
class CDBResult;
class CDQVersion;
class CMainFrame;
class CollisionSearch;
class ResultTrack;
class ResultTrackCommands;
class QMenu;

namespace explorer {
class Tree;
}

class CLeftView : public QTreeWidget, public ExplorerLink, private explorer::ModelListener, private DocJob {
    Q_OBJECT
public:
    static constexpr std::string_view kCollisionsJob = "Find Collisions";
    // What a stop or a close made of the search.
    static constexpr std::string_view kCollisionsStopped = "Find Collisions stopped: no table was saved.";
    static constexpr const char* kCollisionsSaved = "Find Collisions had finished: its table was saved as %s.";

    explicit CLeftView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CLeftView() override;

    explorer::Model& Model() { return m_model; }
    const explorer::Finder& Finder() const { return m_finder; }

    // Program nodes, then the open competition's nodes; selects the competition, or "Program".
    void OnInitialUpdate() { Build({}); }
    // The same, after the rows changed (an import, a clean-up): the nodes that were expanded
    // and the one selected stay so where they are built again.
    void Rebuild();
    // Shows the blank form and removes every node but the program's.
    void CloseCompetition();
    void ClearLowerPane();

    // While set, a form that failed its validation is left all the same.
    bool IsForced() const { return m_force; }
    void SetForced(bool force) { m_force = force; }
    int CurrentEvent() const { return m_currentEvent; }
    int CurrentTask() const { return m_currentTask; }
    // The live pilot the next "Live Tracking" node selection hands its form (once).
    void SetPendingLivePilot(int pilot) { m_pendingLivePilot = pilot; }
    // Set when live tracking was started; the live-tracking form clears it when it loads.
    bool IsLiveStarted() const { return m_liveStarted; }
    void ClearLiveStarted() { m_liveStarted = false; }
    // The flight the flight views compare with.
    const explorer::TrackComparison& Comparison() const { return m_compare; }
    void SetComparison(explorer::TrackComparison comparison) { m_compare = comparison; }

    QTreeWidgetItem* ItemOf(const explorer::Node* node) const;
    explorer::Node* NodeOf(const QTreeWidgetItem* item) const;
    explorer::Node* SelectedNode() const { return NodeOf(currentItem()); }
    // Makes the node current; false when the shown form refused to be left.
    bool SelectNode(explorer::Node* node);

    // ---- Services on the interface thread; each reads the record's committed row.
    // Brings a result's flight node (live: its live nodes) in line with the row; the node.
    explorer::Node* RefreshFlightNode(int resPk, bool live);
    void UpdateResultNode(int resPk);
    void UpdateTaskFlightNode(int resPk);
    void UpdateLiveNode(int resPk);
    void UpdateNodeImage(int verPk);
    void UpdateNodeText(int verPk);
    explorer::Node* AddFlightVersionNode(int verPk, int tasPk, int resPk);
    // Removes a version's node, and "Versions" with its last one; false when it is not there.
    bool RemoveNode(int tasPk, int resPk, int verPk);
    void RefreshGpsNode(int gpsPk);
    void AddGpsNode(int pilPk, int evtPk, int gpsPk);
    void UpdateReminderNode(int resPk, int remPk);
    // A flight's "Adjustments" or "Incident" node follows the row (0: removed); an added one
    // is selected. An incident is also listed again under its event's "Incidents".
    void UpdateAdjustmentNode(int resPk, int adjPk);
    void UpdateIncidentNode(int resPk, int incPk);
    explorer::Node* AddEventNode(int evtPk);
    // The event's nodes again after its start changed: those of a started event only while it is.
    explorer::Node* AddEventChildren(int evtPk);
    // Makes a task in the current event with its results and points rows, and its nodes;
    // unless quiet, selects it. Null without a current event.
    explorer::Node* AddNewTask(bool quiet);
    // Any thread: makes the task's rows on the caller's connection and has its nodes added on
    // the interface thread. The new task's key, 0 without a current event.
    int CreateTask();
    explorer::Node* AddNode(std::string_view label, int image, uint32_t data, explorer::Node* parent,
                            explorer::Model::Place place = explorer::Model::Place::Last);
    explorer::Node* AddNode(std::string_view label, int image, uint32_t data, explorer::Node* parent,
                            const explorer::Node* after);
    // The task's "Waypoints" children follow the list by key: relabelled, moved, added, removed.
    void ShowTurnpoints(int tasPk, const std::vector<TurnpointLabel>& turnpoints);
    int GetEventGapPk(int evtPk);
    // Writes "seconds since the mark: text" to the trace; with reset the mark is set first.
    void TraceTime(std::string_view text, bool reset = false);
    // Any thread: checks the current task's trackers and, when none is shared, starts live
    // tracking (its node selected on the interface thread). The answer for the scorer.
    std::string StartLiveTracking();

    // ---- Commands the main frame forwards.
    void NewEvent();
    void NewWaypoint();
    void NewTask();
    void NewAttributeValue();
    // Adds a view named "View n" as the last of the program's flight data views, and selects it.
    void NewFlightView();
    void NewScoringMethod();
    void NewOveralls();
    // A "<new pilot>" under "Pilots" and under the current event's "Register/Upload"; the first
    // is selected, so that the pilot form makes the row.
    void NewPilot();
    // Deletes the record of the selected node (through the form in the main pane), or the
    // selected flight data view, which must be the last of several; other nodes stay.
    void DeleteSelected();
    // Equipment: a manufacturer under "Equipment", a glider under the selected manufacturer
    // (or the selected glider's, else manufacturer 1), and the clean-up of unused ones.
    void NewManufacturer();
    void NewGlider();
    void CleanUpGliders();
    void SetPilotNameCase(bool upper);
    void SetPilotNameTitle() { SetPilotNameCase(false); }
    void SetPilotNameUpper() { SetPilotNameCase(true); }
    void CleanUpPilots();
    // Track files of numbers no pilot has go to the trash, after the scorer's OK.
    void CleanUpTracks();
    // The version rows of every unlocked task again from its versions folder, after the OK.
    void UpdateVersions();
    // Verifies the pilots' CIVL ids after the OK; true when every pilot is verified.
    bool CheckCivlIds();
    void RunCheckCivlIds() { CheckCivlIds(); }
    void AddWaypointToTask();
    void GoToUpload();
    void GoToDownload();
    void GoToTaskScores();
    void GoToCommentary();
    void GoToLiveTracking();

    // ---- ExplorerLink, from any thread.
    void SetCurrentEvent(int eventKey) override { m_currentEvent = eventKey; }
    int GetCurrentEvent() const override { return m_currentEvent; }
    int GetLatestTask() const override { return m_currentTask; }
    void SetLatestTask(int taskKey) override { m_currentTask = taskKey; }
    void WaypointAdded(int eventKey, int waypointKey, const std::string& label) override;
    void TurnpointsChanged(int taskKey, const std::vector<TurnpointLabel>& turnpoints) override;
    void TaskChanged(int taskKey, const std::string& label) override;
    void FlightChanged(int resultKey, bool live) override;
    void ResultImageChanged(int resultKey) override;
    void PilotInTaskImageChanged(int resultKey) override;
    void LiveImageChanged(int resultKey) override;
    void VersionChanged(int versionKey) override;
    void VersionAdded(int versionKey, int taskKey, int resultKey) override;
    void VersionRemoved(int taskKey, int resultKey, int versionKey) override;
    void GpsAdded(int gpsKey) override;
    void PilotRegistered(int pilotKey, int eventKey, int gpsKey) override;
    void ReminderChanged(int resultKey, int reminderKey) override;
    void AdjustmentChanged(int resultKey, int adjustmentKey) override;
    void IncidentChanged(int resultKey, int incidentKey) override;
    void TaskAdded(int taskKey) override;
    void LiveTrackingStarted(int taskKey) override;
    void MakerAdded(int makerKey, const std::string& label) override;
    void GliderAdded(int makerKey, int gliderKey, const std::string& label) override;
    void ScoringAdded(int scoringKey, const std::string& label) override;
    void SummingAdded(int summingKey, const std::string& label) override;

    void AddNewPilotItems(const std::string& label, int image, int pilotsItemData, int uploadItemData) override;

    // ---- Context menus of pilot, flight, live-flight and version nodes
    // Opens the node's menu at the point (widget coordinates); nothing for other nodes.
    void OnRButtonDown(const QPoint& point);
    // The menu last opened, while it is open (null otherwise).
    QMenu* Popup() const;
    int PopupKey() const { return m_popupKey; }
    // Sets the popup result's type by hand (NYP, ABS, DNF, MIN) and refreshes its node.
    explorer::Node* SetResultType(ResultType type);

    // ---- Track and version commands on the popup key (LeftViewTracks.cpp)
    // The popup result's track file chosen by the scorer as the pilot's downloaded track.
    void ImportTrack();
    // The popup result's live track as its downloaded track.
    void ReplaceDownload();
    // The popup result's live or downloaded track as a KML file the scorer names.
    void ExportKml(bool live);
    // The nearest other pilot for every second of the popup result's flight, into a CSV file
    // the scorer names. The other pilots' tracks are read on a worker, which waits for the
    // download lock of port row 0 while the window goes on.
    void FindCollisions();
    bool IsFindingCollisions() const { return m_collisionScan.joinable(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // After pilots were deleted: their track files leave the task folders for the trash, where
    // a pilot given one of their numbers later never finds them as his flights.
    void TrashDeletedPilotsTracks();
    void NodeAdded(explorer::Node& node) override;
    void NodeRemoving(explorer::Node& node) override;
    void NodeChanged(explorer::Node& node) override;
    void NodeMoved(explorer::Node& node) override;
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    // Makes the item current and selected again without announcing it.
    void KeepSelection(QTreeWidgetItem* item);
    // What the scorer has opened of a competition's tree.
    struct TreeView {
        std::vector<explorer::Model::Path> expanded;
        explorer::Model::Path selected;
    };
    // Empty while no competition is shown.
    TreeView ShownView() const;
    void Build(const TreeView& kept);
    // The menu commands that need a current event or task, on or off as the tree now has them.
    void EnableCurrentCommands();
    void ForcedSelect(const std::function<void()>& select);
    // Removes every node, then adds the program's and selects "Program".
    void ShowProgramNodesOnly();
    // Runs the change now on the interface thread, else queues it there; dropped when the
    // explorer is gone before it runs.
    void OnInterfaceThread(std::function<void()> change);
    // The rows of the open competition, or null while none is open.
    std::unique_ptr<explorer::Source> OpenRows() const;
    // Reports the records whose keys the tree refused.
    void ReportRefused(const explorer::Tree& tree) const;
    explorer::Node* AddTaskNodes(int tasPk);
    // Runs the update with the result's row and its event's live-tracker check; nothing when
    // the result is gone.
    using ResultUpdate =
        std::function<void(explorer::Source& source, const explorer::ResultRow& result, bool liveCheck)>;
    void WithResult(int resPk, const ResultUpdate& update);
    // Replaces the flight node's child of the kind by one for the key (none for 0), placed
    // after the sibling (first without one); the new node.
    explorer::Node* ReplaceFlightChild(explorer::Node& flight, explorer::Kind kind, std::string_view label, int image,
                                       int key, const explorer::Node* after);
    // The event's "Incidents" list as the rows hold it.
    void ListIncidents(explorer::Source& source, int evtPk);
    // Whether the result's event checks that live trackers came back.
    bool ChecksLiveTracking(explorer::Source& source, int tasPk) const;
    // Selects the group node, then the node, so that the node's form opens.
    void SelectUnder(explorer::Node* group, explorer::Node* node);
    // Lower pane cleared first (unless keepLower), then the node selected when it exists.
    void GoTo(explorer::Node* node, bool keepLower = false);
    // With m_force set, the node to show next selected, then the node removed.
    void RemoveSelectedNode(explorer::Node* selected);

    // Context menus (LeftViewPopup.cpp).
    explorer::PopupFacts FactsOf(const explorer::Node& node) const;
    void ShowPopup(explorer::Node* item, const explorer::PopupState& state, const QPoint& point);
    void RunPopupCommand(explorer::PopupCommand command);
    // The popup result on the calling thread's connection; null when it is gone.
    std::unique_ptr<CDBResult> OpenPopupResult() const;
    // Edits the popup result: the change applied to its flags, the node's image set, updated.
    void ChangeResultFlags(const std::function<int(int flags)>& change);
    void ToggleReminder();
    void RevertToNyp();
    void UndoRevert();
    void LiveTrackPilot();
    void Register();
    void Deregister();
    // Selects no node, then the node in a form made anew, so that it reads its record again.
    void Reselect(explorer::Node* node);
    // Reselects the result's flight node of the task; no node for result 0.
    void ReselectFlight(int taskKey, int resultKey);

    // Track and version commands (LeftViewTracks.cpp).
    // Runs the command on the popup result opened for its tracks; nothing when it is gone.
    void WithPopupTrack(const std::function<void(ResultTrackCommands& commands, ResultTrack& track)>& command);
    void Authorise();
    // Writes the search's table; false, the error shown, when it could not be written.
    bool FinishCollisions(CollisionSearch& search, const std::string& path);
    // Cancels a running search and waits for its worker; gives back the search's lease.
    void StopCollisions();
    // Once the search's worker has ended: a finished search is saved, and named when a close
    // took it; a stopped one is named as stopped. Gives back the search's lease.
    void EndCollisions(bool forClose);
    // DocJob of the collision search, for a close of the file.
    std::string JobName() const override { return std::string(kCollisionsJob); }
    void StopJob() override { m_cancelCollisions = true; }
    bool JobRunning() const override { return m_scanning; }
    void ReleaseDocument() override { EndCollisions(true); }
    // The popup key's version (original: the original of the popup result's current track)
    // after the scorer's OK to the question (empty: none); null without a competition, an OK
    // or the row.
    std::unique_ptr<CDQVersion> OpenPopupVersion(bool original, std::string_view question);
    void FinaliseEdits();
    void RevertToOriginal();
    void UseVersion();
    void CombineWithMain(bool merge);
    void DeleteVersion();

    CMainFrame* m_frame;
    // The frame's link, kept apart: the frame is already gone when the explorer is destroyed.
    ApplicationLink& m_app;
    explorer::Model m_model;
    explorer::Finder m_finder{m_model};
    std::unordered_map<const explorer::Node*, QTreeWidgetItem*> m_items;
    bool m_force = false;
    std::atomic<int> m_currentEvent = 0;
    std::atomic<int> m_currentTask = 0;
    int m_pendingLivePilot = 0;
    bool m_liveStarted = false;
    explorer::TrackComparison m_compare;
    double m_traceMark = 0;
    // The node the last context menu was opened on and its key (result, pilot or version).
    explorer::Node* m_popupItem = nullptr;
    int m_popupKey = 0;
    QMenu* m_popupMenu = nullptr;
    // The search reads the competition's tracks under its lease.
    std::optional<DocJobs::Lease> m_collisionLease;
    std::shared_ptr<CollisionSearch> m_collisionSearch;
    std::string m_collisionPath;
    std::atomic<bool> m_collisionsScanned = false;
    std::thread m_collisionScan;
    std::atomic<bool> m_cancelCollisions = false;
    std::atomic<bool> m_scanning = false;
};
