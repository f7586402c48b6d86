#pragma once
// Attributes: tblAttribute names them (1 to 4 the pilot attributes, 5 the event attribute, 6 to
// 36 the coded columns), tblAttributeValue holds the scorer's values of attributes 1 to 5, and
// tblAttrKeyValue the fixed labels of the coded columns (list number = the column's attribute).
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/CDBObject.h"

class CDBAttribute : public CDBObject {
public:
    static constexpr int kPilotAttributes = 4;
    static constexpr int kEventAttribute = 5;
    // Attributes 1 to 5 of an older database by slot (0: none).
    using Slots = std::array<int, 5>;

    explicit CDBAttribute(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblAttribute]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_attPk; }
    void SetPk(int key) override { m_attPk = NewKey(key); }
    std::string GetPkName() const override { return "attPk"; }
    std::string GetName() override { return m_attName; }
    // The name followed by " (pilot)" for attributes 1 to 4, " (event)" otherwise.
    std::string GetShortName() override;

    // Copies the attributes of the older database's slots as 1 to 5 of this one, in the order the
    // older table gives them, and fills the missing numbers ("Attr1" to "Attr4", "Type").
    void ImportFrom(Database& older, int version, const Slots& oldKeys);

    int m_attPk = 0;
    std::string m_attName;
};

class CDBAttrValue : public CDBObject {
public:
    static constexpr std::string_view kNoneText = "<none>";
    // Default value keys of attributes 1 to 5 (index 0 to 4); -1 while an attribute has none.
    using Defaults = std::array<int, 5>;
    // Older attribute key -> index 0 to 4.
    using AttributeIndex = std::map<int, int>;

    explicit CDBAttrValue(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblAttributeValue]"; }
    // avaDefault only while more than three fields are bound (older databases lack it).
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_avaPk; }
    void SetPk(int key) override { m_avaPk = NewKey(key); }
    std::string GetPkName() const override { return "avaPk"; }
    std::string GetName() override { return m_avaValue; }
    // The value, or "<none>" when it has no name.
    std::string GetShortName() override;
    // Held by pilots or used in results ("\r\n- ..." lines); events and summings do not count.
    bool IsInUse(std::string& reasons) override;

    // On an open set: a new value "<new%d>" of the attribute; returns its key. The explorer
    // inserts its node under the attribute's.
    int CreateValue(int attPk);
    // On an open set: an empty default value of attribute index + 1, noted in the defaults.
    int AddEmptyDefault(int index, Defaults& defaults);
    // Copies the values of the older database's attributes, keeping their keys. A value of an
    // attribute outside the index is reported in `skipped` and not written. Each attribute that
    // received no value gets an empty default.
    void ImportFrom(Database& older, int version, const AttributeIndex& index, Defaults& defaults,
                    std::string& skipped);

    static void FillCombo(Database* database, PickList& list, int attPk, int selectedKey, NoneItem none);
    static int GetComboSel(const PickList& list) { return ComboSelData(list); }

    int m_avaPk = 0;
    int m_attPk = 0;
    std::string m_avaValue;
    std::string m_avaComment;
    bool m_avaDefault = false;
};

class CDBAttrKeyVal : public CDBObject {
public:
    // rowSource: another view or query with the same four columns (the forms use "[akvPenalty]",
    // "[akvAssist]", "[akvTeam]" and "[akvTiming]").
    explicit CDBAttrKeyVal(Database* database, std::string rowSource = {});

    std::string GetDefaultSQL() const override { return m_rowSource; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_avaPk; }
    void SetPk(int key) override { m_avaPk = NewKey(key); }
    std::string GetPkName() const override { return "avaPk"; }
    std::string GetName() override { return m_avaValue; }
    std::string GetShortName() override { return m_avaValue; }
    // Pick lists carry the coded number.
    int GetItemData(int) override { return m_avaNum; }

    // The list's labels in ascending number, or a row source's rows as they come.
    static void FillCombo(Database* database, PickList& list, int attPk, int selectedNumber, NoneItem none,
                          std::string_view rowSource = {});
    // The coded number chosen, -1 with no selection.
    static int GetComboSel(const PickList& list) { return ComboSelData(list); }
    // The label of a number of a list; throws FileException with the message format filled with
    // the number (and the list after it) when the list lacks it.
    static std::string Lookup(Database* database, int attPk, int number, std::string_view messageFormat);

    int m_avaPk = 0;
    int m_attPk = 0;
    std::string m_avaValue;
    int m_avaNum = 0;

private:
    std::string m_rowSource;
};
