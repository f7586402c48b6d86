// The ways pilots enter and leave a competition file: delimited-text rows, FS participants,
// the system's own XML, older databases and the online registrations; and the matching of
// local pilots with the online ones.
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/exchange/OnlineKeys.h"
#include "aerotally/records/exchange/OnlineRow.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/EquipmentRows.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Prompt.h"

namespace {

constexpr size_t kTextLength = 50;
// A competition number taken by another pilot is moved on by this much until it is free.
constexpr int kNumberStep = 10000;

// The pilot text columns keep their first 50 characters.
std::string Cut(std::string_view text)
{
    return std::string(text::Utf8Prefix(text, kTextLength));
}

// The leading integer of a text, 0 when it has none.
int LeadingInteger(std::string_view text)
{
    // The copy is needed because atoi wants a terminated string, which a view does not promise.
    // "12b" gives 12 and "b12" gives 0.
    return std::atoi(std::string(text).c_str());
}

std::string Replaced(std::string_view text, char from, char to)
{
    std::string out(text);
    std::ranges::replace(out, from, to);
    return out;
}

std::string StoredNamePart(std::string_view given)
{
    // Trimming comes first, so that outer blanks do not turn into underscores: " Anna Maria " is
    // stored as "Anna_Maria".
    return Replaced(text::Trim(given), ' ', '_');
}

std::string WithoutOuterUnderscores(const std::string& name)
{
    // In "_Anna_Maria_" the first other character is at 1 and the last at 10, so 10 characters
    // remain: "Anna_Maria". A name of underscores alone becomes empty.
    const size_t first = name.find_first_not_of('_');
    return first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('_') - first + 1);
}

std::array<int*, CDBAttribute::kPilotAttributes> AttributeColumns(CDBPilot& pilot)
{
    // These point into the pilot object itself, so they show whichever record it stands on and
    // must not outlive it. The attribute with key n sits at index n - 1.
    return {&pilot.m_avaPk1, &pilot.m_avaPk2, &pilot.m_avaPk3, &pilot.m_avaPk4};
}

// The pilot attributes' names (attributes 1 to 4, by key).
std::vector<std::pair<int, std::string>> PilotAttributes(Database* database)
{
    std::vector<std::pair<int, std::string>> attributes;
    CDBAttribute attribute(database);
    attribute.SetFilter(text::Format("attPk <= %d", CDBAttribute::kPilotAttributes));
    attribute.SetSort("attPk");
    // Keys below 1 are left out because the callers use attPk - 1 as an index into the array from
    // AttributeColumns.
    for (attribute.Open(); !attribute.IsEOF(); attribute.MoveNext())
        if (attribute.m_attPk >= 1)
            attributes.emplace_back(attribute.m_attPk, attribute.m_attName);
    attribute.Close();
    return attributes;
}

std::string ValueText(Database* database, int valueKey)
{
    // A missing row and a stored null both come out as an empty text.
    const auto value = database->QueryValue("select avaValue from tblAttributeValue where avaPk=?", {valueKey});
    return value && !value->IsNull() ? value->AsText() : std::string();
}

// The key of the attribute's value with that text (an empty text is the value without a name),
// added when the attribute has none.
int FindOrAddValue(Database* database, int attPk, const std::string& text)
{
    // With ifnull an empty text matches a null as well as an empty stored value. Where several
    // rows match, the lowest key wins, so that equal texts lead to the same key.
    const auto found = database->QueryValue(
        "select avaPk from tblAttributeValue where attPk=? and ifnull(avaValue, '')=? order by avaPk", {attPk, text});
    if (found)
        return static_cast<int>(found->AsInt());
    CDBAttrValue value(database);
    value.Open();
    value.AddNewRecord();
    value.m_attPk = attPk;
    value.m_avaValue = text;
    value.UpdateLocked(nullptr);
    // The key belongs to the record just written, so it is read after the update and before the
    // set is closed.
    const int key = value.GetLastNewPk();
    value.Close();
    return key;
}

// The IOC code of the origin's nation: a regional origin's key is not a nation's.
std::string IocCodeOfOrigin(Database* database, int oriPk)
{
    // The inner join drops an origin without a nation, which therefore gives an empty code, as an
    // unknown key or a null code does.
    const auto code = database->QueryValue(
        "select n.natCodeIOC from tblOrigin o join tblNation n on n.natPk=o.natPk where o.oriPk=?", {oriPk});
    return code && !code->IsNull() ? code->AsText() : std::string();
}

std::string GliderName(Database* database, int gliPk)
{
    CDBGlider glider(database);
    glider.OpenOne(gliPk);
    const std::string name = glider.IsEOF() ? std::string() : glider.GetName();
    glider.Close();
    return name;
}

// The task keys of the event whose results take a registration's glider, harness and origin.
struct TaskRange {
    // Both ends belong to the range, as in the "between" that applies it.
    int first = 0;
    int last = 0;
};

std::optional<TaskRange> TasksToUpdate(Database* database, int eventKey)
{
    // An empty result means that no task results are touched. It comes from an event key of 0, a
    // mode other than always or ask, a cancelled question, or an event without tasks.
    if (eventKey == 0)
        return std::nullopt;
    CDBComp comp(database);
    comp.Open();
    // A file without a competition record counts as kNever.
    const int mode = comp.IsEOF() ? 0 : comp.m_comUpdate;
    comp.Close();
    enum UpdateMode { kNever = 0, kAlways = 1, kAsk = 2 };
    bool lastOnly = false;
    if (mode == kAsk) {
        const PromptAnswer answer =
            ShowMessage("Do you want to update tasks in the event?\r\n- Yes to update all tasks\r\n"
                        "- No to update the last task\r\n- Cancel to not update any tasks",
                        PromptIcon::Question, PromptButtons::YesNoCancel);
        if (answer == PromptAnswer::Cancel)
            return std::nullopt;
        lastOnly = answer == PromptAnswer::No;
    } else if (mode != kAlways) {
        return std::nullopt;
    }
    auto rows = database->Query("select min(tasPk), max(tasPk) from tblTask where evtPk=?", {eventKey});
    // An aggregate over no rows still returns one row, filled with nulls, so an event without
    // tasks is caught by the null test.
    if (!rows->Next() || rows->Get(0).IsNull())
        return std::nullopt;
    const int last = static_cast<int>(rows->Get(1).AsInt());
    // With task keys from 3 to 7, updating all gives 3 to 7 and updating the last gives 7 to 7.
    return TaskRange{lastOnly ? last : static_cast<int>(rows->Get(0).AsInt()), last};
}

// Whether an online value replaces a local one: always for a new pilot or an unset local value,
// otherwise when the operator agrees.
bool TakeOnlineValue(const std::string& question, int local, int online, bool isNew)
{
    // Equal values need neither a write nor a question. As this test comes first, a new pilot
    // whose online value is 0 also gives false, since the caller passes 0 as its local value.
    if (online == local)
        return false;
    if (isNew || local == 0)
        return true;
    return AskYesNo(question);
}

}  // namespace

// ---- Delimited text

bool CDBPilot::ImportTextRow(std::string_view text, int column, bool endOfRow, std::vector<std::string>& refusals)
{
    // Called once per column, in order: column 0 begins the record, the following calls fill its
    // fields, and the call with endOfRow writes it. False therefore also comes back for each
    // column before the last, and only the answer to the final call tells whether the row was
    // written.
    Database* database = GetDatabase();
    switch (column) {
    case 0:
        equipment::BeginImportRow(*this, text);
        // This is the starting value, which column 35 may overrule later in the row.
        m_pilRegistered = true;
        break;
    case 1: {
        m_pilCompId = LeadingInteger(text);
        const std::string taken = "select count(*) from tblPilot where pilCompId=? and pilPk<>?";
        // A number 12 held by another pilot becomes 10012, and 20012 if that is taken too. The
        // record's own key is excluded, so that its stored number does not stand in its way.
        while (database->QueryValue(taken, {m_pilCompId, m_pilPk})->AsInt() > 0)
            m_pilCompId += kNumberStep;
        break;
    }
    case 2: m_pilCivlId = LeadingInteger(text); break;
    // Blanks inside a name are stored as "_", which the display name shows as blanks again.
    case 4: m_pilFirstName = Cut(StoredNamePart(text)); break;
    case 5: m_pilLastName = Cut(StoredNamePart(text)); break;
    // Only the exact text "1" clears the flag; any other text, an empty one included, sets it. The
    // FS and online fields work the other way round, with a nonzero number for female.
    case 6: m_pilFemale = text != "1"; break;
    case 7: m_pilAddress = Cut(text); break;
    // Column 7 starts the address afresh and these two append to it, so they must come after it.
    // Each part is cut on its own, which lets the whole address grow past the limit of one part,
    // and an empty part still adds its line break.
    case 8:
    case 9: m_pilAddress += "\r\n" + Cut(text); break;
    case 10: m_natPk = LeadingInteger(text); break;
    case 11: {
        // The column names a nation while the pilot refers to an origin, so the nation's origin is
        // looked up or added, and its key is taken before the set is closed.
        CDBOrigin origin(database);
        origin.FindOrAddForNation(LeadingInteger(text));
        m_oriPk = origin.m_oriPk;
        origin.Close();
        break;
    }
    case 12:
    case 13: m_pilPhone = Cut(text); break;
    case 14: m_pilMobile = Cut(text); break;
    case 15: m_pilEmail = Cut(text); break;
    // Here, as in columns 29 and 35, an empty text keeps the value the record already has, whereas
    // an empty phone or email column overwrites it.
    case 25:
        if (!text.empty())
            m_pilSponsor = Cut(text);
        break;
    case 29:
        if (!text.empty())
            m_pilFaiCard = LeadingInteger(text) != 0;
        break;
    case 30: {
        const int glider = LeadingInteger(text);
        // A glider key unknown to this competition is stored as 0 rather than left pointing at
        // nothing.
        m_gliPk = CDBGlider(database).ExistsPk(glider) ? glider : 0;
        break;
    }
    case 35:
        if (!text.empty())
            m_pilRegistered = LeadingInteger(text) != 0;
        break;
    default: break;
    }
    // The test follows the switch, so the last column's text still reaches the record, and an
    // ignored column can end a row too.
    if (!endOfRow)
        return false;
    // None of the columns above sets an attribute value, so the defaults go in before the row is
    // written.
    SetAttrDefaults();
    const bool written =
        equipment::EndImportRow(*this, "Pilot", text::Format("%d, '%s'", m_pilPk, GetName()), refusals);
    MoveLast();
    return written;
}

// ---- FS participants

XmlNode CDBPilot::ExportFs(const XmlNode& parent)
{
    Database* database = GetDatabase();
    const auto attributes = PilotAttributes(database);
    const XmlNode participants = parent.AddChild("FsParticipants");
    SetSort("pilFirstName,pilLastName");
    for (Open(); !IsEOF(); MoveNext()) {
        const XmlNode participant = participants.AddChild("FsParticipant");
        // The id is the competition number, not the record key. ImportFs uses the id it reads as
        // record key, online key and competition number alike.
        participant.SetAttribute("id", m_pilCompId)
            .SetAttribute("name", AnsiToUtf8(GetName()))
            .SetAttribute("nat_code_3166_a3", IocCodeOfOrigin(database, m_oriPk))
            .SetAttribute("female", m_pilFemale ? 1 : 0)
            .SetAttribute("birthday", "")
            .SetAttribute("glider", AnsiToUtf8(GliderName(database, m_gliPk)))
            .SetAttribute("glider_main_colors", "")
            .SetAttribute("sponsor", AnsiToUtf8(m_pilSponsor))
            .SetAttribute("fai_licence", "")
            .SetAttribute("CIVLID", m_pilCivlId);
        const XmlNode custom = participant.AddChild("FsCustomAttributes");
        const auto columns = AttributeColumns(*this);
        // Each attribute is written for each pilot, with an empty value where the pilot's key
        // leads to no text.
        for (const auto& [attPk, name] : attributes)
            custom.AddChild("FsCustomAttribute")
                .SetAttribute("name", AnsiToUtf8(name))
                .SetAttribute("value", AnsiToUtf8(ValueText(database, *columns[static_cast<size_t>(attPk - 1)])));
    }
    Close();
    return participants;
}

void CDBPilot::ImportFs(const XmlNode& fsElement)
{
    const XmlNode participants = fsElement.FirstChild("FsParticipants");
    if (!participants)
        return;
    Database* database = GetDatabase();
    // An id already taken would stop the import halfway: it is refused before anything is written.
    for (XmlNode participant = participants.FirstChild("FsParticipant"); participant;
         participant = participant.NextSibling("FsParticipant")) {
        const int id = participant.Element()->IntAttribute("id");
        // The lookup uses a CDBPilot of its own, so this object's record set is not disturbed.
        if (CDBPilot(database).ExistsPk(id))
            throw DBException(text::Format(
                "The FS file's participant %d is a pilot of this competition already: no pilot was imported.", id));
    }
    const auto attributes = PilotAttributes(database);
    // The commit comes after the last participant, so the pilots and the attribute values added
    // for them along the way form one unit.
    Transaction transaction(*database);
    Open();
    for (XmlNode participant = participants.FirstChild("FsParticipant"); participant;
         participant = participant.NextSibling("FsParticipant")) {
        const tinyxml2::XMLElement& element = *participant.Element();
        const int id = element.IntAttribute("id");
        // A missing text attribute is a null pointer, which must not become a string view. A
        // missing number simply reads as 0.
        const std::string_view name = text::Trim(element.Attribute("name") != nullptr ? element.Attribute("name") : "");
        const char* code = element.Attribute("nat_code_3166_a3");
        AddNewWithPk(id);
        m_pilEk = m_pilCompId = id;
        m_pilCivlId = element.IntAttribute("CIVLID");
        // The name is split at its first blank: "Anna Maria Berg" becomes "Anna" and "Maria_Berg".
        // Without a blank the whole text is the first name and the last name is empty.
        const size_t blank = name.find(' ');
        m_pilFirstName = Cut(name.substr(0, blank));
        m_pilLastName = blank == std::string_view::npos ? std::string() : Cut(StoredNamePart(name.substr(blank + 1)));
        m_pilFemale = element.IntAttribute("female") != 0;
        m_gliPk = 0;
        m_pilSponsor.clear();
        m_oriPk = CDBNation::KeyOfIocCode(database, code != nullptr ? code : "");
        // The defaults go in before the custom attributes are read, so that a value from the file
        // replaces the default and an attribute the file lacks keeps it.
        SetAttrDefaults();
        const auto columns = AttributeColumns(*this);
        const XmlNode custom = participant.FirstChild("FsCustomAttributes");
        // A participant without custom attributes starts the loop with an empty node, which ends
        // it at once.
        for (XmlNode value = custom ? custom.FirstChild("FsCustomAttribute") : XmlNode(); value;
             value = value.NextSibling("FsCustomAttribute")) {
            const char* attName = value.Element()->Attribute("name");
            const char* attValue = value.Element()->Attribute("value");
            // Names are compared without regard to case, and an attribute this competition does
            // not have is passed over. An empty value is still stored, as the value without a
            // name, but an absent one leaves the default.
            for (const auto& [attPk, localName] : attributes)
                if (attName != nullptr && attValue != nullptr && text::EqualsNoCase(localName, attName))
                    *columns[static_cast<size_t>(attPk - 1)] = FindOrAddValue(database, attPk, attValue);
        }
        UpdateLocked(nullptr);
    }
    Close();
    transaction.Commit();
}

// ---- Own XML

XmlNode CDBPilot::ExportXml(const XmlNode& parent)
{
    // Origin and glider go out as bare keys, unlike the code and name in the FS export, so they
    // can be read only together with the tables they refer to. The uid is the online key by which
    // registrations find their pilot.
    const XmlNode pilots = parent.AddChild("Pilots");
    SetSort("pilCompId");
    for (Open(); !IsEOF(); MoveNext())
        pilots.AddChild("Pilot")
            .SetAttribute("id", m_pilCompId)
            .SetAttribute("uid", m_pilEk)
            .SetAttribute("name", AnsiToUtf8(GetName()))
            .SetAttribute("female", m_pilFemale ? 1 : 0)
            .SetAttribute("isoNation", m_oriPk)
            .SetAttribute("idGlider", m_gliPk)
            .SetAttribute("sponsor", AnsiToUtf8(m_pilSponsor))
            .SetAttribute("civlId", m_pilCivlId);
    Close();
    return pilots;
}

// ---- Older databases

void CDBPilot::ImportFrom(CDBPilot& olderPilots, CDBOrigin& olderOrigins, CDBAttrValue::Defaults& defaults,
                          const std::function<void(int oldKey, int newKey)>& mapKey)
{
    // Copies each older pilot into a new record and translates the references that may differ
    // between the two files: origin, glider and attribute values. All of it shares one
    // transaction, which is committed after the last pilot.
    Database* database = GetDatabase();
    Transaction transaction(*database);
    CDBGlider gliders(database);
    CDBNation nations(database);
    // Lookups of value keys run through this object, while the set opened in values is kept for
    // adding defaults.
    CDBAttrValue valueKeys(database);
    CDBAttrValue values(database);
    values.Open();
    Open();
    for (olderPilots.Open(); !olderPilots.IsEOF(); olderPilots.MoveNext()) {
        // Origin keys are not carried over. The older origin is followed to its nation, and the
        // nation gives the origin here; an origin that is not found counts as nation 0.
        olderOrigins.SetFilter(olderOrigins.GetPkName() + "=?", {olderPilots.m_oriPk});
        olderOrigins.Open();
        const int oldNation = olderOrigins.IsEOF() ? 0 : olderOrigins.m_natPk;
        olderOrigins.Close();

        // The -1 leaves the choice of the key to the database, which is why the new key is read
        // back after the update.
        AddNewWithPk(-1);
        m_pilEk = olderPilots.m_pilEk;
        m_pilCompId = olderPilots.m_pilCompId;
        m_pilCivlId = olderPilots.m_pilCivlId;
        m_pilFirstName = WithoutOuterUnderscores(olderPilots.m_pilFirstName);
        m_pilLastName = WithoutOuterUnderscores(olderPilots.m_pilLastName);
        m_pilFemale = olderPilots.m_pilFemale;
        m_gliPk = gliders.ExistsPk(olderPilots.m_gliPk) ? olderPilots.m_gliPk : 0;
        m_oriPk = nations.OpenByNatOk(oldNation);
        m_pilSponsor = Cut(olderPilots.m_pilSponsor);
        m_pilAddress = olderPilots.m_pilAddress;
        m_natPk = olderPilots.m_natPk;
        m_pilPhone = olderPilots.m_pilPhone;
        m_pilMobile = olderPilots.m_pilMobile;
        m_pilEmail = olderPilots.m_pilEmail;
        m_pilComment = olderPilots.m_pilComment;
        const auto oldColumns = AttributeColumns(olderPilots);
        const auto columns = AttributeColumns(*this);
        for (size_t i = 0; i < columns.size(); ++i) {
            // An older value key is kept if it exists here. Otherwise the pilot gets the empty
            // default of that attribute, which is requested only while defaults holds no positive
            // key for it. With 12 already noted there, an unknown key 99 becomes 12.
            int& shared = defaults[i];
            if (valueKeys.ExistsPk(*oldColumns[i]))
                *columns[i] = *oldColumns[i];
            else
                *columns[i] = shared > 0 ? shared : values.AddEmptyDefault(static_cast<int>(i), defaults);
        }
        UpdateLocked(nullptr);
        // The pair is reported while the transaction is still open, so the caller can rely on the
        // new keys only once this method has returned.
        if (mapKey)
            mapKey(olderPilots.m_pilPk, GetLastNewPk());
    }
    olderPilots.Close();
    Close();
    values.Close();
    transaction.Commit();
}

// ---- Online registrations

bool CDBPilot::ImportRegistrations(OnlineTables online, int onlineEvent, int eventKey,
                                   const std::function<void(int done, int total)>& progress)
{
    // Works in four stages: read the signups, put all questions, write everything in one
    // transaction, and move the track files after the commit. A database error while writing is
    // shown to the operator and returns false.
    Database* database = GetDatabase();
    // Both ends of "between" count, so the states taken are 2, 3, 4, 5, 6 and 9.
    online.pilots.SetFilter("(signup between 2 and 6 or signup=9) and idEvent=?", {onlineEvent});
    // The rows are held in memory because they are gone through twice, after the online set has
    // been closed.
    std::vector<OnlineRow> signups;
    for (online.pilots.Open(); !online.pilots.IsEOF(); online.pilots.MoveNext())
        signups.emplace_back(online.pilots);
    online.pilots.Close();
    const int total = static_cast<int>(signups.size());
    if (progress)
        progress(0, total);

    // Every question comes before the first write, so that the transaction never waits on the
    // operator.
    const std::optional<TaskRange> tasks = TasksToUpdate(database, eventKey);
    struct Answers {
        bool number = false;
        bool civlId = false;
    };
    // Answers are kept in the order of the signups, and the write loop finds them by the same
    // index.
    std::vector<Answers> answers;
    for (const OnlineRow& signup : signups) {
        SetFilter("pilEk=?", {signup.Int("idPilot")});
        Open();
        const bool isNew = IsEOF();
        const std::string name = isNew ? std::string() : GetName();
        // The question is built for new pilots too but not shown, since TakeOnlineValue decides
        // those without asking. The 0 passed for them keeps fields of no valid record out of the
        // comparison.
        answers.push_back({TakeOnlineValue(text::Format("Change pilot number for %s from %d to %d", name, m_pilCompId,
                                                        signup.Int("vydId")),
                                           isNew ? 0 : m_pilCompId, signup.Int("vydId"), isNew),
                           TakeOnlineValue(text::Format("Change CIVL ID for %s from %d to %d", name, m_pilCivlId,
                                                        signup.Int("civlId")),
                                           isNew ? 0 : m_pilCivlId, signup.Int("civlId"), isNew)});
        Close();
    }

    std::vector<PilotRenumber> renumbered;
    // The lines the renumber note leaves to report, said once the import is committed.
    std::vector<std::string> renumberNoteLines;
    // The competition's folder lies beside its file.
    CompetitionFolder folder;
    folder.SetFromDatabasePath(database->GetDatabaseName());
    try {
        Transaction transaction(*database);
        // All pilots lose the mark first and each signup sets it again, so whoever is missing from
        // the online list ends up unregistered.
        database->Execute("update tblPilot set pilRegistered = 0");
        CDBGlider gliders(database);
        CDBNation nations(database);
        for (size_t i = 0; i < signups.size(); ++i) {
            const OnlineRow& signup = signups[i];
            const int gliderKey = signup.Int("idGlider");
            const int harnessKey = signup.Int("idHarness");
            // Glider and harness come in before the pilot is written, because PkFromEk further
            // down turns their online keys into local ones. Both live in the gliders table, and
            // the flag tells them apart.
            gliders.ImportOnline(online.gliders, online.brands, gliderKey, false);
            gliders.ImportOnline(online.gliders, online.brands, harnessKey, true);

            SetFilter("pilEk=?", {signup.Int("idPilot")});
            Open();
            const bool isNew = IsEOF();
            if (isNew)
                AddNewWithPk(-1);
            else
                EditLocked(nullptr);
            m_pilEk = signup.Int("idPilot");
            if (answers[i].number) {
                // The old number has to be noted before the next line overwrites it; for a new
                // pilot it is 0.
                renumbered.push_back({.from = isNew ? 0 : m_pilCompId, .to = signup.Int("vydId"), .pilot = m_pilPk});
                m_pilCompId = signup.Int("vydId");
            }
            if (answers[i].civlId)
                m_pilCivlId = signup.Int("civlId");
            m_pilFirstName = text::Trim(ToTitleCase(signup.Text("cName")));
            m_pilLastName = text::Trim(text::ToUpper(signup.Text("sName")));
            m_pilFemale = signup.Int("female") != 0;
            m_gliPk = gliders.PkFromEk(gliderKey);
            m_harPk = gliders.PkFromEk(harnessKey);
            m_oriPk = signup.Int("idNation");
            m_natPk = nations.PkFromEk(signup.Int("idCountry"));
            m_pilSponsor = Cut(signup.Text("sponsor"));
            m_pilFaiCard = signup.Int("faiCard") != 0;
            m_pilAddress = signup.Text("address");
            m_pilPhone = signup.Text("phone");
            m_pilMobile = signup.Text("mobile");
            m_pilEmail = signup.Text("email");
            m_pilRegistered = true;
            if (eventKey == 0)
                SetAttrDefaults();
            // The blanks are replaced only after trimming, so that just the inner ones become
            // underscores.
            m_pilFirstName = Replaced(m_pilFirstName, ' ', '_');
            m_pilLastName = Replaced(m_pilLastName, ' ', '_');
            // The equipment and the key are copied here because the task results are updated after
            // the record has been written and closed.
            const DBParams equipment = {m_gliPk, m_harPk, m_oriPk};
            const int editedKey = m_pilPk;
            UpdateLocked(nullptr);
            // An added pilot gets its key with the update, while an edited one keeps the key noted
            // before it.
            const int pilotKey = isNew ? GetLastNewPk() : editedKey;
            Close();
            if (tasks)
                database->Execute(
                    "update tblResult set gliPk=?, harPk=?, oriPk=? where pilPk=? and tasPk between ? and ?",
                    {equipment[0], equipment[1], equipment[2], pilotKey, tasks->first, tasks->last});
            if (progress)
                progress(static_cast<int>(i + 1), total);
        }
        // The renumbering is noted before the commit and the tracks are moved after it, so an
        // import that fails here moves no files.
        renumberNoteLines = NoteRenumbering(*database, folder, renumbered);
        transaction.Commit();
    } catch (const DBException& e) {
        // The transaction went out of scope uncommitted when the try block was left. The pilot set
        // may still be open from the step that failed, so it is closed before the message appears.
        Close();
        ShowMessage(text::Format("The registrations could not be imported; nothing was changed.\r\n\r\n%s", e.what()),
                    PromptIcon::Error);
        return false;
    }
    SayRenumberedTracksMoved(renumberNoteLines, MoveRenumberedTracks(*database, folder));
    return true;
}

// ---- Online keys

bool CDBPilot::ReassignKeys(CDBObject& onlinePilots, bool reassignAll)
{
    // The online names are matched with their blanks, the local ones stored with "_".
    const auto storeBlanks = [this] {
        // Only pilots without an online key are touched; the names of those already matched stay
        // as they are.
        ExecSQL("update tblPilot set pilFirstName=replace(pilFirstName, ' ', '_'), "
                "pilLastName=replace(pilLastName, ' ', '_') where pilEk=0");
    };
    // The shared routine does the matching. This method supplies what is particular to pilots: the
    // words for one and several, the short name of the current record, and the step that stores
    // the blanks.
    return ReassignOnlineKeys(
        *this, onlinePilots, reassignAll, {"pilot", "pilots"}, [this] { return GetShortName(); }, storeBlanks);
}
