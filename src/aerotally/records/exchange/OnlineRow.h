#pragma once
// The current row of a recordset that a module above hands in (the online database's tables),
// read by column name: the records never know the class that binds it.
#include <map>
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

class OnlineRow {
public:
    // Takes the set's current bound values.
    explicit OnlineRow(CDBObject& set);

    // Throws DBException when the set binds no such column.
    int Int(std::string_view column) const;
    std::string Text(std::string_view column) const;

private:
    const DBValue& Value(std::string_view column) const;

    std::map<std::string, DBValue, std::less<>> m_values;
};
