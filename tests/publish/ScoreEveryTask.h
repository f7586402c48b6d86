#pragma once
// Every task scored with the default method, as the results form does; the errors it reports.
#include <string>

#include "aerotally/db/Database.h"
#include "aerotally/scoring/CDBScoring.h"

inline std::string ScoreEveryTask(Database& database)
{
    std::string errors;
    for (auto tasks = database.Query("select tasPk from tblTask order by tasPk"); tasks->Next();) {
        CDBScoring scoring(&database);
        scoring.OpenOne(CDBScoring::kDefaultKey);
        errors += scoring.ScoreTask(static_cast<int>(tasks->Get(0).AsInt()), nullptr);
    }
    return errors;
}
