/*
 * Checks that moving a file refuses to overwrite another, and that a chain of deletions and moves
 * either takes effect as a whole or leaves the folder as it was. Each test works in its own
 * temporary folder and gives every file a distinct text, so the contents show which file ended up
 * under which name. A chain is undone by an explicit call or by leaving its scope without a
 * commit.
 */
#include "file/FileSteps.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "file/SafeFile.h"
#include "support/FileSizeLimit.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class FileStepsTest : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& text)
    {
        const fs::path path = dir.Path() / name;
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(path) << text;
        return path.string();
    }
    std::string At(const std::string& name) const { return (dir.Path() / name).string(); }

    TempDir dir;
};

TEST_F(FileStepsTest, AMoveNeverReplacesAFile)
{
    const std::string from = Put("a", "new");
    const std::string to = Put("b", "old");
    EXPECT_EQ(MoveNoReplace(from, to), std::errc::file_exists);
    EXPECT_EQ(ReadFileBytes(to), "old");
    EXPECT_EQ(ReadFileBytes(from), "new");
    // The result is an error code, so false means the move succeeded.
    EXPECT_FALSE(MoveNoReplace(from, At("c")));
    EXPECT_EQ(ReadFileBytes(At("c")), "new");
}

TEST_F(FileStepsTest, AFailedStepUndoesTheStepsBeforeIt)
{
    Put("track", "current");
    Put("version", "older");
    Put("taken", "someone else's");
    {
        FileSteps steps;
        EXPECT_TRUE(steps.Delete(At("version")));
        // This move works only because the deletion before it freed the name. Undoing therefore
        // has to run backwards: track gets its file back first, then version its older text.
        EXPECT_TRUE(steps.Move(At("track"), At("version")));
        EXPECT_TRUE(steps.Move(At("missing"), At("anywhere")));  // nothing to move: no step
        EXPECT_FALSE(steps.Move(At("version"), At("taken")));
        // Searching backwards from position 0 tests for a prefix; the system's own wording after
        // the colon is left open.
        EXPECT_EQ(steps.Error().rfind("Cannot move '" + At("version") + "' to '" + At("taken") + "': ", 0), 0u)
            << steps.Error();
        steps.Undo();
    }
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"taken", "track", "version"}));
    EXPECT_EQ(ReadFileBytes(At("track")), "current");
    EXPECT_EQ(ReadFileBytes(At("version")), "older");

    // Committed, a deletion is final; left uncommitted, the steps are undone.
    {
        FileSteps steps;
        EXPECT_TRUE(steps.Delete(At("version")));
        EXPECT_TRUE(steps.Move(At("track"), At("version")));
        steps.Commit();
    }
    {
        FileSteps steps;
        EXPECT_TRUE(steps.Move(At("version"), At("track")));
    }
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"taken", "version"}));
    EXPECT_EQ(ReadFileBytes(At("version")), "current");
}

}  // namespace
