#pragma once
// The folder beside a competition file (same name, extension dropped) and every path inside it:
// event and task folders, track folders, result pages, trash, and the upgrade of the flat layout
// of track files that older versions wrote.
#include <optional>
#include <string>
#include <string_view>

// The track folders of a task; the numbers are those older callers passed.
enum class TrackFolder : int {
    Final = 0,      // "trk": downloaded and final tracks
    Live = 1,       // "ltr": tracks built from live positions
    Positions = 2,  // "pos": the trackers' raw positions
};

// How a task's track map colours the pilots; its letter names the file.
enum class KmzColour { Pilot = 0, Rank = 1, Score = 2, Distance = 3, Time = 4 };

// What names a task's track map file.
struct TrackMapName {
    KmzColour colour = KmzColour::Pilot;
    bool animated = false;
    bool live = false;
};

class CompetitionFolder {
public:
    static constexpr std::string_view kDatabaseExtension = ".aer";

    // The database file path less a final ".aer" (any case); a path without it is taken whole.
    void SetFromDatabasePath(std::string_view databasePath);
    void Clear() { m_folder.clear(); }
    const std::string& Path() const { return m_folder; }
    // {folder}/trash, the tree of moved-aside files; not created here. Empty while no
    // competition folder is set.
    std::string TrashPath() const;

    // {folder}[/trash][/event][/task][/subfolder]/file, leaving out each level that is 0, empty
    // or false, and creating the folders on the way. The file name is reduced to its last
    // component. Empty while no competition folder is set.
    std::string BuildPath(int eventKey, int taskKey, std::string_view file, std::string_view subfolder = {},
                          bool trash = false) const;
    // {folder}/event/task/subfolder/nnnn[_v][_o] without extension; the subfolder is "ver" for a
    // version or a first download. Without a pilot number the path ends at the folder.
    std::string GetTrackPath(int eventKey, int taskKey, std::optional<int> pilotNumber, bool create,
                             std::string_view subfolder, int version = 0, bool firstDownload = false) const;
    static std::string_view GetTrackFolder(TrackFolder folder);

    // "t_e_t", "e_e" or "c", then "_n" when n is not 0, then the extra text.
    static std::string GetResultStem(int eventKey, int taskKey, int number, std::string_view extra = {});
    // Result stem with the suffix "_" + ('a' animated or 't') + colour letter of "prsdt" +
    // ("l" live) + extra.
    static std::string GetTrackMapStem(int eventKey, int taskKey, TrackMapName map, std::string_view extra = {});
    // {folder}/html/(name or result stem)
    std::string GetHtmlPath(int eventKey, int taskKey, int number, std::string_view extra = {},
                            std::string_view name = {}) const;
    // {folder}/html/(track map stem)
    std::string GetTrackMapPath(int eventKey, int taskKey, TrackMapName map, std::string_view extra = {}) const;
    // Deletes the file at BuildPath of the arguments; false when there was none to delete.
    bool DeleteFile(int eventKey, int taskKey, std::string_view name, std::string_view subfolder = {},
                    bool trash = false) const;

    // Moves a file of a task's subfolder into the same folder of the trash tree, beside any
    // earlier file of that name there ("0017.igc", else "0017_2.igc", ...), never over it. The
    // path it went to; empty when it could not be moved (the file stays). A file waiting under
    // another name (source) goes to the trash under name.
    std::string MoveToTrash(int eventKey, int taskKey, std::string_view subfolder, std::string_view name,
                            std::string_view source = {}) const;

    // Base of the track folders written into an exported file, with "/" between folders: the
    // competition folder relative to the export file's folder when it lies inside it, else the
    // competition folder itself.
    void SetExportBase(std::string_view exportFile);
    const std::string& GetExportBase() const { return m_exportBase; }

    // Moves the track files of a task that keeps them in its own folder into "trk" (pilot stems of
    // four characters) and "ver" (the rest). True when the task had no track in "trk" yet.
    bool UpgradeTaskFolder(int eventKey, int taskKey) const;

private:
    std::string m_folder;
    std::string m_exportBase;
};
