#include <thread>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Mutex.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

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
