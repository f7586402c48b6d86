#pragma once
// Manufacturers of gliders and harnesses (tblManufacturer). Key 0 is the placeholder "?", key 1
// the default manufacturer, which is never deleted.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "file/XmlDoc.h"

class CDBMaker : public CDBObject {
public:
    static constexpr int kPlaceholder = 0;
    static constexpr int kDefault = 1;

    explicit CDBMaker(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblManufacturer]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_manPk; }
    void SetPk(int key) override { m_manPk = NewKey(key); }
    std::string GetPkName() const override { return "manPk"; }
    std::string GetName() override { return m_manName; }
    // "<new maker>" until the row is named.
    std::string GetShortName() override;
    // The default manufacturer, and one making gliders that are in use, stay.
    bool IsInUse(std::string& reasons) override;
    // Its gliders go with it.
    void DeleteDependents(ExplorerLink* explorer) override;
    int GetEk() const override { return m_manEk; }
    std::string GetEkName() const override { return "manEk"; }
    // Among the online brands: the name, then names holding its first three characters.
    std::vector<MatchFilter> GetMatchFilters() override;

    // A new manufacturer, its node added last under "Equipment"; returns its key.
    int AddNewInTree(ExplorerLink* explorer);
    // On an open set: the placeholder row.
    void AddPlaceholder();
    // An FS file brings no manufacturers: only the placeholder.
    void ImportFs();
    // One field of a "maker" row of a delimited-text file: 0 key, 1 name; true when the row
    // ended and was written. A row that cannot be written adds its message to refusals.
    bool ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals);
    // Copies the manufacturers of an older database (its reader, version set) with their keys,
    // names cut to the column, and adds the placeholder when missing. The older "?"
    // manufacturer is left out: its key is returned for the glider import to skip its gliders.
    std::optional<int> ImportFrom(CDBMaker& older);
    // Brings the online brand over under its own key (local key = online key); nothing for 0 or a
    // brand the online table lacks. onlineBrands: the online brands (idBrand, name).
    void ImportOnline(CDBObject& onlineBrands, int brandKey);
    // Matches the manufacturers without an online key against the online brands; false when the
    // operator declines.
    bool ReassignKeys(CDBObject& onlineBrands, bool reassignAll);
    // "Gliders" under the parent with a "Brand" per manufacturer and its "Glider" elements, both
    // in name order.
    XmlNode ExportXml(const XmlNode& parent);

    static void FillCombo(Database* database, PickList& list, int selectedKey, NoneItem none);
    static int GetComboSel(const PickList& list) { return ComboSelData(list); }

    int m_manPk = 0;
    int m_manEk = 0;
    std::string m_manName;
};
