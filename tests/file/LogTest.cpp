/*
 * Checks the program log, and with it FileException's messages and the colour functions. Each log
 * test directs the log to a folder of its own with a FolderScope, writes entries and reads
 * aerotally.log back as bytes. Tests that compare whole entries also install a TestClock, since
 * each entry starts with the time; the others search for a part or check lengths. The scopes are
 * locals, so the earlier folder and clock must not be needed until the test ends.
 */
#include <sys/stat.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "file/Colour.h"
#include "file/FileException.h"
#include "file/Log.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

TEST(ProgramLog, PrefixesUtcTimeAndKeepsTextUnchanged)
{
    TempDir dir;
    programlog::FolderScope folder(dir.Path() / "logs");  // created on first use
    TestClock clock(1709647629.25);                       // 5 March 2024 14:07:09 UTC
    ServiceScope<Clock> scope(clock);

    WriteLog("Started ");
    // "Started " had no line end, so this entry continues on the same line, yet still gets its own
    // time. The quarter second of the clock is dropped.
    WriteLog("upload\r\n");
    WriteLogFormat("Pilot %d: %s\r\n", 12, "Bo");

    EXPECT_EQ(ReadFileBytes(dir.Path() / "logs/aerotally.log"),
              "05/03/24 14:07:09 Started 05/03/24 14:07:09 upload\r\n05/03/24 14:07:09 Pilot 12: Bo\r\n");
}

// A question asked under a write hold is a fault that reaches the program's log in every build.
TEST(ProgramLog, AQuestionUnderAWriteHoldIsLogged)
{
    TempDir dir;
    programlog::FolderScope folder(dir.Path());
    ProgramLogFaults faults;
    // Must be in place before the question is asked, as it directs the fault to the program's log.
    const ServiceScope<FaultLog> faultScope(faults);
    const WriteHold hold([] { return true; });
    EXPECT_THROW(Prompt::Fallback().Ask("Replace the pilots?", PromptIcon::Question, PromptButtons::YesNo),
                 std::logic_error);
    // Searches for the text instead of comparing the file, because no TestClock is installed and
    // the time in front varies.
    EXPECT_NE(ReadFileBytes(dir.Path() / "aerotally.log")
                  .find("ERROR: A question was asked inside a write transaction: Replace the pilots?\r\n"),
              std::string::npos);
}

TEST(ProgramLog, DefaultFolderFollowsXdgDataHome)
{
    programlog::FolderScope folder("");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg == nullptr)
        GTEST_SKIP() << "XDG_DATA_HOME not set";
    // Only the path is compared; the test itself writes no entry to that folder.
    EXPECT_EQ(programlog::FilePath(), std::filesystem::path(xdg) / "aerotally" / "aerotally.log");
}

// The log stays open between entries, yet a log removed meanwhile is made anew and a changed
// folder gets the entries that follow.
TEST(ProgramLog, EntriesFollowTheFileAndTheFolder)
{
    TempDir dir;
    TestClock clock(1709647629.25);  // 5 March 2024 14:07:09 UTC
    ServiceScope<Clock> scope(clock);
    {
        programlog::FolderScope folder(dir.Path() / "a");
        WriteLog("one\r\n");
        // Removes the folder along with the log, so the next entry has to make both again. An
        // entry written to the file still held open would vanish with it, and "one" is lost for
        // good.
        std::filesystem::remove_all(dir.Path() / "a");
        WriteLog("two\r\n");
    }
    {
        programlog::FolderScope folder(dir.Path() / "b");
        WriteLog("three\r\n");
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() / "a/aerotally.log"), "05/03/24 14:07:09 two\r\n");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "b/aerotally.log"), "05/03/24 14:07:09 three\r\n");
}

TEST(ProgramLog, ConcurrentEntriesArriveWhole)
{
    TempDir dir;
    programlog::FolderScope folder(dir.Path());
    const std::string body(300, 'x');
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; the body may be shared by
    // reference since all threads are joined before it goes away.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                WriteLogFormat("<%d %s>\r\n", t, body);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string log = ReadFileBytes(dir.Path() / "aerotally.log");
    std::size_t lines = 0;
    for (std::size_t start = 0; start < log.size(); ++lines) {
        const std::size_t end = log.find("\r\n", start);
        // Must stop the test: with npos, end + 2 would wrap round to 1 and the loop would start
        // over.
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(start, end - start);
        // "dd/mm/yy hh:mm:ss <t xxx...>"
        ASSERT_EQ(line.size(), 18 + 3 + body.size() + 1) << line;
        EXPECT_EQ(line.substr(line.size() - body.size() - 1), body + ">");
        start = end + 2;
    }
    // 8 threads with 50 entries each.
    EXPECT_EQ(lines, 400u);
}

TEST(ProgramLog, UnopenableLogIsReportedOnceOnStderr)
{
    TempDir dir;
    // A plain file stands where the folder should be, so neither the folder nor a log inside it
    // can be made.
    WriteFileBytes(dir / "blocker", "not a folder");
    programlog::FolderScope folder(dir / "blocker");
    testing::internal::CaptureStderr();
    WriteLog("first\r\n");
    WriteLog("second\r\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("aerotally.log"), std::string::npos) << err;
    // The first and the last place of the name are the same, so it occurs just once although two
    // entries failed.
    EXPECT_EQ(err.find("aerotally.log"), err.rfind("aerotally.log")) << "reported more than once: " << err;
}

TEST(FileException, ErrorMessageShowsSystemErrorOnlyWhenSet)
{
    EXPECT_EQ(FileException("Header Read failed", 0).GetErrorMessage(), "Error: Header Read failed");
    EXPECT_EQ(FileException("Write failed", 5).GetErrorMessage(), "Error: Write failed (error=5)");
    // Clears what an earlier call may have left, so that no old system error can play a part in
    // the default exception.
    errno = 0;
    EXPECT_EQ(FileException().Message(), "I/O operation failed");
    EXPECT_FALSE(GetErrorText(ENOENT).empty());
}

TEST(Colour, HsvToRgbSectors)
{
    struct Case {
        double h, s, v;
        std::uint32_t rgb;
    };
    // Red is the lowest byte and blue the highest: hue 0 gives 0x0000FF, hue 240 gives 0xFF0000.
    // Hue 360 equals hue 0, a saturation of 0 makes the hue irrelevant (0.5 gives 0x80 in each
    // byte), and a negative hue yields black.
    const Case cases[] = {
        {0, 1, 1, 0x0000FF},    {120, 1, 1, 0x00FF00}, {240, 1, 1, 0xFF0000}, {360, 1, 1, 0x0000FF},
        {30, 0, 0.5, 0x808080}, {60, 1, 1, 0x00FFFF},  {-30, 1, 1, 0},        {-120, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HsvToRgb(c.h, c.s, c.v), c.rgb) << c.h << " " << c.s << " " << c.v;
    EXPECT_EQ(RainbowColour(0, 7), 0x0000FFu);
    // Step 1 of 3 is a third of the circle, the same green that hue 120 gives above.
    EXPECT_EQ(RainbowColour(1, 3), 0x00FF00u);
}
