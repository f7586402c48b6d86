// A file the process holds (an open database) is opened by its holder alone: the program's own
// opens refuse it, under any of its names, and what SQLite keeps beside it.
#include "file/HeldFiles.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "file/ByteChannel.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "file/Stream.h"
#include "support/TempDir.h"

namespace {

// The system error with which an opening of the path failed, thrown or returned; 0 when it opened.
struct Opener {
    const char* name;
    std::function<int(const std::string&)> open;
};

int FailureOf(const std::function<bool()>& open)
{
    try {
        return open() ? 0 : errno;
    } catch (const FileException& e) {
        return e.SystemError();
    }
}

const Opener kOpeners[] = {
    {"file channel",
     [](const std::string& path) {
         return FileChannel(path.c_str(), FileAccess::Read, FileCreation::OpenExisting).OpenError();
     }},
    {"stream input", [](const std::string& path) { return FailureOf([&] { return Stream().OpenInputFile(path); }); }},
    {"stream output", [](const std::string& path) { return FailureOf([&] { return Stream().OpenOutputFile(path); }); }},
    {"limited input",
     [](const std::string& path) {
         return FailureOf([&] { return Stream().OpenLimitedInput(path, 1 << 20, "Read"); });
     }},
    {"foreign file",
     [](const std::string& path) {
         return FailureOf([&] { return OpenForeignFile(path, 1 << 20, "Read", LinkUse::Follow) != nullptr; });
     }},
    {"replaced contents",
     [](const std::string& path) {
         return FailureOf([&] {
             ReplaceFileContents(path, "replaced");
             return true;
         });
     }},
};

}  // namespace

TEST(HeldFiles, EveryOpenOfTheProgramRefusesAHeldFileAndItsCompanions)
{
    TempDir dir;
    const std::filesystem::path held = dir / "comp.aer";
    for (const char* name : {"comp.aer", "comp.aer-wal", "comp.aer-shm", "comp.aer-journal", "other.aer-wal"})
        WriteFileBytes(dir / name, "contents");
    std::filesystem::create_symlink(held, dir / "link.aer");
    std::filesystem::create_hard_link(held, dir / "hard.aer");
    const std::string refused[] = {"comp.aer",         "comp.aer-wal", "comp.aer-shm",
                                   "comp.aer-journal", "link.aer",     "hard.aer"};
    {
        const HeldFile holding(held);
        for (const Opener& opener : kOpeners) {
            for (const std::string& name : refused)
                EXPECT_EQ(opener.open((dir / name).string()), EBUSY) << opener.name << " " << name;
            // A log beside another file is no business of the holder's.
            EXPECT_EQ(opener.open((dir / "other.aer-wal").string()), 0) << opener.name;
        }
        for (const std::string& name : refused)
            EXPECT_EQ(ReadFileBytes(dir / name), "contents") << name;
    }
    // Let go, the file is anybody's again.
    for (const Opener& opener : kOpeners)
        EXPECT_EQ(opener.open(held.string()), 0) << opener.name;
}
