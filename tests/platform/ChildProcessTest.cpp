#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

ChildLimits SmallLimits()
{
    ChildLimits limits;
    limits.extraMemoryBytes = std::uint64_t{256} << 20;
    limits.cpuTime = std::chrono::seconds(5);
    limits.wallTime = std::chrono::milliseconds(1000);
    limits.outputBytes = std::uint64_t{1} << 20;
    return limits;
}

ChildResult Shell(const std::string& script)
{
    return RunProgram("/bin/sh", {"-c", script}, SmallLimits());
}

TEST(ChildProcess, TellsFinishedFromDiedAndNeverWaitsBeyondItsTime)
{
    const ChildResult finished = Shell("printf 'the copy'");
    EXPECT_EQ(finished.outcome, ChildOutcome::Finished);
    EXPECT_EQ(finished.output, "the copy");

    const struct {
        const char* what;
        const char* script;
        ChildOutcome outcome;
    } deaths[] = {
        {"crash", "printf 'half'; kill -SEGV $$", ChildOutcome::Died},
        {"exit code", "printf 'half'; exit 3", ChildOutcome::Died},
        {"never ends", "exec sleep 60", ChildOutcome::TimedOut},
        {"closes its output and stays", "exec >&-; exec sleep 60", ChildOutcome::TimedOut},
        {"output beyond its limit", "exec cat /dev/zero", ChildOutcome::TooMuchOutput},
    };
    for (const auto& death : deaths) {
        const auto start = std::chrono::steady_clock::now();
        const ChildResult died = Shell(death.script);
        EXPECT_EQ(died.outcome, death.outcome) << death.what;
        EXPECT_TRUE(died.output.empty()) << death.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, SmallLimits().wallTime + 1s) << death.what;
    }

    const ChildResult missing = RunProgram("/nonexistent/reader", {}, SmallLimits());
    EXPECT_EQ(missing.outcome, ChildOutcome::NotStarted);
    EXPECT_NE(missing.message.find("/nonexistent/reader"), std::string::npos) << missing.message;
}

TEST(ChildProcess, TheHelperKeepsWithinItsMemory)
{
    // Ends at its limit with the same exit code in every build: under the sanitizers their
    // allocator ends it, elsewhere the limit's own handler; no exception escapes to be caught.
    // The sanitizers' report of the end takes seconds of processor time of its own, which the
    // time limit must leave it: the memory limit is what is tried here.
    ChildLimits limits = SmallLimits();
    limits.cpuTime = std::chrono::seconds(120);
    EXPECT_EXIT(
        {
            LimitThisProcess(limits);
            for (int i = 0; i < 64; ++i) {
                char* volatile block = new char[16 << 20];
                std::memset(block, 1, 16 << 20);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(kHelperOutOfMemory), "");
}

TEST(ChildProcess, AHelperIsTakenFromBesideTheProgramElseOnlyFromTheBuildThatHoldsIt)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path buildTree = self.parent_path().parent_path();
    EXPECT_EQ(HelperProgram(self.filename().string(), "/build/x"), self);
    // A program run inside the build tree (this test) may take the helper the build made...
    EXPECT_EQ(HelperProgram("aerotally-no-such-helper", buildTree / "x"), buildTree / "x");
    // ...an installed one, outside that tree, never: the helper must be beside it.
    EXPECT_EQ(HelperProgram("aerotally-no-such-helper", "/build/x"), self.parent_path() / "aerotally-no-such-helper");
    EXPECT_EQ(HelperProgram("aerotally-no-such-helper", buildTree.string() + "-other/x"),
              self.parent_path() / "aerotally-no-such-helper");
}

}  // namespace
