/*
 * Maps three lookup tables to records and moves their rows between databases and pick lists.
 * Attributes are imported first-come into numbers 1 to 5, while their values keep their keys and
 * are reassigned through a map from older attribute key to slot. An array of default keys, one per
 * slot, is filled during the value import and completed with empty defaults. The adding methods
 * work on a set the caller has already opened, whereas the imports, pick lists and label lookup
 * open their own.
 */
#include "aerotally/records/competition/CDBAttribute.h"

#include "file/FileException.h"

namespace {

// Counts rows, not references: a row naming the key in two of its four columns still counts once.
// The table name becomes part of the statement text because SQL cannot bind it, while the key is
// bound once and ?1 reuses it. No result counts as 0.
int CountValueHolders(Database& database, std::string_view table, int valueKey)
{
    const auto count = database.QueryValue(
        text::Format("select count(*) from %s where avaPk1=?1 or avaPk2=?1 or avaPk3=?1 or avaPk4=?1", table),
        {valueKey});
    return count ? static_cast<int>(count->AsInt()) : 0;
}

}  // namespace

// ---- Attributes

void CDBAttribute::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("attPk", m_attPk);
    fx.Field("attName", m_attName, 50);
}

std::string CDBAttribute::GetShortName()
{
    return m_attName + (m_attPk <= kPilotAttributes ? " (pilot)" : " (event)");
}

void CDBAttribute::ImportFrom(Database& older, int, const Slots& oldKeys)
{
    // Unused slots hold 0, and "attPk > 0" keeps them from matching a row. Slots 3, 7, 0, 0, 0
    // give "attPk > 0 and (attPk = 3 or attPk = 7 or attPk = 0 or attPk = 0 or attPk = 0)".
    std::string filter = "attPk > 0 and (";
    for (size_t i = 0; i < oldKeys.size(); ++i)
        filter += text::Format("attPk = %d%s", oldKeys[i], i + 1 < oldKeys.size() ? " or " : ")");

    CDBAttribute reader(&older);
    reader.SetFilter(filter);
    Open();
    int next = 1;
    // The new number follows the reading order, not the slot position, so the copied attributes
    // are numbered from 1 without gaps.
    for (reader.Open(); !reader.IsEOF() && next <= kEventAttribute; reader.MoveNext(), ++next) {
        AddNewWithPk(next);
        m_attName = reader.m_attName;
        UpdateLocked(nullptr);
    }
    reader.Close();
    static constexpr std::array<const char*, 5> kFillers = {"Attr1", "Attr2", "Attr3", "Attr4", "Type"};
    // Goes on where copying stopped: after three copied rows, 4 becomes "Attr4" and 5 becomes
    // "Type".
    for (; next <= kEventAttribute; ++next) {
        AddNewWithPk(next);
        m_attName = kFillers[static_cast<size_t>(next - 1)];
        UpdateLocked(nullptr);
    }
    Close();
}

// ---- Attribute values

void CDBAttrValue::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("avaPk", m_avaPk);
    fx.Field("attPk", m_attPk);
    fx.Field("avaValue", m_avaValue, 50);
    fx.Field("avaComment", m_avaComment, 255);
    // With a field count of 0 to 3 the column is not bound, and m_avaDefault then says nothing
    // about the row.
    if (GetFieldCount() < 0 || GetFieldCount() > 3)
        fx.Field("avaDefault", m_avaDefault);
}

std::string CDBAttrValue::GetShortName()
{
    return m_avaValue.empty() ? std::string(kNoneText) : m_avaValue;
}

bool CDBAttrValue::IsInUse(std::string& reasons)
{
    // Emptied first, so the text stays empty for a free value; a value held by both pilots and
    // results gets two lines.
    reasons.clear();
    Database& database = *GetDatabase();
    const int results = CountValueHolders(database, "tblResult", m_avaPk);
    const int pilots = CountValueHolders(database, "tblPilot", m_avaPk);
    if (results > 0)
        reasons += text::Format("\r\n- It has been used in %d task results.", results);
    if (pilots > 0)
        reasons += text::Format("\r\n- It is currently in use by %d pilots.", pilots);
    return results > 0 || pilots > 0;
}

// The name contains the key, which is known only once the row is stored. The row is therefore
// written with a placeholder, read back as the last of the set and renamed: key 17 gives
// "<new17>". Both MoveLast calls need a set in which the added row comes last.
int CDBAttrValue::CreateValue(int attPk)
{
    AddNewRecord();
    m_attPk = attPk;
    m_avaValue = "<new>";
    UpdateLocked(nullptr);
    MoveLast();
    EditLocked(nullptr);
    m_avaValue = text::Format("<new%d>", m_avaPk);
    UpdateLocked(nullptr);
    MoveLast();
    return m_avaPk;
}

int CDBAttrValue::AddEmptyDefault(int index, Defaults& defaults)
{
    // Checked before the row is begun, so a bad index leaves neither a row nor a changed default
    // behind. Index 2 stands for attribute 3.
    if (index < 0 || index >= static_cast<int>(defaults.size()))
        throw DBException(text::Format("Attribute index %d is outside 0 to 4.", index));
    AddNewRecord();
    m_attPk = index + 1;
    m_avaValue.clear();
    m_avaDefault = true;
    UpdateLocked(nullptr);
    MoveLast();
    defaults[static_cast<size_t>(index)] = m_avaPk;
    return m_avaPk;
}

void CDBAttrValue::ImportFrom(Database& older, int version, const AttributeIndex& index, Defaults& defaults,
                              std::string& skipped)
{
    static constexpr int kFirstWithAllFields = 32010;
    static constexpr int kFirstWithDefault = 32033;
    CDBAttrValue reader(&older);
    // Must come before the reader opens, because the field count decides whether avaDefault is
    // bound.
    if (version < kFirstWithAllFields)
        reader.SetFieldCount(3);
    reader.SetFilter("attPk > 0");
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        const auto found = index.find(reader.m_attPk);
        // An attribute missing from the index gets -1 and so takes the same path as a slot out of
        // range: reported, logged and skipped.
        const int slot = found != index.end() ? found->second : -1;
        if (slot < 0 || slot >= static_cast<int>(defaults.size())) {
            const std::string line = text::Format("\r\n- Value %d '%s' of unknown attribute %d", reader.m_avaPk,
                                                  reader.m_avaValue, reader.m_attPk);
            skipped += line;
            Log(text::Format("Attribute value import:%s not copied\r\n", line));
            continue;
        }
        AddNewWithPk(reader.m_avaPk);
        m_attPk = slot + 1;
        m_avaValue = reader.m_avaValue;
        // A nameless value counts as default whatever the version. The stored flag is believed
        // only from 32033 on, although the column is already bound from 32010.
        m_avaDefault = reader.m_avaValue.empty() || (version >= kFirstWithDefault && reader.m_avaDefault);
        defaults[static_cast<size_t>(slot)] = m_avaDefault ? m_avaPk : 0;
        UpdateLocked(nullptr);
    }
    reader.Close();
    // Looks for slots still negative, so the caller must pass the array filled with -1. A slot
    // that received a value holds a key or 0 by now and is passed over.
    for (int slot = 0; slot < static_cast<int>(defaults.size()); ++slot)
        if (defaults[static_cast<size_t>(slot)] < 0)
            AddEmptyDefault(slot, defaults);
    Close();
}

void CDBAttrValue::FillCombo(Database* database, PickList& list, int attPk, int selectedKey, NoneItem none)
{
    CDBAttrValue values(database);
    values.SetFilter(text::Format("attPk=%d", attPk));
    values.SetSort("avaPk");
    // The base class must be named, since the static FillCombo hides the inherited one.
    values.CDBObject::FillCombo(list, selectedKey, none);
}

// ---- Key/value lists

CDBAttrKeyVal::CDBAttrKeyVal(Database* database, std::string rowSource)
    : CDBObject(database), m_rowSource(rowSource.empty() ? "[tblAttrKeyValue]" : std::move(rowSource))
{
}

void CDBAttrKeyVal::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("avaPk", m_avaPk);
    fx.Field("attPk", m_attPk);
    fx.Field("avaValue", m_avaValue, 50);
    fx.Field("avaNum", m_avaNum);
}

void CDBAttrKeyVal::FillCombo(Database* database, PickList& list, int attPk, int selectedNumber, NoneItem none,
                              std::string_view rowSource)
{
    CDBAttrKeyVal values(database, std::string(rowSource));
    // Only the default table holds several lists and needs the filter and order; a row source
    // given by the caller is shown as it stands.
    if (rowSource.empty()) {
        values.SetFilter(text::Format("attPk=%d", attPk));
        values.SetSort("avaNum");
    }
    values.CDBObject::FillCombo(list, selectedNumber, none);
}

std::string CDBAttrKeyVal::Lookup(Database* database, int attPk, int number, std::string_view messageFormat)
{
    CDBAttrKeyVal values(database);
    values.SetFilter(text::Format("attPk=%d and avaNum=%d", attPk, number));
    values.SetSort("avaNum");
    values.Open();
    if (values.IsEOF()) {
        // Closed before throwing, so the set is not left open on the error path.
        values.Close();
        throw FileException(text::Format(messageFormat, number), 0);
    }
    std::string label = values.m_avaValue;
    values.Close();
    return label;
}
