/*
 * Maintains the glider and harness rows: packs their certification, names them with their
 * manufacturer, brings them in from text, older databases and online tables, and clears out unused
 * ones. A glider points to its manufacturer by key, so the imports expect manufacturers to be
 * there first, and ImportOnline fetches the brand itself. DeleteUnused uses the sign of the online
 * keys as a temporary mark: MarkUnused sets it, the list and delete steps work from it, and Unmark
 * restores the keys before the transaction ends.
 */
#include "aerotally/records/pilots/CDBGlider.h"

#include <algorithm>
#include <iterator>

#include "aerotally/db/ApprovedChange.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/exchange/OnlineKeys.h"
#include "aerotally/records/exchange/OnlineRow.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/EquipmentRows.h"
#include "platform/Prompt.h"

namespace {

constexpr int kClassBits = 0xF;

int CountGliderHolders(Database& database, std::string_view table, int gliPk)
{
    // The numbered parameter binds one key to both columns, so a row holding it as glider and as
    // harness counts once. The table name cannot be bound and is put into the text; callers pass
    // literals.
    return static_cast<int>(
        database.QueryValue(text::Format("select count(*) from %s where gliPk=?1 or harPk=?1", table), {gliPk})
            ->AsInt());
}

// Online keys of rows no result uses turn negative (k becomes -k-1, 0 becomes -1); Unmark gives
// every negative key back.
void MarkUnused(Database& database)
{
    // Plain negation would leave a key of 0 unmarked, hence the added 1. The test on gliPk keeps
    // the placeholder, key 0, out of the marking.
    database.Execute("update tblGlider set gliEk=0-(gliEk+1) where gliPk>0");
    database.Execute("update tblManufacturer set manEk=0-(manEk+1) where manPk>0");
    // Use means use in a result, as glider or as harness. A glider that a pilot merely holds keeps
    // its mark.
    const char* used = "(select gliPk from tblResult union select harPk from tblResult)";
    // The same formula reversed: a key of 7 was marked as -8, and -1-(-8) is 7 again.
    database.Execute(text::Format("update tblGlider set gliEk=-1-gliEk where gliEk<0 and gliPk in %s", used));
    // Results name no manufacturer, so one counts as used through any of its gliders that a result
    // holds.
    database.Execute(text::Format("update tblManufacturer set manEk=-1-manEk where manEk<0 and manPk in "
                                  "(select manPk from tblGlider where gliPk in %s)",
                                  used));
}

void Unmark(Database& database)
{
    // Keys already given back are 0 or more, so the sign test leaves them alone.
    database.Execute("update tblGlider set gliEk=-1-gliEk where gliEk<0");
    database.Execute("update tblManufacturer set manEk=-1-manEk where manEk<0");
}

std::string RemovalQuestion(int gliders, const std::string& gliderList, int makers, const std::string& makerList)
{
    const std::string gliderPart = text::Format("The following %d gliders will be removed:-%s", gliders, gliderList);
    const std::string makerPart = text::Format("The following %d manufacturers will be removed:-%s", makers, makerList);
    if (gliders > 0 && makers > 0)
        return gliderPart + "\r\n\r\n" + makerPart;
    // Expects at least one count above zero; the caller handles the case of nothing to remove.
    return gliders > 0 ? gliderPart : makerPart;
}

}  // namespace

GliderCert GliderCert::Unpack(int cert)
{
    // For example 8498 is 0x2132: AFNOR class 2, DHV class 3, EN class 1 and type 2, a harness.
    return {cert & kClassBits, (cert >> 4) & kClassBits, (cert >> 8) & kClassBits, static_cast<Type>((cert >> 12) & 3)};
}

int GliderCert::Pack() const
{
    // Each class must lie in 0 to 15. A larger one spills into the next field: a DHV class of 16
    // adds 256 and reads back as EN class 1.
    return afnor + 16 * dhv + 256 * en + 4096 * static_cast<int>(type);
}

void CDBGlider::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("gliPk", m_gliPk);
    fx.Field("gliEk", m_gliEk);
    fx.Field("manPk", m_manPk);
    fx.Field("gliName", m_gliName, 20);
    fx.Field("gliCert", m_gliCert);
}

std::string CDBGlider::GetName()
{
    CDBMaker maker(GetDatabase());
    maker.OpenAt(m_manPk);
    // A glider whose manufacturer row is missing still gets a name, beginning with the blank.
    const std::string makerName = maker.IsEOF() ? std::string() : maker.m_manName;
    maker.Close();
    return makerName + " " + m_gliName;
}

std::string CDBGlider::GetShortName()
{
    return equipment::ShortName(m_gliName, "<new glider>");
}

bool CDBGlider::IsInUse(std::string& reasons)
{
    reasons.clear();
    Database& database = *GetDatabase();
    const int results = CountGliderHolders(database, "tblResult", m_gliPk);
    const int pilots = CountGliderHolders(database, "tblPilot", m_gliPk);
    if (m_gliPk == kDefault)
        reasons += "\r\n- You cannot delete the default glider.";
    if (results > 0)
        reasons += text::Format("\r\n- It has been used in %d task results.", results);
    if (pilots > 0)
        reasons += text::Format("\r\n- It is currently in use by %d pilots.", pilots);
    // Repeats the three conditions above, so the result is true exactly when a reason was written;
    // a new condition belongs in both places.
    return m_gliPk == kDefault || results > 0 || pilots > 0;
}

std::vector<MatchFilter> CDBGlider::GetMatchFilters()
{
    // The filters run against the online table, which knows brands by their own keys, so the local
    // manufacturer key is translated first.
    const int brand = CDBMaker(GetDatabase()).EkFromPk(m_manPk);
    return {
        {"idBrand=? and name=?", {brand, m_gliName}},
        {"idBrand=? and instr(name, ?)>0", {brand, std::string(text::Utf8Prefix(m_gliName, 3))}},
        {"idBrand=?", {brand}},
    };
}

int CDBGlider::AddNewInTree(ExplorerLink* explorer, int manPk)
{
    if (!IsOpen())
        Open();
    AddNewRecord();
    m_manPk = manPk;
    // Zero means a plain glider with class 0 in all three schemes.
    m_gliCert = 0;
    const int key = equipment::AddNamedNew(*this, m_gliName);
    if (explorer != nullptr)
        explorer->GliderAdded(manPk, key, GetShortName());
    return key;
}

void CDBGlider::AddPlaceholder()
{
    AddNewWithPk(kPlaceholder);
    m_gliName = "?";
    m_manPk = CDBMaker::kPlaceholder;
    UpdateLocked(nullptr);
}

void CDBGlider::ImportFs()
{
    Open();
    AddPlaceholder();
    Close();
}

bool CDBGlider::ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals)
{
    // The key and the two name columns are kept away from ParseNumber because they are not plain
    // numbers here.
    const int number = column == 0 || column == 2 || column == 3 ? 0 : equipment::ParseNumber(text);
    switch (column) {
    case 0: equipment::BeginImportRow(*this, text); break;
    // A manufacturer not in the table becomes the default one, so manufacturer rows have to be
    // imported before the gliders that name them.
    case 1: m_manPk = CDBMaker(GetDatabase()).ExistsPk(number) ? number : CDBMaker::kDefault; break;
    case 2: m_gliName = equipment::WithoutQuotes(text); break;
    case 3:
        if (!text.empty())
            m_gliName += text::Format(" (%s)", text);
        // Uniqueness is settled here and not in column 2, because the suffix is part of the stored
        // name. It runs for an empty suffix too.
        m_gliName = equipment::UniqueName(*this, "gliName", m_gliName);
        break;
    // Assigns, where columns 5 to 7 add bits, so it must come first. Kind 2 with classes 3, 1 and
    // 2 gives 4096 + 3 + 16 + 512 = 4627.
    case 4: m_gliCert = number == 2 || number == 8 ? GliderCert::kTandemBit : 0; break;
    case 5: m_gliCert |= number; break;
    case 6: m_gliCert |= number * 16; break;
    case 7: m_gliCert |= number * 256; break;
    default: break;
    }
    if (!endOfRow)
        return false;
    return equipment::EndImportRow(*this, "Glider", text::Format("%d, %d, '%s'", m_gliPk, m_manPk, m_gliName),
                                   refusals);
}

void CDBGlider::ImportFrom(CDBGlider& older, std::optional<int> placeholderMaker)
{
    Transaction transaction(*GetDatabase());
    Open();
    for (older.Open(); !older.IsEOF(); older.MoveNext()) {
        // placeholderMaker is the key CDBMaker::ImportFrom returned. When it is empty the
        // comparison is false for each row and nothing is skipped.
        if (older.m_manPk == placeholderMaker)
            continue;
        AddNewWithPk(older.m_gliPk);
        m_gliEk = older.m_gliEk;
        m_manPk = older.m_manPk;
        m_gliName = Abbreviate(older.m_gliName, equipment::kNameLength);
        m_gliCert = older.m_gliCert;
        UpdateLocked(nullptr);
    }
    older.Close();
    Close();
    // Checked after the copy, since the older table may itself have brought a row with key 0.
    equipment::EnsurePlaceholder(*this);
    transaction.Commit();
}

void CDBGlider::ImportOnline(CDBObject& onlineGliders, CDBObject& onlineBrands, int gliderKey, bool harness)
{
    if (gliderKey == 0 || !equipment::OpenOnline(onlineGliders, gliderKey))
        return;
    // The row is taken before the set closes and read from here on.
    const OnlineRow glider(onlineGliders);
    onlineGliders.Close();
    const int brandKey = glider.Int("idBrand");
    CDBMaker maker(GetDatabase());
    // Has to run before PkFromEk, which could not find a brand that is not yet in the local table.
    maker.ImportOnline(onlineBrands, brandKey);
    const int makerKey = maker.PkFromEk(brandKey);
    equipment::BeginOnlineRow(*this, gliderKey);
    m_gliEk = gliderKey;
    m_manPk = makerKey;
    m_gliName = Abbreviate(glider.Text("name"), equipment::kNameLength);
    // The online row does not tell gliders from harnesses, so the caller says which it is. The
    // class bits start at zero.
    m_gliCert = harness ? GliderCert::kHarnessBit : 0;
    UpdateLocked(nullptr);
    Close();
}

bool CDBGlider::ReassignKeys(CDBObject& onlineGliders, bool reassignAll)
{
    return ReassignOnlineKeys(*this, onlineGliders, reassignAll, {"glider", "gliders"}, [this] { return GetName(); });
}

bool CDBGlider::DeleteUnused(ExplorerLink* explorer)
{
    if (ShowMessage("This will delete all unused gliders, harnesses and manufacturers from the database.\r\n"
                    "Are you sure you wish to proceed?",
                    PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) != PromptAnswer::Ok)
        return false;

    // The marks live only inside the transaction: a failure rolls every online key back. The
    // list and the refusals are shown with no transaction open, and the deletion marks afresh.
    Database& database = *GetDatabase();
    // The callback below assigns these by reference on each run, so after the call they hold the
    // outcome of its last run.
    bool none = false;
    bool confirmed = false;
    std::vector<std::string> refusals;
    const bool agreed = RunApprovedChange(
        database,
        [&](const std::string& approved) {
            MarkUnused(database);
            CDBMaker makers(&database);
            std::string gliderList, makerList;
            const int gliders = ListMarked(gliderList);
            const int makerCount = makers.ListMarked(makerList);
            none = gliders == 0 && makerCount == 0;
            const std::string question =
                none ? std::string() : RemovalQuestion(gliders, gliderList, makerCount, makerList);
            // Deletes only if the question built from the present data equals the text the
            // operator agreed to. If a listed glider has come into use meanwhile, the texts differ
            // and nothing goes. The test of none keeps an empty question from matching an empty
            // approval.
            confirmed = !none && question == approved;
            // The callback can run more than once, and messages of an earlier run must not be
            // shown again.
            refusals.clear();
            if (confirmed) {
                // Gliders go first, because CDBMaker::IsInUse and DeleteDependents both work on
                // the gliders still under a manufacturer.
                refusals = DeleteMarked(explorer);
                std::ranges::move(makers.DeleteMarked(explorer), std::back_inserter(refusals));
            }
            // What is still marked was kept (or refused by the deletion): its key comes back.
            Unmark(database);
            return question;
        },
        [](const std::string& question) {
            return ShowMessage(question, PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) == PromptAnswer::Ok;
        });
    if (agreed && none)
        ShowMessage("No gliders can be removed.", PromptIcon::Information);
    ShowMessages(refusals, PromptIcon::Warning);
    return confirmed;
}

void CDBGlider::ExportXml(const XmlNode& parent, int manPk)
{
    // The filter and sort stay on this set afterwards, so CDBMaker::ExportXml uses a new object
    // for each manufacturer.
    SetFilter(text::Format("manPk=%d", manPk));
    SetSort("gliName");
    for (Open(); !IsEOF(); MoveNext())
        parent.AddChild("Glider")
            .SetAttribute("id", m_gliPk)
            .SetAttribute("nid", m_gliEk)
            .SetAttribute("name", AnsiToUtf8(m_gliName));
    Close();
}

void CDBGlider::FillCombo(Database* database, PickList& list, int manPk, int selectedKey, NoneItem none)
{
    CDBGlider gliders(database);
    gliders.SetFilter(text::Format("manPk=%d", manPk));
    gliders.SetSort("gliName");
    // The qualified name is needed because the static FillCombo of this class hides the inherited
    // one.
    gliders.CDBObject::FillCombo(list, selectedKey, none);
}
