#pragma once
// Which form a selected explorer node shows (class, key, extra, pane) and which of Delete,
// New Glider and Add Wpt to Task it enables; no widgets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Profile;

// What a flight view shows: the explorer passes it in the top four bits of the form's extra
// value, and the view's own key (a turnpoint, a chart view, a pilot) in the low 24 bits.
enum class FlightViewMode : unsigned {
    Popup = 0,          // a result's final track, shown from the pop-up dialog
    Flight = 1,         // a flight, one of its turnpoints, or a task alone
    Chart = 2,          // a flight's data chart
    Animation = 3,      // a task's animation (the animation reads no mode)
    Landing = 4,        // a flight framed on its landing
    LiveTrack = 5,      // a result's live track
    FinalTracks = 6,    // every pilot's final track of a task
    Version = 7,        // a stored version of a result's track
    LiveTracks = 8,     // every pilot's live track of a task
    LiveAnimation = 9,  // an animation of live tracks
    Positions = 10,     // a result's raw live positions
};

constexpr int FlightViewExtra(FlightViewMode mode, int own = 0)
{
    return static_cast<int>((static_cast<std::uint32_t>(mode) << 28) + static_cast<std::uint32_t>(own));
}
constexpr FlightViewMode FlightViewModeOf(int extra)
{
    return static_cast<FlightViewMode>(static_cast<std::uint32_t>(extra) >> 28);
}
constexpr int FlightViewOwn(int extra)
{
    return extra & 0xFFFFFF;
}

// The main window's form panes: the main one on the right, the lower one below the explorer.
enum class FormPane { Main, Lower };

struct FormRequest {
    std::string formClass;
    int key = 0;
    int extra = 0;
    FormPane pane = FormPane::Main;
};

struct NodeSelection {
    bool selectable = false;  // false: the selection is refused and no pane changes
    bool enableDelete = false;
    bool enableNewGlider = false;
    bool enableAddWaypoint = false;
    std::vector<FormRequest> forms;  // shown in order; each must succeed

    // resultPilot gives the pilot key of a result key (pilot-in-task nodes show their pilot).
    static NodeSelection For(uint32_t data, uint32_t parentData, uint32_t grandData, Profile& profile,
                             const std::function<int(int)>& resultPilot);
};
