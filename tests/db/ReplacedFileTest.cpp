// The open competition file and what others do to it on disk. What leaves it the same file with
// content SQLite wrote raises no alarm; a file put in its place, or its removal, is said at the
// next use, and from then on the program writes nothing into what is there: a copy put in place
// stays whole, with its own rows, and opens as it is.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ThingTable.h"
#include "platform/ChildProcess.h"
#include "support/KilledChild.h"
#include "support/SqliteTool.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReplaced = "was replaced or removed on disk while it was open";

// The rows of the file, as one text.
std::string Rows(Database& db)
{
    return db
        .QueryValue("select group_concat(thiPk || ':' || thiName, ',') from (select * from tblThing order by "
                    "thiPk)")
        ->AsText();
}

// The program's use of the open file as a job and the window make it: a stamp, a transaction
// that writes, reads by other threads.
void UseTheFile(SqliteDatabase& db, int key)
{
    ASSERT_TRUE(db.FileChangeStamp());
    Transaction transaction(db);
    db.Execute("insert into tblThing (thiPk, thiName) values (?, 'ours')", {key});
    transaction.Commit();
    std::thread([&] { db.QueryValue("select count(*) from tblThing"); }).join();
}

// The message of the DBException a step throws; "" when it passed.
template <typename Step> std::string DBErrorOf(Step step)
{
    try {
        step();
    } catch (const DBException& e) {
        return e.what();
    }
    return {};
}

// Rows 1 to 50 named "n<key>", all in the main file: the log checkpointed and emptied.
void FillFiftyInTheMainFile(ThingFile& file)
{
    for (int key = 1; key <= 50; ++key)
        file.Insert(key, "n" + std::to_string(key));
    file.db->Execute("pragma wal_checkpoint(truncate)");
}

struct FileAction {
    const char* name;
    std::function<void(const fs::path& path)> act;
};

class ReplacedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int key = 1; key <= 50; ++key)
            file.Insert(key, "n" + std::to_string(key));
    }
    fs::path Path() const { return file.db->GetPath(); }
    ThingFile file;
};

}  // namespace

// Nothing of these makes the file another one or gives it content SQLite did not write: the
// program goes on using it, and what it wrote is all there after the next open.
TEST_F(ReplacedFile, WhatLeavesTheFileItselfRaisesNoAlarm)
{
    const auto change = [](const fs::path& path) {
        RunSqliteTool(path, "insert into tblThing (thiPk, thiName) select (select min(thiPk) from tblThing) - thiPk, "
                            "'theirs' from tblThing where thiPk between 1 and 40");
    };
    const std::vector<FileAction> actions = {
        {"touch", [](const fs::path& path) { fs::last_write_time(path, fs::file_time_type::clock::now()); }},
        {"chmod to the same mode", [](const fs::path& path) { fs::permissions(path, fs::status(path).permissions()); }},
        {"chown to the same owner",
         [](const fs::path& path) { ASSERT_EQ(::chown(path.c_str(), ::getuid(), ::getgid()), 0); }},
        {"a hard link", [](const fs::path& path) { fs::create_hard_link(path, path.parent_path() / "link.aer"); }},
        {"a copy read elsewhere",
         [](const fs::path& path) {
             fs::create_directories(path.parent_path() / "elsewhere");
             // By another program: a read of the open file by this one would drop its locks.
             RunProgram("/bin/cp", {path.string(), (path.parent_path() / "elsewhere" / "copy.aer").string()},
                        ChildLimits{});
         }},
        {"a passive checkpoint", [](const fs::path& path) { RunSqliteTool(path, "pragma wal_checkpoint(passive)"); }},
        {"a full checkpoint", [](const fs::path& path) { RunSqliteTool(path, "pragma wal_checkpoint(full)"); }},
        {"a restart checkpoint", [](const fs::path& path) { RunSqliteTool(path, "pragma wal_checkpoint(restart)"); }},
        {"a truncate checkpoint", [](const fs::path& path) { RunSqliteTool(path, "pragma wal_checkpoint(truncate)"); }},
        {"a change, then a passive checkpoint",
         [&](const fs::path& path) {
             change(path);
             RunSqliteTool(path, "pragma wal_checkpoint(passive)");
         }},
        {"a change, then a truncate checkpoint",
         [&](const fs::path& path) {
             change(path);
             RunSqliteTool(path, "pragma wal_checkpoint(truncate)");
         }},
        {"a change, then a restart checkpoint",
         [&](const fs::path& path) {
             change(path);
             RunSqliteTool(path, "pragma wal_checkpoint(restart)");
         }},
        {"vacuum", [](const fs::path& path) { RunSqliteTool(path, "vacuum"); }},
        {"a change, then vacuum",
         [&](const fs::path& path) {
             change(path);
             RunSqliteTool(path, "vacuum; pragma wal_checkpoint(truncate)");
         }},
        {"another journal mode asked for",
         [](const fs::path& path) { TrySqliteTool(path, "pragma journal_mode=delete"); }},
    };
    int key = 1000;
    for (const FileAction& action : actions) {
        SCOPED_TRACE(action.name);
        UseTheFile(*file.db, ++key);
        file.db->FileChangeStamp();
        action.act(Path());
        // Looks that read only, as results jobs take them one after another, then a use that
        // writes; an alarm once raised would stay.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(DBErrorOf([&] { file.db->FileChangeStamp(); }), "");
        EXPECT_EQ(DBErrorOf([&] { UseTheFile(*file.db, ++key); }), "");
    }
    const std::string rows = Rows(*file.db);
    file.db.reset();
    SqliteDatabase reopened(file.dir / "comp.aer");
    EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
    EXPECT_EQ(Rows(reopened), rows);
}

// Another version of the file copied over it or moved over it, and the file removed: said at the
// next use, and at every one after; nothing more is written to the file at the path, not even
// at the close, and the log of the content replaced is not read over what is there.
TEST(ReplacedFileOnDisk, AFilePutInItsPlaceIsSaidAndLeftWhole)
{
    struct Replacement {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& other)> act;
        bool leavesAFile;
    };
    const Replacement replacements[] = {
        {"copied over it",
         [](const fs::path& path, const fs::path& other) {
             fs::copy_file(other, path, fs::copy_options::overwrite_existing);
         },
         true},
        {"moved over it", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); }, true},
        {"removed", [](const fs::path& path, const fs::path&) { fs::remove(path); }, false},
    };
    for (const Replacement& replacement : replacements) {
        SCOPED_TRACE(replacement.name);
        ThingFile opened;
        SqliteDatabase& db = *opened.db;
        const fs::path path = db.GetPath();
        FillFiftyInTheMainFile(opened);
        // Another version: a copy made earlier, changed by another program since.
        const fs::path other = opened.dir / "other.aer";
        db.Execute("vacuum into ?", {other.string()});
        RunSqliteTool(other, "update tblThing set thiName='copy' where thiPk<=25; delete from tblThing where thiPk>40");
        const std::string copied = Rows(*std::make_unique<SqliteDatabase>(other));
        // The open file's log holds what the content put in its place lacks.
        UseTheFile(db, 100);
        opened.Insert(101, "later");

        const std::string log = ReadFileBytes(path.string() + "-wal");
        replacement.act(path, other);
        const std::string bytes = replacement.leavesAFile ? ReadFileBytes(path) : "";
        for (int use = 0; use < 2; ++use)
            EXPECT_NE(DBErrorOf([&] { UseTheFile(db, 200 + use); }).find(kReplaced), std::string::npos);
        // The log of the content replaced is kept aside, under the name the message gives.
        const std::string said = DBErrorOf([&] { db.FileChangeStamp(); });
        const size_t keptAs = said.find("kept as ");
        ASSERT_NE(keptAs, std::string::npos) << said;
        const std::string aside = said.substr(keptAs + 8, said.size() - keptAs - 9);
        EXPECT_EQ(ReadFileBytes(aside).substr(0, log.size()), log);
        EXPECT_NE(DBErrorOf([&] { db.Execute("insert into tblThing (thiPk) values (300)"); }).find(kReplaced),
                  std::string::npos);
        opened.db.reset();

        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
        if (!replacement.leavesAFile) {
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        EXPECT_EQ(ReadFileBytes(path), bytes);  // nothing written after
        SqliteDatabase reopened(path);
        EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
        EXPECT_EQ(Rows(reopened), copied);
    }
}

namespace {

// The open file with rows in its log beyond what its main file holds, and another version of it
// beside it, as "other.aer": a copy made earlier, changed by another program since.
struct FileAndAnotherVersion {
    ThingFile opened;
    fs::path path = opened.db->GetPath();
    fs::path other = opened.dir / "other.aer";

    FileAndAnotherVersion()
    {
        SqliteDatabase& db = *opened.db;
        FillFiftyInTheMainFile(opened);
        db.Execute("vacuum into ?", {other.string()});
        RunSqliteTool(other, "update tblThing set thiName='copy' where thiPk<=25; delete from tblThing where thiPk>40");
        UseTheFile(db, 100);
        opened.Insert(101, "later");
    }
};

struct PutInPlace {
    const char* name;
    std::function<void(const fs::path& from, const fs::path& to)> act;
};

// Another program puts a file in place: written over the one there, or moved over it.
const PutInPlace kPutInPlace[] = {
    {"copied over it",
     [](const fs::path& from, const fs::path& to) {
         RunProgram("/bin/cp", {from.string(), to.string()}, ChildLimits{});
     }},
    {"moved over it", [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }},
};

}  // namespace

// An earlier copy of the open file written over it in place, its header's change counter and
// schema cookie the same as the file's now (under WAL the counter hardly moves): said, nothing
// written after, and the copy reopens with its own rows.
TEST(ReplacedFileOnDisk, AnEarlierCopyWithTheSameChangeCounterIsSaid)
{
    ThingFile opened;
    SqliteDatabase& db = *opened.db;
    const fs::path path = db.GetPath();
    const fs::path earlier = opened.dir / "earlier.aer";
    FillFiftyInTheMainFile(opened);
    const std::string copied = Rows(db);
    RunProgram("/bin/cp", {path.string(), earlier.string()}, ChildLimits{});
    {
        Transaction transaction(db);
        for (int key = 51; key <= 450; ++key)
            opened.Insert(key, "later");
        transaction.Commit();
    }
    db.Execute("pragma wal_checkpoint(truncate)");
    ASSERT_EQ(DBErrorOf([&] { db.FileChangeStamp(); }), "");
    // The counter (bytes 24-27) and the cookie (40-43) are the same; the page count (28-31) not.
    const std::string before = ReadFileBytes(earlier);
    const std::string now = ReadFileBytes(path);
    ASSERT_EQ(before.substr(24, 4), now.substr(24, 4));
    ASSERT_EQ(before.substr(40, 4), now.substr(40, 4));
    ASSERT_NE(before.substr(28, 4), now.substr(28, 4));

    RunProgram("/bin/cp", {earlier.string(), path.string()}, ChildLimits{});
    EXPECT_NE(DBErrorOf([&] { db.FileChangeStamp(); }).find(kReplaced), std::string::npos);
    opened.db.reset();
    EXPECT_EQ(ReadFileBytes(path), before);
    SqliteDatabase reopened(path);
    EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
    EXPECT_EQ(Rows(reopened), copied);
}

// The file opened through a symbolic link, another version moved over the file it names: the log
// beside that file is the content replaced's, and the copy reopens with its own rows.
TEST(ReplacedFileOnDisk, AFileOpenedThroughALinkLeavesTheOldLogOut)
{
    FileAndAnotherVersion file;
    const std::string copied = Rows(*std::make_unique<SqliteDatabase>(file.other));
    file.opened.db.reset();
    const fs::path link = file.opened.dir / "link.aer";
    fs::create_symlink(file.path, link);
    {
        SqliteDatabase db(link);
        for (int key = 300; key < 340; ++key)
            db.Execute("insert into tblThing (thiPk, thiName) values (?, 'old')", {key});
        fs::rename(file.other, file.path);
        EXPECT_NE(DBErrorOf([&] { db.CheckFileOnDisk(); }).find(kReplaced), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(file.path.string() + "-wal"));
    SqliteDatabase reopened(file.path);
    EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
    EXPECT_EQ(Rows(reopened), copied);
}

// The open file renamed away and back, as a file manager's rename undone: said while it is away,
// and its commits in the log are all there at the next open.
TEST(ReplacedFileOnDisk, AFileRenamedAwayAndBackKeepsItsCommits)
{
    ThingFile opened;
    SqliteDatabase& db = *opened.db;
    const fs::path path = db.GetPath();
    const fs::path moved = opened.dir / "renamed.aer";
    FillFiftyInTheMainFile(opened);
    for (int key = 51; key <= 60; ++key)
        opened.Insert(key, "in the log");
    const std::string committed = Rows(db);
    fs::rename(path, moved);
    EXPECT_NE(DBErrorOf([&] { db.FileChangeStamp(); }).find(kReplaced), std::string::npos);
    fs::rename(moved, path);
    opened.db.reset();

    SqliteDatabase reopened(path);
    EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
    EXPECT_EQ(Rows(reopened), committed);
}

// A transaction open, nested too, when the file is found replaced still rolls back: the program
// holds no transaction and no lock on what is there.
TEST(ReplacedFileOnDisk, ATransactionOpenWhenTheFileIsReplacedRollsBack)
{
    FileAndAnotherVersion file;
    SqliteDatabase& db = *file.opened.db;
    {
        Transaction outer(db);
        db.Execute("insert into tblThing (thiPk) values (200)");
        Transaction inner(db);
        db.Execute("insert into tblThing (thiPk) values (201)");
        fs::rename(file.other, file.path);
        EXPECT_NE(DBErrorOf([&] { db.CheckFileOnDisk(); }).find(kReplaced), std::string::npos);
        EXPECT_TRUE(db.HoldsWriteLock());
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.HoldsWriteLock());
    EXPECT_NE(DBErrorOf([&] { Transaction again(db); }).find(kReplaced), std::string::npos);
}

// A copy put in place with a log of its own, the log copied or moved beside it: the log stays
// through the close, and the copy reopens with the rows its log holds.
TEST(ReplacedFileOnDisk, ACopyPutInPlaceKeepsItsOwnLog)
{
    for (const PutInPlace& put : kPutInPlace) {
        SCOPED_TRACE(put.name);
        FileAndAnotherVersion file;
        const fs::path copy = file.opened.dir / "copy.aer";
        std::string copied;
        {
            // The copy's log holds rows its main file lacks, as a file open elsewhere has.
            SqliteDatabase other(file.other);
            other.Execute("insert into tblThing (thiPk, thiName) values (500, 'in its log')");
            copied = Rows(other);
            for (const char* part : {"", "-wal"})
                RunProgram("/bin/cp", {file.other.string() + part, copy.string() + part}, ChildLimits{});
        }
        ASSERT_NE(ReadFileBytes(copy.string() + "-wal"), "");

        put.act(copy.string() + "-wal", file.path.string() + "-wal");
        put.act(copy, file.path);
        EXPECT_NE(DBErrorOf([&] { file.opened.db->CheckFileOnDisk(); }).find(kReplaced), std::string::npos);
        file.opened.db.reset();

        EXPECT_TRUE(fs::exists(file.path.string() + "-wal"));
        SqliteDatabase reopened(file.path);
        EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
        EXPECT_EQ(Rows(reopened), copied);
    }
}

// A program killed once it found its file replaced, its log holding rows the copy lacks: the
// next open reads the copy as it is, with no row of the log of the content replaced.
TEST(ReplacedFileOnDisk, AProgramKilledAfterFindingTheFileReplacedLeavesItsLogOut)
{
    for (const PutInPlace& put : kPutInPlace) {
        SCOPED_TRACE(put.name);
        FileAndAnotherVersion file;
        const std::string copied = Rows(*std::make_unique<SqliteDatabase>(file.other));
        file.opened.db.reset();  // the killed program's file, unopened here meanwhile

        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                SqliteDatabase db(file.path);
                for (int key = 300; key < 320; ++key)
                    db.Execute("insert into tblThing (thiPk, thiName) values (?, 'killed')", {key});
                put.act(file.other, file.path);
                try {
                    db.CheckFileOnDisk();
                } catch (const DBException&) {
                    report(1);
                }
                std::this_thread::sleep_for(std::chrono::seconds(60));
            },
            1, 0);
        ASSERT_EQ(steps, std::vector<long>{1});

        SqliteDatabase reopened(file.path);
        EXPECT_EQ(reopened.QueryValue("pragma integrity_check")->AsText(), "ok");
        EXPECT_EQ(Rows(reopened), copied);
    }
}
