#pragma once
// Nations (tblNation, keyed by ISO 3166 numeric code) and origins (tblOrigin): an origin is a
// nation itself (same key) or a region of one. qryOrigin gives every origin its display texts.
// The scorer's choices in lists mark nations common; short lists show only those.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "file/XmlDoc.h"

// What a nation or origin pick list offers.
struct PlaceListOptions {
    bool commonOnly = false;  // only the common entries and the selected one
    bool withNone = false;    // a first, empty item
};

class CDBNation : public CDBObject {
public:
    explicit CDBNation(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblNation]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_natPk; }
    void SetPk(int key) override { m_natPk = NewKey(key); }
    std::string GetPkName() const override { return "natPk"; }
    std::string GetName() override { return "Nation"; }
    std::string GetShortName() override { return m_natName; }
    int GetEk() const override { return m_natEk; }
    std::string GetEkName() const override { return "natEk"; }

    // The nations by name. With the none item, nation 0 ("?") is left out, as the none item stands for it.
    static void FillCombo(Database* database, PickList& list, int selectedKey, PlaceListOptions options);
    // The selected nation, marked common.
    static int GetComboSel(Database* database, const PickList& list);
    // The first nation with the IOC code (three letters, as FS files and the CIVL register give
    // it); 0 for none or any other text.
    static int KeyOfIocCode(Database* database, std::string_view code);
    // The nation holding the older schema's key; 0 for 0 or none.
    int OpenByNatOk(int natOk);

    int m_natPk = 0;
    int m_natEk = 0;
    int m_natOk = 0;
    std::string m_natName;
    std::string m_natCode2;
    std::string m_natCode3;
    std::string m_natCodeIOC;
    int m_natContinent = 0;
    bool m_natCommon = false;
};

class CDBOrigin : public CDBObject {
public:
    static constexpr int kFsOrigin = 300;

    explicit CDBOrigin(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[tblOrigin]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_oriPk; }
    void SetPk(int key) override { m_oriPk = NewKey(key); }
    std::string GetPkName() const override { return "oriPk"; }
    // Display texts come from qryOrigin.
    std::string GetName() override { return "Origin (use CDQOrigin)"; }
    std::string GetShortName() override { return "Origin (use CDQOrigin)"; }

    // Leaves the set open on the nation's first origin, added (with empty texts) when it has none.
    void FindOrAddForNation(int natPk);
    // The key of the nation's origin of that name, added when there is none (names are unique
    // within a nation).
    int FindOrAddNamed(int natPk, const std::string& name);
    // Deletes every region, keeping the nations' own origins.
    void DeleteRegions();
    // The origin of an FS file, named after the element's "location": key 300, or a new key
    // while 300 is taken (it is Greece's own origin in the template). Returns the key.
    int ImportFs(const XmlNode& element);

    int m_oriPk = 0;
    int m_natPk = 0;
    std::string m_oriName;
    std::string m_oriCode2;
    std::string m_oriCode3;
};

class CDQOrigin : public CDBObject {
public:
    enum class Field { Basic = 1, Label = 2, Title = 3 };

    explicit CDQOrigin(Database* database) : CDBObject(database) {}

    std::string GetDefaultSQL() const override { return "[qryOrigin]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_oriPk; }
    void SetPk(int key) override { m_oriPk = key; }
    std::string GetPkName() const override { return "oriPk"; }
    std::string GetName() override { return m_oriLabel; }
    std::string GetShortName() override { return m_oriLabel; }

    // The origins by label.
    static void FillCombo(Database* database, PickList& list, int selectedKey, PlaceListOptions options);
    // The selected origin, its nation marked common.
    static int GetComboSel(Database* database, const PickList& list);
    // The name alone, the name with the nation's code, the name with the nation's name.
    std::string GetField(Field which) const;

    int m_oriPk = 0;
    std::string m_oriBasic;
    std::string m_oriLabel;
    std::string m_oriTitle;
    bool m_oriCommon = false;
};
