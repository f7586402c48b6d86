/*
 * Walks all tasks of the competition in key order and brings their track folders and the database
 * into line, in two separate passes. One pass moves files whose leading number belongs to no pilot
 * to the trash. The other reads the versions folder of each task, validates what it can, and then
 * replaces that task's version rows. Both take the pilot's number from the file name, and both
 * list a folder completely before acting on its files.
 */
#include "aerotally/records/results/TrackUpkeep.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/pilots/TrackMoves.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTrackFolders[] = {"ltr", "trk", "ver"};
constexpr int kUnverifiedFlags = ResultFlag::kAverage;

struct TaskKeys {
    int eventKey;
    int taskKey;
};

std::vector<TaskKeys> AllTasks(Database* database)
{
    // The keys are copied out first, so the callers' loops can write to the database without this
    // query still being read.
    std::vector<TaskKeys> tasks;
    const auto rows = database->Query("select evtPk, tasPk from tblTask order by tasPk");
    while (rows->Next())
        tasks.push_back({static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())});
    return tasks;
}

// The plain files of a folder, by name.
std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or cannot be opened sets the error and gives an empty list instead
    // of throwing. An error while advancing ends the listing with the names read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting gives the moves and the report lines a repeatable
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

// The ".igc" files of a folder (".IGC" as well: instruments write either), by name.
std::vector<std::string> IgcFiles(const std::string& folder)
{
    std::vector<std::string> names = FileNames(folder);
    std::erase_if(names, [](const std::string& name) {
        return !text::EqualsNoCase(fs::path(name).extension().string(), ".igc");
    });
    return names;
}

// Digits only; a number beyond int names no pilot.
int ToNumber(const std::string& digits)
{
    // "007" gives 7, while "99999999999" overflows int and leaves the -1.
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size() ? number : -1;
}

bool PilotHasNumber(Database* database, int number)
{
    const auto rows = database->Query("select count(*) from tblPilot where pilCompId=?", {number});
    return rows->Next() && rows->Get(0).AsInt() > 0;
}

}  // namespace

int TrackUpkeep::MoveOrphanTracks()
{
    // The whole name must match: "12.igc" and "12_old.KML" belong to number 12, but "12a.igc" does
    // not match and is left alone.
    static const boost::regex kTrackName(R"(^(\d+)(_.+)?\.(igc|kml|trk|flt)$)",
                                         boost::regex::perl | boost::regex::icase);
    int moved = 0;
    for (const TaskKeys& task : AllTasks(m_database)) {
        for (std::string_view subfolder : kTrackFolders) {
            const fs::path folder = m_folder.BuildPath(task.eventKey, task.taskKey, {}, subfolder);
            for (const std::string& name : FileNames(folder.string())) {
                boost::smatch match;
                // A file listed to move is its pilot's, under a number he may no longer hold.
                if (!boost::regex_match(name, match, kTrackName) ||
                    PilotHasNumber(m_database, ToNumber(match[1].str())) ||
                    TrackMoveListedAt(*m_database, task.eventKey, task.taskKey, std::string(subfolder), name))
                    continue;
                // An empty answer means the file was not moved, so it is not counted.
                if (!m_folder.MoveToTrash(task.eventKey, task.taskKey, subfolder, name).empty())
                    ++moved;
            }
        }
    }
    return moved;
}

namespace {

// One file of a versions folder that becomes a row.
struct FoundVersion {
    int resultKey;
    int number;
    bool original;
    ResultState state{kNYP, kUnverifiedFlags};
};

}  // namespace

std::string TrackUpkeep::RebuildVersions()
{
    // "12_3_o.igc" is pilot 12, version 3, original; "12_o.igc" is version 0, original.
    static const boost::regex kVersionName(R"(^(\d+)(_\d+)?(_o)?\.igc$)");
    std::string report = "The following tasks were processed:\r\n";
    CDBTask task(m_database);
    CDBPilot pilot(m_database);
    CDBResult result(m_database);
    for (const TaskKeys& keys : AllTasks(m_database)) {
        task.OpenOne(keys.taskKey);
        if (task.IsEOF())
            continue;
        task.PrepareVerify(nullptr, nullptr, false);
        // Leaving here, before anything is deleted, keeps the version rows of a finished event as
        // they are.
        if (task.GetVerifyDefaults().eventFinished) {
            report += text::Format("\r\n%s: Locked (event finished)", task.GetShortName());
            continue;
        }
        const std::shared_ptr<const LocalGrid> grid = task.SetLocalGrid();
        // Declared outside the block below so that the grid stays in force while this task's files
        // are validated, and before the verification task so that it is destroyed after it.
        // Without a grid both stay empty and the files keep the unverified state.
        std::optional<GridScope> scope;
        std::unique_ptr<Task> verifyTask;
        if (grid != nullptr) {
            scope.emplace(grid);
            verifyTask = task.MakeVerifyTask(false);
        }
        CDBTaskLink link(task);

        std::vector<FoundVersion> found;
        const std::string folder = m_folder.BuildPath(keys.eventKey, keys.taskKey, {}, "ver");
        for (const std::string& name : IgcFiles(folder)) {
            boost::smatch match;
            if (!boost::regex_match(name, match, kVersionName))
                continue;
            const int number = ToNumber(match[1].str());
            // The second group is "_" and digits.
            FoundVersion version{0, match[2].matched ? ToNumber(match[2].str().substr(1)) : 0, match[3].matched};
            // Both "12.igc" and "12_0.igc" end up here, as version 0 without the original mark.
            if (version.number == 0 && !version.original) {
                report += text::Format("\r\n%s: %s skipped (not a version file)", task.GetShortName(), name);
                continue;
            }
            pilot.OpenByCompId(number);
            if (pilot.IsEOF()) {
                report += text::Format("\r\n%s: %s skipped (no pilot %d)", task.GetShortName(), name, number);
                continue;
            }
            // Results are tied to the pilot's key, not to the competition number in the file name,
            // so the pilot has to be opened first.
            result.OpenForTaskPilot(keys.taskKey, pilot.m_pilPk);
            if (result.IsEOF()) {
                report +=
                    text::Format("\r\n%s: %s skipped (pilot %d has no result)", task.GetShortName(), name, number);
                continue;
            }
            version.resultKey = result.m_resPk;
            std::string error;
            // A file that fails to load still gets its row, with the unverified state; the error
            // text does not reach the report.
            if (verifyTask != nullptr) {
                if (auto file =
                        m_tracks.LoadTrackFile(task.MakeTrackOwner(pilot.GetTrackPilot()), error,
                                               {.version = version.number, .firstDownload = version.original})) {
                    std::unique_ptr<Flight> flight = file->TakeFlight();
                    link.PrepareVerify(*verifyTask, *flight, true);
                    link.Validate(*verifyTask, *flight, nullptr, nullptr, 0, Task::kComplete);
                    // The type and flags are read from the flight only after validation has run on
                    // it.
                    version.state = {CDBResult::TypeFromFlight(*flight, link.GetMinDistance()),
                                     result.GetFlightFlags(*flight)};
                }
            }
            // Rows are gathered here and written later, so the slow loading and validating is done
            // before the transaction opens.
            found.push_back(version);
        }

        // The task's rows are replaced together, or not at all.
        Transaction transaction(*m_database);
        // This runs even when no file was found: the task then loses its old version rows and is
        // reported with 0 versions. An exception before the commit leaves the old rows standing
        // and ends the whole run, while tasks committed earlier keep their new rows.
        m_database->Execute("delete from tblVersion where resPk in (select resPk from tblResult where tasPk=?)",
                            {keys.taskKey});
        CDBVersion rows(m_database);
        rows.Open();
        for (const FoundVersion& version : found) {
            rows.AddNewRecord();
            rows.SetFields(version.resultKey, version.number, version.original, version.state);
            rows.Update();
        }
        rows.Close();
        transaction.Commit();
        report += text::Format("\r\n%s: %d versions found", task.GetShortName(), static_cast<int>(found.size()));
    }
    return report;
}
