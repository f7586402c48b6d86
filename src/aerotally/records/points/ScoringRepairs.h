#pragma once
// The repairs that the check on open offers for the derived scoring tables: the task-scoring,
// event-scoring, overall and use rows are rebuilt from the tables they derive from. The points
// rows hold computed scores and have no repair.
#include "aerotally/db/TableRepairs.h"

class ScoringRepairs : public TableRepairs {
public:
    bool CanFix(DerivedTable table) const override;
    bool Fix(DerivedTable table, Database& database) override;
};
