#pragma once
// Work on untrusted input done by a helper program in a process of its own under limits, so
// that a reader that crashes, runs wild in memory or never ends takes down only its process.
// The helper is started afresh (posix_spawn), never as a fork of this threaded program: a lock
// another thread held at a fork would stay held in the child for good.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ChildLimits {
    // Address space the helper may map beyond what it has once started (the sanitizers'
    // shadow memory in their builds counts against no budget).
    std::uint64_t extraMemoryBytes = std::uint64_t{2} << 30;
    std::chrono::seconds cpuTime{120};
    std::chrono::milliseconds wallTime{std::chrono::minutes(3)};
    // Largest file the helper may write.
    std::uint64_t fileBytes = std::uint64_t{4} << 30;
    // Largest output the caller takes from it.
    std::uint64_t outputBytes = std::uint64_t{2} << 30;
};

enum class ChildOutcome {
    NotStarted,     // no process could be made; the message says why
    Finished,       // the program ended with exit code 0; its output is whole
    Died,           // a crash, a limit or an exit code
    TooMuchOutput,  // it wrote more than its output limit and was killed
    TimedOut,       // it was still running at the wall time and was killed
};

struct ChildResult {
    ChildOutcome outcome = ChildOutcome::Died;
    std::string output;   // the program's standard output, when Finished
    std::string message;  // why it did not start
};

// Starts the program with the arguments (its standard input and error are /dev/null, its
// standard output is read into the result) and waits for it; a program still running at the
// wall time, or writing more than its output limit, is killed. Every path waits no longer than
// the wall time (and the moment a kill takes).
ChildResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const ChildLimits& limits);

// The exit code of a helper that reached its memory limit (a sanitizer's allocator ends it
// with the same code).
inline constexpr int kHelperOutOfMemory = 1;

// In the helper program, first of all: applies the limits on memory, processor time and file
// size to itself, and ends it when the thread that started it goes. An allocation beyond the
// memory limit ends the helper (kHelperOutOfMemory) rather than throwing std::bad_alloc.
void LimitThisProcess(const ChildLimits& limits);

// A helper program of ours: the one beside the running program. Only a program that runs inside
// the folder where the build made the helper (the tests) takes built when none is beside it: an
// installed program never starts a program from a build folder, which may be gone, stale or
// another user's by then. Where none is found, the path beside, whose start then fails.
std::filesystem::path HelperProgram(std::string_view name, const std::filesystem::path& built);
