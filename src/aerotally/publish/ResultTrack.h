#pragma once
// The explorer's commands on one result's stored tracks, without the window: authorising a
// flight, importing a track file as the pilot's track, replacing the download by the live
// track and exporting a track as KML. Each works on a ResultTrack, the result opened with its
// pilot and task, the task's grid set on the calling thread and the task prepared, so that
// tracks read in the task's grid. Questions and messages go through the prompt.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "geodesy/LocalGrid.h"

class CMutex;
class CompetitionFolder;
class Database;
class ExplorerLink;
class Flight;
class IGCFile;

class ResultTrack {
public:
    static constexpr std::string_view kCouldNotLoad = "Couldn't load IGC File";

    // Null when the result, its pilot or its task is gone.
    static std::unique_ptr<ResultTrack> Open(Database& database, int resultKey);
    ResultTrack(const ResultTrack&) = delete;
    ResultTrack& operator=(const ResultTrack&) = delete;

    CDBResult& Result() { return m_result; }
    CDBPilot& Pilot() { return m_pilot; }
    CDBTask& Task() { return m_task; }
    const TrackOwner& Owner() const { return m_owner; }
    const std::shared_ptr<const LocalGrid>& Grid() const { return m_grid; }

    // The pilot's downloaded (live: live-tracked) track as stored; null when it does not read.
    std::unique_ptr<IGCFile> LoadTrack(TrackStore& store, bool live) const;

private:
    explicit ResultTrack(Database& database);

    CDBResult m_result;
    CDBPilot m_pilot;
    CDBTask m_task;
    TrackOwner m_owner;
    std::shared_ptr<const LocalGrid> m_grid;
    std::optional<GridScope> m_scope;
};

class ResultTrackCommands {
public:
    static constexpr std::string_view kImportTitle = "Import Tracklog";
    static constexpr std::string_view kImportFilter =
        "IGC Files (*.igc)|*.igc|GPX Files (*.gpx)|*.gpx|KML Files (*.kml)|*.kml||";
    static constexpr std::string_view kKmlTitle = "Save KML File";
    static constexpr std::string_view kKmlFilter = "KML Files (*.kml)|*.kml||";
    static constexpr const char* kStoredUnverified =
        "'%s' is stored as the pilot's track but could not be verified: the result is marked landed out, its "
        "distance unverified. Complete the task's turnpoints, then reverify its tracks.";

    enum class Import { NotLoaded, NoFixes, OtherDay, Declined, Stored };

    // explorer (may be null) hears of the version rows the commands add; recordLock: the
    // document's, under which a track and its result's row change together.
    ResultTrackCommands(Database& database, const CompetitionFolder& folder, TrackStore& tracks,
                        std::string programVersion, ExplorerLink* explorer, CMutex& recordLock);

    // Stores the downloaded track again with the stored one kept as a version; false when it
    // does not read or cannot be stored (shown).
    bool Authorise(ResultTrack& track);
    // The track file of the path, whole, as the pilot's downloaded track; the scorer may keep
    // the stored one (the import then goes to a "_DUP" file). A file that names another
    // registered pilot is stored only when the scorer says so. A stored track is verified into
    // the result at once (the task's distances stored with it); one the task cannot verify
    // leaves the result a landing out, and says so. Load failures, and a file with no fix on
    // the task's day or in its window, are shown as warnings.
    Import ImportTrack(ResultTrack& track, const std::string& path);
    // The live track as the downloaded one, the result a landing out with a track; for a
    // result not yet processed the scorer says whether the pilot has returned to base. False,
    // with nothing changed, when the live track does not read, the scorer keeps the stored
    // track or the pilot took another number meanwhile. Track and row change together
    // (StoreTrackWithRow), as Authorise's and Import Track's do.
    bool ReplaceDownload(ResultTrack& track);
    // The KML file the export proposes: "nnnnl.kml" (live) or "nnnnf.kml" in the competition
    // folder.
    std::string KmlFileName(const ResultTrack& track, bool live) const;
    // Writes the pilot's track as KML at the path; "Couldn't load IGC File" when it does not
    // read or write.
    bool ExportKml(const ResultTrack& track, bool live, const std::string& path);

private:
    // Stores the track file as the pilot's downloaded track with the row write writes from it
    // (given the staged track), under the record lock as StoreTrackWithRow does. False when the
    // scorer kept the stored track, the pilot took another number meanwhile, or the track could
    // not be written (each shown).
    bool Store(ResultTrack& track, IGCFile& file, const TrackSave& save,
               const std::function<void(const StagedTrack&)>& write);
    // True unless the file's header names another registered pilot and the scorer declines.
    bool ConfirmPilot(ResultTrack& track, const IGCFile& file, const std::string& path);
    // Verifies the track staged as the pilot's, cut to the task's window, into the result, as
    // Reverify does; false when the task cannot be verified or the track does not read.
    bool VerifyStored(ResultTrack& track, const std::string& stagedPath);
    bool WriteKml(const TrackOwner& owner, Flight& flight, const std::string& path) const;
    // Real type LO with a track, stamped with the task's definition as it stands; notReturned
    // adds the scorer's answer.
    static void MarkLandedOut(ResultTrack& track, bool notReturned);

    Database& m_database;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    std::string m_programVersion;
    ExplorerLink* m_explorer;
    CMutex& m_recordLock;
};
