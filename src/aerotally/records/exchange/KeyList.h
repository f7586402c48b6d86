#pragma once
// The first column of every row of a statement, as keys.
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"

inline std::vector<int> Keys(Database& database, std::string_view sql, const DBParams& params = {})
{
    std::vector<int> keys;
    auto rows = database.Query(sql, params);
    while (rows->Next())
        keys.push_back(static_cast<int>(rows->Get(0).AsInt()));
    return keys;
}
