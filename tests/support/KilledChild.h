#pragma once
// A forked child that does some work, reports each step it has finished on a pipe, and is
// killed with SIGKILL at a moment of the test's choosing: what a power cut or a crashed
// program leaves, tested against what the child said it had done.
#include <functional>
#include <vector>

// Runs work in a child process and kills it after the given microseconds (or when it ends).
// The work calls report(n) after each finished step; the answer is every n reported before
// the kill, in order. The parent must hold no database connection across the call.
std::vector<long> RunAndKill(const std::function<void(const std::function<void(long)>& report)>& work,
                             long killAfterMicroseconds);
// The same, killed once the child has reported the given number of steps and the further
// microseconds have passed: the work done is bounded by count, however fast the machine.
std::vector<long> RunAndKillAfterSteps(const std::function<void(const std::function<void(long)>& report)>& work,
                                       long steps, long thenMicroseconds);
// When a child of several is killed: microseconds after their common start, or, with steps
// set, microseconds after the child has reported that many steps (a kill certain to fall after
// them, however slow the machine).
struct KillMoment {
    long microseconds = 0;
    long steps = 0;
};
// Several children started together, each killed at its own moment (those that wait for steps
// last): the answer holds, for each, every step it reported.
std::vector<std::vector<long>>
RunAndKillEach(const std::vector<std::function<void(const std::function<void(long)>& report)>>& works,
               const std::vector<KillMoment>& moments);
