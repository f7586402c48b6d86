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
};
