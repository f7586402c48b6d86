#pragma once
// What the manufacturer and glider tables share: the rows the explorer adds, the short name of
// a row not yet named, the steps of a delimited-text import row (pilot rows take them too) and
// of bringing an online row over.
#include <string>
#include <string_view>
#include <vector>

class CDBObject;

namespace equipment {

// The width of the name columns (manName, gliName).
constexpr int kNameLength = 20;

// The short name of a row the explorer made ("<new>", "<new%d>") is the label given.
std::string ShortName(const std::string& name, std::string_view newLabel);

// On a set in AddNew mode with its other columns set: writes the row named "<new>", then names
// it "<new%d>" with its key. The set stays on the new row; the key is returned.
int AddNamedNew(CDBObject& set, std::string& name);

// Text import fields: a number (0 when the text is none), a name with "'" replaced by "-".
int ParseNumber(std::string_view text);
std::string WithoutQuotes(std::string_view text);

// Field 0 of an import row: opens the set when needed and edits the row with the key, or adds it.
void BeginImportRow(CDBObject& set, std::string_view keyText);
// The name with "*" appended while another row of the set's table holds it.
std::string UniqueName(CDBObject& set, std::string_view nameColumn, std::string name);
// Writes the imported row. A database error adds "Import <what> Failed" with the error and the
// row's data to refusals (shown once the import's transaction has ended), cancels the row and
// answers false.
bool EndImportRow(CDBObject& set, std::string_view what, std::string_view data, std::vector<std::string>& refusals);

// Adds the placeholder row (key 0) of a closed set when its table lacks it.
template <typename Set> void EnsurePlaceholder(Set& set)
{
    if (Set(set.GetDatabase()).ExistsPk(Set::kPlaceholder))
        return;
    set.Open();
    set.AddPlaceholder();
    set.Close();
}

// Opens the online set on the row with the key; false (closed) when it has none.
bool OpenOnline(CDBObject& online, int key);
// Opens the local set on the row keyed as the online row and edits it, or adds it.
void BeginOnlineRow(CDBObject& set, int key);

}  // namespace equipment
