#pragma once
// Where the race bookkeeping of a validation writes its per-fix trace: one CSV line per fix
// examined and two altitude profiles indexed by the remaining distance to goal in metres.
#include <ostream>
#include <span>

struct RaceOutput {
    std::ostream* csv = nullptr;
    std::span<int> profile;
    std::span<int> otherProfile;
};
