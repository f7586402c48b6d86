/*
 * Puts an event's scores into a file whose extension decides the form: XML goes to
 * SaveCompetitionXml, CSV is built here as one text and written at the end. For the CSV the
 * standings are first computed and stored by the summing, then read back in one snapshot,
 * filtered, and joined with nation codes and, if the scorer wishes, register data. Doubtful
 * entries do not stop the export; they are gathered along the way and shown once the file is
 * written.
 */
#include "aerotally/publish/EventScoreExport.h"

#include <filesystem>
#include <optional>

#include "aerotally/db/Database.h"
#include "aerotally/publish/CompetitionXml.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileChooser.h"
#include "file/FileException.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The basic file's standings: those of scoring method 1 under summing 1.
constexpr int kStandingMethod = 1;
constexpr int kStandingSumming = 1;

// The condition becomes part of the SQL text itself instead of being bound, so pass only fixed
// text, as CountCivlIds does.
int CountPilots(Database& database, std::string_view condition)
{
    const auto count = database.QueryValue(text::Format("select count(*) from tblPilot where %s", condition));
    return count ? static_cast<int>(count->AsInt()) : 0;
}

// Gives 0 for a code that is not in the table; callers treat 0 as no nation known.
int NationOfCode3(Database& database, std::string_view code)
{
    const auto key = database.QueryValue("select natPk from tblNation where natCode3=?", {std::string(code)});
    return key && !key->IsNull() ? static_cast<int>(key->AsInt()) : 0;
}

std::string IocCodeOf(Database& database, int nationKey)
{
    const auto code = database.QueryValue("select natCodeIOC from tblNation where natPk=?", {nationKey});
    return code && !code->IsNull() ? code->AsText() : std::string();
}

// What one line of the basic file says of a pilot.
struct CsvPilot {
    std::string name;
    bool female = false;
    int nationKey = 0;
};

// Replaces name, sex and nation with the CIVL register's where it knows the pilot; false when
// it does not (or cannot be reached), the stored values then standing.
bool TakeCivlData(Database& database, int pilotKey, CsvPilot& pilot)
{
    // The lookup fills a separate entry, and pilot is touched only after it succeeded with a name,
    // so a failure never leaves a mixture of stored and register values.
    CDBPilot record(&database);
    record.OpenOne(pilotKey);
    CivlEntry entry;
    bool found = false;
    try {
        found = !record.IsEOF() && record.CivlLookup(entry) && !entry.name.empty();
    } catch (const FileException&) {
        // A lookup that fails counts as not found, so one pilot's failure does not end the whole
        // export.
        found = false;
    }
    record.Close();
    if (!found)
        return false;
    pilot.name = entry.name;
    pilot.female = entry.female;
    // An entry without a nation key leaves the stored nation in place, although name and sex are
    // replaced.
    if (entry.natPk != 0)
        pilot.nationKey = entry.natPk;
    return true;
}

}  // namespace

// Text without special characters comes back unquoted. Otherwise Smith, "Al" becomes "Smith,
// ""Al""".
std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

EventScoreExport::EventScoreExport(Database& database, const CompetitionFolder& folder, const PassedEvent& event)
    : m_database(database), m_folder(folder), m_event(event), m_eventKey(event.Key())
{
}

CivlIdCounts EventScoreExport::CountCivlIds(Database& database)
{
    // The two conditions are counted separately, so a pilot who meets both is in both numbers.
    return {CountPilots(database, "pilCivlOK=0"), CountPilots(database, "pilCivlId=0")};
}

bool EventScoreExport::ConfirmCivlIds(const std::function<bool()>& verifyAll)
{
    const CivlIdCounts counts = CountCivlIds(m_database);
    if (counts.unverified > 0) {
        const PromptAnswer answer = ShowMessage(
            text::Format("There are %d pilots with unverified CIVL IDs.\r\n\r\nVerify them now?", counts.unverified),
            PromptIcon::Warning, PromptButtons::OkCancel);
        // Cancel is tested first, so the verification runs only after the scorer agreed to it.
        if (answer == PromptAnswer::Cancel || !verifyAll())
            return false;
    }
    if (counts.missing > 0)
        return ShowMessage(text::Format("There are %d pilots with no CIVL IDs.", counts.missing), PromptIcon::Warning,
                           PromptButtons::OkCancel) != PromptAnswer::Cancel;
    return true;
}

std::optional<std::string> EventScoreExport::ChooseFile() const
{
    return FileChooserService::Get().ChooseSave(kSaveTitle, kFilter, m_folder.BuildPath(m_eventKey, 0, kDefaultFile),
                                                "xml");
}

bool EventScoreExport::Write(const std::string& path)
{
    const std::string extension = text::ToLower(std::filesystem::path(path).extension().string());
    if (extension == ".xml")
        return SaveCompetitionXml(m_database, m_event, path);
    if (extension == ".csv")
        return WriteBasicCsv(path);
    return false;
}

bool EventScoreExport::WriteBasicCsv(const std::string& path)
{
    const bool civlNames = ShowMessage("Replace Aerotally names with CIVL names?", PromptIcon::Warning,
                                       PromptButtons::YesNo) == PromptAnswer::Yes;
    CDBScoring method(&m_database);
    method.OpenOne(kStandingMethod);
    CDBSumming summing(&m_database);
    summing.OpenOne(kStandingSumming);
    // Must come before the rows are read, as it computes the standings that the loop below lists.
    // Without the method or the summing, the count is 0.
    const int tasks = method.IsEOF() || summing.IsEOF() ? 0 : summing.ScoreOverall(method, m_eventKey);
    summing.Close();

    std::string csv = text::Format("Num of tasks = %d\r\n\r\n\r\n\r\n\r\n\"Name\",\"NAT\",\"Score\",\"Female\","
                                   "\"Birthday\",\"Valid FAI licence\",\"Glider\",\"Sponsor\",\"CIVL ID\"\r\n",
                                   tasks);
    std::string problems;
    std::optional<ReadTransaction> snapshot(std::in_place, m_database);  // the standings as the summing left them
    CDQOveralls row(&m_database);
    row.SetSort("ovrScore desc,pilCompId");
    for (row.OpenForSumming(m_eventKey, kStandingMethod, kStandingSumming); !row.IsEOF(); row.MoveNext()) {
        // The method stays open until after the loop because its filter is applied to each row.
        // Pilots skipped here are missing from the problem list too.
        if (method.IsEOF() || !method.PassesFilterOverall(row.Standing()) || row.GetScore() <= 0)
            continue;
        // Refers to the current row and uses its stored name even when the register's name goes
        // into the file, as in "- 0007. name: No CIVL ID".
        const auto problem = [&problems, &row](std::string_view what) {
            problems += text::Format("\r\n- %04d. %s: %s", row.m_pilCompId, row.m_pilName, what);
        };
        CsvPilot pilot{row.m_pilName, row.m_pilFemale, NationOfCode3(m_database, row.m_natCode)};
        // A pilot without an id is not looked up, and so gets only the note that follows.
        if (civlNames && row.m_pilCivlId != 0 && !TakeCivlData(m_database, row.m_pilPk, pilot))
            problem("Cannot find CIVL name");
        if (row.m_pilCivlId == 0)
            problem("No CIVL ID");
        // Checks the name that will be written, which may by now be the register's.
        if (pilot.name.find('"') != std::string::npos)
            problem("'\"' in pilot name");
        if (row.m_pilSponsor.find('"') != std::string::npos)
            problem("'\"' in sponsor");
        // The two adjoining commas leave the Birthday column empty.
        csv += text::Format("%s,\"%s\",%d,%d,,%d,\"%s\",\"%s\",%d\r\n", CsvField(pilot.name),
                            IocCodeOf(m_database, pilot.nationKey), row.GetScore(), pilot.female ? 1 : 0,
                            row.m_pilFaiCard ? 1 : 0, row.m_gliString, row.m_pilSponsor, row.m_pilCivlId);
    }
    row.Close();
    method.Close();
    // Ends the read transaction before the file is written and before a message box waits for the
    // scorer.
    snapshot.reset();

    if (!WriteOutputFile(path, csv))
        return false;
    if (!problems.empty())
        ShowMessage(text::Format("There were some possible problems:%s", problems), PromptIcon::Warning);
    return true;
}
