#pragma once
// The few reads and writes of competition tables that the document makes at open: the counts of
// the table check, the common-origin marks, the millipoint upgrade, the competition hash and the
// task keys of the folder upgrade.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class Database;

struct TableCounts {
    long long events = 0;
    long long pilots = 0;       // pilots with an instrument registration
    long long pilotEvents = 0;  // pilot and event pairs with one
    long long tasks = 0;
    long long scorings = 0;
    long long scoringsA = 0;  // scoring methods whose summing has bit 0 of its target set
    long long scoringsB = 0;  // those whose target has higher bits set
    long long taskScoring = 0;
    long long eventScoring = 0;
    long long results = 0;
    long long points = 0;
    long long pointsUse = 0;
    long long overalls = 0;
};

class CompetitionQueries {
public:
    explicit CompetitionQueries(Database& database) : m_database(database) {}

    TableCounts CountTables();
    // Largest available points of a task-scoring row; 0 without rows.
    double MaxTaskAvailable();
    void UpgradeToMillipoints();
    void MarkCommonOrigins();

    struct Competition {
        int key = 0;
        int hash = 0;
    };
    // The competition row's key and hash; nothing when the table has no row.
    std::optional<Competition> ReadCompetition();
    void WriteCompetitionHash(int key, std::uint16_t hash);

    // Event and task keys of every task.
    std::vector<std::pair<int, int>> TaskKeys();

private:
    Database& m_database;
};
