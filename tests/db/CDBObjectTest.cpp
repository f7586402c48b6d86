/*
 * Tests the recordset class against real SQLite files: walking, editing, locking, taking new keys,
 * deleting, and seeing what others changed meanwhile. An edit runs from Edit or AddNew to Update
 * or CancelUpdate, and most tests then look at the table itself through a separate query. Changes
 * from elsewhere are made by a second thread, which works on its own connection, by another
 * database object or by the sqlite3 tool. RecordsetTest offers a ready table and set, while the
 * row key tests create tblKeyed themselves because its declaration is what they vary.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ThingTable.h"
#include "aerotally/db/TemplateDatabase.h"
#include "platform/Prompt.h"
#include "support/DBLogCapture.h"
#include "support/SqliteTool.h"

namespace {

// Walks the set from Open to the end and closes it again. The filter and the sort aren't touched,
// so a second call goes over the same selection.
std::vector<std::string> Names(CThing& rs)
{
    std::vector<std::string> names;
    for (rs.Open(); !rs.IsEOF(); rs.MoveNext())
        names.push_back(rs.m_thiName);
    rs.Close();
    return names;
}

class RecordsetTest : public ::testing::Test {
protected:
    // Declared before rs, which holds a pointer to this file's database and so has to be destroyed
    // first.
    ThingFile file;
    CThing rs{file.db.get()};
};

// True when another thread can take the mutex at once.
bool IsFreeForAnotherThread(CMutex& lock)
{
    bool free = false;
    // The try needs a thread of its own: the caller may hold the mutex itself, and its own attempt
    // would say nothing about other threads. Lock(0) doesn't wait, and the join makes the result
    // readable before the return.
    std::thread([&] {
        free = lock.Lock(0);
        if (free)
            lock.Unlock();
    }).join();
    return free;
}

}  // namespace

TEST_F(RecordsetTest, EmptySetIsAtBothEnds)
{
    rs.Open();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.IsNotEmpty());
    // With no current row the key reads as 0, so 0 can't serve as the key of a real row.
    EXPECT_EQ(rs.GetPk(), 0);
    rs.MoveNext();  // harmless at the end
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RecordsetTest, WalksRowsInSortOrderUnderABoundFilterThatStaysSet)
{
    file.Insert(1, "Cedar", 0, 5);
    file.Insert(2, "ash", 0, 9);
    file.Insert(3, "Birch", 0, 9);
    rs.SetFilter("thiCount=?", {9});
    rs.SetSort("thiName");
    // A byte-wise sort would put "Birch" first, since capitals come before small letters. "Cedar"
    // has a count of 5 and falls to the filter.
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"ash", "Birch"}));  // NOCASE sort
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"ash", "Birch"}));  // reopened alike

    rs.Open();
    rs.MoveLast();
    EXPECT_EQ(rs.m_thiName, "Birch");
    EXPECT_TRUE(rs.IsLast());
    rs.MovePrev();
    EXPECT_EQ(rs.m_thiName, "ash");
    EXPECT_FALSE(rs.IsLast());
    EXPECT_EQ(rs.m_thiName, "ash");  // IsLast came back
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_FALSE(rs.IsEOF());
}

TEST_F(RecordsetTest, NewKeyIsLargestPlusOne)
{
    EXPECT_EQ(rs.NewKey(-1), 1);  // empty table
    file.Insert(3, "a");
    file.Insert(41, "b");
    EXPECT_EQ(rs.NewKey(-1), 42);  // gaps below do not matter
    // Negative values ask for a fresh key, whichever they are. Zero and positive values come back
    // unchanged, whether or not such a row exists.
    EXPECT_EQ(rs.NewKey(-2), 42);
    EXPECT_EQ(rs.NewKey(0), 0);
    EXPECT_EQ(rs.NewKey(7), 7);
}

TEST_F(RecordsetTest, AddNewRecordAppendsToTheKeysetAndKeepsTheCursor)
{
    file.Insert(1, "first", 0, 1);
    rs.Open();
    // Fills the fields with the starting values and a new key, but nothing is in the table before
    // Update. Update then loads the cursor's old row back into the fields, so the new key has to
    // be fetched with GetLastNewPk.
    rs.AddNewRecord();
    EXPECT_EQ(rs.m_thiCount, 3);  // InitFields
    EXPECT_EQ(rs.m_thiPk, 2);
    rs.m_thiName = "second";
    rs.m_thiWhen = COleDateTime(2017, 8, 1, 10, 0, 0);
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(rs.GetLastNewPk(), 2);
    EXPECT_EQ(rs.m_thiName, "first");  // the cursor's row again
    EXPECT_EQ(rs.GetRecordCount(), 2);
    rs.MoveLast();
    EXPECT_EQ(rs.m_thiPk, 2);
    EXPECT_EQ(rs.m_thiName, "second");
    EXPECT_EQ(rs.m_thiCount, 3);
    EXPECT_DOUBLE_EQ(rs.m_thiWhen.GetValue(), COleDateTime(2017, 8, 1, 10, 0, 0).GetValue());
    rs.Close();
}

TEST_F(RecordsetTest, AddNewOnAnEmptySetLeavesItAtTheEndUntilMoveLast)
{
    rs.Open();
    rs.AddNewWithPk(10);
    rs.m_thiName = "ten";
    rs.Update();
    // The new row joins the set, yet the cursor stays where it was, which for an empty set is the
    // end. MoveLast then reaches the added row.
    EXPECT_TRUE(rs.IsEOF());
    rs.MoveLast();
    EXPECT_EQ(rs.m_thiPk, 10);
    EXPECT_FALSE(rs.IsBOF());
}

TEST_F(RecordsetTest, UpdateWritesOnlyTheChangedColumns)
{
    file.Insert(1, "one", 0, 1);
    rs.OpenOne(1);
    // Update compares the fields with what they held here and writes the differences. That is why
    // the count of 99 set in between survives although this set still holds 1.
    rs.Edit();
    rs.m_thiName = "uno";
    // Someone else changes another column meanwhile; that change must survive.
    file.db->Execute("update tblThing set thiCount=99 where thiPk=1");
    EXPECT_TRUE(rs.Update());
    rs.Close();
    auto row = file.db->Query("select thiName, thiCount from tblThing where thiPk=1");
    ASSERT_TRUE(row->Next());
    EXPECT_EQ(row->Get(0).AsText(), "uno");
    EXPECT_EQ(row->Get(1).AsInt(), 99);
}

TEST_F(RecordsetTest, UpdateWithNothingChangedReportsFalse)
{
    file.Insert(1, "one");
    rs.OpenOne(1);
    rs.Edit();
    // False means that nothing was written, and the edit stays open. A caller of plain Update has
    // to end it with CancelUpdate; UpdateLocked does that itself.
    EXPECT_FALSE(rs.Update());
    EXPECT_EQ(rs.GetEditMode(), CDBObject::edit);
    rs.CancelUpdate();
    EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
}

TEST_F(RecordsetTest, UpdateLockedUnlocksWhetherOrNotAnythingWasWritten)
{
    file.Insert(1, "one");
    CMutex lock;
    const auto lockIsFree = [&lock] { return IsFreeForAnotherThread(lock); };
    rs.OpenOne(1);

    // Takes the lock and starts the edit together. UpdateLocked has to be given the same mutex,
    // since it is the call that releases it.
    rs.EditLocked(&lock);
    EXPECT_FALSE(lockIsFree());
    EXPECT_FALSE(rs.UpdateLocked(&lock));  // nothing changed: cancelled
    EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
    EXPECT_TRUE(lockIsFree());

    rs.EditLocked(&lock);
    rs.m_thiName = std::string(30, 'x');  // too long for the column
    // The lock is released even when the write throws, so a refused value can't block other
    // threads.
    EXPECT_THROW(rs.UpdateLocked(&lock), DBException);
    EXPECT_TRUE(lockIsFree());

    // Ends the refused edit and drops the overlong name before the next one starts.
    rs.CancelUpdate();
    rs.EditLocked(&lock);
    rs.m_thiName = "uno";
    EXPECT_TRUE(rs.UpdateLocked(&lock));
    EXPECT_TRUE(lockIsFree());
}

TEST_F(RecordsetTest, LockedEditHoldsTheLockUntilCommitAndCancelsWhenLeftUnfinished)
{
    file.Insert(1, "one");
    CMutex lock;
    const auto lockIsFree = [&lock] { return IsFreeForAnotherThread(lock); };
    rs.OpenOne(1);
    {
        LockedEdit edit(rs, &lock);
        EXPECT_FALSE(lockIsFree());
        rs.m_thiName = "uno";
        // Commit releases the lock at once, while the guard is still in scope; nothing after it in
        // the block is protected any more.
        EXPECT_TRUE(edit.Commit());
        EXPECT_TRUE(lockIsFree());
    }
    // An exception between the edit and the write: the guard cancels and unlocks.
    try {
        LockedEdit edit(rs, &lock);
        rs.m_thiName = "lost";
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
    // Cancelling also puts the stored values back into the fields, so "lost" is gone from memory
    // too.
    EXPECT_EQ(rs.m_thiName, "uno");
    EXPECT_TRUE(lockIsFree());
    // A write the database refuses: the edit ends with the guard, the lock with the failure.
    EXPECT_THROW(
        {
            LockedEdit edit(rs, &lock);
            rs.m_thiName = std::string(30, 'x');
            edit.Commit();
        },
        DBException);
    EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
    EXPECT_TRUE(lockIsFree());
    auto stored = file.db->Query("select thiName from tblThing where thiPk=1");
    ASSERT_TRUE(stored->Next());
    EXPECT_EQ(stored->Get(0).AsText(), "uno");
}

TEST_F(RecordsetTest, OverlongTextFailsCleanlyWithTheDatabaseMessage)
{
    rs.Open();
    rs.AddNewRecord();
    rs.m_thiName = std::string(21, 'y');
    try {
        rs.Update();
        FAIL() << "no exception";
    } catch (const DBException& e) {
        // The text is SQLite's own, so the table's CHECK constraint refused the row and the set
        // passed the reason on.
        EXPECT_NE(std::string(e.what()).find("CHECK constraint failed"), std::string::npos) << e.what();
    }
    rs.CancelUpdate();
    rs.Close();
    EXPECT_EQ(rs.Count(), 0);
}

TEST_F(RecordsetTest, QuotedValueIsStoredAndFoundThroughABoundFilter)
{
    // The quotes and the semicolon would break a filter put together as text. Bound as a value
    // they are ordinary characters.
    const std::string name = "O'Neil\" ; drop";
    rs.Open();
    rs.AddNewRecord();
    rs.m_thiName = name;
    rs.Update();
    rs.Close();
    EXPECT_TRUE(rs.Exists("thiName=?", {name}));
    EXPECT_TRUE(rs.Exists("thiName=?", {"o'neil\" ; DROP"}));  // compares without case
    EXPECT_FALSE(rs.Exists("thiName=?", {"O'Neil"}));
}

TEST_F(RecordsetTest, DeleteMarksTheRowAndMoveNextGoesOn)
{
    for (int k = 1; k <= 3; ++k)
        file.Insert(k, "n" + std::to_string(k));
    rs.Open();
    rs.MoveNext();
    // The cursor stays on the deleted row, which can be neither edited nor reached again. The
    // moves that follow go on from its place, forwards to 3 and back to 1.
    rs.Delete();
    EXPECT_TRUE(rs.IsDeleted());
    EXPECT_THROW(rs.Edit(), DBException);
    rs.MoveNext();
    EXPECT_EQ(rs.m_thiPk, 3);
    rs.MovePrev();
    EXPECT_EQ(rs.m_thiPk, 1);  // the deleted row is skipped
    rs.Close();
    EXPECT_EQ(rs.Count(), 2);
}

TEST_F(RecordsetTest, EachMoveReadsTheRowAfresh)
{
    for (int k = 1; k <= 3; ++k)
        file.Insert(k, "n" + std::to_string(k));
    rs.Open();
    // The set learned its keys when it opened but reads a row's contents when the cursor gets
    // there. A later change therefore shows, and a row deleted meanwhile is passed over, which
    // here leads straight to the end.
    file.db->Execute("update tblThing set thiName='changed' where thiPk=2");
    file.db->Execute("delete from tblThing where thiPk=3");
    rs.MoveNext();
    EXPECT_EQ(rs.m_thiName, "changed");
    rs.MoveNext();  // row 3 vanished
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RecordsetTest, AWalkShowsItsOwnEditsAndWhatAnotherConnectionCommittedMeanwhile)
{
    for (int k = 1; k <= 4; ++k)
        file.Insert(k, "n" + std::to_string(k));
    rs.Open();
    rs.Edit();
    rs.m_thiName = "mine";
    // The set's own write has to replace whatever it remembers of row 1; otherwise the walk back
    // would show the old name.
    ASSERT_TRUE(rs.Update());
    rs.MoveNext();
    EXPECT_EQ(rs.m_thiName, "n2");
    rs.MovePrev();
    EXPECT_EQ(rs.m_thiName, "mine");
    rs.MoveNext();

    // Another thread works through a connection of its own.
    std::thread([&] {
        // Row 3 goes while the cursor stands on row 2, so the next move has to step over it and
        // read row 4 afresh.
        file.db->Execute("delete from tblThing where thiPk=3");
        file.db->Execute("update tblThing set thiName='theirs' where thiPk=4");
    }).join();
    rs.MoveNext();
    EXPECT_EQ(rs.m_thiPk, 4);
    EXPECT_EQ(rs.m_thiName, "theirs");
    rs.MoveFirst();
    EXPECT_EQ(rs.m_thiName, "mine");
}

// Enough rows that a set keeps them in several blocks, each row whole in one of them.
TEST_F(RecordsetTest, ALargeSetShowsEveryRowBothWaysAndKeepsItsOwnEdits)
{
    constexpr int kCount = 1000;
    {
        Transaction transaction(*file.db);
        for (int k = 1; k <= kCount; ++k)
            file.Insert(k, "n" + std::to_string(k), k, k);
        transaction.Commit();
    }
    rs.SetSort("thiPk");
    int expected = 1;
    for (rs.Open(); !rs.IsEOF(); rs.MoveNext(), ++expected) {
        ASSERT_EQ(rs.m_thiPk, expected);
        ASSERT_EQ(rs.m_thiName, "n" + std::to_string(expected));
        ASSERT_EQ(rs.m_thiEk, expected);
    }
    // The loop counts once more after the last row and ends at 1001. The walk back decrements
    // before it compares, so its first row is checked against 1000.
    EXPECT_EQ(expected, kCount + 1);
    for (rs.MoveLast(); !rs.IsBOF(); rs.MovePrev())
        ASSERT_EQ(rs.m_thiCount, --expected);

    rs.MoveTo(777);
    rs.Edit();
    rs.m_thiName = "edited";
    ASSERT_TRUE(rs.Update());
    // Leaving the row and returning makes the set show it anew: the edit must be there, and the
    // columns that weren't edited must still belong to row 777.
    rs.MoveFirst();
    rs.MoveTo(777);
    EXPECT_EQ(rs.m_thiName, "edited");
    EXPECT_EQ(rs.m_thiCount, 777);
}

TEST_F(RecordsetTest, EditStartsFromTheRowAsAnotherConnectionLeftIt)
{
    for (int k = 1; k <= 2; ++k)
        file.Insert(k, "n" + std::to_string(k));
    rs.Open();
    // Runs the statement on another thread and waits for it, so it is committed through a
    // different connection before the test goes on.
    auto elsewhere = [&](const char* sql) { std::thread([&] { file.db->Execute(sql); }).join(); };
    elsewhere("update tblThing set thiName='theirs' where thiPk=1");
    // The fields still show n1 here. Edit reads the row again first, so the new count is joined to
    // the other connection's name and the table ends up with "theirs9".
    rs.Edit();
    EXPECT_EQ(rs.m_thiName, "theirs");
    rs.m_thiCount = 9;
    ASSERT_TRUE(rs.Update());
    EXPECT_EQ(file.db->QueryValue("select thiName || thiCount from tblThing where thiPk=1")->AsText(), "theirs9");

    rs.MoveNext();
    elsewhere("delete from tblThing where thiPk=2");
    // Edit finds that the row is gone, marks it deleted and throws without starting an edit, so
    // there is nothing to cancel.
    EXPECT_THROW(rs.Edit(), DBException);
    EXPECT_TRUE(rs.IsDeleted());
    EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
}

// Another program on the same file (the sqlite3 tool), or a second database object of this one,
// commits: the walk and the edit that follow show its rows, never the ones read before.
TEST_F(RecordsetTest, AWalkAndAnEditShowWhatAnotherProcessOrDatabaseObjectCommitted)
{
    const std::filesystem::path path = file.dir / "comp.aer";
    // The two ways to commit from outside: a separate process, and a second database object in
    // this one that is opened for the one script and closed again.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writers = {
        {"process", [&](const std::string& sql) { RunSqliteTool(path, sql); }},
        {"object", [&](const std::string& sql) { SqliteDatabase(path).ExecuteScript(sql); }},
    };
    for (const auto& [writer, commit] : writers) {
        SCOPED_TRACE(writer);
        // Both rounds use the same file, so each one starts by emptying the table.
        file.db->Execute("delete from tblThing");
        for (int k = 1; k <= 3; ++k)
            file.Insert(k, "n" + std::to_string(k));
        rs.SetSort("thiPk");
        rs.Open();
        // Commits while the set stands on row 1. The first move must show the new name of row 2,
        // and the second must find row 3 gone.
        commit("update tblThing set thiName='theirs' where thiPk=2; delete from tblThing where thiPk=3;");
        rs.MoveNext();
        EXPECT_EQ(rs.m_thiName, "theirs");
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());

        rs.MoveFirst();
        commit("update tblThing set thiName='again' where thiPk=1;");
        rs.Edit();
        EXPECT_EQ(rs.m_thiName, "again");
        rs.m_thiCount = 9;
        ASSERT_TRUE(rs.Update());
        EXPECT_EQ(file.db->QueryValue("select thiName || thiCount from tblThing where thiPk=1")->AsText(), "again9");
        rs.Close();
    }
}

TEST_F(RecordsetTest, OpenOperationsLogMissingRows)
{
    DBLogCapture log;
    file.Insert(1, "a", 500);
    file.Insert(2, "b");

    rs.OpenOne(99);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.IsNotEmpty());
    rs.Close();
    rs.OpenExt(500);
    EXPECT_EQ(rs.m_thiPk, 1);
    rs.OpenExt(501);
    rs.OpenAt(2);  // under the filter OpenExt left
    rs.SetFilter("");
    rs.OpenAt(2);
    EXPECT_EQ(rs.m_thiName, "b");
    rs.OpenAt(7);
    rs.MoveTo(1);
    EXPECT_EQ(rs.m_thiName, "a");
    rs.MoveTo(8);
    rs.Close();
    // Only the calls that found no row have written a line, each naming itself and the key it was
    // given. OpenOne(99) shows that a missing row is logged and not thrown.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"OpenOne(99): [tblThing] at EOF\r\n", "OpenExt(501): [tblThing] at EOF\r\n",
                                        "OpenAt(2): [tblThing] at EOF\r\n", "OpenAt(7): [tblThing] at EOF\r\n",
                                        "MoveTo(8): [tblThing] at EOF\r\n"}));
}

TEST_F(RecordsetTest, OpenOneOrAllWithKeyZeroKeepsTheFilter)
{
    DBLogCapture log;
    file.Insert(1, "a", 0, 5);
    file.Insert(2, "b", 0, 6);
    rs.SetFilter("thiCount=?", {6});
    // With key 0 the set opens under its own filter and finds the one row with count 6. With a key
    // it looks for that row alone, and a miss is logged under this method's name.
    rs.OpenOneOrAll(0);
    EXPECT_EQ(rs.m_thiPk, 2);
    EXPECT_EQ(rs.GetRecordCount(), 1);
    rs.OpenOneOrAll(9);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"OpenOneOrAll(9): [tblThing] at EOF\r\n"});
}

TEST_F(RecordsetTest, CountingAndKeys)
{
    EXPECT_FALSE(rs.HasRecords());
    EXPECT_EQ(rs.CountMatches(0), 0);
    file.Insert(4, "a", 40);
    EXPECT_EQ(rs.CountMatches(0), 1);
    rs.Close();
    file.Insert(9, "b", 90);
    file.Insert(6, "c");
    // There are three rows, but row 6 was inserted without a thiEk and isn't counted.
    EXPECT_EQ(rs.CountMatches(0), 2);
    rs.Close();
    EXPECT_EQ(rs.CountMatches(9), 1);
    rs.Close();
    // Cleared so that Count takes in the whole table and not the selection of an earlier call.
    rs.SetFilter("");
    EXPECT_EQ(rs.Count(), 3);
    EXPECT_TRUE(rs.ExistsPk(6));
    EXPECT_FALSE(rs.ExistsPk(5));
    rs.SetFilter("");
    EXPECT_EQ(rs.GetFirstPk(), 4);
    // Found by sorting the keys downwards and reading the first row. The sort remains on the set,
    // so a later Open without a new SetSort would walk from the largest key to the smallest.
    EXPECT_EQ(rs.GetLastPk(), 9);
    EXPECT_EQ(rs.GetSort(), "thiPk desc");  // stays set
    EXPECT_EQ(rs.PkFromEk(90), 9);
    // 0 stands for "no such row" in both directions, and asking for 0 gives 0 as well.
    EXPECT_EQ(rs.PkFromEk(91), 0);
    EXPECT_EQ(rs.PkFromEk(0), 0);
    EXPECT_EQ(rs.EkFromPk(4), 40);
    EXPECT_EQ(rs.EkFromPk(5), 0);
}

TEST_F(RecordsetTest, StatementsOnTheTableMoveTheKeyToTheNextFreeOne)
{
    file.Insert(1, "a");
    file.Insert(2, "b");
    // The text starts after the table's name, which the set supplies, and takes printf-style
    // arguments. Afterwards the key field holds the largest key plus one: 8 after inserting 7, 3
    // once 7 is gone, and 1 when the table is empty.
    rs.ExecInsert("(thiPk, thiName) values (%d, 'c')", 7);
    EXPECT_EQ(rs.m_thiPk, 8);
    rs.DeletePk(7);
    EXPECT_EQ(rs.m_thiPk, 3);
    rs.ExecDeleteBound("where thiName=?", {"a"});
    EXPECT_EQ(rs.Count(), 1);
    rs.DeleteAll();
    EXPECT_EQ(rs.m_thiPk, 1);
    EXPECT_EQ(CDBObject::WhereClause(""), "");
    EXPECT_EQ(CDBObject::WhereClause("x=1"), "where x=1");
}

TEST_F(RecordsetTest, NullsTextsAndFlagsRoundTrip)
{
    // Yes/No written by Access as -1 reads as set; Null reads as empty.
    file.db->Execute("insert into tblThing (thiPk, thiFlag, thiName, thiWhen) values (1, -1, null, null)");
    rs.OpenOne(1);
    EXPECT_TRUE(rs.m_thiFlag);
    EXPECT_EQ(rs.m_thiName, "");
    EXPECT_EQ(rs.m_thiWhen.GetStatus(), COleDateTime::null);
    // The table's default is 7, while a row started with AddNewRecord gets 3 from InitFields.
    EXPECT_EQ(rs.m_thiCount, 7);  // column default of a row inserted without it
    rs.Edit();
    // The column holds -1 and the field is true. Both count as set, so Update sees no difference
    // and doesn't rewrite the -1.
    rs.m_thiFlag = true;  // unchanged as a value: nothing written
    EXPECT_FALSE(rs.Update());
    rs.CancelUpdate();
    rs.Close();
    // An empty text is stored as Null.
    rs.AddNewRecord();
    rs.Update();
    // The new row has key 2, one more than the row inserted at the top.
    EXPECT_TRUE(file.db->QueryValue("select thiName from tblThing where thiPk=2")->IsNull());
    EXPECT_EQ(file.db->QueryValue("select thiFlag from tblThing where thiPk=2")->AsInt(), 0);
}

TEST_F(RecordsetTest, TwoThreadsAddingRowsNeverShareAKey)
{
    // Each thread on its own connection adds its rows in batches: one row committed alone at a
    // time, then batches of ten rows in a transaction each.
    constexpr int kRows = 150;
    for (const int batch : {1, 10}) {
        std::atomic<int> failures{0};
        const auto add = [&](const std::string& prefix) {
            try {
                // Made inside the thread, so each worker has its own set on that thread's
                // connection. The two share nothing but the file and the failure counter.
                CThing worker(file.db.get());
                worker.Open();
                for (int first = 0; first < kRows; first += batch) {
                    // Left empty for a batch of one, so that each Update commits by itself. For
                    // ten rows it holds the transaction that Commit ends.
                    std::optional<Transaction> transaction;
                    if (batch > 1)
                        transaction.emplace(*file.db);
                    for (int i = first; i < first + batch; ++i) {
                        worker.AddNewRecord();
                        worker.m_thiName = prefix + std::to_string(i);
                        worker.Update();
                    }
                    if (transaction)
                        transaction->Commit();
                }
                worker.Close();
            } catch (const DBException&) {
                // An exception leaving a thread's function would end the program, so failures are
                // counted and checked after the joins.
                ++failures;
            }
        };
        std::thread a(add, "a");
        std::thread b(add, "b");
        a.join();
        b.join();
        EXPECT_EQ(failures, 0) << batch;
    }
    // Two threads add 150 rows in each of two rounds, 600 in all. With 600 different keys and a
    // largest key of 600, no key was shared and none was skipped.
    EXPECT_EQ(file.db->QueryValue("select count(distinct thiPk) from tblThing")->AsInt(), 4 * kRows);
    EXPECT_EQ(file.db->QueryValue("select max(thiPk) from tblThing")->AsInt(), 4 * kRows);
}

TEST_F(RecordsetTest, RowsAddedInTheCallersTransactionTakeTheLargestKeyPlusOne)
{
    // Adds one row to the given set and returns the key it was stored under, read after Update
    // because the key may change until then.
    const auto add = [](CThing& set, const std::string& name) {
        set.AddNewRecord();
        set.m_thiName = name;
        set.Update();
        return set.GetLastNewPk();
    };
    CThing other(file.db.get());
    {
        Transaction transaction(*file.db);
        EXPECT_EQ(add(rs, "a"), 1);
        EXPECT_EQ(add(rs, "b"), 2);
        // Rows written meanwhile by another set, or by a statement, count.
        EXPECT_EQ(add(other, "c"), 3);
        EXPECT_EQ(add(rs, "d"), 4);
        file.db->Execute("insert into tblThing (thiPk, thiName) values (9, 'e')");
        // The statement above wrote key 9 without going through a set, so the next key has to be
        // 10. Once that and 9 are deleted the largest is 4, and the next row gets 5.
        EXPECT_EQ(add(rs, "f"), 10);
        file.db->Execute("delete from tblThing where thiPk>=9");
        EXPECT_EQ(add(rs, "g"), 5);
        transaction.Commit();
    }
    // Another connection's rows count when the next transaction takes a key.
    std::thread([&] { file.Insert(20, "h"); }).join();
    Transaction transaction(*file.db);
    EXPECT_EQ(add(rs, "i"), 21);
    transaction.Commit();

    // A key taken before the transaction is taken again inside it.
    rs.AddNewRecord();
    // The set has taken 22, one more than the 21 just committed, and this row now occupies it.
    // Update inside the transaction has to look again and store the row under 23.
    std::thread([&] { file.Insert(22, "j"); }).join();
    Transaction later(*file.db);
    rs.m_thiName = "k";
    rs.Update();
    EXPECT_EQ(rs.GetLastNewPk(), 23);
    later.Commit();
}

TEST_F(RecordsetTest, KeysUndoneByARollbackAreTakenAgain)
{
    const auto add = [this](const std::string& name) {
        rs.AddNewRecord();
        rs.m_thiName = name;
        rs.Update();
        return rs.GetLastNewPk();
    };
    rs.Open();
    {
        Transaction transaction(*file.db);
        EXPECT_EQ(add("a"), 1);
        {
            Transaction inner(*file.db);
            EXPECT_EQ(add("b"), 2);
        }  // rolled back to its savepoint
        // The inner transaction ended without Commit, so row 2 is gone and its key is free again.
        // The next inner one commits, and 3 stays taken, so "e" gets 4.
        EXPECT_EQ(add("c"), 2);
        {
            Transaction inner(*file.db);
            EXPECT_EQ(add("d"), 3);
            inner.Commit();
        }
        EXPECT_EQ(add("e"), 4);
    }  // all rolled back
    Transaction transaction(*file.db);
    // The outer transaction was never committed, which undoes the inner commit as well: the table
    // is empty and counting starts at 1 again.
    EXPECT_EQ(add("f"), 1);
    transaction.Commit();
}

TEST_F(RecordsetTest, AWalkShowsRowsAsARollbackLeftThem)
{
    file.Insert(1, "kept");
    rs.Open();
    {
        Transaction transaction(*file.db);
        rs.Edit();
        rs.m_thiName = "undone";
        rs.Update();
        rs.AddNewRecord();
        rs.m_thiName = "added";
        rs.Update();
        rs.MoveLast();
        // Inside the transaction the set shows its own uncommitted rows; the closing brace rolls
        // them back while the set stays open.
        EXPECT_EQ(rs.m_thiName, "added");
    }
    rs.MoveFirst();
    EXPECT_EQ(rs.m_thiName, "kept");
    // The added row had joined the set, but the rollback removed it from the table, so the move
    // passes over it and reaches the end.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RecordsetTest, ATableWhoseKeyIsNotTheFirstColumnTakesEachKeyAfresh)
{
    class CNameFirst : public CThing {
    public:
        using CThing::CThing;
        void DoFieldExchange(FieldExchange& fx) override
        {
            // The name is bound before the key, so code that expects the key in the first column
            // would read a name instead.
            fx.Field("thiName", m_thiName, 20);
            fx.Field("thiPk", m_thiPk);
        }
    } named(file.db.get());
    Transaction transaction(*file.db);
    for (const char* name : {"x", "y", "z"}) {
        named.AddNewRecord();
        named.m_thiName = name;
        named.Update();
    }
    transaction.Commit();
    EXPECT_EQ(file.db->QueryValue("select group_concat(thiName, '') from tblThing order by thiPk")->AsText(), "xyz");

    // A row added to an open set is found again by its key.
    named.Open();
    named.AddNewRecord();
    named.m_thiName = "w";
    named.Update();
    // The set has to find the new row by its key although that is the second field it binds.
    named.MoveLast();
    EXPECT_EQ(named.m_thiName, "w");
}

namespace {

// A table whose key is the rowid or not, as each test makes it; its key may be left empty.
class CKeyed : public CDBObject {
public:
    using CDBObject::CDBObject;
    std::string GetDefaultSQL() const override { return "[tblKeyed]"; }
    void DoFieldExchange(FieldExchange& fx) override
    {
        fx.Field("keyPk", m_keyPk);
        fx.Field("keyName", m_keyName, 20);
    }
    int GetPk() const override { return m_keyPk.value_or(0); }
    // Stores the key as given, without NewKey, so a negative value isn't turned into the next free
    // key here.
    void SetPk(int key) override { m_keyPk = key; }
    std::string GetPkName() const override { return "keyPk"; }
    std::string GetName() override { return m_keyName; }
    std::string GetShortName() override { return m_keyName; }
    // Optional so that a row can be added with a Null key; GetPk then answers 0.
    std::optional<int> m_keyPk;
    std::string m_keyName;
};

// The rows of tblKeyed, in key and name order.
std::string KeyedRows(Database& db)
{
    // Gives one text for the whole table, such as "1:a,2:b,3:c". Names sort byte by byte, so of
    // two rows with key 1 the edited "B" comes before "a".
    return db
        .QueryValue("select group_concat(keyPk || ':' || keyName, ',') from (select * from tblKeyed "
                    "order by keyPk, keyName)")
        ->AsText();
}

}  // namespace

// A key that is not the rowid: a row whose key another connection changes is still the same row.
TEST(RecordsetRowKey, ARowKeepsItsPlaceWhenAnotherConnectionChangesItsKey)
{
    // None of the three makes keyPk the rowid. In SQLite that takes a single-column key of type
    // "integer": "int" doesn't qualify, "integer primary key desc" is the known exception, and the
    // last key has two columns.
    for (const char* columns : {"keyPk int primary key, keyName text", "keyPk integer primary key desc, keyName text",
                                "keyPk integer, keyName text, primary key (keyPk, keyName)"}) {
        SCOPED_TRACE(columns);
        TempDir dir;
        SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
        db.ExecuteScript(std::string("create table tblKeyed (") + columns +
                         "); insert into tblKeyed values (1, 'a'), (2, 'b'), (3, 'c');");
        CKeyed rs(&db);
        rs.Open();
        // Row 2 becomes row 20 while the set stands on row 1. A search for key 2 would find
        // nothing; the rowid hasn't changed and still leads to "b".
        std::thread([&] { db.Execute("update tblKeyed set keyPk = 20 where keyPk = 2"); }).join();
        rs.MoveNext();
        EXPECT_EQ(rs.m_keyPk, 20);
        EXPECT_EQ(rs.m_keyName, "b");
    }
}

// The key's kind is asked again once the table was made again, by this program or another, or
// when what it was asked of was rolled back: an edit changes its own row only.
TEST(RecordsetRowKey, ATableMadeAgainIsReadByItsNewKey)
{
    // Two rows share key 1 on purpose: an update that named its row by keyPk would rename both,
    // and the test would see "1:B,1:B,3:c".
    const std::string again = "drop table tblKeyed; create table tblKeyed (keyPk integer, keyName text);"
                              "insert into tblKeyed values (1, 'a'), (1, 'b'), (3, 'c');";
    const std::vector<std::pair<const char*, std::function<void(SqliteDatabase&)>>> cases = {
        {"this program", [&](SqliteDatabase& db) { db.ExecuteScript(again); }},
        {"another program", [&](SqliteDatabase& db) { RunSqliteTool(db.GetPath(), again); }},
        {"rolled back",
         [&](SqliteDatabase& db) {
             db.ExecuteScript(again);
             // Builds the table once more with an integer primary key and opens a set on it, so
             // that the key's kind is learned from this version. Without a Commit the end of the
             // block takes it back to the table with the repeated key.
             Transaction transaction(db);
             db.ExecuteScript("drop table tblKeyed; create table tblKeyed (keyPk integer primary key, keyName text);");
             CKeyed(&db).Open();
         }},
        // The schema version a rolled-back change had is reached again by other tables.
        {"rolled back, its version reached again",
         [&](SqliteDatabase& db) {
             db.ExecuteScript(again);
             long long rolledBack = 0;
             {
                 Transaction transaction(db);
                 db.ExecuteScript(
                     "drop table tblKeyed; create table tblKeyed (keyPk integer primary key, keyName text);");
                 rolledBack = db.QueryValue("pragma schema_version")->AsInt();
                 CKeyed(&db).Open();
             }
             // Each new table raises SQLite's schema version, so the loop brings it back to the
             // number seen before the rollback. The number alone then can't tell the two schemas
             // apart, and the answer kept from the rolled-back one would look current.
             for (int n = 0; db.QueryValue("pragma schema_version")->AsInt() < rolledBack; ++n)
                 RunSqliteTool(db.GetPath(), text::Format("create table tblOther%d (a)", n));
         }},
    };
    for (const auto& [how, makeAgain] : cases) {
        SCOPED_TRACE(how);
        TempDir dir;
        SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
        db.ExecuteScript("create table tblKeyed (keyPk integer primary key, keyName text);"
                         "insert into tblKeyed values (1, 'a'), (2, 'b'), (3, 'c');");
        // Opened once so that the key's kind is already known, as an integer primary key, before
        // the table changes.
        CKeyed(&db).Open();
        makeAgain(db);
        CKeyed rs(&db);
        rs.Open();
        rs.MoveNext();
        ASSERT_EQ(rs.m_keyName, "b");
        rs.Edit();
        rs.m_keyName = "B";
        rs.Update();
        EXPECT_EQ(KeyedRows(db), "1:B,1:a,3:c");
    }
}

// Ways this program changes the schema within its own transaction: each is seen by the next open
// in the transaction, however it was run.
const std::vector<std::pair<const char*, std::function<void(SqliteDatabase&, const std::string&)>>> kOwnSchemaChanges =
    {
        {"statement by statement",
         [](SqliteDatabase& db, const std::string& script) {
             // Splitting at semicolons works because none of the scripts has one inside a text.
             // The blank piece after the last semicolon is skipped.
             for (const std::string& statement : text::Split(script, ';'))
                 if (!text::Trim(statement).empty())
                     db.Execute(statement);
         }},
        {"as a script", [](SqliteDatabase& db, const std::string& script) { db.ExecuteScript(script); }},
        {"on the handle",
         [](SqliteDatabase& db, const std::string& script) {
             // Goes straight to SQLite and past the database class, so the change can't be noticed
             // by watching that class's own calls.
             ASSERT_EQ(sqlite3_exec(db.Handle(), script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         }},
};

// Within one transaction the table made again, and made again once more, is read by its key of the
// moment: an edit changes its own row only.
TEST(RecordsetRowKey, ATableMadeAgainInTheTransactionIsReadByItsNewKey)
{
    const std::string rowKeyNamed = "drop table tblKeyed; create table tblKeyed (keyPk integer, keyName text);"
                                    "insert into tblKeyed values (1, 'a'), (1, 'b'), (3, 'c');";
    const std::string keyNamed = "drop table tblKeyed; create table tblKeyed (keyPk integer primary key, keyName "
                                 "text); insert into tblKeyed values (1, 'a'), (2, 'b'), (3, 'c');";
    for (const auto& [how, change] : kOwnSchemaChanges) {
        SCOPED_TRACE(how);
        TempDir dir;
        SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
        db.ExecuteScript("create table tblKeyed (keyPk integer primary key, keyName text);");
        // Opens a new set each time, moves to its second row and renames it. With the repeated key
        // that is the second row of key 1, otherwise it is row 2.
        const auto editSecond = [&db](const char* name) {
            CKeyed rs(&db);
            rs.Open();
            rs.MoveNext();
            rs.Edit();
            rs.m_keyName = name;
            rs.Update();
        };
        Transaction transaction(db);
        // Learns the key's kind inside the transaction, before the first change, so there is an
        // answer that could go stale.
        CKeyed(&db).Open();
        change(db, rowKeyNamed);
        editSecond("B");
        EXPECT_EQ(KeyedRows(db), "1:B,1:a,3:c");
        change(db, keyNamed);
        editSecond("B");
        EXPECT_EQ(KeyedRows(db), "1:a,2:B,3:c");
        // Back to the first form: an answer remembered for a form the table had earlier in this
        // transaction must not be used as long as another came between.
        change(db, rowKeyNamed);
        editSecond("B");
        transaction.Commit();
        EXPECT_EQ(KeyedRows(db), "1:B,1:a,3:c");
    }
}

// Sets opened again and again in one write transaction, as an import opens them, ask the schema
// what their table's key and defaults are once, and once more after the transaction changed it.
TEST(RecordsetRowKey, TheSchemaIsAskedOnceWhileItStands)
{
    TempDir dir;
    SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
    db.ExecuteScript("create table tblKeyed (keyPk integer primary key, keyName text default 'n');"
                     "insert into tblKeyed values (1, 'a'), (2, 'b');");
    int asked = 0;
    const auto countAsked = [](unsigned, void* count, void* statement, void*) {
        if (std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).find("pragma_table_info") !=
            std::string_view::npos)
            ++*static_cast<int*>(count);
        return 0;
    };
    const auto openAndAdd = [&db](int times) {
        for (int open = 0; open < times; ++open) {
            CKeyed rs(&db);
            rs.Open();
            rs.AddNew();
            // The default reaches the field on each open, so the saving doesn't come from leaving
            // the defaults out.
            EXPECT_EQ(rs.m_keyName, "n");
            rs.CancelUpdate();
        }
    };
    Transaction transaction(db);
    sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, countAsked, &asked);
    openAndAdd(10);
    // Two questions for ten opens, one for the key and one for the defaults.
    EXPECT_EQ(asked, 2);
    // Asked again (a statement prepared under the old schema may start twice as SQLite prepares it
    // again), then no more.
    db.Execute("create index idxKeyedName on tblKeyed (keyName)");
    openAndAdd(1);
    EXPECT_GE(asked, 4);
    asked = 0;
    openAndAdd(9);
    EXPECT_EQ(asked, 0);
    // The callback writes to asked, which is destroyed before db is, so tracing is switched off
    // while both are alive.
    sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);
    transaction.Commit();
}

// A new row starts with the defaults the table declares now: changed by another program, by
// another connection of this one, or by this program's own transaction, also one rolled back.
TEST(RecordsetOnTable, NewRowsTakeTheDefaultsTheTableDeclaresNow)
{
    const std::string withDefault = "drop table tblKeyed; create table tblKeyed (keyPk integer primary key, "
                                    "keyName text default 'second');";
    struct Case {
        std::string how;
        std::function<void(SqliteDatabase&)> change;
        const char* defaultAfter;
    };
    std::vector<Case> cases = {
        {"another program", [&](SqliteDatabase& db) { RunSqliteTool(db.GetPath(), withDefault); }, "second"},
        {"another connection", [&](SqliteDatabase& db) { std::thread([&] { db.ExecuteScript(withDefault); }).join(); },
         "second"},
        {"rolled back",
         [&](SqliteDatabase& db) {
             // Never committed: a new row takes "second" while the transaction runs, and after the
             // rollback the table declares "first" again.
             Transaction transaction(db);
             db.ExecuteScript(withDefault);
             CKeyed rs(&db);
             rs.AddNew();
             EXPECT_EQ(rs.m_keyName, "second");
         },
         "first"},
    };
    // The stored function refers to change by reference. That is an element of kOwnSchemaChanges,
    // which outlives this loop, so it still holds when the cases run further down.
    for (const auto& [how, change] : kOwnSchemaChanges)
        cases.push_back({std::string("this program's transaction, ") + how,
                         [&](SqliteDatabase& db) {
                             Transaction transaction(db);
                             // Fetches the old default within the transaction, so that the change
                             // after it has something to make stale.
                             CKeyed(&db).AddNew();
                             change(db, withDefault);
                             CKeyed rs(&db);
                             rs.AddNew();
                             EXPECT_EQ(rs.m_keyName, "second");
                             transaction.Commit();
                         },
                         "second"});
    for (const auto& [how, change, defaultAfter] : cases) {
        SCOPED_TRACE(how);
        TempDir dir;
        SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
        db.ExecuteScript("create table tblKeyed (keyPk integer primary key, keyName text default 'first');");
        // Reads the default once before the change; a value kept from here would show up as
        // "first" below.
        CKeyed(&db).AddNew();
        change(db);
        CKeyed rs(&db);
        rs.AddNew();
        EXPECT_EQ(rs.m_keyName, defaultAfter);
    }
}

// A set whose rows are named by the hidden row key (the table's key is not the rowid) finds no row
// by a name the table no longer gives it: the table made again by another program, or made so in
// this program's transaction, the set opened there, then rolled back; nor adds a row it could not
// name (the insert refused before it is written). Opened again, it edits, deletes and adds.
TEST(RecordsetRowKey, NoRowIsFoundByARowKeyTheTableNoLongerGivesIt)
{
    // The rows go in backwards, so rowid and key disagree: rowid 1 is key 3, "c". In the other
    // table rowid 1 is key 1, "a", and a set that kept the old rowid would change the wrong row.
    const std::string rowKeyNamed = "create table tblKeyed (keyPk int primary key, keyName text);"
                                    "insert into tblKeyed values (3, 'c'), (2, 'b'), (1, 'a');";
    const std::string keyNamed = "create table tblKeyed (keyPk integer primary key, keyName text);"
                                 "insert into tblKeyed values (1, 'a'), (2, 'b'), (3, 'c');";
    struct Case {
        const char* how;
        std::string first;
        std::function<void(SqliteDatabase&, CKeyed&)> makeAgain;
    };
    const std::vector<Case> cases = {
        {"another program", rowKeyNamed,
         [&](SqliteDatabase& db, CKeyed& rs) {
             rs.Open();
             RunSqliteTool(db.GetPath(), "drop table tblKeyed;" + keyNamed);
         }},
        {"rolled back", keyNamed,
         [&](SqliteDatabase& db, CKeyed& rs) {
             // The set is opened on the table as it stands inside the transaction. When the
             // function returns, the rollback brings the other table back, and the set's row names
             // no longer mean anything.
             Transaction transaction(db);
             db.ExecuteScript("drop table tblKeyed;" + rowKeyNamed);
             rs.Open();
         }},
    };
    struct Use {
        const char* what;
        std::function<void(CKeyed&)> run;
        const char* rowsAfter;  // once opened again
    };
    const std::vector<Use> uses = {
        {"edit",
         [](CKeyed& rs) {
             rs.Edit();
             rs.m_keyName = "X";
             rs.Update();
         },
         "1:X,2:b,3:c"},
        {"delete", [](CKeyed& rs) { rs.Delete(); }, "2:b,3:c"},
        {"insert",
         [](CKeyed& rs) {
             rs.AddNew();
             rs.m_keyPk = 10;
             rs.m_keyName = "n";
             // On the first run Update refuses the row. The handler checks that the edit can be
             // cancelled and that the set still won't move, then rethrows for the caller's
             // EXPECT_THROW. On the second run nothing is thrown.
             try {
                 rs.Update();
             } catch (const DBException&) {
                 rs.CancelUpdate();
                 EXPECT_EQ(rs.GetEditMode(), CDBObject::noMode);
                 EXPECT_THROW(rs.MoveNext(), DBException);
                 throw;
             }
         },
         "1:a,2:b,3:c,10:n"},
    };
    for (const auto& [how, first, makeAgain] : cases) {
        for (const auto& [use, run, rowsAfter] : uses) {
            SCOPED_TRACE(std::string(how) + ", " + use);
            TempDir dir;
            SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
            db.ExecuteScript(first);
            CKeyed rs(&db);
            makeAgain(db, rs);
            // The use has to fail on the outdated set and leave the table as it is. The same
            // function then runs again after Open and has to succeed.
            EXPECT_THROW(run(rs), DBException);
            EXPECT_EQ(KeyedRows(db), "1:a,2:b,3:c");
            rs.Open();
            ASSERT_EQ(rs.m_keyName, "a");
            run(rs);
            EXPECT_EQ(KeyedRows(db), rowsAfter);
        }
    }
}

// A row added with no key takes the one SQLite gives it, and the open set finds it by that.
TEST(RecordsetRowKey, ARowAddedWithoutAKeyIsFoundByTheKeyItWasGiven)
{
    TempDir dir;
    SqliteDatabase db(dir / "keyed.aer", SqliteDatabase::OpenMode::Create);
    db.ExecuteScript(
        "create table tblKeyed (keyPk integer primary key, keyName text); insert into tblKeyed values (5, 'a');");
    CKeyed rs(&db);
    rs.Open();
    rs.AddNew();
    // Makes the key Null, for which SQLite assigns the largest rowid plus one to an integer
    // primary key: 6 after the existing 5. The set has to ask for that number, or it couldn't find
    // its own row.
    rs.m_keyPk.reset();
    rs.m_keyName = "n";
    rs.Update();
    rs.MoveLast();
    EXPECT_FALSE(rs.IsDeleted());
    EXPECT_EQ(rs.m_keyPk, 6);
    EXPECT_EQ(rs.m_keyName, "n");
}

TEST_F(RecordsetTest, AddCopyCopiesTheSourceRowUnderANewKey)
{
    file.Insert(5, "orig", 0, 12);
    CThing source(file.db.get());
    source.OpenOne(5);
    // -1 asks for a new key, here 5 plus 1. The target set needn't be open, while the source has
    // to stand on the row to be copied.
    EXPECT_EQ(rs.AddCopy(source, -1), 6);
    source.Close();
    rs.OpenOne(6);
    EXPECT_EQ(rs.m_thiName, "orig");
    EXPECT_EQ(rs.m_thiCount, 12);
}

TEST(RecordsetKeys, CompositeKeysAndTheirSql)
{
    // The scoring part counts 10000, the summing part 100 and the event 1: 3 * 10000 + 2 * 100 + 7
    // = 30207. The task key uses 1000 instead, 2 * 1000 + 5 = 2005.
    EXPECT_EQ(CDBObject::MakeEscPk(7, 3, 2), 30207);
    EXPECT_EQ(CDBObject::MakeTscPk(5, 2), 2005);
    EXPECT_EQ(CDBObject::MakePk100(3, 4), 304);
    EXPECT_EQ(CDBObject::TscPkSql("tasPk", "scrPk"), "scrPk * 1000 + tasPk as tscPk");
    // The order of the arguments differs from MakeEscPk: here the summing column comes before the
    // scoring column.
    EXPECT_EQ(CDBObject::EscPkSql("evtPk", "sumPk", "scrPk"), "scrPk * 10000 + sumPk * 100 + evtPk as escPk");

    // Every part comes back out of the keys in SQL, up to the key limits and from a real-number
    // column too.
    ThingFile file;
    CThing rs(file.db.get());
    // With escPk as a real number a plain division keeps its fraction, 30207 / 10000 being 3.0207,
    // so the SQL for the parts has to cut it off itself.
    file.db->ExecuteScript("create table k (tscPk integer, escPk real, task integer, event integer, summing integer,"
                           " scoring integer);");
    struct Parts {
        int task, event, summing, scoring;
    };
    const Parts cases[] = {{1, 0, 1, 1}, {5, 7, 2, 3}, {999, 99, 99, 999}, {998, 1, 0, 21474}};
    for (const Parts& p : cases)
        file.db->Execute("insert into k values (?, ?, ?, ?, ?, ?)",
                         {CDBObject::MakeTscPk(p.task, p.scoring), CDBObject::MakeEscPk(p.event, p.scoring, p.summing),
                          p.task, p.event, p.summing, p.scoring});
    const auto mismatches = [&](const std::string& expr, const std::string& expected) {
        // Counts the rows whose extracted part differs from the one stored beside it. The alias t
        // lets the same query serve the expressions with a table prefix and those without.
        return file.db->QueryValue("select count(*) from k as t where " + expr + " <> " + expected)->AsInt();
    };
    EXPECT_EQ(mismatches(rs.TscScoringSql(), "scoring"), 0);
    EXPECT_EQ(mismatches(rs.TscTaskSql("t"), "task"), 0);
    EXPECT_EQ(mismatches(rs.EscEventSql(), "event"), 0);
    EXPECT_EQ(mismatches(rs.EscSummingSql("t"), "summing"), 0);
    EXPECT_EQ(mismatches(rs.EscScoringSql(), "scoring"), 0);
    EXPECT_EQ(mismatches(rs.EscScoringSummingSql("t"), "scoring * 100 + summing"), 0);
    // Builds the key in SQL from its parts and compares it with the one MakeEscPk stored, so the
    // two ways can't drift apart.
    EXPECT_EQ(file.db
                  ->QueryValue("select count(*) from (select escPk as stored, " +
                               CDBObject::EscPkSql("event", "summing", "scoring") + " from k) where stored <> escPk")
                  ->AsInt(),
              0);
}

TEST(RecordsetKeys, EventFilter)
{
    // A given event wins over the mask. Without one, bit n of the mask stands for event n + 1, so
    // 5, binary 101, gives events 1 and 3, and the top bit gives 32. With neither, the filter lets
    // each row through.
    EXPECT_EQ(CDBObject::EventFilter(4, 5), "evtPk=4");
    EXPECT_EQ(CDBObject::EventFilter(0, 0), "true");
    EXPECT_EQ(CDBObject::EventFilter(0, 5), "evtPk=1 or evtPk=3");
    EXPECT_EQ(CDBObject::EventFilter(0, 0x80000000u), "evtPk=32");

    ThingFile file;
    file.db->ExecuteScript("create table e (evtPk integer); insert into e values (1),(2),(3),(4);");
    EXPECT_EQ(file.db->QueryValue("select group_concat(evtPk) from e where " + CDBObject::EventFilter(0, 5))->AsText(),
              "1,3");
    EXPECT_EQ(file.db->QueryValue("select count(*) from e where " + CDBObject::EventFilter(0, 0))->AsInt(), 4);
}

TEST_F(RecordsetTest, DeleteRecordChecksUseAndAsks)
{
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    file.Insert(1, "busy one");
    file.Insert(2, "free");
    file.Insert(3, "last");
    rs.Open();
    // A row in use is refused with the reasons and without a question, and the cursor stays on it.
    EXPECT_FALSE(rs.DeleteRecord(nullptr, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"You cannot delete 'busy one'\r\nfor the following reasons:\r\n"
                                                       "\r\n- it is busy"});
    EXPECT_EQ(rs.m_thiPk, 1);
    rs.MoveNext();
    prompt.Clear();
    prompt.Answer(PromptAnswer::No);
    // The user is asked here; with No the row stays, and the same call can be made again for it.
    EXPECT_FALSE(rs.DeleteRecord(nullptr, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Permanently delete 'free'?"});
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(rs.DeleteRecord(nullptr, true));
    EXPECT_EQ(rs.m_thiPk, 3);  // moved on
    rs.Close();
    EXPECT_EQ(rs.Count(), 2);
}

TEST_F(RecordsetTest, DeleteMarkedListsFiftyNamesThenTruncates)
{
    Transaction transaction(*file.db);
    // A negative thiEk marks a row. That makes 60 marked rows, one of them named so that it counts
    // as in use, while row 61 stays unmarked.
    for (int k = 1; k <= 60; ++k)
        file.Insert(k, (k == 2 ? "busy " : "n") + std::to_string(k), -k);
    file.Insert(61, "kept", 5);
    transaction.Commit();

    std::string list;
    // Returns the number of marked rows, 60, although the text stops after fifty names. The filter
    // for them stays on the set, which is why Count below leaves out row 61.
    EXPECT_EQ(rs.ListMarked(list), 60);
    EXPECT_TRUE(list.starts_with("\r\n- Thing n1\r\n- Thing busy 2\r\n"));
    EXPECT_TRUE(list.ends_with("\r\n- Thing n50truncated..."));
    EXPECT_EQ(rs.GetFilter(), "thiEk<0");
    EXPECT_EQ(rs.Count(), 60);

    // The one in use stays; its refusal is the caller's to show.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    EXPECT_EQ(rs.DeleteMarked(nullptr),
              std::vector<std::string>{"You cannot delete 'busy 2'\r\nfor the following reasons:\r\n\r\n- it is busy"});
    // The filter for marked rows has to go before the table is listed, or "kept" wouldn't appear.
    // 59 of the 60 marked rows have been deleted.
    rs.SetFilter("");
    EXPECT_EQ(Names(rs), (std::vector<std::string>{"busy 2", "kept"}));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordsetTest, SnapshotOverAViewReadsAllRowsAtOpen)
{
    class CThingQuery : public CDBObject {
    public:
        using CDBObject::CDBObject;
        std::string GetDefaultSQL() const override { return "qryThing"; }
        void DoFieldExchange(FieldExchange& fx) override
        {
            fx.Field("thiPk", pk);
            fx.Field("thiDouble", twice);
        }
        int GetPk() const override { return pk; }
        void SetPk(int key) override { pk = NewKey(key); }
        std::string GetPkName() const override { return "thiPk"; }
        std::string GetName() override { return "Thing"; }
        std::string GetShortName() override { return "Thing"; }
        int pk = 0;
        int twice = 0;
    } query(file.db.get());
    file.Insert(1, "a", 0, 4);
    file.Insert(2, "b", 0, 5);
    query.SetSort("thiPk desc");
    query.Open();
    // Empties the table after the set was opened. A set on a view has taken its rows by then and
    // still shows them, unlike the table sets above, which go back to the table as they move.
    file.db->Execute("delete from tblThing");
    // The sort puts row 2 first, so twice its count of 5 comes before twice the 4 of row 1.
    EXPECT_EQ(query.twice, 10);
    query.MoveNext();
    EXPECT_EQ(query.twice, 8);
    query.MoveNext();
    EXPECT_TRUE(query.IsEOF());
}

TEST_F(RecordsetTest, BaseAnswers)
{
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    EXPECT_FALSE(rs.Fix());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Couldn't fix the problem.\r\n\r\nThe queries 'chkBasic' and "
                                                       "'chkCounts' in the DB file will give more information."});
    EXPECT_EQ(rs.GetIifName(), "iif");
    // The path of the database file without its extension.
    EXPECT_EQ(rs.GetDbName(), (file.dir / "comp").string());
    EXPECT_EQ(rs.GetItemData(12), 12);
    EXPECT_TRUE(rs.GetMatchFilters().empty());
}

TEST_F(RecordsetTest, MissingColumnFailsTheOpen)
{
    file.db->ExecuteScript("alter table tblThing drop column thiScore");
    EXPECT_THROW(rs.Open(), DBException);
    // The dropped column is bound after the sixth, so the shortened set never asks for it and
    // opens.
    rs.SetFieldCount(6);  // binds the first six only
    EXPECT_NO_THROW(rs.Open());
}

TEST(RecordsetOnTemplate, NewRowsStartWithTheColumnDefaults)
{
    // A pilot class that leaves the attribute keys to the table's defaults.
    class CPilotKeys : public CDBObject {
    public:
        using CDBObject::CDBObject;
        std::string GetDefaultSQL() const override { return "[tblPilot]"; }
        void DoFieldExchange(FieldExchange& fx) override
        {
            fx.Field("[pilPk]", pk);
            fx.Field("[pilLastName]", name, 50);
            fx.Field("[gliPk]", glider);
            for (int i = 0; i < 4; ++i)
                fx.Field("[avaPk" + std::to_string(i + 1) + "]", attributes[i]);
            fx.Field("[pilFemale]", female);
        }
        int GetPk() const override { return pk; }
        void SetPk(int key) override { pk = NewKey(key); }
        std::string GetPkName() const override { return "pilPk"; }
        std::string GetName() override { return name; }
        std::string GetShortName() override { return name; }
        int pk = 0;
        std::string name;
        // The members start with values that differ from the table's defaults, such as -1 here and
        // true below. What the test finds after AddNewRecord must therefore have come from the
        // table.
        int glider = -1;
        int attributes[4] = {};
        bool female = true;
    };
    TempDir dir;
    CreateCompetitionFile(dir / "comp.aer");
    SqliteDatabase db(dir / "comp.aer");
    CPilotKeys pilot(&db);
    pilot.Open();
    pilot.AddNewRecord();
    EXPECT_EQ(pilot.pk, 1);
    EXPECT_EQ(pilot.glider, 0);
    EXPECT_EQ((std::vector<int>(pilot.attributes, pilot.attributes + 4)), (std::vector<int>{1, 4, 6, 7}));
    EXPECT_FALSE(pilot.female);
    pilot.name = "Ada";
    EXPECT_TRUE(pilot.Update());  // the foreign keys hold
    pilot.AddNewRecord();
    // The foreign key refuses the row at Update, not when the field is set. The edit is then
    // cancelled, and the final count of 1 shows that nothing of the row was stored.
    pilot.glider = 99;  // no such glider
    EXPECT_THROW(pilot.Update(), DBException);
    pilot.CancelUpdate();
    pilot.Close();
    EXPECT_EQ(pilot.Count(), 1);
}
