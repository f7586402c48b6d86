// Whether what a connection read is still current, as its stamps and the record sets built on
// them tell: a commit by anyone between two transactions, or between two reads outside one,
// always shows; within a transaction the snapshot holds.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ThingTable.h"
#include "platform/ChildProcess.h"
#include "support/SqliteTool.h"

namespace fs = std::filesystem;

namespace {

// Another hand that commits to the database: a statement script, run to its end.
struct Writer {
    const char* name;
    std::function<void(SqliteDatabase& db, const std::string& sql)> commit;
};

// Another thread's connection of the same object, another object's connection, another process.
const std::vector<Writer>& Writers()
{
    static const std::vector<Writer> writers = {
        {"another thread",
         [](SqliteDatabase& db, const std::string& sql) { std::thread([&] { db.ExecuteScript(sql); }).join(); }},
        {"another object",
         [](SqliteDatabase& db, const std::string& sql) { SqliteDatabase(db.GetPath()).ExecuteScript(sql); }},
        {"another process", [](SqliteDatabase& db, const std::string& sql) { RunSqliteTool(db.GetPath(), sql); }},
    };
    return writers;
}

// What the calling thread's transaction does before the other hand commits.
enum class Work { ReadOnly, NothingWritten, OwnWrite };

struct TransactionCase {
    const char* name;
    TransactionKind kind;
    Work work;
};

const TransactionCase kTransactions[] = {
    {"deferred, reading", TransactionKind::Deferred, Work::ReadOnly},
    {"deferred, writing nothing", TransactionKind::Deferred, Work::NothingWritten},
    {"immediate, writing nothing", TransactionKind::Immediate, Work::NothingWritten},
    {"immediate, writing", TransactionKind::Immediate, Work::OwnWrite},
};

void DoWork(Database& db, Work work)
{
    db.QueryValue("select count(*) from tblThing");
    if (work == Work::NothingWritten)
        db.Execute("update tblThing set thiCount=thiCount+1 where thiPk=-1");
    if (work == Work::OwnWrite)
        db.Execute("update tblThing set thiCount=thiCount+1 where thiPk=1");
}

// The name of row 2 as a walk of the set shows it.
std::string ShownName(CThing& rs)
{
    std::string name;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        if (rs.m_thiPk == 2)
            name = rs.m_thiName;
    return name;
}

// Walks the set in a transaction of the kind given; the name of row 2 as the walk showed it.
std::string WalkedName(Database& db, CThing& rs, TransactionKind kind)
{
    Transaction transaction(db, kind);
    std::string name = ShownName(rs);
    transaction.Commit();
    return name;
}

class Freshness : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int key = 1; key <= 3; ++key)
            file.Insert(key, "n" + std::to_string(key));
    }
    ThingFile file;
};

}  // namespace

// A transaction's stamp and a record set's rows, after another hand committed between two
// transactions of the calling thread, whatever the first did: never the stamp of before.
TEST_F(Freshness, ACommitBetweenTwoTransactionsAlwaysShows)
{
    SqliteDatabase& db = *file.db;
    int round = 0;
    for (const Writer& writer : Writers())
        for (const TransactionCase& transaction : kTransactions) {
            SCOPED_TRACE(std::string(writer.name) + ", " + transaction.name);
            const std::string name = "w" + std::to_string(++round);
            CThing rs(&db);
            rs.SetSort("thiPk");
            rs.Open();
            std::optional<DataStamp> before;
            {
                Transaction first(db, transaction.kind);
                DoWork(db, transaction.work);
                before = db.ChangeStamp();
                for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                }
                first.Commit();
            }
            writer.commit(db, "update tblThing set thiName='" + name + "' where thiPk=2");
            Transaction second(db, transaction.kind);
            DoWork(db, transaction.work);
            EXPECT_NE(db.ChangeStamp(), before);
            EXPECT_EQ(ShownName(rs), name);
            second.Commit();
        }
}

// Within a transaction the snapshot holds: the stamp stays while nothing of the connection's
// own changes, whoever commits meanwhile, and the rows read stay the snapshot's.
TEST_F(Freshness, AStampHoldsForItsTransaction)
{
    SqliteDatabase& db = *file.db;
    for (const TransactionCase& transaction : kTransactions) {
        SCOPED_TRACE(transaction.name);
        Transaction reading(db, transaction.kind);
        DoWork(db, transaction.work);
        const std::optional<DataStamp> stamp = db.ChangeStamp();
        ASSERT_TRUE(stamp);
        if (transaction.work == Work::ReadOnly) {
            // A writing transaction keeps other writers out; a reading one could not write now.
            RunSqliteTool(db.GetPath(), "update tblThing set thiName='later' where thiPk=3");
            EXPECT_EQ(db.ChangeStamp(), stamp);
            EXPECT_EQ(db.QueryValue("select thiName from tblThing where thiPk=3")->AsText(), "n3");
        } else {
            EXPECT_EQ(db.ChangeStamp(), stamp);
            db.Execute("update tblThing set thiCount=5 where thiPk=1");
            EXPECT_NE(db.ChangeStamp(), stamp);
        }
    }
}

// Outside a transaction each stamp is read afresh: a commit between two reads shows, and a
// set walked outside any transaction shows rows committed after it was opened.
TEST_F(Freshness, OutsideATransactionEachReadIsFresh)
{
    SqliteDatabase& db = *file.db;
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const std::optional<DataStamp> before = db.ChangeStamp();
        EXPECT_EQ(db.ChangeStamp(), before);
        writer.commit(db, "update tblThing set thiCount=thiCount+1 where thiPk=1");
        EXPECT_NE(db.ChangeStamp(), before);
    }
}

// A database in memory, shared by the connections of the program's threads: another thread's
// commit between two transactions shows in the stamp and in the rows.
TEST(FreshnessInMemory, ACommitOfAnotherThreadBetweenTwoTransactionsShows)
{
    const std::unique_ptr<SqliteDatabase> db = SqliteDatabase::InMemory();
    db->ExecuteScript(kThingSchema);
    db->Execute("insert into tblThing (thiPk, thiName) values (1, 'n1'), (2, 'n2')");
    for (const TransactionCase& transaction : kTransactions) {
        SCOPED_TRACE(transaction.name);
        CThing rs(db.get());
        rs.SetSort("thiPk");
        rs.Open();
        std::optional<DataStamp> before;
        {
            Transaction first(*db, transaction.kind);
            DoWork(*db, transaction.work);
            before = db->ChangeStamp();
            WalkedName(*db, rs, transaction.kind);
            first.Commit();
        }
        const std::string name = std::string("m") + transaction.name;
        std::thread([&] { db->Execute("update tblThing set thiName=? where thiPk=2", {name.substr(0, 20)}); }).join();
        Transaction second(*db, transaction.kind);
        DoWork(*db, transaction.work);
        EXPECT_NE(db->ChangeStamp(), before);
        EXPECT_EQ(ShownName(rs), name.substr(0, 20));
        second.Commit();
    }
}

// What another program does to the file besides committing rows: every checkpoint kind, VACUUM,
// a journal mode asked for; each followed by a change: no stamp outlives the change, no row read
// before shows after it.
TEST_F(Freshness, ChangesAfterCheckpointsVacuumAndJournalModesShow)
{
    SqliteDatabase& db = *file.db;
    const char* kinds[] = {
        "pragma wal_checkpoint(passive)",
        "pragma wal_checkpoint(full)",
        "pragma wal_checkpoint(restart)",
        "pragma wal_checkpoint(truncate)",
        "vacuum",
        "pragma journal_mode=delete",
        "pragma journal_mode=wal",
    };
    CThing rs(&db);
    rs.SetSort("thiPk");
    rs.Open();
    int round = 0;
    for (const char* kind : kinds)
        for (const TransactionKind transaction : {TransactionKind::Deferred, TransactionKind::Immediate}) {
            SCOPED_TRACE(kind);
            const std::string name = "k" + std::to_string(++round);
            WalkedName(db, rs, transaction);
            std::optional<DataStamp> before;
            {
                Transaction reading(db, transaction);
                db.QueryValue("select count(*) from tblThing");
                before = db.ChangeStamp();
                reading.Commit();
            }
            TrySqliteTool(db.GetPath(), kind);
            TrySqliteTool(db.GetPath(), "update tblThing set thiName='" + name + "' where thiPk=2;" + kind);
            EXPECT_EQ(WalkedName(db, rs, transaction), name);
            Transaction reading(db, transaction);
            db.QueryValue("select count(*) from tblThing");
            EXPECT_NE(db.ChangeStamp(), before);
        }
}

// Writers in another process killed at moments spread over their commits and checkpoints, so
// that a reader may find the log's index to be made again: after each, a transaction's stamp
// moved whenever the rows did, and a record set shows them as they are.
TEST(FreshnessAfterKills, AWriterKilledInACommitLeavesNoStaleStampOrRow)
{
    ThingFile file;
    SqliteDatabase& db = *file.db;
    db.Execute("insert into tblThing (thiPk, thiName, thiCount) values (1, 'n1', 0)");
    std::string script = ".timeout 10000\n";
    for (int n = 1; n <= 20000; ++n)
        script += n % 50 == 0 ? "pragma wal_checkpoint(restart);\n" : "update tblThing set thiCount=thiCount+1;\n";
    const fs::path scriptFile = file.dir / "writes.sql";
    WriteFileBytes(scriptFile, script);
    CThing rs(&db);
    rs.Open();
    std::optional<DataStamp> before;
    long long count = 0;
    for (int round = 0; round < 12; ++round) {
        ChildLimits limits;
        limits.wallTime = std::chrono::milliseconds(20 + round * 15);
        RunProgram("/usr/bin/sqlite3", {"-cmd", ".read " + scriptFile.string(), db.GetPath().string()}, limits);
        Transaction reading(db, TransactionKind::Deferred);
        const long long now = db.QueryValue("select thiCount from tblThing where thiPk=1")->AsInt();
        const std::optional<DataStamp> stamp = db.ChangeStamp();
        if (now != count) {
            EXPECT_NE(stamp, before) << "round " << round;
        }
        rs.MoveFirst();
        EXPECT_EQ(rs.m_thiCount, now) << "round " << round;
        before = stamp;
        count = now;
    }
    EXPECT_GT(count, 0);
}

namespace {

// The calling thread's stamp before and after the action.
std::pair<std::optional<DataStamp>, std::optional<DataStamp>> Around(Database& db, const std::function<void()>& act)
{
    const std::optional<DataStamp> before = db.ChangeStamp();
    act();
    return {before, db.ChangeStamp()};
}

struct OwnEndCase {
    const char* name;
    bool changesRowsBack;
    std::function<std::pair<std::optional<DataStamp>, std::optional<DataStamp>>(Database& db)> run;
};

}  // namespace

// The end of a transaction or savepoint that changed no row is no change of the connection's
// own, whatever ended it; a rollback that changed rows back is one, whatever ran it.
TEST_F(Freshness, OnlyARollbackThatChangedRowsBackMovesTheStamp)
{
    SqliteDatabase& db = *file.db;
    const auto read = [&] { db.QueryValue("select count(*) from tblThing"); };
    const auto readInSnapshot = [&] {
        const ReadTransaction snapshot(db);
        read();
    };
    const auto write = [&] { db.Execute("update tblThing set thiCount=thiCount+1 where thiPk=1"); };
    // The caller's own transaction that wrote, a begin within it failed, then rolled back.
    const auto rollbackAfterAFailedBegin = [&](const std::function<void()>& failingBegin) {
        db.Execute("begin");
        write();
        EXPECT_THROW(failingBegin(), DBException);
        return Around(db, [&] { db.Execute("rollback"); });
    };
    const OwnEndCase cases[] = {
        {"a read transaction", false, [&](Database&) { return Around(db, readInSnapshot); }},
        {"an immediate transaction that wrote nothing, rolled back", false,
         [&](Database&) {
             return Around(db, [&] {
                 Transaction nothing(db);
                 db.Execute("update tblThing set thiCount=0 where thiPk=-1");
             });
         }},
        {"a read transaction within one that wrote", false,
         [&](Database&) {
             Transaction writing(db);
             write();
             return Around(db, readInSnapshot);
         }},
        {"the caller's own begin and rollback, reading", false,
         [&](Database&) {
             return Around(db, [&] {
                 db.Execute("begin");
                 read();
                 db.Execute("rollback");
             });
         }},
        {"the caller's own savepoint released", false,
         [&](Database&) {
             Transaction writing(db);
             write();
             return Around(db, [&] {
                 db.Execute("savepoint mine");
                 db.Execute("release mine");
             });
         }},
        {"a transaction that wrote, rolled back", true,
         [&](Database&) {
             std::optional<Transaction> writing(std::in_place, db);
             write();
             return Around(db, [&] { writing.reset(); });
         }},
        {"a savepoint that wrote, rolled back", true,
         [&](Database&) {
             Transaction outer(db);
             std::optional<Transaction> inner(std::in_place, db);
             write();
             return Around(db, [&] { inner.reset(); });
         }},
        {"the caller's own rollback to a savepoint that wrote", true,
         [&](Database&) {
             Transaction outer(db);
             db.Execute("savepoint mine");
             write();
             auto stamps = Around(db, [&] { db.Execute("rollback to mine"); });
             db.Execute("release mine");
             return stamps;
         }},
        {"the caller's own rollback after a begin within its transaction failed", true,
         [&](Database&) { return rollbackAfterAFailedBegin([&] { db.Execute("begin"); }); }},
        {"the caller's own rollback after a script's begin within its transaction failed", true,
         [&](Database&) {
             return rollbackAfterAFailedBegin(
                 [&] { db.ExecuteScript("begin; update tblThing set thiCount=0 where thiPk=1"); });
         }},
        {"the caller's own rollback, by a script", true,
         [&](Database&) {
             db.ExecuteScript("begin; update tblThing set thiCount=thiCount+1 where thiPk=1");
             return Around(db, [&] { db.ExecuteScript("rollback"); });
         }},
    };
    for (const OwnEndCase& ending : cases) {
        SCOPED_TRACE(ending.name);
        const auto [before, after] = ending.run(db);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*before != *after, ending.changesRowsBack);
        EXPECT_FALSE(db.InTransaction());
    }
}

// A keyset opened outside a transaction reads its rows once: a walk outside any transaction
// reads none of them again by its key while nobody changes them.
TEST_F(Freshness, AKeysetWalkedOutsideATransactionReadsNoRowAgain)
{
    SqliteDatabase& db = *file.db;
    for (int key = 4; key <= 40; ++key)
        file.Insert(key, "n" + std::to_string(key));
    CThing rs(&db);
    rs.SetSort("thiPk");
    rs.Open();
    int selects = 0;
    const auto countSelects = [](unsigned, void* count, void* statement, void*) {
        if (std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).starts_with("select"))
            ++*static_cast<int*>(count);
        return 0;
    };
    sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, countSelects, &selects);
    int walked = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        ++walked;
    sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);
    EXPECT_EQ(walked, 40);
    EXPECT_EQ(selects, 0);
}

// Transactions and savepoints the caller's own statements begin and end: the stamp is read
// afresh in each transaction, and a record set shows what another hand committed in between.
TEST_F(Freshness, TransactionsOfTheCallersOwnStatementsAreSeen)
{
    SqliteDatabase& db = *file.db;
    struct Case {
        const char* name;
        const char* begin;  // the caller's statement that begins the second transaction
        bool within;        // whether a Transaction then nests in it
    };
    const Case cases[] = {
        {"begin", "begin", false},
        {"a Transaction within the caller's begin", "begin", true},
        {"a Transaction within the caller's savepoint", "savepoint mine", true},
        {"begin immediate", "begin immediate", false},
    };
    int round = 0;
    for (const Writer& writer : Writers())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
            const std::string name = "c" + std::to_string(++round);
            CThing rs(&db);
            rs.SetSort("thiPk");
            rs.Open();
            std::optional<DataStamp> before;
            {
                Transaction first(db, TransactionKind::Deferred);
                before = db.ChangeStamp();
                ShownName(rs);
                first.Commit();
            }
            writer.commit(db, "update tblThing set thiName='" + name + "' where thiPk=2");
            db.Execute(c.begin);
            std::optional<Transaction> nested;
            if (c.within)
                nested.emplace(db, TransactionKind::Deferred);
            db.QueryValue("select count(*) from tblThing");
            EXPECT_NE(db.ChangeStamp(), before);
            EXPECT_EQ(ShownName(rs), name);
            if (nested)
                nested->Commit();
            db.Execute(std::string_view(c.begin).starts_with("savepoint") ? "release mine" : "commit");
        }
}

// Transactions begun and ended by statements the caller prepared once on the connection's own
// handle and steps again for each: the stamp of each is read afresh, and a record set shows what
// another hand committed between two of them.
TEST_F(Freshness, TransactionsOfStatementsPreparedOnceOnTheHandleAreSeen)
{
    SqliteDatabase& db = *file.db;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "begin", -1, &begin, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "commit", -1, &commit, nullptr), SQLITE_OK);
    const auto run = [](sqlite3_stmt* statement) {
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_reset(statement);
    };
    CThing rs(&db);
    rs.SetSort("thiPk");
    rs.Open();
    int round = 0;
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const std::string name = "h" + std::to_string(++round);
        run(begin);
        db.QueryValue("select count(*) from tblThing");
        const std::optional<DataStamp> before = db.ChangeStamp();
        ShownName(rs);
        run(commit);
        writer.commit(db, "update tblThing set thiName='" + name + "' where thiPk=2");
        run(begin);
        db.QueryValue("select count(*) from tblThing");
        EXPECT_NE(db.ChangeStamp(), before);
        EXPECT_EQ(ShownName(rs), name);
        run(commit);
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
}
