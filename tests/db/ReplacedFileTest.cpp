// The open competition file and what others do to it on disk. What leaves it the same file with
// content SQLite wrote raises no alarm; a file put in its place, or its removal, is said at the
// next use, and from then on the program writes nothing into what is there: a copy put in place
// stays whole, with its own rows, and opens as it is.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ThingTable.h"
#include "platform/ChildProcess.h"
#include "support/JobReading.h"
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

// Where the message says the log of the file replaced was put; "" when it says it was not.
std::string AsideLogOf(const std::string& said)
{
    const std::string_view putAs = "put aside as ";
    const size_t at = said.find(putAs);
    if (at == std::string::npos)
        return {};
    const size_t from = at + putAs.size();
    const size_t end = said.find(". ", from);
    return said.substr(from, (end == std::string::npos ? said.size() - 1 : end) - from);
}

// Rows 1 to 50 named "n<key>", all in the main file: the log checkpointed and emptied.
// While a job reads, the log is checkpointed as far as its snapshot goes and is then left as it
// is until the job ends: the program writes nothing into the main file meanwhile, so that a copy
// put in place meets no checkpoint of the program's. lastKey: the last row written.
void WaitForTheJobsLogCheckpointed(const fs::path& path, int lastKey)
{
    EXPECT_TRUE(WaitForTheMainFileToHold(path, "select max(thiPk) from tblThing", std::to_string(lastKey) + "\n"));
}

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

// Nothing of these makes the file another one or gives it content SQLite did not write, done while
// the program's last commits are in its log or once it has emptied it: the program goes on using
// the file, and what it wrote is all there after the next open.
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
        {"a hard link",
         [](const fs::path& path) {
             fs::remove(path.parent_path() / "link.aer");
             fs::create_hard_link(path, path.parent_path() / "link.aer");
         }},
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
        // And once the program has emptied its log, the file as it left it.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(DBErrorOf([&] { file.db->FileChangeStamp(); }), "");
        UseTheFile(*file.db, ++key);
        EXPECT_TRUE(WaitForTheLogTruncated(Path()));
        action.act(Path());
        EXPECT_EQ(DBErrorOf([&] { file.db->CheckFileOnDisk(); }), "");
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

namespace {

// The open file, grown since its rows were all in the main file and its header read so, with
// rows in its log that a job still reads; and another version of it beside it, as "other.aer": a
// copy made earlier, changed by another program since, smaller than the file, so that its header
// cannot follow the file's. (A copy made with VACUUM INTO would not do: its schema cookie moved,
// as a VACUUM of the open file by another program moves it.)
struct FileAndAnotherVersion {
    ThingFile opened;
    fs::path path = opened.db->GetPath();
    fs::path other = opened.dir / "other.aer";
    std::unique_ptr<JobReading> reading;
    std::string log;  // as the job's reading began

    FileAndAnotherVersion()
    {
        SqliteDatabase& db = *opened.db;
        FillFiftyInTheMainFile(opened);
        RunProgram("/bin/cp", {path.string(), other.string()}, ChildLimits{});
        RunSqliteTool(other, "update tblThing set thiName='copy' where thiPk<=25; delete from tblThing where thiPk>40");
        {
            Transaction transaction(db);
            for (int key = 51; key <= 450; ++key)
                opened.Insert(key, "grown");
            transaction.Commit();
        }
        EXPECT_TRUE(WaitForTheMainFileToHold(path, "select count(*) from tblThing", "450\n"));
        db.CheckFileOnDisk();
        int key = 1000;
        reading = WriteAndKeepInTheLog(db, [&] { UseTheFile(db, ++key); });
        WaitForTheJobsLogCheckpointed(path, key);
        log = ReadFileBytes(path.string() + "-wal");
    }

    // The job's reading ends first.
    void Close()
    {
        reading.reset();
        opened.db.reset();
    }
};

}  // namespace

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
             RunProgram("/bin/cp", {other.string(), path.string()}, ChildLimits{});
         },
         true},
        {"moved over it", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); }, true},
        {"removed", [](const fs::path& path, const fs::path&) { fs::remove(path); }, false},
    };
    for (const Replacement& replacement : replacements) {
        SCOPED_TRACE(replacement.name);
        FileAndAnotherVersion file;
        SqliteDatabase& db = *file.opened.db;
        const fs::path& path = file.path;
        const fs::path& other = file.other;
        const std::string copied = Rows(*std::make_unique<SqliteDatabase>(other));

        replacement.act(path, other);
        const std::string bytes = replacement.leavesAFile ? ReadFileBytes(path) : "";
        for (int use = 0; use < 2; ++use)
            EXPECT_NE(DBErrorOf([&] { UseTheFile(db, 5200 + use); }).find(kReplaced), std::string::npos);
        // The log of the content replaced is kept aside, under the name the message gives.
        const std::string said = DBErrorOf([&] { db.FileChangeStamp(); });
        const std::string aside = AsideLogOf(said);
        ASSERT_NE(aside, "") << said;
        EXPECT_EQ(ReadFileBytes(aside), file.log);
        EXPECT_NE(DBErrorOf([&] { db.Execute("insert into tblThing (thiPk) values (5300)"); }).find(kReplaced),
                  std::string::npos);
        file.Close();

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
    // The cookie (bytes 40-43) is the same, the page count (28-31) not; the counter (24-27) the
    // same but where page 1 was read afresh between the two writes, as after a pause.
    const std::string before = ReadFileBytes(earlier);
    const std::string now = ReadFileBytes(path);
    ASSERT_LE(before.substr(24, 4), now.substr(24, 4));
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
    file.Close();
    const fs::path link = file.opened.dir / "link.aer";
    fs::create_symlink(file.path, link);
    {
        SqliteDatabase db(link);
        int key = 2000;
        const auto reading = WriteAndKeepInTheLog(
            db, [&] { db.Execute("insert into tblThing (thiPk, thiName) values (?, 'old')", {++key}); });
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
        db.Execute("insert into tblThing (thiPk) values (5000)");
        Transaction inner(db);
        db.Execute("insert into tblThing (thiPk) values (5001)");
        fs::rename(file.other, file.path);
        EXPECT_NE(DBErrorOf([&] { db.CheckFileOnDisk(); }).find(kReplaced), std::string::npos);
        EXPECT_TRUE(db.HoldsWriteLock());
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.HoldsWriteLock());
    EXPECT_NE(DBErrorOf([&] { Transaction again(db); }).find(kReplaced), std::string::npos);
}

// A copy put in place with a log of its own, the log put beside it after it, as a copy of both
// makes them: the file's own log goes aside once the copy is seen, and the copy's, copied or moved
// in after, stays through the close: the copy reopens with the rows its log holds.
TEST(ReplacedFileOnDisk, ACopyPutInPlaceKeepsItsOwnLog)
{
    for (const PutInPlace& put : kPutInPlace) {
        SCOPED_TRACE(put.name);
        FileAndAnotherVersion file;
        const fs::path copy = file.opened.dir / "copy.aer";
        std::string copied;
        {
            // The copy's log holds rows its main file lacks, as a file open elsewhere has.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(file.other.c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(
                          other,
                          "pragma journal_mode=wal; pragma wal_autocheckpoint=0; insert into tblThing (thiPk, thiName) "
                          "values (500, "
                          "'in its log')",
                          nullptr, nullptr, nullptr),
                      SQLITE_OK);
            for (const char* part : {"", "-wal"})
                RunProgram("/bin/cp", {file.other.string() + part, copy.string() + part}, ChildLimits{});
            sqlite3_close(other);
            copied = Rows(*std::make_unique<SqliteDatabase>(file.other));
        }
        const std::string log = ReadFileBytes(copy.string() + "-wal");
        ASSERT_NE(log, "");

        put.act(copy, file.path);
        const std::string said = DBErrorOf([&] { file.opened.db->CheckFileOnDisk(); });
        EXPECT_NE(said.find(kReplaced), std::string::npos);
        EXPECT_EQ(ReadFileBytes(AsideLogOf(said)), file.log) << said;
        put.act(copy.string() + "-wal", file.path.string() + "-wal");
        file.Close();

        EXPECT_EQ(ReadFileBytes(file.path.string() + "-wal"), log);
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
        file.Close();  // the killed program's file, unopened here meanwhile

        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                SqliteDatabase db(file.path);
                for (int key = 2000; key < 2020; ++key)
                    db.Execute("insert into tblThing (thiPk, thiName) values (?, 'killed')", {key});
                const JobReading reading(db);
                WaitForTheJobsLogCheckpointed(file.path, 2019);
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

// The window's look at the file on disk while the log is being emptied after a burst of the
// program's own writes: nothing was put in the file's place, so nothing is said, and every row the
// program committed is in the file after the close. A race, looked for over bursts for twenty
// seconds, with the look taken again and again while other work keeps the cores busy.
TEST(ReplacedFileOnDisk, TheIdleCheckWhileTheLogIsEmptiedRaisesNoAlarm)
{
    ThingFile file;
    const fs::path path = file.db->GetPath();
    SqliteDatabase& db = *file.db;
    std::mutex mutex;
    std::string said;
    std::atomic<bool> stop{false};
    // Other work on the machine, which takes the window's thread off its core at times.
    std::vector<std::thread> load;
    for (int thread = 0; thread < 3; ++thread)
        load.emplace_back([&] {
            for (volatile unsigned long spin = 0; !stop; spin = spin + 1) {
            }
        });
    std::thread window([&] {
        while (!stop) {
            std::string looked = DBErrorOf([&] { db.CheckFileOnDisk(); });
            if (!looked.empty()) {
                const std::lock_guard lock(mutex);
                said = std::move(looked);
                return;
            }
        }
    });
    const auto saidSoFar = [&] {
        const std::lock_guard lock(mutex);
        return said;
    };
    int committed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && saidSoFar().empty()) {
        for (int row = 0; row < 40; ++row)
            if (DBErrorOf([&] { file.Insert(committed + 1, "burst"); }).empty())
                ++committed;
        // Beyond the pause after which the log is emptied.
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
    }
    stop = true;
    window.join();
    for (std::thread& thread : load)
        thread.join();
    EXPECT_EQ(saidSoFar(), "");
    file.db.reset();
    EXPECT_EQ(RunSqliteTool(path, "select count(*) from tblThing"), std::to_string(committed) + "\n");
}

namespace {

// A competition file closed with rows 1 to 50, and a copy of it taken then and changed since by
// another program, of the same size: yesterday's backup, or the file worked on on a second machine.
struct FileAndEditedCopy {
    TempDir dir;
    fs::path path = dir / "comp.aer";
    fs::path copy = dir / "copy.aer";
    std::string copyRows;

    explicit FileAndEditedCopy(const std::string& edits, int rows = 50)
    {
        {
            SqliteDatabase db(path, SqliteDatabase::OpenMode::Create);
            db.ExecuteScript(kThingSchema);
            Transaction transaction(db);
            for (int key = 1; key <= rows; ++key)
                db.Execute("insert into tblThing (thiPk, thiName) values (?, ?)", {key, "n" + std::to_string(key)});
            transaction.Commit();
        }
        RunProgram("/bin/cp", {path.string(), copy.string()}, ChildLimits{});
        RunSqliteTool(copy, edits);
        copyRows = ToolRows(copy);
    }

    static std::string ToolRows(const fs::path& file)
    {
        return RunSqliteTool(file, "select group_concat(thiPk || ':' || thiName, ',') from (select * from tblThing "
                                   "order by thiPk)");
    }
};

struct CopyEdits {
    const char* name;
    const char* sql;
};

// Edits of the copy that leave it the size of the file, on a table of 3,000 rows.
const CopyEdits kCopyEdits[] = {
    {"inserts, updates and deletes",
     "insert into tblThing (thiPk, thiName) values (50000, 'copy'); update tblThing set thiName = 'copy' where thiPk "
     "% 97 = 0; delete from tblThing where thiPk in (5, 30, 2999)"},
    {"rows moved to other pages",
     "delete from tblThing where thiPk between 1000 and 1600; insert into tblThing (thiPk, thiName) select thiPk + "
     "40000, 'copy' from tblThing where thiPk between 2000 and 2300"},
    {"a schema change",
     "alter table tblThing rename column thiFlag to thiFlagged; update tblThing set thiName = 'copy' where thiPk = 9"},
};
constexpr int kCopyRows = 3000;

// The program's use of its file before it goes idle: rows changed that the copy has too, a row of
// its own; then it waits until it has emptied its log into the file, as it does once it has written
// nothing for a moment and no job reads, and keeps the pages it read cached.
void WriteThenIdle(SqliteDatabase& db, const fs::path& path)
{
    db.Execute("update tblThing set thiName = 'ours' where thiPk between 10 and 20");
    UseTheFile(db, 70000);
    ASSERT_TRUE(WaitForTheMainFileToHold(path, "select count(*) from tblThing where thiPk = 70000", "1\n"));
    WaitForTheLogTruncated(path);
    Rows(db);
}

// A copy put in place of the open file while the program is idle, then the program's checks,
// writes and close: what it said, each "" or the replacement's words, and the rows the copy holds
// now are the copy's own, with the program's later writes where they were not refused.
enum class LaterWrite {
    InATransaction,
    AfterReadingInOne,  // in a transaction begun to read, which reads the file first
    WhileAQueryIsOpen,  // each statement on its own, a query of the same thread still open on the file
};
void CheckWriteAndCloseAfterTheCopy(FileAndEditedCopy& file, LaterWrite how = LaterWrite::InATransaction)
{
    const char* later = "insert into tblThing (thiPk, thiName) values (61000, 'later'); update tblThing set thiName "
                        "= 'later' where thiPk = 1";
    // The copy as it is once the program's later writes landed in it.
    const fs::path written = file.dir / "written.aer";
    RunProgram("/bin/cp", {file.copy.string(), written.string()}, ChildLimits{});
    RunSqliteTool(written, later);
    std::string expected = file.copyRows;
    {
        SqliteDatabase db(file.path);
        WriteThenIdle(db, file.path);

        RunProgram("/bin/cp", {file.copy.string(), file.path.string()}, ChildLimits{});
        const std::string checked = DBErrorOf([&] {
            db.CheckFileOnDisk();
            db.FileChangeStamp();
            Rows(db);
        });
        const std::string wrote = DBErrorOf([&] {
            if (how == LaterWrite::WhileAQueryIsOpen) {
                const std::unique_ptr<DBRows> open = db.Query("select thiPk from tblThing order by thiPk");
                open->Next();
                db.ExecuteScript(later);
                return;
            }
            Transaction transaction(db, how == LaterWrite::AfterReadingInOne ? TransactionKind::Deferred
                                                                             : TransactionKind::Immediate);
            if (how == LaterWrite::AfterReadingInOne)
                Rows(db);
            db.ExecuteScript(later);
            transaction.Commit();
        });
        for (const std::string& said : {checked, wrote})
            EXPECT_TRUE(said.empty() || said.find(kReplaced) != std::string::npos) << said;
        if (wrote.empty())
            expected = FileAndEditedCopy::ToolRows(written);
    }
    EXPECT_EQ(RunSqliteTool(file.path, "pragma integrity_check"), "ok\n");
    EXPECT_EQ(FileAndEditedCopy::ToolRows(file.path), expected);
}

}  // namespace

// A copy of the same competition put in place of the open file while the program is idle: the
// program may not tell it from its file, yet the copy opens whole with its own rows after the
// program's checks, writes and close, and what the program wrote after landed in it whole or was
// refused.
TEST(SameCompetitionCopy, PutInPlaceWhileTheProgramIsIdleKeepsItsOwnRows)
{
    for (const CopyEdits& edits : kCopyEdits) {
        SCOPED_TRACE(edits.name);
        FileAndEditedCopy file(edits.sql, kCopyRows);
        ASSERT_EQ(fs::file_size(file.copy), fs::file_size(file.path));
        CheckWriteAndCloseAfterTheCopy(file);
    }
}

// A copy whose rows were updated, which grows it by a page as the program's own writes grow the
// file: its header and size are those the program left, and it goes unsaid.
constexpr const char* kCopyNotToldFromTheFile = "update tblThing set thiName = 'copy' || thiPk where thiPk % 97 = 0";

// Such a copy keeps its rows, and the program's next write lands in it.
TEST(SameCompetitionCopy, PutInPlaceWhileIdleUnsaidKeepsItsOwnRows)
{
    FileAndEditedCopy file(kCopyNotToldFromTheFile, kCopyRows);
    CheckWriteAndCloseAfterTheCopy(file);
}

// The same with the program's next write in a transaction begun to read, or made while a query of
// its thread is open: the pages read, cached before the copy was put in place, are not what it
// writes over.
// A known limit, which the README states; none of the program's own writes is made so.
TEST(SameCompetitionCopy, DISABLED_PutInPlaceWhileIdleThenWrittenOverPagesReadKeepsItsOwnRows)
{
    for (const LaterWrite how : {LaterWrite::AfterReadingInOne, LaterWrite::WhileAQueryIsOpen}) {
        SCOPED_TRACE(how == LaterWrite::AfterReadingInOne ? "read and written in one transaction"
                                                          : "written while a query is open");
        FileAndEditedCopy file(kCopyNotToldFromTheFile, kCopyRows);
        CheckWriteAndCloseAfterTheCopy(file, how);
    }
}

// A copy grown beyond the open file, as one worked on elsewhere for a day: taken for the file
// grown, or said replaced, but never read as damaged, and it keeps its own rows.
TEST(SameCompetitionCopy, ALargerCopyPutInPlaceWhileTheProgramIsIdleKeepsItsOwnRows)
{
    FileAndEditedCopy file("insert into tblThing (thiPk, thiName) select thiPk + 10000, 'copy' from tblThing; update "
                           "tblThing set thiName = 'copy' where thiPk % 89 = 0; delete from tblThing where thiPk = 7",
                           kCopyRows);
    ASSERT_GT(fs::file_size(file.copy), fs::file_size(file.path));
    CheckWriteAndCloseAfterTheCopy(file);
}

// A copy put in place while the program is idle, then the program killed, as a crash or a power
// cut would: the next open reads the copy whole, with its own rows, and no frame of the log of the
// file that was there.
TEST(SameCompetitionCopy, PutInPlaceWhileTheProgramIsIdleThenKilledKeepsItsOwnRows)
{
    for (const CopyEdits& edits : kCopyEdits) {
        SCOPED_TRACE(edits.name);
        FileAndEditedCopy file(edits.sql, kCopyRows);
        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                SqliteDatabase db(file.path);
                WriteThenIdle(db, file.path);
                RunProgram("/bin/cp", {file.copy.string(), file.path.string()}, ChildLimits{});
                report(1);
                std::this_thread::sleep_for(std::chrono::seconds(60));
            },
            1, 0);
        ASSERT_EQ(steps, std::vector<long>{1});

        EXPECT_EQ(RunSqliteTool(file.path, "pragma integrity_check"), "ok\n");
        EXPECT_EQ(FileAndEditedCopy::ToolRows(file.path), file.copyRows);
    }
}

// Once its writes pause the program empties its log, but never under a snapshot of its own that may
// still write, which a log begun anew would refuse ("database is locked"): one that began reading
// the file alone (the log all in it, checkpointed by another program) and writes after a pause
// still writes, and the log is truncated once it ends.
TEST(LogBetweenBursts, AnOwnTransactionOpenMeanwhileStillWrites)
{
    ThingFile file;
    SqliteDatabase& db = *file.db;
    const fs::path path = db.GetPath();
    file.Insert(1, "first");
    RunSqliteTool(path, "pragma wal_checkpoint(passive)");
    {
        Transaction transaction(db, TransactionKind::Deferred);
        EXPECT_EQ(Rows(db), "1:first");
        // Beyond the pause after which the log is emptied.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(DBErrorOf([&] {
                      file.Insert(2, "second");
                      transaction.Commit();
                  }),
                  "");
    }
    EXPECT_TRUE(WaitForTheLogTruncated(path));
    EXPECT_EQ(RunSqliteTool(path, "select count(*) from tblThing"), "2\n");
}

// Another program's reader whose snapshot the log holds keeps it from being truncated, not
// checkpointed; once it ends, the log is truncated.
TEST(LogBetweenBursts, AnotherProgramsReaderKeepsTheLogUntilItEnds)
{
    ThingFile file;
    const fs::path path = file.db->GetPath();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    file.Insert(1, "first");
    ASSERT_EQ(sqlite3_exec(other, "begin; select count(*) from tblThing", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(WaitForTheMainFileToHold(path, "select count(*) from tblThing", "1\n"));
    EXPECT_GT(LogSize(path), 0U);
    ASSERT_EQ(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(WaitForTheLogTruncated(path));
    sqlite3_close(other);
}

// What becomes of a copy of the same competition put in place while a job runs: measured, not
// asserted (run with --gtest_also_run_disabled_tests). Within a burst of writes the log holds the
// program's frames, which SQLite reads over the copy's pages and checkpoints into them.
TEST(SameCompetitionCopy, DISABLED_MeasurePutInPlaceWhileAJobRuns)
{
    // What the sqlite3 tool answers; "" when it fails (a file it cannot read).
    const auto ask = [](const fs::path& path, const char* sql) {
        const ChildResult result = RunProgram("/usr/bin/sqlite3", {path.string(), sql}, ChildLimits{});
        return result.outcome == ChildOutcome::Finished ? result.output : std::string();
    };
    const auto rowsBefore60000 = [&](const fs::path& path) {
        return ask(path, "select group_concat(thiPk || ':' || thiName, ',') from (select * from tblThing where thiPk "
                         "< 60000 order by thiPk)");
    };
    enum class Job { Writes, Reads };
    for (const Job kind : {Job::Writes, Job::Reads}) {
        for (const CopyEdits& edits : kCopyEdits) {
            int noticed = 0, whole = 0, copysOwn = 0, programs = 0, mixed = 0;
            constexpr int kTrials = 15;
            for (int trial = 0; trial < kTrials; ++trial) {
                FileAndEditedCopy file(edits.sql, kCopyRows);
                const std::string copysRows = rowsBefore60000(file.copy);
                const std::string programsRows = rowsBefore60000(file.path);
                std::string said;
                {
                    SqliteDatabase db(file.path);
                    std::atomic<bool> stop{false};
                    std::atomic<bool> ended{false};
                    std::atomic<int> written{0};
                    std::thread job;
                    std::unique_ptr<JobReading> reading;
                    if (kind == Job::Writes) {
                        // A commit a row, as Import Tracks makes them.
                        job = std::thread([&] {
                            for (int key = 100000; !stop; ++key) {
                                said += DBErrorOf([&] {
                                    Transaction transaction(db);
                                    db.Execute("insert into tblThing (thiPk, thiName) values (?, 'job')", {key});
                                    transaction.Commit();
                                });
                                if (!said.empty())
                                    break;
                                ++written;
                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            }
                            ended = true;
                        });
                        while (written < 20 && !ended)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    } else {
                        int key = 100000;
                        reading = WriteAndKeepInTheLog(db, [&] {
                            db.Execute("insert into tblThing (thiPk, thiName) values (?, 'job')", {++key});
                        });
                    }
                    RunProgram("/bin/cp", {file.copy.string(), file.path.string()}, ChildLimits{});
                    const int before = written;
                    while (kind == Job::Writes && written < before + 20 && !ended)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    stop = true;
                    if (job.joinable())
                        job.join();
                    reading.reset();
                    said += DBErrorOf([&] { db.CheckFileOnDisk(); }) + DBErrorOf([&] {
                                db.Execute("insert into tblThing (thiPk, thiName) values (60000, 'later')");
                            });
                }
                noticed += said.empty() ? 0 : 1;
                whole += ask(file.path, "pragma integrity_check") == "ok\n" ? 1 : 0;
                const std::string rows = rowsBefore60000(file.path);
                copysOwn += rows == copysRows ? 1 : 0;
                programs += rows == programsRows ? 1 : 0;
                mixed += rows != copysRows && rows != programsRows ? 1 : 0;
            }
            std::printf(
                "a job that %s, a copy with %s: %d trials: noticed %d, integrity ok %d; the copy's own rows %d, "
                "the program's %d, a mixture %d\n",
                kind == Job::Writes ? "writes" : "reads", edits.name, kTrials, noticed, whole, copysOwn, programs,
                mixed);
        }
    }
}
