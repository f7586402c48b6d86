#pragma once
// The task form's import of the track files that lie in a task's folders without a result yet,
// as jobs on worker threads, in three passes: live tracks into the live results, final tracks
// into the final results, clean live tracks transferred into the final results. The scorer
// confirms each pass on the calling (interface) thread before its job starts; while it runs,
// only storing a track over another one asks (TrackStore), and never inside a transaction. A
// pass's files go to the workers by pilot, the next pilot to whichever worker is free, each
// pilot's files tried in the order the folder sorts them until one is imported. The event's
// airspace is loaded once, by the first worker that needs it, for every worker of every pass. A
// file of another day than the task's, or of a number no pilot has, is not imported but moved
// to the trash; the end report names it (with its dates and the task's); nor is a file whose
// pilot or result is deleted while it runs, or whose result another hand gives a flight or an
// entry meanwhile (checked in one transaction with the write), nor one that is no regular file
// (a link, a FIFO, a device: never opened), that does not read (its reader's reason: too large,
// broken), that holds no fix (never a flight) or that this system stored for another registered
// pilot (a renumbered pilot's track left under his old number is never his successor's), which the report
// names too, each with why, and the pass goes on with the other files.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/DocJobs.h"

class CompetitionFolder;
class Database;
class ExplorerLink;
class ResultJob;
class TrackStore;
struct DocLocks;

class TrackImport {
public:
    static constexpr const char* kImportedTracks = "Import complete: %d tracks imported.";
    static constexpr const char* kStoppedImport = "Import stopped: %d tracks imported.";
    static constexpr const char* kNoTrackImported = "No track was imported.";
    static constexpr const char* kWhereLooked =
        "Track files named by the pilot's number (0017.igc; .kml, .trk or .flt) are looked for in\r\n%s\r\n(live "
        "tracks) and\r\n%s\r\n(flights), for pilots whose result there is still empty. A pilot has a result in a "
        "task once registered in its event.";
    static constexpr const char* kOtherDayFiles =
        "These files were not imported and went to the task's trash folder: none of their fixes %s.";
    static constexpr const char* kNotTrashed = " (left in place: it could not be moved)";
    static constexpr const char* kNoPilotFiles =
        "These files were not imported and went to the task's trash folder: no pilot has their number.";
    static constexpr const char* kGoneFiles =
        "These files were passed over: their pilot or result was deleted while the import ran.";
    static constexpr const char* kChangedFiles =
        "These files were passed over: their pilot's result was changed while the import ran.";
    static constexpr const char* kNotAFileFiles =
        "These files were passed over: they are no regular files (a link, a FIFO or a device) and were not read.";
    static constexpr const char* kNotReadFiles = "These files were passed over: they could not be read as tracks.";
    static constexpr const char* kNoFixFiles = "These files were passed over: they hold no fix, which is no flight.";
    static constexpr const char* kOtherPilotFiles =
        "These files were passed over: they were stored for another registered pilot, whom their header names.";
    static constexpr const char* kRenumberedFiles =
        "These files were passed over: their pilot's number changed while the import ran, and his files took the "
        "new one. Import again to take them.";
    static constexpr const char* kNotStoredFiles =
        "These files were not imported: they could not be stored as the pilot's track.";

    // Why a file was passed over, in the order the end report names them.
    enum class PassedOver {
        OtherDay,
        Gone,
        Changed,
        Renumbered,
        NoPilot,
        NotAFile,
        NotRead,
        NoFix,
        OtherPilot,
        NotStored
    };

    // The three passes of an import, in order.
    enum class ImportPass { Live, Final, Transfer };

    // A track file of a task's folder: the competition number is its whole stem.
    struct TrackFile {
        std::string name;
        int number = 0;
        std::string extension;  // in lower case
        bool regular = true;    // a regular file, not a link
    };
    // What a pass would import, counted by pilot: the qualifying ones and the live tracks left
    // out for their anomalies.
    struct PassCount {
        int qualifying = 0;
        int anomalies = 0;
    };

    // lease: of the document whose parts follow, held while the import lives, so that its file
    // is not closed under the workers; explorer may be null; workers: how many a pass's job runs.
    TrackImport(DocJobs::Lease lease, Database& database, DocLocks& locks, const CompetitionFolder& folder,
                TrackStore& tracks, ExplorerLink* explorer, int taskKey, int workers);
    ~TrackImport();
    TrackImport(const TrackImport&) = delete;
    TrackImport& operator=(const TrackImport&) = delete;

    // Begins the import: confirms and starts the first pass that has files to import. False
    // when none started; the end report has then been shown. Throws DBException, starting
    // nothing, when a renumber left midway cannot be settled first (kRenumberingNotSettled).
    bool Start(ResultJob& job);
    // Once the job of a pass has ended (failed: on an error): unless it was stopped or failed,
    // confirms and starts the next pass that has files to import. False when none started; the
    // end report has then been shown.
    bool PassEnded(ResultJob& job, bool failed);

    PassCount CountPass(ImportPass pass) const;
    // Whether a pass not yet offered has files to import.
    bool PassesLeft() const;

    // The file name as a track file: a stem of decimal digits and ".trk", ".flt", ".igc" or
    // ".kml" in any case; none for any other name.
    static std::optional<TrackFile> ParseTrackName(std::string_view name);
    // The track files of the folder in the order they are tried: by name without regard to
    // case, and of two names that differ only in case the one in lower case first. Names of
    // links and of other files than regular ones come too, marked, to be named as passed over.
    static std::vector<TrackFile> FindTrackFiles(const std::string& folder);

private:
    // What the passes' workers share: the task, the stores, the airspace and the tally.
    struct Shared;
    class PassWork;

    std::string PassFolder(ImportPass pass) const;
    // Moves the files of numbers no pilot has (a deleted pilot's) out of the live and flights
    // folders, before anything is counted: never anybody's flight, they are named in the report.
    void TrashFilesOfNoPilot();
    // Confirms and starts the next pass that has files; false, with the report shown, when none.
    bool StartNextPass(ResultJob& job);
    // The task's distances as the verification of its flights computes them, stored for the
    // pages and the scoring, as Reverify stores them; gives the task's definition stamp, which
    // the pass's workers hold (empty when the task cannot be verified).
    std::string StoreTaskDistances() const;
    void ShowReport(bool stopped) const;

    // First: given back after everything that refers to the document.
    DocJobs::Lease m_lease;
    std::unique_ptr<Shared> m_shared;
    const int m_workers;
    int m_nextPass = 0;
};
