#pragma once
// The score grids side by side with a reference (gold) copy of the competition: every value
// column twice, the current (test) value and the reference value where they differ, and a
// status column that names the row's difference. Both sides are read with the same recordsets
// and paired by position, sorted by pilot number (teams: team, pilot number).
#include "aerotally/publish/ScoreGrids.h"

class Database;

// Shown when no reference database is open.
inline constexpr std::string_view kNoGoldDatabase = "No comparison database is open.";

class TaskComparison : public TaskGrid {
public:
    // gold: the reference database; null when none is open.
    TaskComparison(GridModel& model, Database* gold) : TaskGrid(model), m_gold(gold) {}

protected:
    void ShowPilots(CDBScoring& method, int taskKey, bool stopped) override;
    void ShowTeams(CDBScoring& method, int taskKey) override;
    std::optional<std::string> Unavailable() const override;

private:
    Database* m_gold;
};

class EventComparison : public OverallGrid {
public:
    EventComparison(GridModel& model, Database* gold) : OverallGrid(model), m_gold(gold) {}

protected:
    std::vector<int> MakeColumns(CDBSumming& summing, int eventKey, int n) override;
    // Returns the status column.
    int FillRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method) override;
    std::optional<std::string> Unavailable() const override;

private:
    Database* m_gold;
};
