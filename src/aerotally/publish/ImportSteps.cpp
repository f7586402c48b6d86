#include "aerotally/publish/ImportSteps.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/pilots/TrackMoves.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// The program's own attributes, which name the values of its enumerated columns.
constexpr int kLastPilotAttribute = 5;
constexpr int kLastProgramAttribute = 36;

struct ClearedRows {
    std::string_view table;
    std::string_view where;  // empty: every row
};

// Children before their parents. Tables not listed (nations, older nations and origins,
// attribute key values, the database information) hold reference rows only.
constexpr ClearedRows kCompetitionRows[] = {
    {"tblAdjust", ""},
    {"tblIncident", ""},
    {"tblRemind", ""},
    {"tblVersion", ""},
    {"tblTracker", ""},
    {"tblLevelCall", ""},
    {"tblComment", ""},
    {"tblTeamPoints", ""},
    {"tblPointsUse", ""},
    {"tblTaskScoring", ""},
    {"tblEventScoring", ""},
    {"tblPilotMap", ""},
    {"tblOveralls", ""},
    {"tblPoints", ""},
    {"tblResult", ""},
    {"tblTaskTurnpoint", ""},
    {"tblTask", ""},
    {"tblTurnpoint", ""},
    {"tblAirspaceSeg", ""},
    {"tblAirspace", ""},
    {"tblGPS", ""},
    {"tblEvent", ""},
    {"tblOrigin", "where oriPk is not natPk"},
    {"tblParams", ""},
    {"tblPilot", ""},
    {"tblHarness", ""},
    {"tblGlider", ""},
    {"tblManufacturer", ""},
    {"tblCompetition", ""},
};

// Cleared by a full clearing only: the competition's scoring set-up and pilot attributes.
constexpr ClearedRows kSetupRows[] = {
    {"tblSumming", ""},
    {"tblScoring", ""},
    {"tblAttributeValue", ""},
};

void DeleteRows(Database& database, const ClearedRows& rows)
{
    database.Execute(text::Format("delete from %s %s", rows.table, rows.where));
}

// A free name in the trash for the event's folder: its key, else its key and a number (an
// empty folder counts as free: the move replaces it).
fs::path TrashTarget(const fs::path& trash, int eventKey)
{
    const std::string name = std::to_string(eventKey);
    fs::path target = trash / name;
    std::error_code error;
    for (int n = 1; fs::exists(target, error) && !fs::is_empty(target, error); ++n)
        target = trash / text::Format("%s_%d", name, n);
    return target;
}

// Whether the competition holds anything a scorer has entered: a competition made by File New
// and then filled in the same session is no longer new.
bool HoldsCompetitionData(Database& database)
{
    for (const char* table : {"tblEvent", "tblPilot", "tblTurnpoint", "tblTask"})
        if (database.QueryValue(std::string("select 1 from ") + table + " limit 1"))
            return true;
    return false;
}

}  // namespace

bool PrepareImport(CAerotallyDoc& doc, ImportHost& host, bool warnDelete)
{
    if (!doc.IsOpen()) {
        ShowMessage(kImportIntoNew, PromptIcon::Warning);
        host.FileNew();
        return doc.IsOpen();
    }
    if (warnDelete && (!doc.IsNewDatabase() || HoldsCompetitionData(*doc.GetDatabase())))
        return ShowMessage(kImportDeletesAll, PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) ==
               PromptAnswer::Ok;
    return true;
}

std::vector<int> EventKeys(Database& database)
{
    std::vector<int> events;
    for (auto rows = database.Query("select evtPk from tblEvent order by evtPk"); rows->Next();)
        events.push_back(static_cast<int>(rows->Get(0).AsInt()));
    return events;
}

std::vector<int> ClearCompetitionTables(Database& database, bool all)
{
    std::vector<int> events = EventKeys(database);
    for (const ClearedRows& rows : kCompetitionRows)
        DeleteRows(database, rows);
    // The notes of staged tracks and deleted pilots name pilots whose keys and numbers the imported
    // rows take again: their tracks, gone with the events' folders, are dropped at the next open,
    // never placed, and no file of the imported pilots goes for them.
    database.Execute("delete from tblStagedTrack");
    ForgetTrackMoves(database);
    database.Execute("delete from tblAttribute where attPk>?", {kLastProgramAttribute});
    if (all) {
        for (const ClearedRows& rows : kSetupRows)
            DeleteRows(database, rows);
        database.Execute("delete from tblAttribute where attPk<=?", {kLastPilotAttribute});
    }
    return events;
}

EventFoldersInTrash::EventFoldersInTrash(Database& database, const CompetitionFolder& folder,
                                         const std::vector<int>& eventKeys, const std::vector<int>& writtenEventKeys)
    : m_journal(database, folder.Path())
{
    if (folder.Path().empty())
        return;
    const fs::path competition = folder.Path();
    const fs::path trash = fs::path(folder.BuildPath(0, 0, "", {}, true)).parent_path();
    std::set<int> keys(eventKeys.begin(), eventKeys.end());
    keys.insert(writtenEventKeys.begin(), writtenEventKeys.end());
    const std::set<int> written(writtenEventKeys.begin(), writtenEventKeys.end());
    std::vector<FolderMove> moves;
    std::vector<FolderMove> journal;
    for (const int eventKey : keys) {
        const fs::path from = competition / std::to_string(eventKey);
        std::error_code error;
        const bool exists = fs::exists(from, error);
        if (exists && fs::is_directory(from, error)) {
            moves.push_back(
                {from.lexically_relative(competition), TrashTarget(trash, eventKey).lexically_relative(competition)});
            journal.push_back(moves.back());
        } else if (!exists && !error && written.contains(eventKey)) {
            // Whatever stands there after a kill was written by the import.
            journal.push_back({from.lexically_relative(competition), {}});
        }
    }
    m_journal.Record(journal);
    for (const FolderMove& move : moves) {
        std::error_code error;
        fs::create_directories(trash, error);
        if (!error)
            fs::rename(competition / move.from, competition / move.to, error);
        if (error) {
            PutBack();
            throw FileException(text::Format("The folder '%s' cannot be moved to the trash: %s",
                                             (competition / move.from).string(), error.message()),
                                error.value());
        }
    }
}

void EventFoldersInTrash::Keep()
{
    m_journal.Forget();
}

void EventFoldersInTrash::PutBack()
{
    try {
        m_journal.RestoreUncommitted();
    } catch (const DBException& e) {
        // The journal stays: the next open puts the folders back.
        Trace("EventFoldersInTrash: %s\r\n", e.what());
    }
}

void ClearDatabase(Database& database, const CompetitionFolder& folder, bool all)
{
    EventFoldersInTrash oldFolders(database, folder, EventKeys(database));
    try {
        Transaction transaction(database);
        ClearCompetitionTables(database, all);
        oldFolders.Keep();
        transaction.Commit();
    } catch (const DBException&) {
        oldFolders.PutBack();
        throw;
    }
}
