/*
 * Building blocks that callers string together to write one row through a CDBObject. An import row
 * begins in BeginImportRow, which leaves the set in edit or add mode; the caller fills the
 * columns, and EndImportRow writes the row or cancels it. BeginOnlineRow makes the same choice
 * between edit and add, but by filtering on the key.
 */
#include "aerotally/records/pilots/EquipmentRows.h"

#include "aerotally/db/CDBObject.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace equipment {

std::string ShortName(const std::string& name, std::string_view newLabel)
{
    return name.starts_with("<new") ? std::string(newLabel) : name;
}

int AddNamedNew(CDBObject& set, std::string& name)
{
    name = "<new>";
    // The key goes into the name, so the row is written once before it can be named: key 12 gives
    // "<new12>". MoveLast has to land on the row just added.
    set.UpdateLocked(nullptr);
    set.MoveLast();
    set.EditLocked(nullptr);
    name = text::Format("<new%d>", set.GetPk());
    set.UpdateLocked(nullptr);
    return set.GetPk();
}

int ParseNumber(std::string_view text)
{
    return static_cast<int>(text::ParseInt(text::Trim(text)).value_or(0));
}

std::string WithoutQuotes(std::string_view text)
{
    std::string name(text);
    for (char& c : name)
        if (c == '\'')
            c = '-';
    return name;
}

void BeginImportRow(CDBObject& set, std::string_view keyText)
{
    const int key = ParseNumber(keyText);
    if (!set.IsOpen())
        set.Open();
    if (set.IsNotEmpty())
        set.MoveTo(key);
    if (set.IsEOF())
        set.AddNewWithPk(key);
    else
        set.EditLocked(nullptr);
}

std::string UniqueName(CDBObject& set, std::string_view nameColumn, std::string name)
{
    // The row's own key is left out, so importing it again keeps its name. With "LS4" and "LS4*"
    // held by other rows, the result is "LS4**".
    const std::string sql =
        text::Format("select count(*) from %s where %s=? and %s<>?", set.GetTableName(), nameColumn, set.GetPkName());
    Database& database = *set.GetDatabase();
    while (database.QueryValue(sql, {name, set.GetPk()})->AsInt() > 0)
        name += "*";
    return name;
}

bool EndImportRow(CDBObject& set, std::string_view what, std::string_view data, std::vector<std::string>& refusals)
{
    try {
        if (!set.Update())
            set.CancelUpdate();  // an edited row that already read so
        return true;
    } catch (const DBException& e) {
        std::string error = e.what();
        // For a text of nothing but blanks, npos + 1 wraps to 0 and the whole text is erased.
        error.erase(error.find_last_not_of(" \t\r\n") + 1);
        refusals.push_back(text::Format("Import %s Failed\r\n\r\n%s\r\n\r\nData: %s", what, error, data));
        set.CancelUpdate();
        return false;
    }
}

bool OpenOnline(CDBObject& online, int key)
{
    online.SetFilter(online.GetPkName() + "=?", {key});
    online.Open();
    if (!online.IsEOF())
        return true;
    online.Close();
    return false;
}

void BeginOnlineRow(CDBObject& set, int key)
{
    set.SetFilter(set.GetPkName() + "=?", {key});
    set.Open();
    if (set.IsEOF())
        set.AddNewWithPk(key);
    else
        set.EditLocked(nullptr);
}

}  // namespace equipment
