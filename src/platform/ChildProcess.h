#pragma once
// Work on untrusted input done in a forked child under limits, so that a reader that crashes,
// runs wild in memory or never ends takes down only the child. The child shares nothing with
// the caller after the fork: what it produces must go to a file the caller reads afterwards.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct ChildLimits {
    // Address space the child may map beyond what it inherits (the caller's mappings, and the
    // sanitizers' shadow memory in their builds, count against no budget).
    std::uint64_t extraMemoryBytes = std::uint64_t{2} << 30;
    std::chrono::seconds cpuTime{120};
    std::chrono::milliseconds wallTime{std::chrono::minutes(3)};
    // Largest file the child may write.
    std::uint64_t fileBytes = std::uint64_t{4} << 30;
};

enum class ChildOutcome {
    NotStarted,  // no child could be made; the message says why
    Finished,    // the work returned
    Failed,      // the work threw; the message is its what()
    Died,        // a crash, a limit, the time-out or anything else that ended the child early
};

struct ChildResult {
    ChildOutcome outcome = ChildOutcome::Died;
    std::string message;
};

// Forks, runs work in the child under the limits (its standard output and error go nowhere)
// and waits for it; a child still running at the wall time is killed. Call it with no lock
// held that the work needs: other threads do not follow into the child.
ChildResult RunInChild(const ChildLimits& limits, const std::function<void()>& work);
