// Recordset throughput on a real SQLite file: adding rows through the recordset base, and
// reading them back by key, by a bound filter and in a whole walk; each beside the same work
// done through the SQLite C API on the same connection.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/SqliteDatabase.h"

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

BenchFile& FilledFile()
{
    static const std::unique_ptr<BenchFile> file = [] {
        auto f = std::make_unique<BenchFile>();
        f->AddRows(kRows, true);
        return f;
    }();
    return *file;
}

void SetRate(benchmark::State& state, long long rows)
{
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// An import: every row added through the recordset inside one transaction.
void BM_InsertInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchFile file;
        state.ResumeTiming();
        file.AddRows(kRows, true);
    }
    SetRate(state, static_cast<long long>(state.iterations()) * kRows);
}
BENCHMARK(BM_InsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows added one commit each, as a form or a worker adds them.
void BM_InsertEachCommitted(benchmark::State& state)
{
    constexpr int kCount = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFile file;
        state.ResumeTiming();
        file.AddRows(kCount, false);
    }
    SetRate(state, static_cast<long long>(state.iterations()) * kCount);
}
BENCHMARK(BM_InsertEachCommitted)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadByKey(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    std::mt19937 random(42);
    std::uniform_int_distribution<int> key(1, kRows);
    long long rows = 0;
    for (auto _ : state) {
        rs.OpenOne(key(random));
        benchmark::DoNotOptimize(rs.m_pilLastName);
        rows += rs.IsEOF() ? 0 : 1;
        rs.Close();
    }
    SetRate(state, rows);
}
BENCHMARK(BM_ReadByKey);

void BM_ReadByFilter(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    long long rows = 0;
    int group = 0;
    for (auto _ : state) {
        rs.SetFilter("pilCompId=?", {group++ % kGroups});
        for (rs.Open(); !rs.IsEOF(); rs.MoveNext()) {
            benchmark::DoNotOptimize(rs.m_pilLastName);
            ++rows;
        }
        rs.Close();
    }
    SetRate(state, rows);
}
BENCHMARK(BM_ReadByFilter);

void BM_WalkAll(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    long long rows = 0;
    for (auto _ : state) {
        rs.SetFilter("");
        for (rs.Open(); !rs.IsEOF(); rs.MoveNext())
            ++rows;
        rs.Close();
    }
    SetRate(state, rows);
}
BENCHMARK(BM_WalkAll)->Unit(benchmark::kMillisecond);

// A walk that edits every tenth row as it goes, as a rescore does.
void BM_WalkAndEdit(benchmark::State& state)
{
    CPilotRow rs(FilledFile().db.get());
    long long rows = 0;
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        Transaction transaction(*FilledFile().db);
        rs.SetFilter("");
        for (rs.Open(); !rs.IsEOF(); rs.MoveNext(), ++rows) {
            if (rs.m_pilPk % 10 != 0)
                continue;
            rs.Edit();
            rs.m_pilTracker = pass;
            rs.Update();
        }
        transaction.Commit();
        rs.Close();
    }
    SetRate(state, rows);
}
BENCHMARK(BM_WalkAndEdit)->Unit(benchmark::kMillisecond);

// ---- The same work through the C API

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

void BM_RawInsertInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchFile file;
        state.ResumeTiming();
        sqlite3* db = file.db->Handle();
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        {
            Statement insert(db, "insert into tblPilotBench (pilPk,pilEk,pilFirstName,pilLastName,pilCompId,"
                                 "pilFemale,pilTracker) values (?,0,?,?,?,0,?)");
            for (int i = 0; i < kRows; ++i) {
                const std::string last = "Name " + std::to_string(i);
                sqlite3_bind_int(insert.get(), 1, i + 1);
                sqlite3_bind_text(insert.get(), 2, "Pilot", -1, SQLITE_STATIC);
                sqlite3_bind_text(insert.get(), 3, last.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert.get(), 4, i % kGroups);
                sqlite3_bind_int(insert.get(), 5, i);
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    std::abort();
                sqlite3_reset(insert.get());
            }
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    SetRate(state, static_cast<long long>(state.iterations()) * kRows);
}
BENCHMARK(BM_RawInsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawReadByKey(benchmark::State& state)
{
    sqlite3* db = FilledFile().db->Handle();
    Statement select(db, (std::string(kRawColumns) + " where pilPk=?").c_str());
    CPilotRow row(nullptr);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> key(1, kRows);
    long long rows = 0;
    for (auto _ : state) {
        sqlite3_bind_int(select.get(), 1, key(random));
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
        }
        sqlite3_reset(select.get());
    }
    SetRate(state, rows);
}
BENCHMARK(BM_RawReadByKey);

void BM_RawReadByFilter(benchmark::State& state)
{
    sqlite3* db = FilledFile().db->Handle();
    Statement select(db, (std::string(kRawColumns) + " where pilCompId=?").c_str());
    CPilotRow row(nullptr);
    long long rows = 0;
    int group = 0;
    for (auto _ : state) {
        sqlite3_bind_int(select.get(), 1, group++ % kGroups);
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
        }
        sqlite3_reset(select.get());
    }
    SetRate(state, rows);
}
BENCHMARK(BM_RawReadByFilter);

void BM_RawWalkAll(benchmark::State& state)
{
    sqlite3* db = FilledFile().db->Handle();
    Statement select(db, kRawColumns);
    CPilotRow row(nullptr);
    long long rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ReadRaw(select.get(), row);
            ++rows;
        }
        sqlite3_reset(select.get());
    }
    SetRate(state, rows);
}
BENCHMARK(BM_RawWalkAll)->Unit(benchmark::kMillisecond);

}  // namespace
