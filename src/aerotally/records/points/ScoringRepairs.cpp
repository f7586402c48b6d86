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
    case DerivedTable::Points: break;
    }
    return false;
}

void ScoringRepairs::FillNewColumns(Database& database, const std::vector<std::string>& added)
{
    if (std::ranges::find(added, "tblResult.resVerified") == added.end())
        return;
    CDBTask task(&database);
    for (task.Open(); !task.IsEOF(); task.MoveNext())
        if (task.HasTaskDistance())
            task.StampVerifiedResults();
    task.Close();
}
