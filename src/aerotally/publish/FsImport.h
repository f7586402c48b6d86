#pragma once
// The FS program's competition file (".fsdb") read into an emptied competition database: one
// competition, one event (key 1), its pilots, waypoints, tasks with their turnpoints, and the
// pilots' results as FS scored them with the tracks from the folders the file names; then the
// scoring tables are rebuilt.
// The file is checked whole before anything is written, so a bad file changes nothing.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file/XmlDoc.h"
#include "geodesy/LatLong.h"

class Database;
class TrackStore;

// What keeps a file from being imported, where it is.
struct FsProblem {
    std::string element;
    std::string attribute;  // empty when the element itself is the problem
    int line = 0;
    std::string what;
};

// A turnpoint's cylinder as FS reads a task's definition.
struct FsCylinder {
    LatLong centre;
    int radius = 0;
    bool left = false;  // one to leave
};

class FsImport {
public:
    // The key of the one event an import makes, whose folder takes the tracks of the file.
    static constexpr int kImportedEvent = 1;
    // The radius of FS's first turnpoint when it is only the take-off, in metres.
    static constexpr int kTakeOffRadius = 1;
    // The take-off's own zone (its ttpType and radius), which FS has not: FS reads a take-off
    // as a point. The FS program does not read them.
    static constexpr const char* kTakeOffTypeAttribute = "aerotally_type";
    static constexpr const char* kTakeOffRadiusAttribute = "aerotally_radius";
    // A turnpoint's direction ("exit" or "entry") where FS's reading of the geometry is not
    // what the task here says; the FS program does not read it.
    static constexpr const char* kDirectionAttribute = "aerotally_direction";
    // A turnpoint's waypoint description as written here, which the id (name and altitude)
    // does not carry; the FS program does not read it.
    static constexpr const char* kDescriptionAttribute = "aerotally_description";
    // FS's reading of a cylinder's direction: it is left when it holds where the route stands
    // once the turnpoint before is done: the nearest point of the edge of a cylinder left, else
    // its centre. The first turnpoint holds itself.
    static bool LeavesCylinder(const std::optional<FsCylinder>& previous, const LatLong& centre, int radius);

    FsImport(Database& database, TrackStore& tracks);

    // Every value the import reads that it could not use: the root "Fs", its "FsCompetition"
    // with its formula, every number (within what it means), date, date-time and key, and task
    // participants that the competition does not list.
    static std::vector<FsProblem> Check(const XmlDoc& doc);
    // The problems as one message, a line for each.
    static std::string Describe(const std::vector<FsProblem>& problems);

    // Fills the database from a document that passed the check; the caller has emptied it and
    // holds the transaction. folder: where the file lies (its tracks are found from there);
    // compHash: the competition identity to keep. Answers the notes for the scorer.
    std::vector<std::string> Import(const XmlDoc& doc, const std::filesystem::path& folder, int compHash);

private:
    // Answers the competition's formula.
    int ImportCompetition(const XmlNode& competition, int compHash);
    void ImportEvent(const XmlNode& competition, int originKey);
    void NoteUnknownNations(const XmlNode& competition);
    void ImportWaypoints(const XmlNode& competition);
    void ImportTasks(const XmlNode& competition);
    void ImportTurnpoints(const tinyxml2::XMLElement* fsTask);
    void StoreRoute(int taskKey);
    void PutTakeOffOnTheRoute(int taskKey, const tinyxml2::XMLElement* start, const LatLong& centre);
    void RebuildScoring();

    Database& m_database;
    TrackStore& m_tracks;
    std::vector<std::string> m_notes;
    // The waypoint of each FS id (upper case).
    std::map<std::string, int> m_waypointKeys;
    // The take-off's waypoint name of each task FS starts in the air, by FS's task id.
    std::map<int, std::string> m_takeOffNames;
};
