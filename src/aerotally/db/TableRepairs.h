#pragma once
// The derived scoring tables that the check on open compares with their base tables, and their
// rebuilds; and the values of columns the open adds to a file of an earlier template.
#include <string>
#include <vector>

#include "platform/Service.h"

class Database;

enum class DerivedTable { TaskScoring, EventScoring, Points, Overalls, PointsUse };

// The rebuilds of the derived tables, installed by the program from the records. A table without
// a rebuild is reported, but no repair is offered for it.
class TableRepairs {
public:
    virtual ~TableRepairs() = default;
    virtual bool CanFix(DerivedTable table) const = 0;
    // Rebuilds the table; false when that failed (the rebuild reports why).
    virtual bool Fix(DerivedTable table, Database& database) = 0;
    // Gives the columns that the open has just added to a file of an earlier template
    // ("table.column") their values, within the transaction that added them.
    virtual void FillNewColumns(Database& /*database*/, const std::vector<std::string>& /*added*/) {}

    static TableRepairs& Fallback();
};

using TableRepairsService = Service<TableRepairs>;
