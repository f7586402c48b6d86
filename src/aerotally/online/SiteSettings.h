#pragma once
// What the series' web site means by its own data: the nodes of its sign-up states and the names
// of its event types. They are settings of the installation (section "Site"); the defaults are
// the site's values.
#include <array>
#include <string>

class Profile;

struct SiteSettings {
    // Status nodes counted as waiting list, waiting for payment, paid, waiting for confirmation,
    // confirmed, confirmed from the waiting list and cancelled (sign-up states 1 to 7).
    std::array<int, 7> statusNodes{2061, 2062, 2063, 2064, 2065, 2066, 2067};
    int state8Node = 10499;
    int state9Node = 34209;
    // Event types of class 2 to 5: the world tour, its pre-tour class-1 event, the class-1
    // selective and the class tour (class 1 is a superfinal, 6 anything else).
    std::array<std::string, 4> eventTypes{"world_tour", "pre_tour", "selective", "tour"};

    static constexpr const char* kSection = "Site";
    // The installation's settings, each missing one at its default.
    static SiteSettings Read(Profile& profile);
};
