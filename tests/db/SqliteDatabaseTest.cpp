#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ThingTable.h"
#include "aerotally/db/SqlDialect.h"
#include "file/Stream.h"
#include "platform/Mutex.h"
#include "platform/Text.h"
#include "support/ErrorOf.h"
#include "support/SqliteTool.h"

TEST(SqliteDatabase, ConnectionSettings)
{
    ThingFile file;
    Database& db = *file.db;
    EXPECT_EQ(db.QueryValue("pragma journal_mode")->AsText(), "wal");
    EXPECT_EQ(db.QueryValue("pragma foreign_keys")->AsInt(), 1);
    // A competition of many tasks stays in the page cache: 64 MB, given negative in KiB.
    EXPECT_LE(db.QueryValue("pragma cache_size")->AsInt(), -65536);
    // A double-quoted word is a name, never a text literal.
    EXPECT_THROW(db.QueryValue("select \"not a column\""), DBException);
    // Another thread gets a connection of its own, set up alike.
    std::thread([&] {
        EXPECT_EQ(db.QueryValue("pragma foreign_keys")->AsInt(), 1);
        EXPECT_THROW(db.QueryValue("select \"x\""), DBException);
    }).join();
}

TEST(SqliteDatabase, ForeignKeysAreEnforced)
{
    ThingFile file;
    file.db->ExecuteScript("create table p (id integer primary key);"
                           "create table c (id integer, pid integer references p(id) on delete cascade);"
                           "insert into p values (1); insert into c values (10, 1);");
    EXPECT_THROW(file.db->Execute("insert into c values (11, 2)"), DBException);
    file.db->Execute("delete from p where id=1");
    EXPECT_EQ(file.db->QueryValue("select count(*) from c")->AsInt(), 0);
}

TEST(SqliteDatabase, OpenErrorsCarryTheDatabaseMessage)
{
    TempDir dir;
    WriteFileBytes(dir / "junk.aer", std::string(4096, 'x'));
    try {
        SqliteDatabase db(dir / "junk.aer");
        FAIL();
    } catch (const DBException& e) {
        EXPECT_EQ(std::string(e.what()), "file is not a database");
    }
    EXPECT_THROW(SqliteDatabase(dir / "missing.aer"), DBException);  // no file made without Create
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.aer"));
}

TEST(SqliteDatabase, StatementsAreCheckedBeforeTheyRun)
{
    ThingFile file;
    Database& db = *file.db;
    EXPECT_THROW(db.Execute("delete from tblThing; drop table tblThing"), DBException);
    EXPECT_TRUE(db.HasTable("tblThing"));
    EXPECT_TRUE(db.HasTable("QRYTHING"));
    EXPECT_FALSE(db.IsTable("qryThing"));
    EXPECT_THROW(db.Execute("insert into tblThing (thiPk) values (?)", {}), DBException);
    EXPECT_THROW(db.Execute("insert into tblThing (thiPk) values (?)", {1, 2}), DBException);
    EXPECT_EQ(db.Execute("insert into tblThing (thiPk) values (?);", {1}), 1);
}

TEST(SqliteDatabase, NestedTransactionsRollBackOnlyTheirOwnPart)
{
    ThingFile file;
    Database& db = *file.db;
    {
        Transaction outer(db);
        db.Execute("insert into tblThing (thiPk) values (1)");
        {
            Transaction inner(db);
            db.Execute("insert into tblThing (thiPk) values (2)");
        }  // rolled back
        {
            Transaction inner(db);
            db.Execute("insert into tblThing (thiPk) values (3)");
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_EQ(db.QueryValue("select group_concat(thiPk) from tblThing")->AsText(), "1,3");
    {
        Transaction abandoned(db);
        db.Execute("delete from tblThing");
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.QueryValue("select count(*) from tblThing")->AsInt(), 2);
}

// A transaction begun within the caller's own (a BEGIN or SAVEPOINT statement) is a savepoint
// of it: its commit leaves the caller's open, its rollback undoes its own part only.
TEST(SqliteDatabase, TransactionsNestInTheCallersOwn)
{
    for (const char* begin : {"begin", "savepoint mine"}) {
        SCOPED_TRACE(begin);
        ThingFile file;
        Database& db = *file.db;
        db.Execute(begin);
        db.Execute("insert into tblThing (thiPk) values (1)");
        {
            Transaction kept(db);
            db.Execute("insert into tblThing (thiPk) values (2)");
            kept.Commit();
        }
        {
            Transaction undone(db);
            db.Execute("insert into tblThing (thiPk) values (3)");
        }
        EXPECT_TRUE(db.InTransaction());
        EXPECT_EQ(db.QueryValue("select group_concat(thiPk) from tblThing")->AsText(), "1,2");
        db.Execute("rollback");
        EXPECT_EQ(db.QueryValue("select count(*) from tblThing")->AsInt(), 0);
    }
}

TEST(SqliteDatabase, EveryEndOfATransactionChangesItsId)
{
    ThingFile file;
    Database& db = *file.db;
    EXPECT_FALSE(db.TransactionId());
    std::set<long long> ids;
    const auto take = [&] {
        const std::optional<long long> id = db.TransactionId();
        EXPECT_TRUE(id);
        return id && ids.insert(*id).second;
    };
    {
        Transaction outer(db);
        EXPECT_TRUE(take());
        db.Execute("insert into tblThing (thiPk) values (1)");
        {
            Transaction inner(db);
            db.Execute("insert into tblThing (thiPk) values (2)");
            inner.Commit();
        }
        EXPECT_FALSE(take());  // a savepoint released is still the same transaction
        {
            Transaction inner(db);
            db.Execute("insert into tblThing (thiPk) values (3)");
        }
        EXPECT_TRUE(take());
        outer.Commit();
    }
    {
        Transaction rolledBack(db);
        EXPECT_TRUE(take());
        db.Execute("insert into tblThing (thiPk) values (4)");
    }
    Transaction last(db);
    EXPECT_TRUE(take());
    // Texts bound for one statement may be temporaries.
    EXPECT_EQ(db.Execute("update tblThing set thiName=? where thiPk=?", {std::string(40, 'n').substr(0, 20), 1}), 1);
    last.Commit();
    EXPECT_EQ(db.QueryValue("select thiName from tblThing where thiPk=1")->AsText(), std::string(20, 'n'));
}

// Another program's checkpoint that begins the log anew (sqlite3's "pragma wal_checkpoint(TRUNCATE)",
// a backup or maintenance tool) within a scoring run changes no row, yet the run's stamps take it
// for another's commit and its scorings are thrown away and done again.
// Shows a known limit the README states: a rescoring, no wrong result.
TEST(SqliteDatabase, DISABLED_AnotherProgramsCheckpointIsNotTakenForACommit)
{
    ThingFile file;
    Database& db = *file.db;
    db.KeepingTheLog([&] {
        file.Insert(1, "in the log");
        const std::optional<FileStamp> before = db.FileChangeStamp();
        ASSERT_TRUE(before);
        RunSqliteTool(file.dir / "comp.aer", "pragma wal_checkpoint(TRUNCATE)");
        file.Insert(2, "own");
        const std::optional<FileStamp> after = db.FileChangeStamp();
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->OnlyOwnChangesSince(*before));
    });
}

// The file's stamp, taken on any thread, holds until a commit to the file by anyone, or until
// the caller's own open transaction changes a row or the schema; another object over the same
// file has stamps of its own.
TEST(SqliteDatabase, AFileStampHoldsOnEveryThreadUntilAWriteIsCommitted)
{
    ThingFile file;
    Database& db = *file.db;
    const auto onOtherThread = [&db](const std::function<void()>& work) { std::thread(work).join(); };
    const auto stampOnOtherThread = [&] {
        std::optional<FileStamp> stamp;
        onOtherThread([&] { stamp = db.FileChangeStamp(); });
        return stamp;
    };
    const std::optional<FileStamp> first = db.FileChangeStamp();
    ASSERT_TRUE(first);
    db.QueryValue("select count(*) from tblThing");
    EXPECT_TRUE(stampOnOtherThread()->SameData(*first));
    EXPECT_TRUE(db.FileChangeStamp()->OnlyOwnChangesSince(*first));

    // Every other writer changes the stamp, and is told from the caller's own writes.
    const struct {
        const char* writer;
        std::function<void(int key)> insert;
    } writers[] = {
        {"another thread",
         [&](int key) { onOtherThread([&] { db.Execute("insert into tblThing (thiPk) values (?)", {key}); }); }},
        {"another object of the file",
         [&](int key) {
             SqliteDatabase(file.dir / "comp.aer").Execute("insert into tblThing (thiPk) values (?)", {key});
         }},
        {"another process",
         [&](int key) {
             RunSqliteTool(file.dir / "comp.aer", text::Format("insert into tblThing (thiPk) values (%d)", key));
         }},
    };
    int key = 0;
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.writer);
        const std::optional<FileStamp> before = db.FileChangeStamp();
        writer.insert(++key);
        const std::optional<FileStamp> after = db.FileChangeStamp();
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->SameData(*before));
        EXPECT_FALSE(after->OnlyOwnChangesSince(*before));
        EXPECT_TRUE(stampOnOtherThread()->SameData(*after));
    }
    const std::optional<FileStamp> beforeOwn = db.FileChangeStamp();
    db.Execute("insert into tblThing (thiPk) values (?)", {++key});
    EXPECT_FALSE(db.FileChangeStamp()->SameData(*beforeOwn));
    EXPECT_TRUE(db.FileChangeStamp()->OnlyOwnChangesSince(*beforeOwn));
    EXPECT_TRUE(stampOnOtherThread()->SameData(*db.FileChangeStamp()));

    // Within a transaction each change of a row or of the schema shows; other threads see the
    // file as it was until it is committed.
    const std::pair<const char*, const char*> changes[] = {
        {"a row", "update tblThing set thiName='x' where thiPk=1"},
        {"the schema", "create index idxThingName on tblThing (thiName)"},
    };
    for (const auto& [what, sql] : changes)
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(what) + (commit ? ", committed" : ", rolled back"));
            const std::optional<FileStamp> before = db.FileChangeStamp();
            {
                Transaction transaction(db);
                const std::optional<FileStamp> opened = db.FileChangeStamp();
                ASSERT_TRUE(opened);
                db.Execute(sql);
                EXPECT_FALSE(db.FileChangeStamp()->SameData(*opened));
                EXPECT_TRUE(stampOnOtherThread()->SameData(*before));
                if (commit)
                    transaction.Commit();
            }
            EXPECT_EQ(stampOnOtherThread()->SameData(*before), !commit);
        }
    {
        // A reading transaction keeps the snapshot it began with, which may be older than the
        // file: no stamp describes it.
        Transaction reading(db, TransactionKind::Deferred);
        db.QueryValue("select count(*) from tblThing");
        EXPECT_FALSE(db.FileChangeStamp());
    }

    SqliteDatabase again(file.dir / "comp.aer");
    EXPECT_FALSE(again.FileChangeStamp()->SameData(*db.FileChangeStamp()));
    EXPECT_FALSE(SqliteDatabase::InMemory()->FileChangeStamp());
}

// Outside WAL nothing tells what a reading saw: a file in a rollback journal has no stamp.
TEST(SqliteDatabase, AFileOutsideWalHasNoStamp)
{
    ThingFile file;
    file.db->ExecuteScript("pragma journal_mode=delete");
    ASSERT_EQ(file.db->QueryValue("pragma journal_mode")->AsText(), "delete");
    EXPECT_FALSE(file.db->FileChangeStamp());
}

TEST(SqliteDatabase, AccessMeaningsInSqlite)
{
    ThingFile file;
    Database& db = *file.db;
    const SqliteDialect dialect;
    const auto eval = [&](const std::string& expr) { return *db.QueryValue("select " + expr); };
    EXPECT_DOUBLE_EQ(eval("stdevp(x) from (select 2 as x union all select 4 union all select 4 union all select 4 "
                          "union all select 5 union all select 5 union all select 7 union all select 9)")
                         .AsDouble(),
                     2.0);
    EXPECT_TRUE(eval("stdevp(null)").IsNull());
    EXPECT_EQ(eval(dialect.Concat("'a'", "null")).AsText(), "a");
    EXPECT_EQ(eval(dialect.IntDiv("7.9", "2")).AsInt(), 3);
    EXPECT_EQ(eval(dialect.Mod("17", "5")).AsInt(), 2);
    EXPECT_EQ(eval(dialect.Iif() + "(1>0,'y','n')").AsText(), "y");
    EXPECT_EQ(eval("'abc' = 'ABC' collate nocase").AsInt(), 1);

    const MariaDbDialect maria;
    EXPECT_EQ(maria.Iif(), "if");
    EXPECT_EQ(maria.IntDiv("a", "b"), "((a) div (b))");
    EXPECT_EQ(maria.Concat("a", "b"), "concat(ifnull(a,''),ifnull(b,''))");
}

TEST(SqliteDatabase, ValuesConvertAsTheDatabaseWould)
{
    EXPECT_EQ(DBValue("42").AsInt(), 42);
    EXPECT_EQ(DBValue(2.9).AsInt(), 2);
    EXPECT_EQ(DBValue(7).AsText(), "7");
    EXPECT_DOUBLE_EQ(DBValue("1.5").AsDouble(), 1.5);
    EXPECT_TRUE(DBValue(COleDateTime()).IsReal());
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_TRUE(DBValue(none).IsNull());
    EXPECT_EQ(DBValue().AsText(), "");
}

TEST(SqliteDatabase, WritersWaitForTheWriteLockUpToTheBusyTimeOut)
{
    ThingFile file;
    const auto path = file.dir / "comp.aer";
    SqliteDatabase impatient(path, SqliteDatabase::OpenMode::ReadWrite, 20);
    {
        Transaction holding(*file.db);
        file.db->Execute("insert into tblThing (thiPk) values (1)");
        try {
            impatient.Execute("insert into tblThing (thiPk) values (2)");
            FAIL() << "no exception";
        } catch (const DBException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("database is locked: ") + SqliteDatabase::kBusyWhy);
        }
        holding.Commit();
    }

    CEvent holding;
    std::thread holder([&] {
        Transaction transaction(*file.db);
        file.db->Execute("insert into tblThing (thiPk) values (3)");
        holding.SetEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        transaction.Commit();
    });
    holding.Wait();
    SqliteDatabase patient(path);
    EXPECT_EQ(patient.Execute("insert into tblThing (thiPk) values (4)"), 1);  // waited, then wrote
    holder.join();
    EXPECT_EQ(patient.QueryValue("select group_concat(thiPk) from tblThing")->AsText(), "1,3,4");
}

// The guard of questions asked while other writers wait: only a transaction that still holds
// the write lock counts, not one that has ended while its object lives on.
TEST(SqliteDatabase, OnlyATransactionHoldingTheWriteLockIsAWriteHold)
{
    ThingFile file;
    Database& db = *file.db;
    {
        Transaction outer(db);
        EXPECT_TRUE(WriteHold::HeldByThisThread());
        {
            Transaction inner(db);
            inner.Commit();
            EXPECT_TRUE(WriteHold::HeldByThisThread());  // the outer one holds on
        }
        outer.Commit();
        EXPECT_FALSE(WriteHold::HeldByThisThread());
    }
    {
        // Under WAL a reader keeps no writer waiting; its first write takes the lock.
        Transaction transaction(db, TransactionKind::Deferred);
        db.QueryValue("select count(*) from tblThing");
        EXPECT_FALSE(WriteHold::HeldByThisThread());
        db.Execute("insert into tblThing (thiPk) values (1)");
        EXPECT_TRUE(WriteHold::HeldByThisThread());
        // A statement that rolls the whole transaction back ends the hold too.
        EXPECT_THROW(db.Execute("insert or rollback into tblThing (thiPk) values (1)"), DBException);
        EXPECT_FALSE(WriteHold::HeldByThisThread());
    }
    // Another thread's transaction holds other writers, but not this thread's questions.
    Transaction transaction(db);
    std::thread([] { EXPECT_FALSE(WriteHold::HeldByThisThread()); }).join();
}

TEST(SqliteDatabase, StatementsRunOftenStayPreparedAmongStatementsRunOnce)
{
    ThingFile file;
    SqliteDatabase& db = *file.db;
    db.CountPreparationsByText();
    const long long before = db.PreparedStatements();
    const std::string hot = "select count(*) from tblThing where thiPk=?";
    // More statements run once than the cache holds, then fewer between the uses of one text.
    int once = 0;
    for (; once < 300; ++once)
        db.QueryValue(text::Format("select %d", once));
    for (int use = 0; use < 5; ++use) {
        EXPECT_EQ(db.QueryValue(hot, {use})->AsInt(), 0);
        for (const int last = once + 100; once < last; ++once)
            db.QueryValue(text::Format("select %d", once));
    }
    const auto prepared = db.PreparationsByText();
    EXPECT_EQ(prepared.at(hot), 1);
    EXPECT_EQ(prepared.size(), 801U);
    EXPECT_EQ(db.PreparedStatements() - before, 801);

    // A text in use is prepared again for a second use meanwhile.
    const std::string listing = "select thiPk from tblThing";
    const auto outer = db.Query(listing);
    EXPECT_FALSE(db.QueryValue(listing).has_value());
    EXPECT_EQ(db.PreparationsByText().at(listing), 2);
}

// A statement is found again by the very text it was asked with, whatever follows the statement
// in it (SQLite's own copy of a text ends at its semicolon): prepared once, and released, so
// that the connection passes with its statements to the next thread.
TEST(SqliteDatabase, EachTextIsPreparedOnceWhateverFollowsItsStatement)
{
    ThingFile file;
    SqliteDatabase& db = *file.db;
    db.CountPreparationsByText();
    const std::vector<std::string> texts = {"select count(*) from tblThing;  ", "select 1;;", " select 2\n",
                                            "select 3 -- a remark"};
    const auto runEach = [&] {
        for (const std::string& sql : texts)
            for (int use = 0; use < 3; ++use)
                EXPECT_TRUE(db.QueryValue(sql).has_value()) << sql;
    };
    std::thread(runEach).join();
    const long long prepared = db.PreparedStatements();
    for (const std::string& sql : texts)
        EXPECT_EQ(db.PreparationsByText().at(sql), 1) << sql;
    std::thread(runEach).join();
    EXPECT_EQ(db.PreparedStatements(), prepared);
}

// The open competition chosen by mistake for an import is refused: read and closed by the
// program, it would have lost SQLite's locks, and another program would then have taken the file
// and its log for unused, checkpointed and deleted the log the program still wrote to.
TEST(SqliteDatabase, AnImportOfTheOpenFileLeavesItsLocksAndLogInPlace)
{
    ThingFile file;
    const std::filesystem::path path = file.dir / "comp.aer";
    file.Insert(1, "first");

    Stream import;
    EXPECT_EQ(ErrorOf([&] { import.ReadWholeFile(path.string(), 1 << 20, "Import Pilots"); }),
              "Import Pilots: the file is a database this program has open");
    EXPECT_EQ(RunSqliteTool(path, "select count(*) from tblThing"), "1\n");
    EXPECT_TRUE(std::filesystem::exists(path.string() + "-wal"));
    file.Insert(2, "second");
    EXPECT_EQ(RunSqliteTool(path, "select count(*) from tblThing"), "2\n");
}
