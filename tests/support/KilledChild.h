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
// Several children started together, each killed after its own microseconds from their start:
// the answer holds, for each, every step it reported.
std::vector<std::vector<long>>
RunAndKillEach(const std::vector<std::function<void(const std::function<void(long)>& report)>>& works,
               const std::vector<long>& killAfterMicroseconds);
