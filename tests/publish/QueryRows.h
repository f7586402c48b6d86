#pragma once
// Every row of a query, its columns joined by "|", one line each: tables compared as text.
#include <string>

#include "aerotally/db/Database.h"

inline std::string QueryRows(Database& database, const std::string& sql)
{
    std::string rows;
    for (auto it = database.Query(sql); it->Next();) {
        for (int column = 0; column < it->ColumnCount(); ++column)
            rows += (column == 0 ? "" : "|") + it->Get(column).AsText();
        rows += "\n";
    }
    return rows;
}
