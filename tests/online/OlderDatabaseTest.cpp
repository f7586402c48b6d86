/*
 * Checks how an Access database becomes a SQLite database that the import can query. OlderDatabase
 * is reached in three ways: from tables in memory, from the report a reader program writes, and
 * from a file that such a program is started for. MemorySource feeds the first two, while Stored
 * and DeclaredTypes look at what arrived. The later tests give it damaged files and readers that
 * write too much, hang or crash; failures are expected as a DBException, mostly with its exact
 * text.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/online/OlderDatabase.h"
#include "platform/Text.h"
#include "support/IgcCorpus.h"
#include "support/RefusedFiles.h"
#include "support/TempDir.h"

namespace {

// Tables held in memory, served the way the Access binding serves them.
class MemorySource : public OlderTableSource {
public:
    // A row gives its values as text in the order of the columns, with nullopt for a missing
    // value.
    struct Table {
        std::string name;
        std::vector<OlderColumn> columns;
        std::vector<OlderRow> rows;
    };

    // The names come in the order the tables were added. Columns() and ReadRows() find a table by
    // the same name again.
    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        for (const Table& table : tables)
            names.push_back(table.name);
        return names;
    }
    std::vector<OlderColumn> Columns(const std::string& name) override { return Find(name).columns; }
    void ReadRows(const std::string& name, const std::function<void(const OlderRow&)>& onRow) override
    {
        // Hands over the rows one at a time in their stored order, before the call returns. The
        // row passed is the one held here, not a copy.
        for (const OlderRow& row : Find(name).rows)
            onRow(row);
    }

    // Filled and changed by the tests directly. Find() returns a reference into this list, so it
    // must not change while a table is being read.
    std::vector<Table> tables;

private:
    const Table& Find(const std::string& name) const
    {
        for (const Table& table : tables) {
            if (table.name == name)
                return table;
        }
        // An unknown name throws instead of passing for a table without rows.
        throw std::out_of_range(name);
    }
};

// "type:value" of a column of the first row, as SQLite holds it.
std::string Stored(Database& db, const std::string& table, const std::string& column)
{
    // typeof tells how SQLite stored the value, which the text alone would not: 200 in an integer
    // column gives "integer:200". The ifnull keeps a null from wiping out the whole text, so null
    // gives "null:".
    const auto value = db.QueryValue("select typeof(\"" + column + "\")||':'||ifnull(\"" + column + "\",'') from \"" +
                                     table + "\" order by rowid limit 1");
    // A table without rows gives "no row", which cannot be mistaken for a stored value, as those
    // have a colon after the type.
    return value ? value->AsText() : "no row";
}

std::map<std::string, std::string> DeclaredTypes(Database& db, const std::string& table)
{
    std::map<std::string, std::string> types;
    auto rows = db.Query("select name, type from pragma_table_info(?)", {table});
    while (rows->Next())
        types[rows->Get(0).AsText()] = rows->Get(1).AsText();
    return types;
}

TEST(OlderDatabase, CopiesEveryTypeOfTheMapping)
{
    MemorySource source;
    // The first row goes to the edges of the types: 200 is too large for a signed byte, -32768 is
    // the lowest 16-bit number and 2147483647 the highest 32-bit one. The text has a quote and an
    // umlaut, the memo a line break. The second row is null throughout.
    source.tables.push_back({"tblAll",
                             {{"yes", AccessType::Boolean},
                              {"byte", AccessType::Byte},
                              {"int", AccessType::Integer},
                              {"long", AccessType::LongInteger},
                              {"money", AccessType::Currency},
                              {"single", AccessType::Single},
                              {"double", AccessType::Double},
                              {"date", AccessType::DateTime},
                              {"text", AccessType::Text},
                              {"memo", AccessType::Memo},
                              {"blob", AccessType::Binary},
                              {"ole", AccessType::Ole}},
                             {{"1", "200", "-32768", "2147483647", "12.3456", "0.5", "-1e-3", "2011-04-01 12:00:00",
                               "Zürich \"A\"", "line 1\r\nline 2", "raw", "raw"},
                              {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}});
    source.tables.push_back({"tblDates",
                             {{"d", AccessType::DateTime}},
                             {{"1850-06-01 00:00:00"}, {"1899-12-30 13:00:00"}, {"1899-12-29 06:00:00"}}});
    source.tables.push_back({"tblEmpty", {{"k", AccessType::LongInteger}}, {}});
    // A table name with a blank and letters beyond ASCII works only if the copy quotes it.
    source.tables.push_back({"Prüfung Ω", {{"Wert", AccessType::Text}}, {{"ä"}}});

    OlderDatabase older(source);
    Database& db = older.GetDatabase();

    const auto types = DeclaredTypes(db, "tblAll");
    // The whole map is compared, so it also shows that the columns "blob" and "ole" are not in the
    // copy.
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"yes", "INTEGER"},
                                                         {"byte", "INTEGER"},
                                                         {"int", "INTEGER"},
                                                         {"long", "INTEGER"},
                                                         {"money", "REAL"},
                                                         {"single", "REAL"},
                                                         {"double", "REAL"},
                                                         {"date", "REAL"},
                                                         {"text", "TEXT"},
                                                         {"memo", "TEXT"}}));
    EXPECT_EQ(Stored(db, "tblAll", "yes"), "integer:1");
    EXPECT_EQ(Stored(db, "tblAll", "byte"), "integer:200");
    EXPECT_EQ(Stored(db, "tblAll", "int"), "integer:-32768");
    EXPECT_EQ(Stored(db, "tblAll", "long"), "integer:2147483647");
    EXPECT_EQ(Stored(db, "tblAll", "money"), "real:12.3456");
    EXPECT_EQ(Stored(db, "tblAll", "single"), "real:0.5");
    EXPECT_EQ(Stored(db, "tblAll", "double"), "real:-0.001");
    // Dates are stored as days since 1899-12-30: 2011-04-01 is day 40634, and noon adds a half.
    EXPECT_EQ(db.QueryValue("select date from tblAll limit 1")->AsDouble(), 40634.5);
    EXPECT_EQ(Stored(db, "tblAll", "text"), "text:Zürich \"A\"");
    EXPECT_EQ(Stored(db, "tblAll", "memo"), "text:line 1\r\nline 2");
    // Finds rows in which none of these columns has a value. That must be the second row alone; a
    // null copied as 0 or as empty text would make the count 0.
    EXPECT_EQ(db.QueryValue("select count(*) from tblAll where coalesce(yes, byte, int, long, money, single, double, "
                            "date, text, memo) is null")
                  ->AsInt(),
              1);

    auto dates = db.Query("select d from tblDates order by rowid");
    std::vector<double> days;
    while (dates->Next())
        days.push_back(dates->Get(0).AsDouble());
    ASSERT_EQ(days.size(), 3u);
    // 1850-06-01 lies 18109 days before day 0.
    EXPECT_EQ(days[0], -18109);
    // 1899-12-30 is day 0 itself, so just the time is left: 13 of 24 hours.
    EXPECT_NEAR(days[1], 13.0 / 24, 1e-9);
    // 06:00 on the day before is day -1 with a quarter of a day set behind it, -1.25. Plain
    // counting of time would give -0.75.
    EXPECT_NEAR(days[2], -1.25, 1e-9);  // before the epoch the time still counts forwards

    EXPECT_TRUE(db.IsTable("tblEmpty"));
    // A table without rows must still exist, or a query that names it would fail.
    EXPECT_EQ(db.QueryValue("select count(*) from tblEmpty")->AsInt(), 0);
    EXPECT_EQ(db.QueryValue("select Wert from \"Prüfung Ω\"")->AsText(), "ä");
}

// libmdb prints a date before 1899-12-30 or far in the future as day 0 of January 1900: the
// row is kept without that date, and the scorer is told.
TEST(OlderDatabase, ADateLibmdbCannotPrintIsReadAsNoDateAndNoted)
{
    MemorySource source;
    // The start date is unreadable in rows 1 and 2. Row 2 also has no end date at all, which is an
    // ordinary null and must not be noted.
    source.tables.push_back({"tblEvent",
                             {{"evtPk", AccessType::LongInteger},
                              {"evtDateFrom", AccessType::DateTime},
                              {"evtDateTo", AccessType::DateTime}},
                             {{"1", std::string(kUnreadableDate), "2011-04-02 00:00:00"},
                              {"2", std::string(kUnreadableDate), std::nullopt},
                              {"3", "2011-04-01 00:00:00", "2011-04-02 00:00:00"}}});
    // Copied here, and by the reader program, whose notes come with its copy.
    const auto direct = std::make_unique<OlderDatabase>(source);
    // Turns the source into a report and reads that back, without starting a program. Both objects
    // then go through the same checks, so the notes have to survive the way through the report.
    const auto read = OlderDatabase::FromReaderReport(OlderDatabase::ReaderReport(source), "events.mdb");
    for (OlderDatabase* older : {direct.get(), read.get()}) {
        Database& db = older->GetDatabase();
        // A dash stands for null. The numbers end in ".0" because SQLite writes a real that way:
        // 2011-04-02 is day 40635.
        EXPECT_EQ(db.QueryValue("select group_concat(evtPk||':'||ifnull(evtDateFrom,'-')||':'||ifnull(evtDateTo,'-'),"
                                "' ') from tblEvent")
                      ->AsText(),
                  "1:-:40635.0 2:-:- 3:40634.0:40635.0");
        // One note is expected for the column, with the number of dates in it, and none for
        // evtDateTo.
        EXPECT_EQ(older->GetNotes(), std::vector<std::string>{"tblEvent.evtDateFrom: 2 dates out of the readable "
                                                              "range were imported as no date."});
    }
}

TEST(OlderDatabase, AValueThatCannotBeCopiedFailsNamingItsColumn)
{
    MemorySource source;
    source.tables.push_back({"t", {{"n", AccessType::LongInteger}}, {{"1"}}});
    // The copy is made in the constructor, so that is where the exception comes from. The source
    // is captured by reference, so each call sees the rows set just before it. The text has to
    // contain "t.", the table name in front of the column.
    const auto fails = [&](const std::string& what) {
        try {
            OlderDatabase older(source);
            ADD_FAILURE() << "copied " << what;
        } catch (const DBException& e) {
            EXPECT_NE(std::string(e.what()).find("t."), std::string::npos) << e.what();
        }
    };
    // A letter, a fraction and an empty text are no whole numbers. The good row before them shows
    // that an error after a copied row is reported too.
    for (const char* bad : {"x1", "1.5", ""}) {
        source.tables.back().rows = {{"1"}, {bad}};
        fails(bad);
    }
    source.tables.back().columns = {{"d", AccessType::DateTime}};
    // A month 13, a word, and a date without its time.
    for (const char* bad : {"2011-13-01 00:00:00", "yesterday", "2011-04-01"}) {
        source.tables.back().rows = {{bad}};
        fails(bad);
    }
}

TEST(OlderDatabase, ReaderOutputThatIsNoCopyIsRefused)
{
    MemorySource source;
    source.tables.push_back({"t", {{"n", AccessType::LongInteger}}, {{"1"}}});
    const std::string copy = OlderDatabase::ReaderReport(source);
    // The undamaged report is taken first, so the refusals below come from the damage and not from
    // the report as such.
    EXPECT_EQ(OlderDatabase::FromReaderReport(copy, "a.mdb")->GetDatabase().QueryValue("select n from t")->AsInt(), 1);

    // The image's page size (two bytes at 16) made one no database has.
    std::string damaged = copy;
    // This source gives no notes, so the image starts right after the first line end. The new
    // bytes read as 0x0300, or 768, which is not a power of two as a SQLite page size has to be.
    // The length is given because the text contains a zero byte.
    damaged.replace(copy.find('\n') + 1 + 16, 2, "\x03\x00", 2);
    // The outputs break off or go wrong at different places: no output, a wrong or lone first
    // letter, a count without an image, fewer notes than counted, a negative count, half a copy,
    // and an image that is none.
    const std::string cases[] = {
        "",      "X", "C", "C0\n", "C2\nonly one note\n", "C-1\n", copy.substr(0, copy.size() / 2), "C0\nnot an image",
        damaged,
    };
    for (const std::string& output : cases) {
        try {
            OlderDatabase::FromReaderReport(output, "a.mdb");
            ADD_FAILURE() << "took " << output.substr(0, 20);
        } catch (const DBException& e) {
            EXPECT_EQ(std::string(e.what()), "'a.mdb' is not a readable Access database.") << output.substr(0, 20);
        }
    }
    try {
        // A failure the reader reports itself keeps its own text instead of the general one
        // expected above.
        OlderDatabase::FromReaderReport(OlderDatabase::FailureReport("'a.mdb' is not an Access database."), "a.mdb");
        ADD_FAILURE() << "took a failure";
    } catch (const DBException& e) {
        EXPECT_EQ(std::string(e.what()), "'a.mdb' is not an Access database.");
    }
}

TEST(OlderDatabase, TheReadersCopyIsHeldOnceAndReadInPlace)
{
    MemorySource source;
    source.tables.push_back({"tblPilot", {{"Name", AccessType::Text}}, {}});
    // 4000 names of 1000 characters make the 4,000,000 bytes that the size and the sum below are
    // checked against.
    for (int i = 0; i < 4000; ++i)
        source.tables.back().rows.push_back({std::string(1000, static_cast<char>('a' + i % 26))});
    std::string report = OlderDatabase::ReaderReport(source);
    const std::size_t image = report.size();
    ASSERT_GT(image, std::size_t{4000000});

    // This counts memory that SQLite has allocated itself. The report is an ordinary string
    // outside that count, so a growth means SQLite made a copy.
    const sqlite3_int64 before = sqlite3_memory_used();
    // The report is moved in, so its memory can be taken over instead of being copied.
    const auto older = OlderDatabase::FromReaderReport(std::move(report), "big.mdb");
    // Every page read, from threads of their own too.
    Database& db = older->GetDatabase();
    // Adding up the lengths makes SQLite read the names of all rows, not just an index or a count.
    EXPECT_EQ(db.QueryValue("select sum(length(Name)) from tblPilot")->AsInt(), 4'000'000);
    // Joined at once, so the two threads do not query at the same time.
    std::thread([&db] { EXPECT_EQ(db.QueryValue("select count(*) from tblPilot")->AsInt(), 4000); }).join();
    // SQLite made no copy of the image, neither a database of its own nor a cache of its pages.
    EXPECT_LT(sqlite3_memory_used() - before, static_cast<sqlite3_int64>(image / 8));
    // The image is read in place, so changing it has to be refused.
    EXPECT_THROW(db.Execute("delete from tblPilot"), DBException);
}

TEST(OlderDatabase, AReaderWritingBeyondTheBoundOfTheFilesSizeOrStuckIsStoppedAndSaysWhy)
{
    // The copy of a real database is smaller than its Access file.
    const std::filesystem::path file = AEROTALLY_TEST_DATA "/online/one-table.mdb";
    const std::uint64_t size = std::filesystem::file_size(file);
    // Eight times the file size, and 64 KB on top so that a tiny file has room as well.
    EXPECT_EQ(OlderReaderOutputLimit(size), 8 * size + 64 * 1024);
    // For 1 GB the formula would give more than 8 GB, so the fixed upper limit applies instead.
    EXPECT_EQ(OlderReaderOutputLimit(std::uint64_t{1} << 30), kOlderReaderLimits.outputBytes);

    // Stand-ins of a reader run wild, which write without end or a byte beyond the bound, and of
    // one that writes up to the bound.
    TempDir folder;
    // Writes the command as a shell script, makes it executable and lets OlderDatabase start it as
    // the reader. It returns the error text, or "taken" if the output was accepted. The script is
    // overwritten by the next call.
    const auto outcome = [&](const std::string& command, const ChildLimits& limits = kOlderReaderLimits) {
        const std::filesystem::path reader = folder / "reader";
        WriteFileBytes(reader, "#!/bin/sh\n" + command + "\n");
        std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
        try {
            OlderDatabase older(file, reader, limits);
            return std::string("taken");
        } catch (const DBException& e) {
            return std::string(e.what());
        }
    };
    const std::string tooMuch =
        "'one-table.mdb' is not a readable Access database: its copy grew far beyond the file's size.";
    const std::uint64_t limit = OlderReaderOutputLimit(size);
    // exec replaces the shell by the command, so the process that gets stopped is the one that
    // writes, and no child of the shell is left running.
    EXPECT_EQ(outcome("exec cat /dev/zero"), tooMuch);
    // One byte beyond the bound is already too much, while the check below stays exactly on it.
    // The format wants an int, so the test file has to be small enough for the bound to fit.
    EXPECT_EQ(outcome(text::Format("head -c %d /dev/zero", static_cast<int>(limit + 1))), tooMuch);
    // Up to the bound, the output is read whole and found to be no copy.
    EXPECT_EQ(outcome(text::Format("head -c %d /dev/zero", static_cast<int>(limit))),
              "'one-table.mdb' is not a readable Access database.");

    // A reader that hangs, with and without its output closed, is stopped at its time, and the
    // message says so.
    ChildLimits brief = kOlderReaderLimits;
    // Half a second keeps the test short; the message rounds it up to 1 second.
    brief.wallTime = std::chrono::milliseconds(500);
    const std::string late = "Reading 'one-table.mdb' did not finish within 1 second and was stopped: the file is "
                             "damaged, or too large for the import.";
    EXPECT_EQ(outcome("exec sleep 60", brief), late);
    // Here the output ends at once but the process lives on. Waiting for the end of the output
    // alone would leave the wait for the process without a time limit.
    EXPECT_EQ(outcome("exec >&-; exec sleep 60", brief), late);
}

TEST(OlderDatabase, AFileThatIsNoAccessDatabaseFailsClearly)
{
    IGC_CORPUS_OR_SKIP(corpus);
    TempDir files;
    std::string random(8192, '\0');
    // A fixed start value gives the same bytes in each run. Unsigned arithmetic wraps around
    // without harm, and the upper bits are taken because the low ones of such a generator repeat
    // quickly.
    unsigned state = 12345;
    for (char& c : random) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 16);
    }
    // The length is needed because the text holds zero bytes: 4 before the name, 15 for it and 2
    // after it make 21.
    const std::string jetStart("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21);
    WriteFileBytes(files / "empty.mdb", "");
    WriteFileBytes(files / "random.mdb", random);
    // Starts as a Jet file does but ends after 121 bytes, so a right beginning alone must not be
    // enough.
    WriteFileBytes(files / "truncated.mdb", jetStart + std::string(100, '\0'));
    WriteFileBytes(files / "notes.mdb", "Competition notes\r\nDay 1: cancelled\r\n");
    const std::filesystem::path cases[] = {
        corpus / "0021.igc", files / "empty.mdb", files / "random.mdb", files / "truncated.mdb", files / "notes.mdb",
    };
    for (const auto& path : cases) {
        try {
            OlderDatabase older(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const DBException& e) {
            // The message gives the file name without its folder.
            EXPECT_EQ(std::string(e.what()), "'" + path.filename().string() + "' is not an Access database.");
        }
    }
    try {
        OlderDatabase older(files / "missing.mdb");
        ADD_FAILURE() << "opened a missing file";
    } catch (const DBException& e) {
        // A missing file has a text of its own, so that it is not taken for a file of the wrong
        // kind.
        EXPECT_EQ(std::string(e.what()), "'missing.mdb' cannot be opened.");
    }
}

TEST(OlderDatabase, WhatIsNoFileOrFarTooLargeIsRefusedBeforeTheReaderStarts)
{
    TempDir files;
    // The size is shifted as a 64-bit number because 2048 << 20 is 2 to the power of 31, one more
    // than an int holds. Each entry brings the error text expected for it.
    for (const RefusedFile& refused : MakeRefusedFiles(files.Path(), ".mdb", std::int64_t{2048} << 20, "2048 MB")) {
        try {
            OlderDatabase older(refused.path);
            ADD_FAILURE() << "opened " << refused.kind;
        } catch (const DBException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::filesystem::path(refused.path).filename().string() + "': " + refused.error);
        }
    }
}

TEST(OlderDatabase, AnAccessFileIsCopiedByTheReaderProgramAndReadHere)
{
    // A Jet 4 file of the smallest build: its system table lists one user table, tblPilot,
    // whose definition is the system table's own, so it holds the catalogue row.
    OlderDatabase older(AEROTALLY_TEST_DATA "/online/one-table.mdb");
    Database& db = older.GetDatabase();
    EXPECT_EQ(
        DeclaredTypes(db, "tblPilot"),
        (std::map<std::string, std::string>{
            {"Id", "INTEGER"}, {"ParentId", "INTEGER"}, {"Name", "TEXT"}, {"Type", "INTEGER"}, {"Flags", "INTEGER"}}));
    // The row describes the table it is found in, which is why the name in it is tblPilot again.
    EXPECT_EQ(db.QueryValue("select Name||'|'||Id||'|'||Type from tblPilot")->AsText(), "tblPilot|2|1");
}

TEST(OlderDatabase, AReaderStartedWhileAnotherThreadHoldsSqlitesLockFinishes)
{
    // SQLite's main lock, which opening a database takes, held by another thread as the reader
    // starts and for a while after: a reader forked then would wait for it for good.
    sqlite3_mutex* lock = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN);
    std::promise<void> held;
    // The thread uses held and lock by reference; both are declared before it and it is joined
    // before the test ends.
    std::thread holder([&] {
        sqlite3_mutex_enter(lock);
        held.set_value();
        // The lock has to be given back after a while, since opening the copy in this process
        // needs it too.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sqlite3_mutex_leave(lock);
    });
    // Waits until the lock is really taken; otherwise the reader might start before it and the
    // test would show nothing.
    held.get_future().wait();
    try {
        OlderDatabase older(AEROTALLY_TEST_DATA "/online/one-table.mdb");
        EXPECT_EQ(older.GetDatabase().QueryValue("select Name from tblPilot")->AsText(), "tblPilot");
    } catch (const DBException& e) {
        // The exception is caught here so that the join below is reached: destroying a thread that
        // was not joined ends the whole program.
        ADD_FAILURE() << e.what();
    }
    holder.join();
}

TEST(OlderDatabase, AFileThatCrashesTheReaderIsRefusedAndTheCallerGoesOn)
{
    // A Jet 4 file whose system table points its page-usage map at row 127 of a page with
    // two rows: libmdb reads past its page and dies with SIGSEGV.
    const std::filesystem::path crashing = AEROTALLY_TEST_DATA "/online/usage-map-row.mdb";
    TempDir temp;
    // A competition that is open while the reader crashes. The crash happens in the reader's
    // process, so this connection must stay usable.
    SqliteDatabase competition(temp.Path() / "open.aer", SqliteDatabase::OpenMode::Create);
    competition.Execute("create table t (n integer)");
    competition.Execute("insert into t values (1)");
    try {
        OlderDatabase older(crashing);
        ADD_FAILURE() << "read a file that crashes the reader";
    } catch (const DBException& e) {
        // The caller gets the same text as for output that is no copy, with nothing about the
        // signal.
        EXPECT_EQ(std::string(e.what()), "'usage-map-row.mdb' is not a readable Access database.");
    }
    competition.Execute("insert into t values (2)");
    // 1 from before the crash and 2 from after it make 3.
    EXPECT_EQ(competition.QueryValue("select sum(n) from t")->AsInt(), 3);
    // A further copy in the same process must work as well, so the crash left nothing behind that
    // blocks the next one.
    MemorySource source;
    source.tables.push_back({"t", {{"n", AccessType::LongInteger}}, {{"7"}}});
    OlderDatabase next(source);
    EXPECT_EQ(next.GetDatabase().QueryValue("select n from t")->AsInt(), 7);
}

}  // namespace
