#pragma once
// Carrying a pilot's changed data (origin, glider, harness, attribute values) into the pilot's
// results of earlier tasks, and the tasks from which the scorer's two choices start.
#include <array>
#include <optional>

class Database;

// The competition's comUpdate: what a change of a pilot does to the results of earlier tasks.
enum class ResultUpdateMode { Never = 0, EventTasks = 1, Ask = 2 };

struct PilotResultColumns {
    bool origin = false;
    bool glider = false;
    bool harness = false;
    std::array<bool, 4> attributes{};  // avaPk1 to avaPk4

    static PilotResultColumns All() { return {true, true, true, {true, true, true, true}}; }
    bool Any() const;
};

class PilotResultUpdate {
public:
    explicit PilotResultUpdate(Database& database) : m_database(database) {}

    // The pilot's results from the task on (by key) take the chosen columns of the pilot row.
    void Apply(int pilotKey, int fromTaskKey, const PilotResultColumns& columns);
    // The latest task (the largest key); none without tasks.
    std::optional<int> LatestTask();
    // The first task (the smallest key) of the latest started event; none when no event has
    // started or it has no task.
    std::optional<int> FirstTaskOfLatestStartedEvent();
    std::optional<int> LatestStartedEvent();

private:
    Database& m_database;
};
