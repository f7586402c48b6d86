// Recordset throughput on a real SQLite file: adding rows through the recordset base, and
// reading them back by key, by a bound filter and in a whole walk. Each benchmark then does the
// same work through the SQLite C API and prints that rate beside its own.
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/SqliteDatabase.h"
#include "platform/Heap.h"

namespace {

constexpr int kRows = 100000;
constexpr int kGroups = 1000;  // rows per filter value: kRows / kGroups

class CPilotRow : public CDBObject {
public:
    using CDBObject::CDBObject;
    std::string GetDefaultSQL() const override { return "[tblPilotBench]"; }
    void DoFieldExchange(FieldExchange& fx) override
    {
        fx.Field("pilPk", m_pilPk);
        fx.Field("pilEk", m_pilEk);
        fx.Field("pilFirstName", m_pilFirstName, 50);
        fx.Field("pilLastName", m_pilLastName, 50);
        fx.Field("pilCompId", m_pilCompId);
        fx.Field("pilFemale", m_pilFemale);
        fx.Field("pilTracker", m_pilTracker);
    }
    int GetPk() const override { return m_pilPk; }
    void SetPk(int key) override { m_pilPk = NewKey(key); }
    std::string GetPkName() const override { return "pilPk"; }
    std::string GetName() override { return m_pilLastName; }
    std::string GetShortName() override { return m_pilLastName; }

    int m_pilPk = 0;
    int m_pilEk = 0;
    std::string m_pilFirstName;
    std::string m_pilLastName;
    int m_pilCompId = 0;
    bool m_pilFemale = false;
    int m_pilTracker = 0;
};

class BenchFile {
public:
    BenchFile()
    {
        KeepFreedHeap();  // as the program does
        std::string pattern = (std::filesystem::temp_directory_path() / "aerotally-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern;
        db = std::make_unique<SqliteDatabase>(m_dir / "bench.aer", SqliteDatabase::OpenMode::Create);
        db->ExecuteScript("create table tblPilotBench (pilPk integer primary key, pilEk integer default 0,"
                          " pilFirstName text collate nocase check (length(pilFirstName) <= 50),"
                          " pilLastName text collate nocase check (length(pilLastName) <= 50),"
                          " pilCompId integer default 0, pilFemale integer default 0, pilTracker integer default 0);"
                          "create index pilCompId on tblPilotBench (pilCompId);");
    }
    ~BenchFile()
    {
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    void AddRows(int count, bool oneTransaction)
    {
        CPilotRow rs(db.get());
        rs.Open();
        std::unique_ptr<Transaction> transaction;
        if (oneTransaction)
            transaction = std::make_unique<Transaction>(*db);
        for (int i = 0; i < count; ++i) {
            rs.AddNewRecord();
            rs.m_pilFirstName = "Pilot";
            rs.m_pilLastName = "Name " + std::to_string(i);
            rs.m_pilCompId = i % kGroups;
            rs.m_pilTracker = i;
            rs.Update();
        }
        if (transaction)
            transaction->Commit();
        rs.Close();
    }

    std::unique_ptr<SqliteDatabase> db;

private:
    std::filesystem::path m_dir;
};

// ---- The same work through the SQLite C API

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

constexpr const char* kRawColumns =
    "select pilPk,pilEk,pilFirstName,pilLastName,pilCompId,pilFemale,pilTracker from tblPilotBench";

// Reads a row's columns into the members a recordset fills.
void ReadRaw(sqlite3_stmt* stmt, CPilotRow& row)
{
    row.m_pilPk = sqlite3_column_int(stmt, 0);
    row.m_pilEk = sqlite3_column_int(stmt, 1);
    row.m_pilFirstName = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    row.m_pilLastName = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
    row.m_pilCompId = sqlite3_column_int(stmt, 4);
    row.m_pilFemale = sqlite3_column_int(stmt, 5) != 0;
    row.m_pilTracker = sqlite3_column_int(stmt, 6);
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

// Steps a statement to its end.
void Run(sqlite3_stmt* stmt)
{
    if (sqlite3_step(stmt) != SQLITE_DONE)
        std::abort();
    sqlite3_reset(stmt);
}

long long RawInsert(BenchFile& file, int count, bool oneTransaction)
{
    sqlite3* db = file.db->Handle();
    if (oneTransaction)
        Exec(db, "begin immediate");
    {
        Statement insert(db, "insert into tblPilotBench (pilPk,pilEk,pilFirstName,pilLastName,pilCompId,"
                             "pilFemale,pilTracker) values (?,0,?,?,?,0,?)");
        for (int i = 0; i < count; ++i) {
            const std::string last = "Name " + std::to_string(i);
            sqlite3_bind_int(insert.get(), 1, i + 1);
            sqlite3_bind_text(insert.get(), 2, "Pilot", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert.get(), 3, last.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert.get(), 4, i % kGroups);
            sqlite3_bind_int(insert.get(), 5, i);
            Run(insert.get());
        }
    }
    if (oneTransaction)
        Exec(db, "commit");
    return count;
}

// The recordsets' file and, with the same rows, the C API's, filled at first use. The C API has a
// file of its own: on the recordsets' file its writes would make the recordsets' connection read
// every page afresh after each of its turns, and the other way round; and a transaction statement
// prepared on that connection's handle would change how it checks for changes from then on.
struct FilledFiles {
    BenchFile own;
    BenchFile raw;

    FilledFiles()
    {
        own.AddRows(kRows, true);
        RawInsert(raw, kRows, true);
    }

    static FilledFiles& Get()
    {
        static FilledFiles files;
        return files;
    }
};

BenchFile& FilledFile()
{
    return FilledFiles::Get().own;
}

sqlite3* RawFilledFile()
{
    return FilledFiles::Get().raw.db->Handle();
}

// Each takes rounds first to first + count - 1 of its work.

long long RawReadByKey(long long first, long long lookups)
{
    sqlite3* db = RawFilledFile();
    Statement select(db, (std::string(kRawColumns) + " where pilPk=?").c_str());
    CPilotRow row(nullptr);
    std::mt19937 random(static_cast<std::mt19937::result_type>(42 + first));
    std::uniform_int_distribution<int> key(1, kRows);
    long long rows = 0;
    for (long long i = 0; i < lookups; ++i) {
        sqlite3_bind_int(select.get(), 1, key(random));
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
        }
        sqlite3_reset(select.get());
    }
    return rows;
}

long long RawReadByFilter(long long first, long long filters)
{
    sqlite3* db = RawFilledFile();
    Statement select(db, (std::string(kRawColumns) + " where pilCompId=?").c_str());
    CPilotRow row(nullptr);
    long long rows = 0;
    for (long long i = first; i < first + filters; ++i) {
        sqlite3_bind_int(select.get(), 1, static_cast<int>(i % kGroups));
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
        }
        sqlite3_reset(select.get());
    }
    return rows;
}

// Each pass of an edit sets its rows to a value no earlier pass in the process wrote, in every run
// of a benchmark: SQLite writes nothing for a row given the content it holds.
int NextEditPass()
{
    static int pass = 0;
    return ++pass;
}

long long RawWalk(long long walks, bool editTenth)
{
    sqlite3* db = RawFilledFile();
    Statement select(db, kRawColumns);
    Statement update(db, "update tblPilotBench set pilTracker=? where pilPk=?");
    CPilotRow row(nullptr);
    long long rows = 0;
    for (long long walk = 0; walk < walks; ++walk) {
        const int pass = editTenth ? NextEditPass() : 0;
        if (editTenth)
            Exec(db, "begin immediate");
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
            if (!editTenth || row.m_pilPk % 10 != 0)
                continue;
            sqlite3_bind_int(update.get(), 1, pass);
            sqlite3_bind_int(update.get(), 2, row.m_pilPk);
            Run(update.get());
        }
        sqlite3_reset(select.get());
        if (editTenth)
            Exec(db, "commit");
    }
    return rows;
}

// ---- Timing

// The process's CPU time, every thread's; the framework measures only the calling thread's unless
// told to measure the process's.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Measure {
    long long rows = 0;
    double seconds = 0;
    long long rounds = 0;  // of the work, where it goes in turns

    template <typename Work> void Add(Work work)
    {
        const double start = CpuSeconds();
        rows += work();
        seconds += CpuSeconds() - start;
    }
};

// The recordset's rate, and beside it the rate of the same work through the C API in the same
// run and how many times as long the recordset took.
void Report(benchmark::State& state, const Measure& own, const Measure& raw)
{
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(own.rows), benchmark::Counter::kIsRate);
    state.counters["raw rows/s"] = static_cast<double>(raw.rows) / raw.seconds;
    state.counters["x raw"] =
        (own.seconds / static_cast<double>(own.rows)) / (raw.seconds / static_cast<double>(raw.rows));
}

// ---- The recordset

// Adding rows on fresh files: inside one transaction, as an import does, or one commit each,
// as a form or a worker adds them.
void InsertRows(benchmark::State& state, int count, bool oneTransaction)
{
    Measure own;
    Measure raw;
    for (auto _ : state) {
        state.PauseTiming();
        auto file = std::make_unique<BenchFile>();
        state.ResumeTiming();
        own.Add([&] {
            file->AddRows(count, oneTransaction);
            return count;
        });
        state.PauseTiming();
        file = std::make_unique<BenchFile>();
        raw.Add([&] { return RawInsert(*file, count, oneTransaction); });
        file.reset();
        state.ResumeTiming();
    }
    Report(state, own, raw);
}

void BM_InsertInOneTransaction(benchmark::State& state)
{
    InsertRows(state, kRows, true);
}
BENCHMARK(BM_InsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InsertEachCommitted(benchmark::State& state)
{
    InsertRows(state, 5000, false);
}
BENCHMARK(BM_InsertEachCommitted)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs the recordset's rounds in the framework's loop and as many rounds of the same work through
// the C API, in turns of roundsPerTurn each, so that both meet the same load on a shared machine;
// reports both. A round returns the rows it read; rawRounds(first, count) runs count rounds.
template <typename OwnRound, typename RawRounds>
void Compare(benchmark::State& state, long long roundsPerTurn, OwnRound ownRound, RawRounds rawRounds)
{
    Measure own;
    Measure raw;
    long long rounds = 0;
    const auto rawTurn = [&] {
        const long long first = raw.rounds;
        raw.Add([&] { return rawRounds(first, rounds - first); });
        raw.rounds = rounds;
    };
    double turnStart = CpuSeconds();
    for (auto _ : state) {
        own.rows += ownRound();
        if (++rounds % roundsPerTurn != 0)
            continue;
        own.seconds += CpuSeconds() - turnStart;
        state.PauseTiming();
        rawTurn();
        state.ResumeTiming();
        turnStart = CpuSeconds();
    }
    own.seconds += CpuSeconds() - turnStart;
    if (raw.rounds < rounds)
        rawTurn();
    Report(state, own, raw);
}

// Walks the set under its filter, in one snapshot as a job does; the rows walked.
long long Walk(CPilotRow& rs)
{
    const ReadTransaction snapshot(*FilledFile().db);
    long long rows = 0;
    for (rs.Open(); !rs.IsEOF(); rs.MoveNext()) {
        benchmark::DoNotOptimize(rs.m_pilLastName);
        ++rows;
    }
    rs.Close();
    return rows;
}

void BM_ReadByKey(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    std::mt19937 random(42);
    std::uniform_int_distribution<int> key(1, kRows);
    Compare(
        state, 4096,
        [&] {
            rs.OpenOne(key(random));
            benchmark::DoNotOptimize(rs.m_pilLastName);
            const long long rows = rs.IsEOF() ? 0 : 1;
            rs.Close();
            return rows;
        },
        RawReadByKey);
}
BENCHMARK(BM_ReadByKey);

void BM_ReadByFilter(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    int group = 0;
    Compare(
        state, 100,
        [&] {
            rs.SetFilter("pilCompId=?", {group++ % kGroups});
            return Walk(rs);
        },
        RawReadByFilter);
}
BENCHMARK(BM_ReadByFilter);

void BM_WalkAll(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    Compare(
        state, 1, [&] { return Walk(rs); }, [](long long, long long walks) { return RawWalk(walks, false); });
}
BENCHMARK(BM_WalkAll)->Unit(benchmark::kMillisecond);

// A walk that edits every tenth row as it goes, as a rescore does.
void BM_WalkAndEdit(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    Compare(
        state, 1,
        [&] {
            const int pass = NextEditPass();
            long long rows = 0;
            Transaction transaction(*FilledFile().db);
            for (rs.Open(); !rs.IsEOF(); rs.MoveNext(), ++rows) {
                if (rs.m_pilPk % 10 != 0)
                    continue;
                rs.Edit();
                rs.m_pilTracker = pass;
                rs.Update();
            }
            transaction.Commit();
            rs.Close();
            return rows;
        },
        [](long long, long long walks) { return RawWalk(walks, true); });
}
BENCHMARK(BM_WalkAndEdit)->Unit(benchmark::kMillisecond);

// ---- The log emptied between bursts of writes

// One row edited and committed, as a form saves it, on a file of 10,000 rows: after a pause, once
// the program has emptied its log into the file and truncated it (the edit reads its pages from
// the file again and begins the log anew), or within a burst of edits. What keeping the log empty costs a commit is
// the difference, and the emptying of one edit's log, which the program does on a thread of its
// own (BM_EmptyTheLogOfAnEdit).
constexpr int kEditedRows = 10000;

BenchFile& EditedFile()
{
    static BenchFile* file = [] {
        auto* made = new BenchFile;
        made->AddRows(kEditedRows, true);
        return made;
    }();
    return *file;
}

void EditOneRow(int key)
{
    EditedFile().db->Execute("update tblPilotBench set pilTracker = pilTracker + 1 where pilPk = ?",
                             {1 + key % kEditedRows});
}

void BM_EditAfterAPause(benchmark::State& state)
{
    int key = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the log checkpointed meanwhile
        state.ResumeTiming();
        EditOneRow(key += 7919);
    }
}
BENCHMARK(BM_EditAfterAPause)->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_EditWithinABurst(benchmark::State& state)
{
    int key = 0;
    for (auto _ : state)
        EditOneRow(key += 7919);
}
BENCHMARK(BM_EditWithinABurst)->Unit(benchmark::kMicrosecond);

// The checkpoint and truncation as the program makes them, on a connection of another object
// over the file.
void BM_EmptyTheLogOfAnEdit(benchmark::State& state)
{
    sqlite3* other = nullptr;
    // A read first: a connection takes to the log as it begins its first snapshot.
    if (sqlite3_open(EditedFile().db->GetPath().c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    int key = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditOneRow(key += 7919);
        state.ResumeTiming();
        if (sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("the log could not be emptied");
    }
    sqlite3_close(other);
}
BENCHMARK(BM_EmptyTheLogOfAnEdit)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
