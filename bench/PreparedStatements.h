#pragma once
// The statements a benchmark prepares: per iteration, and the most times one connection
// prepared one text (1 when every statement is prepared once per connection and reused).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "aerotally/db/SqliteDatabase.h"

class PreparedStatements {
public:
    // Counts from here on.
    explicit PreparedStatements(SqliteDatabase& database) : m_database(database)
    {
        m_database.CountPreparationsByText();
        m_before = m_database.PreparedStatements();
    }
    void Report(benchmark::State& state) const
    {
        const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        const auto byText = m_database.PreparationsByText();
        int most = 0;
        for (const auto& [text, count] : byText)
            most = std::max(most, count);
        state.counters["prepared"] = static_cast<double>(m_database.PreparedStatements() - m_before) / iterations;
        state.counters["texts"] = static_cast<double>(byText.size());
        state.counters["mostOfOneText"] = most;
    }

private:
    SqliteDatabase& m_database;
    long long m_before = 0;
};
