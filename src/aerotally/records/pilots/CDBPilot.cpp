/*
 * Keeps the pilots of a competition: adding them, finding them, listing them, matching them to
 * online names and removing them with what depends on them. The question asked before a deletion
 * and the deletion itself both draw on CountedResults, so the tasks named to the operator are
 * picked by the same rule as those later marked for rescoring. Bulk deletion uses the sign of the
 * online key as a temporary mark within one transaction. A second, small set keeps a table that
 * links a pilot to his last result and is refilled as a whole.
 */
#include "aerotally/records/pilots/CDBPilot.h"

#include <algorithm>
#include <optional>

#include "aerotally/db/ApprovedChange.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/PilotName.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/Colour.h"
#include "gps/GPS.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// Brings a name to the form the match filters give the online names, whose spaces they turn into
// dashes: "Van_Dam" becomes "Van-Dam" and so equals an online "Van Dam".
std::string WithDashes(std::string name)
{
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The explorer's node kinds of the new-pilot items, in the item data's top byte.
constexpr int kPilotItemKind = 4;
constexpr int kUploadItemKind = 32;
constexpr int kNewPilotImage = 8;
// Kind 4 with key 7 gives 4 * 16777216 + 7 = 67108871. The key must stay below 2^24, or it would
// spill into the kind, and a kind of 128 or more would overflow a 32-bit int.
int ItemData(int kind, int key)
{
    return kind * (1 << 24) + key;
}

// Shows the wait cursor for a scope.
class WaitCursor {
public:
    // A null explorer is accepted and makes both ends of the scope do nothing.
    explicit WaitCursor(ExplorerLink* explorer) : m_explorer(explorer)
    {
        if (m_explorer != nullptr)
            m_explorer->ShowWaitCursor(true);
    }
    // Running in the destructor restores the cursor on early returns and exceptions too.
    ~WaitCursor()
    {
        if (m_explorer != nullptr)
            m_explorer->ShowWaitCursor(false);
    }
    // A copy would switch the cursor back a second time, while the first scope may still be
    // running.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    // Not owned; the explorer must outlive the scope.
    ExplorerLink* m_explorer;
};

// A result of the pilot that counts in the points of the others: DNF or flown, the pilots
// present in its task.
struct CountedResult {
    int taskKey;
    std::string label;  // "Task 2 (GOAL)"
};

// Reads the rows into a list before returning, so a caller can delete the results afterwards and
// still know their tasks.
std::vector<CountedResult> CountedResults(Database& database, int pilotKey)
{
    std::vector<CountedResult> results;
    // The comparison relies on the order of the result types: those that count lie above kABS. The
    // inner join leaves out a result without a task row, and the date order is the one the
    // operator sees in the question.
    const auto rows = database.Query("select tblTask.tasPk, tblTask.tasName, tblResult.resRealType from tblResult "
                                     "inner join tblTask on tblTask.tasPk=tblResult.tasPk "
                                     "where tblResult.pilPk=? and tblResult.resRealType>? "
                                     "order by tblTask.tasDate, tblTask.tasPk",
                                     {pilotKey, static_cast<int>(kABS)});
    while (rows->Next())
        results.push_back({static_cast<int>(rows->Get(0).AsInt()),
                           text::Format("%s (%s)", rows->Get(1).AsText(),
                                        CDBResult::TypeName(ResultTypeOf(static_cast<int>(rows->Get(2).AsInt()))))});
    return results;
}

// The attribute columns reference the attribute values: a pilot without a value of an
// attribute (-1, as for an attribute that has none) stores Null there.
void ExchangeAttribute(FieldExchange& fx, std::string_view column, int& valueKey)
{
    // A value key of 0 is kept as 0; negative keys become Null.
    std::optional<int> stored = valueKey >= 0 ? std::optional<int>(valueKey) : std::nullopt;
    fx.Field(column, stored);
    // One call serves both directions: after a read this takes over the column's value, Null as
    // -1, and after a write it gives the same key back.
    valueKey = stored.value_or(-1);
}

// The folder beside the competition's file, where its track files and their trash lie.
CompetitionFolder FolderOf(Database& database)
{
    CompetitionFolder folder;
    folder.SetFromDatabasePath(database.GetDatabaseName());
    return folder;
}

}  // namespace

// ---- CDBPilot

CDBPilot::CDBPilot(Database* database) : CDBObject(database)
{
    m_pilPk = m_pilEk = m_pilCompId = m_pilCivlId = 0;
    m_pilFemale = false;
    m_pilAbbrev = m_gliPk = m_harPk = m_oriPk = m_natPk = 0;
    m_avaPk1 = m_avaPk2 = m_avaPk3 = m_avaPk4 = 0;
    m_pilRegistered = m_pilFaiCard = m_pilCivlOK = false;
    m_pilTracker = 0;
}

void CDBPilot::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("pilPk", m_pilPk);
    fx.Field("pilEk", m_pilEk);
    fx.Field("pilCompId", m_pilCompId);
    fx.Field("pilCivlId", m_pilCivlId);
    fx.Field("pilFirstName", m_pilFirstName, 255);
    fx.Field("pilLastName", m_pilLastName, 255);
    fx.Field("pilFemale", m_pilFemale);
    fx.Field("pilAbbrev", m_pilAbbrev);
    fx.Field("gliPk", m_gliPk);
    fx.Field("harPk", m_harPk);
    fx.Field("oriPk", m_oriPk);
    fx.Field("pilSponsor", m_pilSponsor, 255);
    fx.Field("pilAddress", m_pilAddress, 255);
    fx.Field("natPk", m_natPk);
    fx.Field("pilPhone", m_pilPhone, 255);
    fx.Field("pilMobile", m_pilMobile, 255);
    fx.Field("pilEmail", m_pilEmail, 255);
    fx.Field("pilComment", m_pilComment, 255);
    ExchangeAttribute(fx, "avaPk1", m_avaPk1);
    ExchangeAttribute(fx, "avaPk2", m_avaPk2);
    ExchangeAttribute(fx, "avaPk3", m_avaPk3);
    ExchangeAttribute(fx, "avaPk4", m_avaPk4);
    fx.Field("pilRegistered", m_pilRegistered);
    fx.Field("pilFaiCard", m_pilFaiCard);
    fx.Field("pilCivlOK", m_pilCivlOK);
    fx.Field("pilTracker", m_pilTracker);
}

std::string CDBPilot::GetName()
{
    if (IsNew())
        return std::string(kNewPilotText);
    return PilotName::Abbreviated(m_pilFirstName, m_pilLastName, m_pilAbbrev);
}

std::string CDBPilot::GetShortName()
{
    return IsNew() ? std::string(kNewPilotText) : text::Format("%s. %s", GetCompIdText(), GetName());
}

TrackOwner::Pilot CDBPilot::GetTrackPilot()
{
    CDBGlider glider(GetDatabase());
    glider.OpenOne(m_gliPk);
    // The glider's name has to be taken before the set closes. A pilot whose glider row is missing
    // gets an empty glider name instead of a failure.
    TrackOwner::Pilot pilot{m_pilCompId, GetShortName(), GetName(), glider.IsEOF() ? std::string() : glider.GetName()};
    glider.Close();
    return pilot;
}

std::string CDBPilot::GetCompIdText() const
{
    // Pads to four digits, so 7 becomes "0007"; a longer number such as 12345 is shown whole.
    return text::Format("%04d", m_pilCompId);
}

std::uint32_t CDBPilot::GetColour() const
{
    // Derives the hue from the key alone, so a pilot keeps his colour as long as he keeps his key.
    // The key's base-360 digits are combined by exclusive or: key 725 is 2 * 360 + 5 and gives 5 ^
    // 2 = 7, while keys below 360 give themselves.
    const int hue = (m_pilPk % 360) ^ ((m_pilPk / 360) % 360) ^ ((m_pilPk / 129600) % 360);
    return HsvToRgb(hue, 1.0, 1.0);
}

std::string CDBPilot::ToTitleCase(std::string_view name)
{
    std::string title(name);
    bool upper = true;
    for (char& c : title) {
        c = upper ? text::ToUpper(c) : text::ToLower(c);
        // The character just handled decides the case of the next one. Only a space or an
        // underscore starts a word: "ANNE MARIE_LEE" becomes "Anne Marie_Lee", but "ANNE-MARIE"
        // becomes "Anne-marie".
        upper = c == ' ' || c == '_';
    }
    return title;
}

// ---- Lookups

void CDBPilot::OpenByCompId(int compId)
{
    SetFilter("pilCompId=?", {compId});
    Open();
}

void CDBPilot::OpenSortedByCompId(int pilotKey)
{
    // Key 0 stands for the whole table; the empty text also replaces a filter left from an earlier
    // use.
    SetFilter(pilotKey != 0 ? text::Format("pilPk=%d", pilotKey) : std::string());
    SetSort("pilCompId");
    Open();
}

void CDBPilot::OpenByTracker(int taskKey, int tracker, bool throughResult)
{
    // Without results to go through, the tracker number is taken as the competition number.
    if (!throughResult) {
        OpenByCompId(tracker);
        return;
    }
    const auto pilot =
        GetDatabase()->QueryValue("select pilPk from tblResult where tasPk=? and resTracker=?", {taskKey, tracker});
    // No matching result leads to key 0. AddNewPilot numbers from 1, so the set opens empty and
    // the caller tests IsEOF as on the other path.
    SetFilter("pilPk=?", {pilot ? pilot->AsInt() : 0});
    Open();
}

bool CDBPilot::ApplyRegisteredFilter()
{
    CDBComp comp(GetDatabase());
    comp.Open();
    const bool useRegistration = !comp.IsEOF() && comp.m_comUseReg;
    comp.Close();
    SetSort("pilCompId");
    // Without registration the filter is left as it was, while the sort above is set in both
    // cases. The set is not opened here; the caller does that afterwards.
    if (useRegistration)
        SetFilter("pilRegistered");
    return useRegistration;
}

bool CDBPilot::IsTracker(const GPS& instrument) const
{
    // 0 means that the pilot has no tracker. Without the first test an instrument reporting serial
    // number 0 would belong to every such pilot.
    return m_pilTracker != 0 && m_pilTracker == instrument.GetSerialNo();
}

// ---- New rows

void CDBPilot::AddNewPilot()
{
    // The set must be open and sorted by pilPk, as NewPilotKey prepares it. Only then is the last
    // row's key the highest and the next number free: 41 leads to 42, and an empty table starts at
    // 1.
    MoveLast();
    const int key = IsEOF() ? 1 : m_pilPk + 1;
    AddNewWithPk(key);
    m_pilFirstName = m_pilLastName = kNewName;
    m_pilFemale = false;
    m_gliPk = 0;
    m_oriPk = 224;
    m_pilRegistered = true;
    // Has to come before the write, since it fills the attribute columns of this row.
    SetAttrDefaults();
    Update();
    // Puts the set on the new row, whose key NewPilotKey then reads from the field.
    MoveTo(key);
}

int CDBPilot::NewPilotKey(Database* database)
{
    CDBPilot pilots(database);
    pilots.SetSort("pilPk");
    pilots.Open();
    pilots.AddNewPilot();
    const int key = pilots.m_pilPk;
    pilots.Close();
    return key;
}

void CDBPilot::AddTreeRoots(Database* database, ExplorerLink& explorer)
{
    // This writes a pilot row to the database, so calling it is not just a display matter. Both
    // tree items carry that one pilot's key under different kinds.
    const int key = NewPilotKey(database);
    explorer.AddNewPilotItems(std::string(kNewPilotText), kNewPilotImage, ItemData(kPilotItemKind, key),
                              ItemData(kUploadItemKind, key));
}

void CDBPilot::SetAttrDefaults()
{
    // The array index is the attribute's key less 1, so kPilotAttributes must not exceed these
    // four columns.
    std::array<int*, 4> columns = {&m_avaPk1, &m_avaPk2, &m_avaPk3, &m_avaPk4};
    for (int* column : columns)
        *column = -1;
    CDBAttrValue values(GetDatabase());
    values.SetSort("avaPk");
    for (values.Open(); !values.IsEOF(); values.MoveNext()) {
        if (values.m_attPk < 1 || values.m_attPk > CDBAttribute::kPilotAttributes)
            continue;
        int& column = *columns[static_cast<size_t>(values.m_attPk - 1)];
        // The first value in key order serves as fallback and a default value replaces it. With
        // values 10, 11 and 12, where 11 is the default, the result is 11; with no default it is
        // 10. Of several defaults the last wins, and an attribute without values stays at -1.
        if (column < 0 || values.m_avaDefault)
            column = values.m_avaPk;
    }
    values.Close();
}

// ---- Maintenance commands

bool CDBPilot::SetNameCase(ExplorerLink* explorer, bool upper)
{
    const std::string question =
        text::Format("This will set the pilot name case to Title-%s.\r\nAre you sure you wish to proceed?",
                     upper ? "UPPER" : "Title");
    if (ShowMessage(question, PromptIcon::Question, PromptButtons::OkCancel) != PromptAnswer::Ok)
        return false;
    // Set up after the question, so that the operator answers with the normal cursor.
    WaitCursor wait(explorer);
    // Goes over the rows that the set's current filter lets through.
    for (Open(); !IsEOF(); MoveNext()) {
        Edit();
        m_pilFirstName = ToTitleCase(m_pilFirstName);
        // The choice concerns the last name alone; the first name gets title case either way.
        m_pilLastName = upper ? text::ToUpper(m_pilLastName) : ToTitleCase(m_pilLastName);
        Update();
    }
    Close();
    return true;
}

bool CDBPilot::DeleteUnscored(ExplorerLink* explorer)
{
    if (ShowMessage("This will delete all pilots without any scoring result from the database.\r\nAre you sure you "
                    "wish to proceed?",
                    PromptIcon::Question, PromptButtons::OkCancelDefaultCancel) != PromptAnswer::Ok)
        return false;
    WaitCursor wait(explorer);
    Database& database = *GetDatabase();
    // Marking maps each online key e to -(e + 1) and unmarking back, 0 included. Marks, list
    // and deletion or unmarking are one transaction, so no failure between them leaves a pilot
    // with a marked key; the list and the refusals are shown with none open, and the deletion
    // marks afresh.
    int marked = 0;
    bool deleted = false;
    std::vector<std::string> refusals;
    // The change builds its question on each run and deletes only when that text equals the
    // approved one. If the pilots concerned have changed since the operator agreed, the texts
    // differ and nobody is deleted.
    const bool agreed = RunApprovedChange(
        database,
        [&](const std::string& approved) {
            // Online key 57 becomes -58, and -1-(-58) gives 57 again. Key 0 becomes -1, where a
            // plain change of sign would leave it unmarked. This holds as long as stored online
            // keys are not negative.
            database.Execute("update tblPilot set pilEk=0-(pilEk+1)");
            // Takes the mark off pilots with at least one counting result. Those with no result,
            // or with none above kABS, keep it.
            database.Execute("update tblPilot set pilEk=-1-pilEk where pilEk<0 and pilPk in (select pilPk from "
                             "tblResult where resRealType>?)",
                             {static_cast<int>(kABS)});
            std::string list;
            marked = ListMarked(list);
            const std::string question =
                marked == 0 ? std::string() : text::Format("The following %d pilots will be removed:-%s", marked, list);
            deleted = !question.empty() && question == approved;
            refusals = deleted ? DeleteMarked(explorer) : std::vector<std::string>();
            // Restores whoever still carries a mark: the whole list when only the question was
            // built, and after a deletion the pilots that remain.
            database.Execute("update tblPilot set pilEk=-1-pilEk where pilEk<0");
            return question;
        },
        [](const std::string& question) {
            return ShowMessage(question, PromptIcon::Question, PromptButtons::OkCancelDefaultCancel) ==
                   PromptAnswer::Ok;
        });
    if (agreed && marked == 0)
        ShowMessage("No pilots can be removed.", PromptIcon::Information);
    ShowMessages(refusals, PromptIcon::Warning);
    // True once the deletion has run, even if some pilots were refused; their messages have been
    // shown by then.
    return deleted;
}

bool CDBPilot::CheckTrackers(std::string& report)
{
    return FindDuplicates(report, "Duplicate trackers in tblPilot", "\r\n", "pilTracker", "true");
}

// ---- Pick lists

void CDBPilot::FillComboByCompId(PickList& list, int selectedKey, DuplicateItem duplicate)
{
    SetSort("pilCompId");
    list.Clear();
    // Added before the pilots, so that it heads the list whatever the sort.
    if (duplicate == DuplicateItem::Offer) {
        const int index = list.Add("<duplicate>", kDuplicateItem);
        if (selectedKey == kDuplicateItem)
            list.selected = index;
    }
    for (Open(); !IsEOF(); MoveNext()) {
        const int index = list.Add(GetShortName(), m_pilPk);
        if (m_pilPk == selectedKey)
            list.selected = index;
    }
    Close();
}

void CDBPilot::FillPortCombos(std::span<PickList> lists)
{
    ApplyRegisteredFilter();
    for (PickList& list : lists) {
        list.Clear();
        list.Add(std::string(kNewPilotText), kNewPilotItem);
        list.Add("<wind dummy>", kWindDummyItem);
    }
    // One pass over the table serves the whole span of lists, so a pilot has the same position in
    // each of them.
    for (Open(); !IsEOF(); MoveNext())
        for (PickList& list : lists)
            list.Add(GetShortName(), m_pilPk);
    Close();
}

// ---- Matching

std::vector<MatchFilter> CDBPilot::GetMatchFilters()
{
    const std::string first = WithDashes(m_pilFirstName);
    const std::string last = WithDashes(m_pilLastName);
    // Ordered from strict to loose: both names, the last name, either last name inside the other,
    // the same two steps for the first name, and finally the start of the last name. The arguments
    // must match the question marks in number and order, which is why the containment tests take
    // their name twice. A last name shorter than three characters is used whole.
    return {
        {"replace(trim(cName), ' ', '-')=? and replace(trim(sName), ' ', '-')=?", {first, last}},
        {"replace(trim(sName), ' ', '-')=?", {last}},
        // An empty online name is inside every name: it is no candidate.
        {"sName<>'' and (instr(sName, ?)>0 or instr(?, sName)>0)", {last, last}},
        {"replace(trim(cName), ' ', '-')=?", {first}},
        {"cName<>'' and (instr(cName, ?)>0 or instr(?, cName)>0)", {first, first}},
        {"instr(sName, ?)>0", {last.substr(0, 3)}},
    };
}

// ---- Deletion

std::string CDBPilot::DeletionQuestion()
{
    const std::vector<CountedResult> counted = CountedResults(*GetDatabase(), m_pilPk);
    std::string question = CDBObject::DeletionQuestion();
    // A pilot who was absent throughout, or has no results, gets no word about rescoring, because
    // his going alters no task's count of pilots present.
    if (!counted.empty()) {
        std::string tasks;
        for (const CountedResult& result : counted)
            tasks += (tasks.empty() ? "" : ", ") + result.label;
        // Chooses between singular and plural wording: three results read "The pilot's 3 results
        // go too" and "these tasks".
        const bool one = counted.size() == 1;
        question += text::Format("\r\n\r\n%s: %s.\r\nThe points of the other pilots in %s change: %s to be "
                                 "scored again.",
                                 one ? "The pilot's result goes too"
                                     : text::Format("The pilot's %d results go too", static_cast<int>(counted.size())),
                                 tasks, one ? "this task" : "these tasks", one ? "it is marked" : "they are marked");
    }
    // Where DeleteDependents notes his files to be moved.
    const std::string trash = FolderOf(*GetDatabase()).TrashPath();
    // With an empty trash path the sentence simply ends after "trash folder".
    return question + text::Format("\r\n\r\nThe pilot's track files are moved to the trash folder%s.",
                                   trash.empty() ? "" : " " + trash);
}

void CDBPilot::DeleteDependents(ExplorerLink* explorer)
{
    Database* database = GetDatabase();
    // Noted while his results still say whether he flew.
    NoteDeletedPilot(*database, FolderOf(*database), m_pilPk);
    // Must be read before the results are deleted below, since the rescoring at the end has no
    // other way to know the tasks.
    const std::vector<CountedResult> counted = CountedResults(*database, m_pilPk);
    CDBResult results(database);
    results.SetFilter("pilPk=?", {m_pilPk});
    // The loop has no step of its own: after a deletion it expects the set to stand on the next
    // row. A refused result is stepped over, or the loop would try it forever.
    for (results.Open(); !results.IsEOF();)
        if (!results.DeleteRecord(explorer, false))
            results.MoveNext();
    results.Close();
    database->Execute("delete from tblGPS where pilPk=?", {m_pilPk});
    CDBPointsUse(database).ClearForPilot(-1, m_pilPk);
    database->Execute("delete from tblOveralls where pilPk=?", {m_pilPk});
    database->Execute("delete from tblPilotMap where pilPk=?", {m_pilPk});
    DisownStagedTracks(*database, m_pilPk);

    // The pilots present in these tasks were one more: every other pilot's points change.
    CDBTask task(database);
    // Tasks in which he was only absent are not in this list and keep their state. A task that can
    // no longer be opened is skipped.
    for (const CountedResult& result : counted) {
        task.OpenOne(result.taskKey);
        if (!task.IsEOF())
            task.MarkForRescore(0);
        task.Close();
    }
}

// ---- CDBPilotMap

CDBPilotMap::CDBPilotMap(Database* database) : CDBObject(database) {}

void CDBPilotMap::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("pilPk", m_pilPk);
    fx.Field("resPk", m_resPk);
}

void CDBPilotMap::Rebuild(const std::string& where)
{
    // SQLite has no "last" aggregate: a pilot's last result is the one with the highest key
    // among the filtered results, which is also the latest one made.
    Transaction transaction(*GetDatabase());
    // Emptying and refilling share one transaction, so a failure between them does not leave the
    // table empty.
    DeleteAll();
    // The text put in for %s must be a complete where clause or empty, and may use columns of both
    // tblResult and tblTask. Results 12, 31 and 18 of one pilot give one row with 31; a pilot
    // without a result under the filter gets no row.
    ExecInsert("select pilPk, res as resPk from (select tblResult.pilPk, max(tblResult.resPk) as res from tblResult "
               "inner join tblTask on tblTask.tasPk=tblResult.tasPk %s group by tblResult.pilPk) as tmp",
               where);
    transaction.Commit();
}

void CDBPilotMap::RebuildForEvent(int eventKey, unsigned eventMask)
{
    Rebuild("where (" + EventFilter(eventKey, eventMask) + ")");
}

void CDBPilotMap::RebuildAll()
{
    // An empty clause takes in the results of all tasks.
    Rebuild({});
}
