#pragma once
// The check on open of the derived scoring tables against the counts their base tables imply,
// the repair questions, and the upgrade of cached whole-point scores to thousandths.
#include <string_view>

#include "platform/Service.h"

class Database;

enum class DerivedTable { TaskScoring, EventScoring, Points, Overalls, PointsUse };

// The rebuilds of the derived tables, installed by the scoring module. A table without a rebuild
// is reported, but no repair is offered for it.
class TableRepairs {
public:
    virtual ~TableRepairs() = default;
    virtual bool CanFix(DerivedTable table) const = 0;
    // Rebuilds the table; false when that failed (the rebuild reports why).
    virtual bool Fix(DerivedTable table, Database& database) = 0;

    static TableRepairs& Fallback();
};

using TableRepairsService = Service<TableRepairs>;

class TableCheck {
public:
    explicit TableCheck(Database& database) : m_database(database) {}

    // False when an accepted repair failed; a failed repair skips
    // the repairs of later mismatches, whose questions are still asked.
    bool Run();
    // Sets the common mark of every origin that a pilot has; marks are never cleared here.
    void MarkCommonOrigins();

private:
    void OfferMillipointUpgrade();

    Database& m_database;
};
