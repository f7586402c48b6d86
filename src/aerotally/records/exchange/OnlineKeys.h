#pragma once
// The key re-assignment that pilots, gliders and manufacturers share: after asking, the local
// rows without an online key (every row, once the keys are cleared, when all are re-assigned)
// are matched against the online table, and the unmatched ones are named in one warning.
#include <functional>
#include <string>
#include <string_view>

class CDBObject;

struct OnlineKeyTexts {
    std::string_view singular;  // "glider": "Delete and re-assign all glider keys?"
    std::string_view plural;    // "gliders": "The following gliders could not be matched:"
};

// nameOf gives the unmatched row's name for the warning; prepare, when given, runs once the
// operator agreed and the keys are cleared. False when the operator declines.
bool ReassignOnlineKeys(CDBObject& local, CDBObject& online, bool reassignAll, OnlineKeyTexts texts,
                        const std::function<std::string()>& nameOf, const std::function<void()>& prepare = {});
