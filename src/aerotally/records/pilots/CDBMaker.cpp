/*
 * Maintains the manufacturers, the parents of the glider rows, and moves them in and out of the
 * database. Whether one may be deleted is decided by its gliders, so IsInUse and DeleteDependents
 * work through CDBGlider. On import the manufacturers come before the gliders that refer to their
 * keys: ImportFrom returns the key of the older placeholder for CDBGlider::ImportFrom, and
 * ImportOnline is called by its glider counterpart. ExportXml nests the gliders under their brand.
 */
#include "aerotally/records/pilots/CDBMaker.h"

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/exchange/OnlineKeys.h"
#include "aerotally/records/exchange/OnlineRow.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/EquipmentRows.h"

void CDBMaker::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("manPk", m_manPk);
    fx.Field("manEk", m_manEk);
    fx.Field("manName", m_manName, 20);
}

std::string CDBMaker::GetShortName()
{
    return equipment::ShortName(m_manName, "<new maker>");
}

bool CDBMaker::IsInUse(std::string& reasons)
{
    reasons.clear();
    CDBGlider glider(GetDatabase());
    glider.SetFilter(text::Format("manPk=%d", m_manPk));
    int used = 0;
    std::string ignored;
    // Gliders that nothing uses do not hold the manufacturer. The default glider reports itself in
    // use even without holders, so its manufacturer is held as well. The individual reasons are
    // dropped; the count is what matters.
    for (glider.Open(); !glider.IsEOF(); glider.MoveNext())
        if (glider.IsInUse(ignored))
            ++used;
    glider.Close();
    if (m_manPk == kDefault)
        reasons += "\r\n- You cannot delete the default manufacturer.";
    if (used != 0)
        reasons += text::Format("\r\n- It makes %d gliders that are used by at least one pilot.", used);
    return used != 0 || m_manPk == kDefault;
}

void CDBMaker::DeleteDependents(ExplorerLink*)
{
    // Deletes the gliders in one statement without asking each whether it is in use, so IsInUse
    // has to be consulted beforehand.
    CDBGlider(GetDatabase()).ExecDelete("where manPk=%d", m_manPk);
}

std::vector<MatchFilter> CDBMaker::GetMatchFilters()
{
    return {
        {"name=?", {m_manName}},
        {"instr(name, ?)>0", {std::string(text::Utf8Prefix(m_manName, 3))}},
    };
}

int CDBMaker::AddNewInTree(ExplorerLink* explorer)
{
    if (!IsOpen())
        Open();
    AddNewRecord();
    const int key = equipment::AddNamedNew(*this, m_manName);
    if (explorer != nullptr)
        explorer->MakerAdded(key, GetShortName());
    return key;
}

void CDBMaker::AddPlaceholder()
{
    AddNewWithPk(kPlaceholder);
    // ImportFrom recognises the placeholder of an older database by this name, so both must agree.
    m_manName = "?";
    UpdateLocked(nullptr);
}

void CDBMaker::ImportFs()
{
    Open();
    AddPlaceholder();
    Close();
}

bool CDBMaker::ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals)
{
    switch (column) {
    case 0: equipment::BeginImportRow(*this, text); break;
    // Quotes come off before the uniqueness test, so that the name is compared in the form in
    // which it is stored.
    case 1: m_manName = equipment::UniqueName(*this, "manName", equipment::WithoutQuotes(text)); break;
    default: break;
    }
    if (!endOfRow)
        return false;
    return equipment::EndImportRow(*this, "Manufacturer", text::Format("%d, '%s'", m_manPk, m_manName), refusals);
}

std::optional<int> CDBMaker::ImportFrom(CDBMaker& older)
{
    std::optional<int> placeholder;
    Transaction transaction(*GetDatabase());
    Open();
    for (older.Open(); !older.IsEOF(); older.MoveNext()) {
        // Found by name because its key in the older database need not be 0. The row is not
        // copied; its key is kept so that the gliders under it can be left out too.
        if (older.m_manName == "?") {
            placeholder = older.m_manPk;
            continue;
        }
        AddNewWithPk(older.m_manPk);
        m_manEk = older.m_manEk;
        m_manName = Abbreviate(older.m_manName, equipment::kNameLength);
        UpdateLocked(nullptr);
    }
    older.Close();
    Close();
    // The loop skips the older placeholder, so this supplies one if the table has none.
    equipment::EnsurePlaceholder(*this);
    transaction.Commit();
    return placeholder;
}

void CDBMaker::ImportOnline(CDBObject& onlineBrands, int brandKey)
{
    if (brandKey == 0 || !equipment::OpenOnline(onlineBrands, brandKey))
        return;
    const OnlineRow brand(onlineBrands);
    onlineBrands.Close();
    equipment::BeginOnlineRow(*this, brandKey);
    // CDBGlider::ImportOnline finds the manufacturer by this key straight after the call.
    m_manEk = brandKey;
    m_manName = Abbreviate(brand.Text("name"), equipment::kNameLength);
    UpdateLocked(nullptr);
    Close();
}

bool CDBMaker::ReassignKeys(CDBObject& onlineBrands, bool reassignAll)
{
    return ReassignOnlineKeys(*this, onlineBrands, reassignAll, {"manufacturer", "manufacturers"},
                              [this] { return GetName(); });
}

XmlNode CDBMaker::ExportXml(const XmlNode& parent)
{
    const XmlNode gliders = parent.AddChild("Gliders");
    SetSort("manName");
    for (Open(); !IsEOF(); MoveNext()) {
        const XmlNode brand = gliders.AddChild("Brand");
        brand.SetAttribute("id", m_manPk).SetAttribute("nid", m_manEk).SetAttribute("name", AnsiToUtf8(m_manName));
        // Runs while this set stands on the manufacturer, and writes the gliders inside its Brand
        // element.
        CDBGlider(GetDatabase()).ExportXml(brand, m_manPk);
    }
    Close();
    return gliders;
}

void CDBMaker::FillCombo(Database* database, PickList& list, int selectedKey, NoneItem none)
{
    CDBMaker makers(database);
    makers.SetSort("manName");
    // Qualified because the static FillCombo here hides the inherited one.
    makers.CDBObject::FillCombo(list, selectedKey, none);
}
