#pragma once
// A pilot's track files in a task's folder: the current track (trk/nnnn.igc), the
// flight-result file of a result without a track (trk/nnnn.flt), the older text track
// (trk/nnnn.trk), second downloads kept beside the track (trk/nnnn_DUP.igc, _DUP2, ...),
// live files (ltr, pos), earlier versions (ver/nnnn_o.igc the first download, ver/nnnn_v.igc
// the later ones) and a new track waiting for its row's commit (trk/nnnn.staged-XXXXXX.igc,
// StagedTrack.h). Every IGC file written gets the pilot's header texts and
// every file read the task's intake limits. Paths are made of numbers only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/ResultType.h"
#include "aerotally/store/StagedTrack.h"
#include "platform/OleDateTime.h"

class Flight;
class GPS;
class IGCFile;
class LatLong;
class TrackPoint;

// Whose track: the task (its keys, its event's offset and default UTM zone, its intake limits)
// and, when known, the pilot.
struct TrackOwner {
    struct Pilot {
        int number = 0;         // the file stem, "%04d"
        std::string shortName;  // for messages
        std::string name;       // IGC pilot header
        std::string glider;     // "maker model"
    };
    int eventKey = 0;
    int taskKey = 0;
    std::optional<Pilot> pilot;
    COleDateTimeSpan localOffset;
    int defaultZone = 0;  // UTM zone of .trk files (the event's, for old competitions)
    int landingZone = 0;  // UTM zone of .flt files: that of the task's first point (0: no point)
    // Sets the reader's or driver's intake limits and window (the task record's limits).
    std::function<void(GPS&)> limits;
};

// Earlier versions of a track: the competition's version records, which name the files of the
// "ver" folder. An implementation may throw FileException when it cannot note a version; the
// track then stays where it is.
class TrackVersions {
public:
    virtual ~TrackVersions() = default;
    // Notes the first download, of the result's state; true when it was not noted before (its
    // file is then made).
    virtual bool AddOriginal(const TrackOwner& owner, ResultState state) = 0;
    // Notes a new version, of the result's state, and answers its number (1, 2, ...).
    virtual int AddVersion(const TrackOwner& owner, ResultState state) = 0;
    // Takes back what AddOriginal (version 0, original) or AddVersion noted when its file could
    // not be moved into place.
    virtual void Withdraw(const TrackOwner& owner, int version, bool original) = 0;
};

// What a second download of a pilot does when versions are not kept. Ask goes through Prompt
// (marshalled to the GUI thread from a worker): use it only where no lock is held that the GUI
// thread may wait on; download rows decide before they take their locks.
enum class OverwritePolicy { Ask, Overwrite, KeepBoth };

// How SaveTrack stores a download where a track exists.
struct TrackSave {
    bool keepVersions = false;  // the old track always becomes a version; else the policy decides
    ResultState version{};      // the result's state the version of the old track keeps
    bool live = false;          // the live track (ltr), replaced in place when versions are kept
    OverwritePolicy policy = OverwritePolicy::Ask;
};

// Which stored track of a pilot LoadTrackFile reads, and how.
struct TrackLoad {
    int minInterval = 0;  // seconds between the fixes kept; 0 keeps every fix
    bool filter = false;  // the fixes pass the intake's filter
    TrackFolder folder = TrackFolder::Final;
    std::string extension = ".igc";
    int version = 0;             // a numbered version of the track; 0 for the track itself
    bool firstDownload = false;  // the version kept of the first download
};

class TrackStore {
public:
    static constexpr std::string_view kWriteFailed = "Track write failed";
    static constexpr std::string_view kNoVersionRecords =
        "The track cannot be kept as a version: no version records are open";

    // versions: the records of the versions the store makes; without them (null) every step
    // that would make a version throws FileException kNoVersionRecords and moves nothing.
    TrackStore(const CompetitionFolder& folder, std::string programVersion, TrackVersions* versions = nullptr);
    ~TrackStore();

    const CompetitionFolder& Folder() const { return m_folder; }

    // The track path without extension (created folders): trk or, live, ltr.
    std::string TrackPath(const TrackOwner& owner, bool live) const;
    // The stored track SaveTrack stages over (live: the live track), and where its journal goes.
    StagedPlace PlaceOf(const TrackOwner& owner, bool live = false) const;
    // Whether the pilot already has a track that a download would meet.
    bool HasTrack(const TrackOwner& owner, bool live = false) const;
    // What SaveTrack will do where a track is stored already, decided now: the scorer is asked
    // here where the policy says Ask and a track is stored, so that the store itself, under a
    // lock, asks nothing.
    TrackSave DecideSave(const TrackOwner& owner, TrackSave save) const;

    // Stores the instrument's downloaded track. A flight-result file goes. When the track
    // exists: with versions the old track becomes a version first (the first download
    // ver/nnnn_o.igc, later ones the next number); without, the policy (or the scorer) chooses
    // between replacing it, kept as the next version, and storing the new one as a "_DUP"
    // file, which answers false with the error text naming that file. Throws FileException
    // "Track write failed[: <reason>]" when the track cannot be written; nothing of a failed
    // new file remains. With staged, the track is only staged (StagedTrack.h), its journal
    // written and its version noted: the caller places it once its row is committed, or drops
    // it; staged learns what is staged, also when it throws.
    bool SaveTrack(const TrackOwner& owner, GPS& instrument, std::string& error, const TrackSave& save = {},
                   StagedTrack* staged = nullptr);
    // {path}.igc from the instrument's track with its identity and the header, written whole
    // or not at all; without overwrite an existing file is left alone (false). Throws
    // FileException "Track write failed: <reason>" when the file cannot be written.
    bool WriteDownloadIgc(const std::string& path, const TrackOwner& owner, GPS& instrument, bool overwrite);
    // Writes the flight to {path}.igc; from a first fix on the fixes are appended.
    bool AppendTrackIgc(const std::string& path, const TrackOwner& owner, Flight& flight, bool overwrite,
                        const TrackPoint* first = nullptr, const TrackPoint* end = nullptr);
    // The export copy igc/nnnn.igc, replacing an older one.
    bool WriteTrackIgc(const TrackOwner& owner, Flight& flight);
    // The export copy kml/nnnn.kml: a folder named after the pilot with the track as one
    // "Tracklog" line.
    bool WriteTrackKml(const TrackOwner& owner, Flight& flight);

    // The pilot's stored track: the flight-result file, else the track file, else the older
    // text track. Null with the error text when none reads; a broken file's own error is added.
    std::unique_ptr<IGCFile> LoadTrackFile(const TrackOwner& owner, std::string& error, const TrackLoad& load = {});
    // Stages the whole track as the pilot's (SaveTrack) and reads the staged file back through
    // the intake's filter, as verification takes it. Null with the reason in error when the track
    // could not be staged, a write failure included, or not read again.
    std::unique_ptr<IGCFile> SaveAndReload(const TrackOwner& owner, GPS& track, std::string& error,
                                           const TrackSave& save, StagedTrack& staged);
    // Any track file by its extension (.igc, .gpx, .kml); null when it does not read.
    std::unique_ptr<IGCFile> LoadTrackFromFile(const TrackOwner& owner, const std::string& path, int minInterval,
                                               bool filter, std::string* error = nullptr);

    // Revert to not yet processed: the flight-result file goes, else the track becomes a version.
    // False when the track could not be moved (it stays, and no version is noted).
    // The version keeps the result's state.
    bool RetireTrack(const TrackOwner& owner, ResultState state);
    // Deletes {path}.igc of the subfolder; false when there was none.
    bool DeleteTrackIgc(const TrackOwner& owner, std::string_view subfolder, int version = 0,
                        bool firstDownload = false);
    // The flight-result file at the landing point: "LO 0 easting northing" in the zone
    // FlightResultZone gives. An existing file stays as it is; true in both cases.
    bool WriteFlt(const TrackOwner& owner, const LatLong& landing);
    // The UTM zone a flight-result file is written and read in, as the file does not say it:
    // the task's (that of its first point); for a task without points, the landing's when
    // writing and the current grid's when reading.
    static int FlightResultZone(const TrackOwner& owner, const LatLong* landing = nullptr);

    // The header texts and intake limits of the owner on a file about to be read or written.
    void SetIgcHeader(IGCFile& file, const TrackOwner& owner) const;

private:
    std::string PathOf(const TrackOwner& owner, bool create, std::string_view subfolder, int version = 0,
                       bool firstDownload = false) const;
    // SaveTrack's staging; journal: for a track placed once a row is committed.
    bool Stage(const TrackOwner& owner, GPS& instrument, std::string& error, const TrackSave& save, bool journal,
               StagedTrack& staged);
    // The version the current track becomes: the original's file when original, else the next
    // version, noted; a file taken already withdraws the note (none).
    struct Version {
        int number = 0;
        bool original = false;
        std::string file;
    };
    std::optional<Version> NoteVersion(const TrackOwner& owner, bool original, ResultState state);
    // The first free {path}_DUP[n].igc stem.
    static std::string FreeDuplicateStem(const std::string& path);

    const CompetitionFolder& m_folder;
    std::string m_programVersion;
    std::unique_ptr<TrackVersions> m_ownVersions;
    TrackVersions* m_versions;
};
