/*
 * Turns one stored folder, the database path less its extension, into the paths of a competition's
 * files, and moves or deletes files at those paths. Paths come from BuildPath, which also creates
 * the folders, or from GetTrackPath, which creates them only on request. While no folder is set
 * both return an empty path, so SetFromDatabasePath has to run before a path is asked for. File
 * system errors are taken as error codes, not exceptions.
 */
#include "aerotally/store/CompetitionFolder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "file/SafeFile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTrashFolder = "trash";

// Folder creation failures are left to the file operation that follows.
void CreateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
}

// A caller's file name never leaves the folder it is meant for.
fs::path PlainName(std::string_view file)
{
    // Folders in front of the name are dropped, so "../x/0017.igc" becomes "0017.igc"; a name that
    // ends in a separator becomes empty.
    fs::path name = fs::path(file).filename();
    // filename() passes these two through as they are, and ".." appended to a folder would still
    // climb out of it.
    if (name == "." || name == "..")
        return {};
    return name;
}

// Looks at the folder itself, not at its subfolders. A folder that is missing or cannot be read
// ends the loop and counts as having no track.
bool HasTrackIn(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (text::EqualsNoCase(ext, ".igc") || text::EqualsNoCase(ext, ".trk"))
            return true;
    }
    return false;
}

// Names of the flat layout that are moved: "nnnn.ext" to trk, longer stems (versions) to ver.
std::optional<std::string_view> UpgradeTarget(const std::string& name)
{
    if (name.size() < 6 || name[name.size() - 4] != '.')
        return std::nullopt;
    const std::string_view ext = std::string_view(name).substr(name.size() - 3);
    if (ext != "trk" && ext != "flt" && ext != "igc")
        return std::nullopt;
    // Eight characters are a stem of four, the dot and the extension: "0017.igc" goes to trk,
    // "0017_2.igc" with its ten characters to ver.
    return name.size() == 8 ? "trk" : "ver";
}

}  // namespace

std::string CompetitionFolder::TrashPath() const
{
    return m_folder.empty() ? std::string() : (fs::path(m_folder) / kTrashFolder).string();
}

void CompetitionFolder::SetFromDatabasePath(std::string_view databasePath)
{
    if (text::EndsWithNoCase(databasePath, kDatabaseExtension))
        databasePath.remove_suffix(kDatabaseExtension.size());
    m_folder = std::string(databasePath);
}

std::string CompetitionFolder::BuildPath(int eventKey, int taskKey, std::string_view file, std::string_view subfolder,
                                         bool trash) const
{
    if (m_folder.empty())
        return {};
    // Each level is left out on its own: event 3 and task 12 with the subfolder "trk" and trash
    // give trash/3/12/trk, event 3 alone gives 3.
    fs::path path(m_folder);
    if (trash)
        path /= kTrashFolder;
    if (eventKey != 0)
        path /= std::to_string(eventKey);
    if (taskKey != 0)
        path /= std::to_string(taskKey);
    if (!subfolder.empty())
        path /= PlainName(subfolder);
    // This runs for callers that only look for a file too, so a delete that finds nothing may
    // still leave new empty folders.
    CreateFolder(path);
    // An empty file name leaves the folder's path with a separator at its end; MoveToTrash gets
    // its trash folder this way.
    return (path / PlainName(file)).string();
}

std::string CompetitionFolder::GetTrackPath(int eventKey, int taskKey, std::optional<int> pilotNumber, bool create,
                                            std::string_view subfolder, int version, bool firstDownload) const
{
    if (m_folder.empty())
        return {};
    const std::string_view folder = (version != 0 || firstDownload) ? std::string_view("ver") : subfolder;
    // Event and task are written here even when they are 0, unlike in BuildPath.
    fs::path path = fs::path(m_folder) / std::to_string(eventKey) / std::to_string(taskKey) / PlainName(folder);
    if (create)
        CreateFolder(path);
    if (!pilotNumber)
        return path.string();
    // Pilot 17 gives "0017", version 2 of the track "0017_2" and the first download "0017_o". A
    // number above 9999 takes more than four digits.
    std::string stem = text::Format("%04d", *pilotNumber);
    if (version != 0)
        stem += text::Format("_%d", version);
    if (firstDownload)
        stem += "_o";
    return (path / stem).string();
}

std::string_view CompetitionFolder::GetTrackFolder(TrackFolder folder)
{
    // Final leaves the switch for the common return, which also answers a value outside the enum.
    switch (folder) {
    case TrackFolder::Live: return "ltr";
    case TrackFolder::Positions: return "pos";
    case TrackFolder::Final: break;
    }
    return "trk";
}

std::string CompetitionFolder::GetResultStem(int eventKey, int taskKey, int number, std::string_view extra)
{
    // Event 3, task 12 and number 2 give "t_3_12_2"; event 3 with task 0 gives "e_3"; event 0
    // gives "c" whatever the task is.
    std::string stem = eventKey == 0  ? std::string("c")
                       : taskKey != 0 ? text::Format("t_%d_%d", eventKey, taskKey)
                                      : text::Format("e_%d", eventKey);
    if (number != 0)
        stem += text::Format("_%d", number);
    stem += extra;
    return stem;
}

std::string CompetitionFolder::GetTrackMapStem(int eventKey, int taskKey, TrackMapName map, std::string_view extra)
{
    static constexpr std::string_view kColours = "prsdt";
    // A negative value becomes a very large index in this cast, so the one comparison below
    // catches values outside the enum on both sides and gives '?'.
    const auto colour = static_cast<size_t>(map.colour);
    const char colourLetter = colour < kColours.size() ? kColours[colour] : '?';
    // An animated live map coloured by Score gets "_asl", which makes "t_3_12_asl" for task 12 of
    // event 3.
    const std::string suffix =
        text::Format("_%c%c%s%s", map.animated ? 'a' : 't', colourLetter, map.live ? "l" : "", std::string(extra));
    return GetResultStem(eventKey, taskKey, 0, suffix);
}

std::string CompetitionFolder::GetHtmlPath(int eventKey, int taskKey, int number, std::string_view extra,
                                           std::string_view name) const
{
    const std::string file = name.empty() ? GetResultStem(eventKey, taskKey, number, extra) : std::string(name);
    // The pages of all events and tasks share one folder, so it is the keys in the stem that keep
    // them apart.
    return BuildPath(0, 0, file, "html");
}

std::string CompetitionFolder::GetTrackMapPath(int eventKey, int taskKey, TrackMapName map,
                                               std::string_view extra) const
{
    return BuildPath(0, 0, GetTrackMapStem(eventKey, taskKey, map, extra), "html");
}

bool CompetitionFolder::DeleteFile(int eventKey, int taskKey, std::string_view name, std::string_view subfolder,
                                   bool trash) const
{
    const std::string path = BuildPath(eventKey, taskKey, name, subfolder, trash);
    std::error_code ec;
    return !path.empty() && fs::remove(path, ec);
}

std::string CompetitionFolder::MoveToTrash(int eventKey, int taskKey, std::string_view subfolder, std::string_view name,
                                           std::string_view source) const
{
    const fs::path from = BuildPath(eventKey, taskKey, source.empty() ? name : source, subfolder);
    const fs::path trash = BuildPath(eventKey, taskKey, {}, subfolder, true);
    // Without a source or a name the path ends in a separator and its filename() is empty; going
    // on would aim the move at the folder itself.
    if (from.empty() || from.filename().empty() || name.empty())
        return {};
    const fs::path named(name);
    const std::string stem = named.stem().string();
    const std::string extension = named.extension().string();
    std::error_code ec;
    // A file of that name in the trash already, or put there meanwhile, is never replaced.
    for (int n = 1;; ++n) {
        const fs::path to = trash / (n == 1 ? named.filename().string() : text::Format("%s_%d%s", stem, n, extension));
        ec = MoveNoReplace(from.string(), to.string());
        if (!ec)
            return to.string();
        // Only a taken name is cured by the next number; going on after another error could repeat
        // it without end.
        if (ec != std::errc::file_exists)
            break;
    }
    Trace("%s: not moved to the trash: %s\r\n", from.string(), ec.message());
    return {};
}

void CompetitionFolder::SetExportBase(std::string_view exportFile)
{
    const fs::path file(exportFile);
    const fs::path exportFolder = file.parent_path();
    // Whole path components are compared, so /a/comps does not contain /a/compsX/open.
    const fs::path relative = fs::path(m_folder).lexically_relative(exportFolder);
    // No relative path can be formed between different roots, which gives an empty one. For the
    // folder /a/comps/open, an export to /a/comps gives "open", while one to /b gives
    // "../a/comps/open", which lies outside.
    const bool inside = !exportFolder.empty() && !relative.empty() && *relative.begin() != "..";
    if (!inside) {
        m_exportBase = m_folder;
        return;
    }
    // The file names its track folders relative to itself.
    m_exportBase = relative.generic_string();
}

bool CompetitionFolder::UpgradeTaskFolder(int eventKey, int taskKey) const
{
    if (m_folder.empty())
        return false;
    const fs::path task = fs::path(m_folder) / std::to_string(eventKey) / std::to_string(taskKey);
    // One track in "trk" marks the task as upgraded, and later calls then move nothing.
    if (HasTrackIn(task / "trk"))
        return false;
    Trace("Upgrading file structure %s\r\n", (task / "").string());
    CreateFolder(task / "trk");
    CreateFolder(task / "ver");
    // The names are gathered before the first move, because a directory iterator need not cope in
    // a defined way with entries that leave the folder during the walk.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(task, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec))
            names.push_back(it->path().filename().string());
    }
    for (const std::string& name : names) {
        const auto target = UpgradeTarget(name);
        if (!target)
            continue;
        const fs::path destination = task / *target / name;
        // A file of the same name already in the target stays where it is.
        std::error_code moveError;
        if (!fs::exists(destination, moveError))
            fs::rename(task / name, destination, moveError);
    }
    // The result does not count moves: it is true as well when the task folder held no file to
    // move.
    return true;
}
