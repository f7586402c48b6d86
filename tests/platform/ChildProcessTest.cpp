#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

ChildLimits SmallLimits()
{
    ChildLimits limits;
    limits.extraMemoryBytes = std::uint64_t{256} << 20;
    limits.cpuTime = std::chrono::seconds(5);
    limits.wallTime = std::chrono::milliseconds(2000);
    return limits;
}

TEST(ChildProcess, TellsFinishedFromFailedFromDied)
{
    EXPECT_EQ(RunInChild(SmallLimits(), [] {}).outcome, ChildOutcome::Finished);

    const ChildResult failed = RunInChild(SmallLimits(), [] { throw std::runtime_error("table t is broken"); });
    EXPECT_EQ(failed.outcome, ChildOutcome::Failed);
    EXPECT_EQ(failed.message, "table t is broken");

    const struct {
        const char* what;
        std::function<void()> work;
    } deaths[] = {
        {"crash", [] { ::raise(SIGSEGV); }},
        {"exit", [] { ::_exit(3); }},
        {"memory beyond the limit",
         [] {
             std::vector<char*> blocks;
             for (int i = 0; i < 64; ++i) {
                 blocks.push_back(new char[16 << 20]);
                 std::memset(blocks.back(), 1, 16 << 20);
             }
         }},
        {"never ends",
         [] {
             for (;;)
                 ::pause();
         }},
    };
    for (const auto& death : deaths)
        EXPECT_EQ(RunInChild(SmallLimits(), death.work).outcome, ChildOutcome::Died) << death.what;
}

TEST(ChildProcess, TheChildChangesNothingInTheCaller)
{
    int value = 1;
    EXPECT_EQ(RunInChild(SmallLimits(), [&] { value = 2; }).outcome, ChildOutcome::Finished);
    EXPECT_EQ(value, 1);
}

}  // namespace
