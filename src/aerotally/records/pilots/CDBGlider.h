#pragma once
// Gliders and harnesses (tblGlider), each under a manufacturer. Key 0 is the placeholder "?",
// key 1 the default glider, which is never deleted. gliCert packs the type and certification.
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "file/XmlDoc.h"

// The type and certification classes packed in gliCert: AFNOR in bits 0-3, DHV in 4-7, EN in
// 8-11, the type in 12-13. Class values are the indexes of the glider form's lists.
struct GliderCert {
    enum class Type { Glider = 0, Tandem = 1, Harness = 2 };
    static constexpr int kTandemBit = 4096;
    static constexpr int kHarnessBit = 8192;

    int afnor = 0;
    int dhv = 0;
    int en = 0;
    Type type = Type::Glider;

    static GliderCert Unpack(int cert);
    int Pack() const;
    bool IsHarness() const { return type == Type::Harness; }
};

class CDBGlider : public CDBObject {
public:
    static constexpr int kPlaceholder = 0;
    static constexpr int kDefault = 1;

    explicit CDBGlider(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblGlider]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_gliPk; }
    void SetPk(int key) override { m_gliPk = NewKey(key); }
    std::string GetPkName() const override { return "gliPk"; }
    // The manufacturer's name, a blank and the model.
    std::string GetName() override;
    // "<new glider>" until the row is named.
    std::string GetShortName() override;
    std::string GetListName() override { return GetName(); }
    // The default glider, and one that results or pilots hold, stay.
    bool IsInUse(std::string& reasons) override;
    int GetEk() const override { return m_gliEk; }
    std::string GetEkName() const override { return "gliEk"; }
    // Among the online gliders of the manufacturer's brand: the model, then models holding its
    // first three characters, then any of the brand.
    std::vector<MatchFilter> GetMatchFilters() override;

    bool IsHarness() const { return (m_gliCert & GliderCert::kHarnessBit) != 0; }
    bool IsGlider() const { return !IsHarness(); }

    // A new glider of the manufacturer, its node added last under the manufacturer's; returns
    // its key.
    int AddNewInTree(ExplorerLink* explorer, int manPk);
    // On an open set: the placeholder row.
    void AddPlaceholder();
    // An FS file brings no gliders: only the placeholder.
    void ImportFs();
    // One field of a "glider" row of a delimited-text file: 0 key, 1 manufacturer, 2 model,
    // 3 model suffix, 4 kind, 5 to 7 AFNOR, DHV and EN class; true when the row ended and was
    // written. A row that cannot be written adds its message to refusals.
    bool ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals);
    // Copies the gliders of an older database (its reader, version set) with their keys, names
    // cut to the column, but those of the older "?" manufacturer; adds the placeholder when
    // missing.
    void ImportFrom(CDBGlider& older, std::optional<int> placeholderMaker);
    // Brings the online glider (or harness) over under its own key, its brand first; nothing for
    // 0 or a glider the online table lacks. onlineGliders: idGlider, idBrand, name; onlineBrands:
    // idBrand, name.
    void ImportOnline(CDBObject& onlineGliders, CDBObject& onlineBrands, int gliderKey, bool harness);
    // Matches the gliders without an online key against the online gliders; false when the
    // operator declines.
    bool ReassignKeys(CDBObject& onlineGliders, bool reassignAll);
    // Asks, then removes the gliders and manufacturers that no result uses; true when the
    // scorer went ahead.
    bool DeleteUnused(ExplorerLink* explorer);
    // A "Glider" element per glider of the manufacturer, in name order.
    void ExportXml(const XmlNode& parent, int manPk);

    static void FillCombo(Database* database, PickList& list, int manPk, int selectedKey, NoneItem none);
    static int GetComboSel(const PickList& list) { return ComboSelData(list); }

    int m_gliPk = 0;
    int m_gliEk = 0;
    int m_manPk = 0;
    std::string m_gliName;
    int m_gliCert = 0;
};
