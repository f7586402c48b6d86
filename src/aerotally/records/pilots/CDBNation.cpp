/*
 * Reads and writes nations, origins and the origins' display texts, and fills and reads the pick
 * lists built on them. The list functions share two helpers: one writes the filter, the other
 * opens a set of the wanted class and hands it to the base class. Choosing an entry sets natCommon
 * on its nation, and the short lists then filter on that mark. Origins are looked up by nation, or
 * by nation and name, and added when missing, while an FS file's origin is added outright.
 */
#include "aerotally/records/pilots/CDBNation.h"

#include <algorithm>
#include <cctype>

namespace {

// "natCommon or natPk=%d" style filters of the short lists, with the none item's exclusion.
std::string ListFilter(std::string_view commonColumn, std::string_view keyColumn, int selectedKey, bool commonOnly,
                       bool excludeNone)
{
    // The selected key is let in beside the common rows, so a short list still holds a selection
    // that is not common: key 5 gives "natCommon or natPk=5".
    const std::string common = text::Format("%s or %s=%d", commonColumn, keyColumn, selectedKey);
    const std::string notNone = text::Format("%s<>0", keyColumn);
    // The brackets are needed because "and" binds tighter than "or" in SQL: without them a common
    // row 0 would pass despite the exclusion.
    if (commonOnly && excludeNone)
        return text::Format("(%s) and %s", common, notNone);
    if (commonOnly)
        return common;
    return excludeNone ? notNone : std::string();
}

template <typename Set>
void FillSorted(Database* database, PickList& list, std::string filter, std::string sort, int selectedKey,
                bool withNone)
{
    Set set(database);
    set.SetFilter(std::move(filter));
    set.SetSort(std::move(sort));
    // The base class has to be named here, as the static FillCombo of the set's own class hides
    // it.
    set.CDBObject::FillCombo(list, selectedKey, withNone ? NoneItem::Offer : NoneItem::Omit);
}

}  // namespace

// ---- Nations

void CDBNation::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("natPk", m_natPk);
    fx.Field("natEk", m_natEk);
    fx.Field("natOk", m_natOk);
    fx.Field("natName", m_natName, 48);
    fx.Field("natCode2", m_natCode2, 2);
    fx.Field("natCode3", m_natCode3, 3);
    fx.Field("natCodeIOC", m_natCodeIOC, 3);
    fx.Field("natContinent", m_natContinent);
    fx.Field("natCommon", m_natCommon);
}

void CDBNation::FillCombo(Database* database, PickList& list, int selectedKey, PlaceListOptions options)
{
    FillSorted<CDBNation>(database, list,
                          ListFilter("natCommon", "natPk", selectedKey, options.commonOnly, options.withNone),
                          "natName", selectedKey, options.withNone);
}

int CDBNation::GetComboSel(Database* database, const PickList& list)
{
    const int key = ComboSelData(list);
    if (key <= 0)
        return key;
    CDBNation nation(database);
    nation.OpenOne(key);
    // A nation already marked is not written again, so repeated choices cost a read only.
    if (!nation.IsEOF() && !nation.m_natCommon) {
        nation.EditLocked(nullptr);
        nation.m_natCommon = true;
        nation.UpdateLocked(nullptr);
    }
    nation.Close();
    return key;
}

int CDBNation::KeyOfIocCode(Database* database, std::string_view code)
{
    constexpr size_t kCodeLength = 3;
    // The cast matters: isalpha is undefined for a negative char, which a non-ASCII byte can be.
    const bool letters = code.size() == kCodeLength && std::ranges::all_of(code, [](char c) {
                             return std::isalpha(static_cast<unsigned char>(c)) != 0;
                         });
    if (!letters)
        return 0;
    // Should several nations share the code, the lowest key wins, so the answer does not depend on
    // row order.
    const auto key = database->QueryValue("select natPk from tblNation where natCodeIOC=? order by natPk limit 1",
                                          {std::string(code)});
    return key ? static_cast<int>(key->AsInt()) : 0;
}

int CDBNation::OpenByNatOk(int natOk)
{
    // natOk starts at 0 in this class, so a search for 0 could hit a nation that has no older key.
    if (natOk == 0)
        return 0;
    SetFilter(text::Format("natOk=%d", natOk));
    Open();
    const int key = IsEOF() ? 0 : m_natPk;
    Close();
    return key;
}

// ---- Origins

void CDBOrigin::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("oriPk", m_oriPk);
    fx.Field("natPk", m_natPk);
    fx.Field("oriName", m_oriName, 50);
    fx.Field("oriCode2", m_oriCode2, 50);
    fx.Field("oriCode3", m_oriCode3, 3);
}

void CDBOrigin::InitFields()
{
    m_oriPk = m_natPk = 0;
    m_oriName.clear();
    m_oriCode2.clear();
    m_oriCode3.clear();
}

void CDBOrigin::FindOrAddForNation(int natPk)
{
    SetFilter(text::Format("natPk=%d", natPk));
    // Where a nation has several origins, "first" means the lowest key.
    SetSort("oriPk");
    Open();
    if (!IsEOF())
        return;
    AddNewRecord();
    m_natPk = natPk;
    UpdateLocked(nullptr);
    // The filtered set was empty before, so its last row is the one just added.
    MoveLast();
}

int CDBOrigin::FindOrAddNamed(int natPk, const std::string& name)
{
    if (const auto key =
            GetDatabase()->QueryValue("select oriPk from tblOrigin where natPk=? and oriName=?", {natPk, name}))
        return static_cast<int>(key->AsInt());
    Open();
    AddNewRecord();
    m_natPk = natPk;
    m_oriName = name;
    UpdateLocked(nullptr);
    const int key = GetLastNewPk();
    Close();
    return key;
}

void CDBOrigin::DeleteRegions()
{
    // A nation's own origin has oriPk equal to natPk. One added by ImportFs carries natPk 0 and so
    // counts as a region here.
    ExecDelete("where oriPk<>natPk");
}

int CDBOrigin::ImportFs(const XmlNode& element)
{
    const char* location = element ? element.Element()->Attribute("location") : nullptr;
    const bool taken = CDBOrigin(GetDatabase()).ExistsPk(kFsOrigin);
    Open();
    // With -1 the key is not known beforehand, so it is read back through GetLastNewPk after the
    // write.
    AddNewWithPk(taken ? -1 : kFsOrigin);
    m_natPk = 0;
    m_oriName = location != nullptr ? location : "";
    m_oriCode2 = "FS";
    m_oriCode3 = "FSC";
    UpdateLocked(nullptr);
    const int key = GetLastNewPk();
    Close();
    return key;
}

// ---- Origin texts

void CDQOrigin::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("oriPk", m_oriPk);
    fx.Field("oriBasic", m_oriBasic);
    fx.Field("oriLabel", m_oriLabel);
    fx.Field("oriTitle", m_oriTitle);
    fx.Field("oriCommon", m_oriCommon);
}

void CDQOrigin::FillCombo(Database* database, PickList& list, int selectedKey, PlaceListOptions options)
{
    FillSorted<CDQOrigin>(database, list, ListFilter("oriCommon", "oriPk", selectedKey, options.commonOnly, false),
                          "oriLabel", selectedKey, options.withNone);
}

int CDQOrigin::GetComboSel(Database* database, const PickList& list)
{
    const int key = ComboSelData(list);
    // Keys of 0 or less name no origin to mark. For an unknown key the subquery below yields Null
    // and no nation changes.
    if (key <= 0)
        return key;
    // The view's update trigger would do the same; the table is written directly.
    database->Execute("update tblNation set natCommon=1 where not natCommon and "
                      "natPk=(select natPk from tblOrigin where oriPk=?)",
                      {key});
    return key;
}

std::string CDQOrigin::GetField(Field which) const
{
    switch (which) {
    case Field::Basic: return m_oriBasic;
    case Field::Label: return m_oriLabel;
    case Field::Title: return m_oriTitle;
    }
    // Reached only by a value outside the enumeration, such as a cast number.
    return {};
}
