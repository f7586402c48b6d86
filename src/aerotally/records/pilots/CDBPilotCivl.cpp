// The check of a pilot against the CIVL register: its page of the pilot id is read forward,
// marker by marker, and compared with the pilot row; the operator confirms.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "file/FileException.h"
#include "file/InetStream.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

// Used by CivlServer when the profile has no entry of its own.
constexpr const char* kDefaultCivlServer = "https://civlcomps.org";
// The page is small; anything much larger is not the register's page.
constexpr std::size_t kMaxPage = 1024 * 1024;
// Both limits hold for one lookup. CheckCivlIds makes one for each unverified pilot with an id, so
// a server that does not answer delays the run anew at every such pilot.
constexpr long kConnectSeconds = 20;
constexpr long kTotalSeconds = 60;
// The longest field the page may give before its closing character.
constexpr std::size_t kMaxField = 200;
// ReadPage also uses this length to tell the nation's code from other text in parentheses.
constexpr std::size_t kCodeLength = 3;

// Reads up to the terminator; a field that runs on past kMaxField, or one holding control
// characters or bytes that are no UTF-8, is not the register's and ends the check.
std::string ReadField(Stream& page, std::string_view terminator, std::string_view what)
{
    std::string field;
    // The terminator's length is added so that kMaxField counts the field alone: for "<" the
    // stream is given 201.
    if (!page.GetUntil(field, terminator, what, false, kMaxField + terminator.size()))
        throw FileException(text::Format("%s: the CIVL page's field is too long", what), 0);
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "é" would be
    // negative there and count as control characters. Tabs and line breaks inside a field are
    // refused too.
    const bool control = std::ranges::any_of(field, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (control || !text::IsValidUtf8(field))
        throw FileException(text::Format("%s: the CIVL page's field holds characters of no name", what), 0);
    return field;
}

// Letters of either case pass. The cast is needed because isalpha is undefined for negative
// values.
bool IsCode(std::string_view code)
{
    return code.size() == kCodeLength &&
           std::ranges::all_of(code, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// The page's fields in order; a marker missing leaves its field and the later ones empty.
void ReadPage(Stream& page, CivlEntry& entry)
{
    // The marker spells out the markup between a label and its value, so after a hit the next
    // ReadField starts at the value itself. A changed page layout shows up as a missing field, not
    // as an error.
    const auto search = [&page](std::string_view field, std::string_view what) {
        return page.ProbeUntil(text::Format("<i>%s</i></td><td class='table' >", field), what, true);
    };
    // The stream only runs forward, so the searches must keep the order of the page. Without this
    // first marker civlId stays 0, and CivlLookup then treats the page as that of another pilot.
    if (!search("CIVL ID", "Search CIVL ID"))
        return;
    const std::string id = std::string(text::Trim(ReadField(page, "<", "Read CIVL ID")));
    const auto number = text::ParseInt(id);
    // The range is checked before the cast, which could otherwise turn a number above 2147483647
    // into some other pilot's id.
    if (!number || *number < 0 || *number > INT32_MAX)
        throw FileException("Read CIVL ID: the CIVL page's id is no number", 0);
    entry.civlId = static_cast<int>(*number);
    if (!search("Name", "Search Name"))
        return;
    entry.name = std::string(text::Trim(ReadField(page, "<", "Read Name")));
    if (!search("Gender", "Search Gender"))
        return;
    const std::string gender = ReadField(page, "<", "Read Gender");
    // Only a capital "F" counts as female; an empty field or another letter reads as male.
    entry.female = text::Trim(gender) == "F";
    if (!search("Nationality", "Search Nation"))
        return;
    entry.nationName = ReadField(page, "(", "Read Nation");
    std::string code = ReadField(page, ")", "Read TLA");
    // A nation name holding a parenthesis: what was read belongs to the name, the code follows.
    while (code.size() != kCodeLength) {
        // For "Congo (Dem. Rep.) (COD)" the first code read is "Dem. Rep.", so the name grows to
        // "Congo (Dem. Rep.)" and the next round reads "COD". Each round adds at least the two
        // parentheses, so the length check below ends the loop on a page that never gives a code.
        entry.nationName += "(" + code + ")";
        if (entry.nationName.size() > kMaxField)
            throw FileException("Goto TLA: the CIVL page's nation is too long", 0);
        // Moves on to the next parenthesis; the text before it is dropped.
        ReadField(page, "(", "Goto TLA");
        code = ReadField(page, ")", "Read TLA");
    }
    if (!IsCode(code))
        throw FileException("Read TLA: the CIVL page's nation code is no code", 0);
    // Trimmed only now, because the name was read up to the parenthesis and still ends in the
    // blank before it.
    entry.nationName = std::string(text::Trim(entry.nationName));
    entry.nationCode = code;
}

// A key without a row and a null name both give an empty string, so the question can show a nation
// that is not known here.
std::string NationName(Database* database, int natPk)
{
    const auto name = database->QueryValue("select natName from tblNation where natPk=?", {natPk});
    return name && !name->IsNull() ? name->AsText() : std::string();
}

}  // namespace

std::string CDBPilot::CivlServer()
{
    return CurrentProfile().GetString(kCivlSection, kCivlServerEntry, kDefaultCivlServer);
}

bool CDBPilot::CivlLookup(CivlEntry& entry)
{
    // Cleared first, so that after a failed request or an exception the caller does not hold data
    // of an earlier lookup.
    entry = CivlEntry{};
    HttpLimits limits;
    limits.connectSeconds = kConnectSeconds;
    limits.totalSeconds = kTotalSeconds;
    limits.maxAnswer = kMaxPage;
    HTTPStream page(CivlServer(), limits);
    if (!page.IsConnected() || !page.Get(text::Format("FL.aspx?a=309&person_id=%d", m_pilCivlId)))
        return false;
    // Read into a local entry, so that a page that breaks off with an exception leaves the
    // caller's entry empty and not half filled.
    CivlEntry read;
    ReadPage(page, read);
    page.Close();
    // Another pilot's page says nothing of this one.
    if (read.civlId == m_pilCivlId) {
        entry = read;
        entry.natPk = CDBNation::KeyOfIocCode(GetDatabase(), entry.nationCode);
    }
    return true;
}

// Every path that reaches the end writes the flag: Yes or an accepted perfect match stores true,
// while No, or OK to a failed request or a missing entry, stores false. Cancel and a malformed
// page return earlier and leave the row as it was.
bool CDBPilot::CivlVerify(CivlCheck check, Prompt& prompt)
{
    if (!check.force && m_pilCivlOK)
        return true;
    const char* action = m_pilCivlOK ? "Keep" : "Mark";
    const char* state = m_pilCivlOK ? "already verified" : "not yet verified";
    bool verified = false;
    // Without an id there is nothing to request, but the operator may still vouch for the pilot. A
    // verified pilot can therefore lack an id, which is why CheckCivlIds collects the two cases
    // separately.
    if (m_pilCivlId == 0) {
        const PromptAnswer answer =
            prompt.Ask(text::Format("Pilot %s does not have a CIVL ID set (%s).\r\n\r\n%s this pilot as verified?",
                                    GetShortName(), state, action),
                       PromptIcon::Warning, PromptButtons::YesNoCancel);
        if (answer == PromptAnswer::Cancel)
            return false;
        verified = answer == PromptAnswer::Yes;
    } else {
        CivlEntry civl;
        bool read = false;
        try {
            read = CivlLookup(civl);
        } catch (const FileException& e) {
            prompt.Ask(text::Format("The CIVL check of %s ended:\r\n%s", GetShortName(), e.what()), PromptIcon::Error,
                       PromptButtons::Ok);
            return false;
        }
        if (!read) {
            if (prompt.Ask("REQUEST FAILED.", PromptIcon::Warning, PromptButtons::OkCancel) == PromptAnswer::Cancel)
                return false;
        } else if (civl.name.empty()) {
            // The name is empty for a page of another id as well as for one that lacks the name,
            // since CivlLookup returns true for both.
            if (prompt.Ask(text::Format("CIVL ID: %d not found in CIVL DB.", m_pilCivlId), PromptIcon::Warning,
                           PromptButtons::OkCancel) == PromptAnswer::Cancel)
                return false;
        } else {
            Database* database = GetDatabase();
            const std::string localName = GetName();
            // The local side is the name as pilAbbrev shortens it, so a shortened name part makes
            // a mismatch; a difference in case does not.
            const bool nameOk = text::ToUpper(civl.name) == text::ToUpper(localName);
            const bool sexOk = civl.female == m_pilFemale;
            // The register's nation is compared with m_oriPk, not m_natPk. A code unknown here has
            // the key 0 and matches only a pilot whose m_oriPk is 0.
            const bool nationOk = civl.natPk == m_oriPk;
            const bool perfect = nameOk && sexOk && nationOk;
            if (check.autoAccept && perfect) {
                verified = true;
            } else {
                // Each of these prefixes is followed in the question by the register's value,
                // which gives "OK: 'ANNA BERG'" or "MISMATCH: LOCAL='Anna Berg', CIVL='ANNA
                // BERGH'".
                const std::string nameLine = nameOk ? "OK: " : text::Format("MISMATCH: LOCAL='%s', CIVL=", localName);
                const std::string sexLine = sexOk         ? "OK: "
                                            : m_pilFemale ? "MISMATCH: LOCAL=Female, CIVL="
                                                          : "MISMATCH: LOCAL=Male, CIVL=";
                const std::string nationLine =
                    nationOk ? "OK: " : text::Format("MISMATCH: LOCAL='%s', CIVL=", NationName(database, m_oriPk));
                const std::string question = text::Format(
                    "%s match found (%s):\r\n\r\nCIVL ID: %d - Local ID: %04d\r\n%s'%s'\r\n%s%s\r\n%s'%s'\r\n\r\n%s "
                    "this "
                    "pilot as verified?",
                    perfect ? "Perfect" : "Incorrect", state, m_pilCivlId, m_pilCompId, nameLine, civl.name, sexLine,
                    civl.female ? "Female" : "Male", nationLine, NationName(database, civl.natPk), action);
                const PromptAnswer answer = prompt.Ask(question, PromptIcon::Warning, PromptButtons::YesNoCancel);
                if (answer == PromptAnswer::Cancel)
                    return false;
                verified = answer == PromptAnswer::Yes;
            }
        }
    }
    // The edit starts only once the answer is in, so the request and the questions run outside it.
    EditLocked(nullptr);
    m_pilCivlOK = verified;
    UpdateLocked(nullptr);
    return true;
}

bool CDBPilot::CheckCivlIds(Database* database, Prompt& prompt, const std::function<void(bool)>& busy)
{
    if (prompt.Ask("This will verify all unchecked CIVL IDs with the CIVL DB.", PromptIcon::Warning,
                   PromptButtons::OkCancel) != PromptAnswer::Ok)
        return false;
    if (busy)
        busy(true);
    std::string unverified;
    std::string missing;
    bool abandoned = false;
    CDBPilot pilots(database);
    for (pilots.Open(); !pilots.IsEOF() && !abandoned; pilots.MoveNext()) {
        // The default check neither forces nor accepts by itself: verified pilots pass without a
        // request, and even a perfect match is put to the operator. The pilot at whom the run is
        // abandoned still reaches the two tests below; later ones are not looked at.
        abandoned = !pilots.CivlVerify({}, prompt);
        if (!pilots.m_pilCivlOK)
            unverified += text::Format("\r\n- Unverified: %s", pilots.GetShortName());
        if (pilots.m_pilCivlId == 0)
            missing += text::Format("\r\n- No CIVL ID: %s", pilots.GetShortName());
    }
    pilots.Close();
    if (busy)
        busy(false);
    if (!abandoned && unverified.empty() && missing.empty())
        prompt.Ask("All pilots' CIVL IDs have been verified.", PromptIcon::Information, PromptButtons::Ok);
    else
        prompt.Ask(text::Format("The following pilots have %sproblems:%s%s%s", unverified.empty() ? "" : "potential ",
                                unverified, missing, abandoned ? "\r\n\r\n(abandoned)" : ""),
                   PromptIcon::Warning, PromptButtons::Ok);
    // Missing ids are reported but do not count here: a pilot without an id whom the operator
    // marked as verified still lets the run succeed.
    return !abandoned && unverified.empty();
}
