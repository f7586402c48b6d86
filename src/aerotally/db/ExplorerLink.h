#pragma once
// What a record operation may tell the explorer tree or ask of it (which node to select next,
// which event and task it works on, new nodes). The explorer of the user interface implements
// it; the layers below only pass it along.
#include <string>

class ExplorerLink {
public:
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

    // ---- Pilots
    // A new pilot row: one item under the pilots node and one under the current event's
    // instrument-upload node, with the label, image and item data given.
    virtual void AddNewPilotItems(const std::string& /*label*/, int /*image*/, int /*pilotsItemData*/,
                                  int /*uploadItemData*/)
    {
    }
    // A long pilot command runs: the wait cursor shows until it ends.
    virtual void ShowWaitCursor(bool /*show*/) {}
};
