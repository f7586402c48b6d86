// Recordset throughput on a real SQLite file: adding rows through the recordset base, and
// reading them back by key and by a bound filter.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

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
        db->ExecuteScript(
            "create table tblPilotBench (pilPk integer primary key, pilEk integer default 0,"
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

}  // namespace
