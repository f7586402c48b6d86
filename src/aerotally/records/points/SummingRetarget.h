#pragma once
// The levels a summing's overalls are kept for, and what a change of them removes and adds.

// The overalls a summing yields (sumTarget): bit 1 events, bit 2 the competition.
enum class SummingTarget { none = 0, events = 1, competition = 2, both = 3 };

// The levels a change of a summing's target removes and adds.
struct SummingRetarget {
    bool removeEvents = false;
    bool removeCompetition = false;
    bool addEvents = false;
    bool addCompetition = false;

    // oldTarget, newTarget: sumTarget values.
    static SummingRetarget Between(int oldTarget, int newTarget);
    bool Any() const { return removeEvents || removeCompetition || addEvents || addCompetition; }
    bool operator==(const SummingRetarget&) const = default;
};
