/*
 * Checks the functions that create, replace and trim files so that a failure leaves either the old
 * content or nothing. The tests work in a temporary folder and look at three things afterwards:
 * the bytes of the target, its mode, and the list of names beside it, which would show a temporary
 * file left over. Failures are provoked for real, through a file size limit, a missing folder or
 * folder permissions.
 */
#include "file/SafeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "file/FileException.h"
#include "support/FileSizeLimit.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& path)
{
    // Zeroed first, so a failed stat reports mode 0 instead of chance bits. The mask 07777 then
    // drops the file type and keeps the permission bits.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The process's umask (read by setting it back).
mode_t CurrentUmask()
{
    // The mask can be read only by setting one, so for a moment it is 0 for the whole process. No
    // other thread should create files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

TEST(SafeFile, NewFilesTakeTheUsualModeAndReplacedOnesKeepTheirs)
{
    TempDir dir;
    const std::string path = (dir / "a.txt").string();
    EXPECT_TRUE(CreateFileContents(path, "one"));
    // With a umask of 022, for example, this is 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(path), 0666 & ~CurrentUmask());
    // An existing file is left alone, and nothing else is left beside it.
    EXPECT_FALSE(CreateFileContents(path, "two"));
    EXPECT_EQ(ReadFileBytes(path), "one");

    // 0640 differs from the 0644 a new file gets under the common umask 022, so the check below
    // can tell a kept mode from a fresh one.
    fs::permissions(path, fs::perms(0640));
    ReplaceFileContents(path, "three");
    EXPECT_EQ(ReadFileBytes(path), "three");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"a.txt"});
}

TEST(SafeFile, AWriteThatFailsMidwayLeavesNothingOfTheNewFile)
{
    TempDir dir;
    const std::string old = (dir / "old.txt").string();
    WriteFileBytes(old, "kept");
    const std::string big(100000, 'x');
    {
        // The limit is far below the 100000 bytes, so the write starts and then fails with EFBIG.
        // The inner block ends the limit before the checks.
        FileSizeLimit limit(4096);
        try {
            CreateFileContents((dir / "new.txt").string(), big);
            // ADD_FAILURE records the failure and goes on; FAIL would leave the test and skip the
            // replace below.
            ADD_FAILURE() << "no exception";
        } catch (const FileException& e) {
            EXPECT_EQ(e.SystemError(), EFBIG);
            EXPECT_NE(e.Message().find("new.txt"), std::string::npos) << e.Message();
        }
        EXPECT_THROW(ReplaceFileContents(old, big), FileException);
    }
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(ReadFileBytes(old), "kept");
}

TEST(SafeFile, TrimToLastLineDropsAnUnfinishedLine)
{
    TempDir dir;
    const std::string longLine(10000, 'B');
    // Only "\n" ends a line; a lone "\r" does not. In "A\r\nB12" it sits at index 2, so the file
    // is cut from 6 bytes to 3. Without any line end nothing remains.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"B12", ""},
        {"A\r\nB12", "A\r\n"},
        {"A\r\nB1\r", "A\r\n"},
        {"A\r\nB\r\n", "A\r\nB\r\n"},
        {"A\n" + longLine, "A\n"},  // the line end lies blocks back
    };
    const std::string path = (dir / "t.igc").string();
    for (const auto& [before, after] : cases) {
        WriteFileBytes(path, before);
        TrimToLastLine(path);
        EXPECT_EQ(ReadFileBytes(path), after) << before.substr(0, 20);
    }
    TrimToLastLine((dir / "missing.igc").string());  // nothing to trim
    EXPECT_FALSE(fs::exists(dir / "missing.igc"));
}

TEST(SafeFile, OnlyTemporariesWhoseWriterHasGoneAreStale)
{
    TempDir dir;
    const std::string target = (dir / "comp.aer").string();
    // Held until the test ends: its writer is still there, so it must not be listed as stale.
    const TemporaryFile live(target);
    WriteFileBytes(dir / ".comp.aer.Ab12Cd", "");      // left by a killed writer
    WriteFileBytes(dir / ".comp.aer.Ab12Cd-wal", "");  // not a temporary itself
    WriteFileBytes(dir / ".comp.aer.toolong7", "");
    WriteFileBytes(dir / ".other.aer.Ab12Cd", "");
    EXPECT_EQ(fs::path(live.Path()).filename().string().substr(0, 10), ".comp.aer.");
    // A temporary is named with a dot, the target's name, a dot and six characters. "Ab12Cd" fits;
    // "Ab12Cd-wal" and "toolong7" are too long, and the other name belongs to another target.
    EXPECT_EQ(StaleTemporariesOf(target), std::vector<std::string>{(dir / ".comp.aer.Ab12Cd").string()});
}

TEST(SafeFile, SyncingTheFolderOfAMissingFolderFailsLoudly)
{
    TempDir dir;
    // Only the folder matters: a.txt need not exist for this to succeed.
    SyncFolderOf((dir / "a.txt").string());
    try {
        SyncFolderOf((dir / "gone" / "a.txt").string());
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write"), std::string::npos) << e.what();
    }
}

TEST(SafeFile, AReplacedFileIsReportedReplacedWhenItsFolderCannotBeSynced)
{
    // A folder its writer may change but not read: the rename succeeds, the folder's sync
    // cannot open it. The write is done, and said so.
    TempDir dir;
    const fs::path folder = dir / "drop";
    fs::create_directory(folder);
    const fs::path target = folder / "a.txt";
    WriteFileBytes(target, "old");
    constexpr uid_t kNobody = 65534;
    // Root passes permission checks whatever the mode, so the refusal can be seen only after
    // switching to an ordinary user.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Run as another user, to whom the test's folder must be open.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    // Write and search without read: names in the folder can be changed, but the folder cannot be
    // opened for reading.
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    // The block runs in a child process, so giving up root does not affect this one. The group
    // goes first, since after setuid there is no right left to change it. Exit code 0 means
    // replaced without an exception, 1 an exception, 2 that the switch of user failed, 3 that the
    // folder was out of reach.
    EXPECT_EXIT(
        {
            if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                std::_Exit(2);
            if (::access(folder.c_str(), W_OK | X_OK) != 0)
                std::_Exit(3);
            try {
                ReplaceFileContents(target.string(), "new");
            } catch (const FileException&) {
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(ReadFileBytes(target), "new");
}
