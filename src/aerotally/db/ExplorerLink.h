#pragma once
// What a record operation may tell the explorer tree or ask of it (which node to select next,
// which event and task it works on, records whose nodes changed). The explorer of the user
// interface implements it; the layers below only pass it along.
//
// The hooks take keys, flags and texts, never rows or tree items, and may be called from any
// thread once the change is committed: off the interface thread they are queued, and the
// explorer reads the committed rows on its own connection. A hook that reaches an explorer
// that has gone is dropped.
#include <string>
#include <vector>

// A turnpoint as its node shows it.
struct TurnpointLabel {
    int key;
    std::string label;
};

class ExplorerLink {
public:
    static constexpr const char* kNoLiveTracking = "Live tracking is not available.";

    virtual ~ExplorerLink() = default;
    // The event the explorer works on after the current one was deleted (0: none).
    virtual void SetCurrentEvent(int /*eventKey*/) {}
    // The event the explorer works in (0: none).
    virtual int GetCurrentEvent() const { return 0; }
    // The task whose nodes the explorer added last (0: none).
    virtual int GetLatestTask() const { return 0; }
    virtual void SetLatestTask(int /*taskKey*/) {}
    // A waypoint was added to the event: its node goes last under the event's waypoints node.
    virtual void WaypointAdded(int /*eventKey*/, int /*waypointKey*/, const std::string& /*label*/) {}
    // The task's turnpoints changed: these are all of them, in order.
    virtual void TurnpointsChanged(int /*taskKey*/, const std::vector<TurnpointLabel>& /*turnpoints*/) {}
    // The task's label changed.
    virtual void TaskChanged(int /*taskKey*/, const std::string& /*label*/) {}

    // A result's flight (live: its live flight) changed: its nodes follow the stored row.
    virtual void FlightChanged(int /*resultKey*/, bool /*live*/) {}
    // The image of a result's flight node, or of its pilot-in-task node, follows the row.
    virtual void ResultImageChanged(int /*resultKey*/) {}
    virtual void PilotInTaskImageChanged(int /*resultKey*/) {}
    // The image of the result's live flight node follows the row.
    virtual void LiveImageChanged(int /*resultKey*/) {}
    // A track version's image and label follow its row; a version was added or deleted.
    virtual void VersionChanged(int /*versionKey*/) {}
    virtual void VersionAdded(int /*versionKey*/, int /*taskKey*/, int /*resultKey*/) {}
    virtual void VersionRemoved(int /*taskKey*/, int /*resultKey*/, int /*versionKey*/) {}
    // A registration was added; a pilot was registered in an event by that registration.
    virtual void GpsAdded(int /*gpsKey*/) {}
    virtual void PilotRegistered(int /*pilotKey*/, int /*eventKey*/, int /*gpsKey*/) {}
    // A result's reminder, adjustment or incident was added (its key) or removed (0).
    virtual void ReminderChanged(int /*resultKey*/, int /*reminderKey*/) {}
    virtual void AdjustmentChanged(int /*resultKey*/, int /*adjustmentKey*/) {}
    virtual void IncidentChanged(int /*resultKey*/, int /*incidentKey*/) {}
    // A task was added to the current event with its results.
    virtual void TaskAdded(int /*taskKey*/) {}
    // Live tracking was started for the task: the explorer shows its live-tracking node.
    virtual void LiveTrackingStarted(int /*taskKey*/) {}
    // Whether a task is being tracked live now.
    virtual bool IsTrackingLive() const { return false; }
    // Starts live tracking of the task; the text says what happened.
    virtual std::string StartLiveTracking(int /*taskKey*/) { return kNoLiveTracking; }
    // A task was set up by a text command: downloads may go to it.
    virtual void EnableGoToDownload() {}

    // ---- Pilots
    // A new pilot row: one item under the pilots node and one under the current event's
    // instrument-upload node, with the label, image and item data given.
    virtual void AddNewPilotItems(const std::string& /*label*/, int /*image*/, int /*pilotsItemData*/,
                                  int /*uploadItemData*/)
    {
    }
    // A long pilot command runs: the wait cursor shows until it ends.
    virtual void ShowWaitCursor(bool /*show*/) {}
    // Equipment: a manufacturer's node goes last under "Equipment", a glider's last under its
    // manufacturer's node.
    virtual void MakerAdded(int /*makerKey*/, const std::string& /*label*/) {}
    virtual void GliderAdded(int /*makerKey*/, int /*gliderKey*/, const std::string& /*label*/) {}
    // Scoring: a new scoring method's or summing's node goes last under its group.
    virtual void ScoringAdded(int /*scoringKey*/, const std::string& /*label*/) {}
    virtual void SummingAdded(int /*summingKey*/, const std::string& /*label*/) {}
};
