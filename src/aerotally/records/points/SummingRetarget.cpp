/*
 * Compares two level masks; a level set in both or in neither yields no change.
 */
#include "aerotally/records/points/SummingRetarget.h"

// From 1 to 2 gives removeEvents and addCompetition; from 1 to 3 gives addCompetition alone.
// Higher bits are ignored.
SummingRetarget SummingRetarget::Between(int oldTarget, int newTarget)
{
    const auto has = [](int target, SummingTarget level) { return (target & static_cast<int>(level)) != 0; };
    const auto gains = [&](SummingTarget level) { return has(newTarget, level) && !has(oldTarget, level); };
    const auto loses = [&](SummingTarget level) { return has(oldTarget, level) && !has(newTarget, level); };
    return {
        .removeEvents = loses(SummingTarget::events),
        .removeCompetition = loses(SummingTarget::competition),
        .addEvents = gains(SummingTarget::events),
        .addCompetition = gains(SummingTarget::competition),
    };
}
