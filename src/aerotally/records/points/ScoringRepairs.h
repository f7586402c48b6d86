#pragma once
// The repairs that the check on open offers for the derived scoring tables: the task-scoring,
// event-scoring, overall and use rows are rebuilt from the tables they derive from. The points
// rows hold computed scores and have no repair.
#include "aerotally/db/TableRepairs.h"

class ScoringRepairs : public TableRepairs {
public:
    bool CanFix(DerivedTable table) const override;
    bool Fix(DerivedTable table, Database& database) override;
    // Results verified before results carried the stamp of their task's definition: those of a
    // task verified then (with its task distance) are stamped with the task as it stands; and
    // before tasks carried one, every task is stamped as it stands.
    void FillNewColumns(Database& database, const std::vector<std::string>& added) override;
};
