#pragma once
// The check on open of the derived scoring tables against the counts their base tables imply,
// the repair questions, and the upgrade of cached whole-point scores to thousandths.
#include <string_view>

#include "aerotally/db/TableRepairs.h"

class Database;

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
