#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Mutex.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"
#include "support/TraceCapture.h"

TEST(Prompt, ScriptedPromptRecordsAndAnswers)
{
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(AskYesNo("Delete?"));
    EXPECT_FALSE(AskYesNo("Again?"));  // script used up: the default for a question is No
    EXPECT_EQ(ShowMessage("Done", PromptIcon::Information), PromptAnswer::Ok);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Delete?", "Again?", "Done"}));
}

// A question asked under this thread's write hold would keep every other writer waiting on the
// user, and no answer to it is harmless for every question: it is never shown nor answered, but
// throws an error that names it (failing the transaction) and is a logged error. A plain
// message, and a question once the hold has ended, are shown and no error. The error is the
// innermost standing hold's own; an inner hold that has ended gives way to the outer one.
TEST(Prompt, AQuestionUnderAWriteHoldFailsNamingTheQuestion)
{
    struct HolderError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    class CountingPrompt : public Prompt {
    public:
        int presented = 0;

    protected:
        PromptAnswer Present(std::string_view, PromptIcon, PromptButtons) override
        {
            ++presented;
            return PromptAnswer::Yes;
        }
    } prompt;
    const TraceCapture trace;
    bool held = true;
    const WriteHold hold([&] { return held; }, [](const std::string& message) { throw HolderError(message); });
    const WriteHold ended([] { return false; }, [](const std::string& message) { throw std::domain_error(message); });
    EXPECT_EQ(prompt.Ask("Scored.", PromptIcon::Information, PromptButtons::Ok), PromptAnswer::Yes);
    held = false;
    EXPECT_EQ(prompt.Ask("Replace the pilots?", PromptIcon::Question, PromptButtons::YesNo), PromptAnswer::Yes);
    EXPECT_EQ(prompt.presented, 2);
    EXPECT_FALSE(trace.Contains("ERROR"));

    held = true;
    const struct {
        PromptButtons buttons;
        const char* question;
    } cases[] = {
        {PromptButtons::YesNo, "Replace the pilots?"},
        {PromptButtons::YesNoCancel, "Merge the comments?"},
        {PromptButtons::YesNoDefaultNo, "Delete the flights?"},
        {PromptButtons::YesNoCancelDefaultNo, "Replace the airspace?"},
        {PromptButtons::OkCancel, "Reset the instrument?"},
        {PromptButtons::OkCancelDefaultCancel, "Delete the task?"},
    };
    for (const auto& c : cases) {
        const std::string error = std::string(Prompt::kQuestionUnderWriteHold) + c.question;
        try {
            prompt.Ask(c.question, PromptIcon::Question, c.buttons);
            ADD_FAILURE() << "answered: " << c.question;
        } catch (const HolderError& e) {
            EXPECT_EQ(e.what(), error);
        }
        EXPECT_TRUE(trace.Contains("ERROR: " + error)) << c.question;
    }
    EXPECT_EQ(prompt.presented, 2);
}

TEST(Profile, MemoryProfileReadsBackWithDefaults)
{
    MemoryProfile profile;
    EXPECT_EQ(profile.GetInt("Basic", "Admin", 3), 3);
    profile.WriteInt("Basic", "Admin", 5);
    profile.WriteString("FTP", "Host", "example");
    EXPECT_EQ(profile.GetInt("Basic", "Admin", 3), 5);
    EXPECT_EQ(profile.GetString("FTP", "Host"), "example");
    profile.Remove("FTP", "Host");
    EXPECT_EQ(profile.GetString("FTP", "Host", "none"), "none");
}

TEST(Clock, TestClockMovesOnlyWhenTold)
{
    TestClock clock(1000.0);
    ServiceScope<Clock> scope(clock);
    CurrentClock().Sleep(60.0);
    EXPECT_DOUBLE_EQ(GetTimeNow(), 1060.0);
    EXPECT_DOUBLE_EQ(clock.Steady(), 60.0);
}

TEST(MainWindowLink, QueueKeepsOrderAcrossThreads)
{
    QueueLink link;
    std::thread worker([&] {
        link.PostStatusText("Downloading");
        link.PostWorkerFinished("Download 1");
    });
    worker.join();
    auto first = link.Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<QueueLink::StatusText>(*first).text, "Downloading");
    EXPECT_EQ(std::get<QueueLink::WorkerFinished>(*link.Take()).worker, "Download 1");
    EXPECT_FALSE(link.Take());
}

TEST(Mutex, ReentrantForOwnerAndTimedForOthers)
{
    CMutex mutex;
    CSingleLock outer(&mutex, true);
    CSingleLock inner(&mutex);
    EXPECT_TRUE(inner.Lock(0));  // re-entrant
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = mutex.Lock(5); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

TEST(Trace, SinkCapturesFormattedLines)
{
    std::string captured;
    auto previous = trace::SetSink([&](std::string_view line) { captured += line; });
    Trace("DoDeferred (%d)\r\n", 2);
    trace::SetSink(previous);
    EXPECT_EQ(captured, "DoDeferred (2)\r\n");
}
