#pragma once
// Which form a selected explorer node shows (class, key, extra, pane) and which of Delete,
// New Glider and Add Wpt to Task it enables; no widgets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Profile;

struct FormRequest {
    std::string formClass;
    int key = 0;
    int extra = 0;
    bool lower = false;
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
