#include "aerotally/records/pilots/PilotRenumbering.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "aerotally/db/Database.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/SafeFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Every folder of a task that holds files named by pilot number.
constexpr std::string_view kPilotFolders[] = {"ltr", "trk", "ver", "pos", "igc", "kml", "lod"};
// Where a file waits between its old name and its new one.
constexpr std::string_view kRenaming = ".renumbering";

// "0017_2.igc" as 17 and "_2.igc"; none for a name that does not start with a pilot's number.
struct NumberedName {
    int number = 0;
    std::string rest;
};

std::optional<NumberedName> ParseNumberedName(const std::string& name)
{
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || (name[digits] != '_' && name[digits] != '.'))
        return std::nullopt;
    NumberedName parsed;
    const auto [end, error] = std::from_chars(name.data(), name.data() + digits, parsed.number);
    if (error != std::errc() || end != name.data() + digits)
        return std::nullopt;
    parsed.rest = name.substr(digits);
    return parsed;
}

struct Rename {
    int eventKey;
    int taskKey;
    std::string_view subfolder;
    fs::path from;
    fs::path to;
};

}  // namespace

std::vector<std::string> RenumberPilots(Database& database, const CompetitionFolder& folder,
                                        const std::vector<PilotRenumber>& changes)
{
    std::map<int, int> numbers;
    for (const PilotRenumber& change : changes)
        if (change.from != change.to && change.from > 0 && change.to > 0)
            numbers[change.from] = change.to;
    std::vector<std::string> failed;
    if (numbers.empty() || folder.Path().empty())
        return failed;

    // A new number another pilot still holds: his files at it are his, and the renumbered pilot's
    // files cannot take their names, so both stay.
    std::set<int> shared;
    for (const auto& [from, to] : numbers)
        if (database.QueryValue("select count(*) from tblPilot where pilCompId=?", {to})->AsInt() > 1)
            shared.insert(to);

    std::vector<Rename> renames;
    for (const auto rows = database.Query("select evtPk, tasPk from tblTask order by tasPk"); rows->Next();) {
        const int eventKey = static_cast<int>(rows->Get(0).AsInt());
        const int taskKey = static_cast<int>(rows->Get(1).AsInt());
        for (const std::string_view subfolder : kPilotFolders) {
            const fs::path path =
                fs::path(folder.Path()) / std::to_string(eventKey) / std::to_string(taskKey) / std::string(subfolder);
            std::error_code error;
            for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
                std::error_code typeError;
                if (!entry->is_regular_file(typeError))
                    continue;
                const std::optional<NumberedName> name = ParseNumberedName(entry->path().filename().string());
                const auto renumbered = name ? numbers.find(name->number) : numbers.end();
                if (renumbered == numbers.end())
                    continue;
                if (shared.contains(renumbered->second))
                    failed.push_back(entry->path().string());
                else
                    renames.push_back({eventKey, taskKey, subfolder, entry->path(),
                                       path / (text::Format("%04d", renumbered->second) + name->rest)});
            }
        }
    }

    // Each file steps aside first, so that no new name is taken by a file still to be renamed.
    std::vector<const Rename*> aside;
    for (const Rename& rename : renames) {
        if (MoveNoReplace(rename.from.string(), rename.from.string() + std::string(kRenaming)))
            failed.push_back(rename.from.string());
        else
            aside.push_back(&rename);
    }
    for (const Rename* rename : aside) {
        const std::string waiting = rename->from.string() + std::string(kRenaming);
        std::error_code exists;
        if (fs::exists(rename->to, exists))
            folder.MoveToTrash(rename->eventKey, rename->taskKey, rename->subfolder, rename->to.filename().string());
        if (MoveNoReplace(waiting, rename->to.string())) {
            MoveNoReplace(waiting, rename->from.string());
            failed.push_back(rename->from.string());
        }
    }
    return failed;
}

void SayFilesNotRenumbered(const std::vector<std::string>& failed)
{
    if (failed.empty())
        return;
    std::string text(kFilesNotRenumbered);
    text += "\r\n";
    for (const std::string& path : failed)
        text += "\r\n" + path;
    ShowMessage(text);
}
