/*
 * Connects the derived scoring tables to the records that rebuild them, and fills the verification
 * stamps when their columns have just been added. CanFix and Fix must agree on which tables can be
 * repaired.
 */
#include "aerotally/records/points/ScoringRepairs.h"

#include <algorithm>

#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/tasks/CDBTask.h"

bool ScoringRepairs::CanFix(DerivedTable table) const
{
    return table != DerivedTable::Points;
}

bool ScoringRepairs::Fix(DerivedTable table, Database& database)
{
    switch (table) {
    case DerivedTable::TaskScoring: return CDBTaskScoring(&database).Fix();
    case DerivedTable::EventScoring: return CDBEventScoring(&database).Fix();
    case DerivedTable::Overalls: return CDBOveralls(&database).Fix();
    case DerivedTable::PointsUse: return CDBPointsUse(&database).Fix();
    // Leaves the switch and returns false, in line with CanFix.
    case DerivedTable::Points: break;
    }
    return false;
}

// The names in added are written as table.column. Each of the two columns is filled only if it is
// new, so stamps already stored in the other one are not overwritten.
void ScoringRepairs::FillNewColumns(Database& database, const std::vector<std::string>& added)
{
    const auto wasAdded = [&added](std::string_view column) { return std::ranges::find(added, column) != added.end(); };
    const bool results = wasAdded("tblResult.resVerified");
    const bool tasks = wasAdded("tblTask.tasVerified");
    if (!results && !tasks)
        return;
    // The file's results are taken as belonging to its tasks as they stand.
    CDBTask task(&database);
    for (task.Open(); !task.IsEOF(); task.MoveNext()) {
        // Tasks without a task distance are skipped here, but still get their own stamp below.
        if (results && task.HasTaskDistance())
            task.StampVerifiedResults();
        if (tasks)
            task.StampResultsTaken(task.DefinitionStamp());
    }
    task.Close();
}
