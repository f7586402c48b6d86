#pragma once
// The task form's operations over the pilots' track files of a task: importing the track files
// that lie in the task's folders without a result yet, exporting every flown track as an IGC or
// a KML file, and a CSV file per flown track with a climb-rate by ground-speed table of the
// whole task. They run to their end on the calling thread, report progress through a
// ProgressBar and ask through the prompt.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

class CDBTask;
class CompetitionFolder;
class Database;
class ExplorerLink;
class Flight;
class Point;
class ProgressBar;
class TrackStore;

// Counts of a task's fixes by climb rate (rounded m/s, -26 to 26) and ground speed (rounded
// m/s, 0 to 152); values beyond either end count at that end.
class ClimbSpeedTable {
public:
    static constexpr int kMaxClimb = 26;
    static constexpr int kClimbRates = 2 * kMaxClimb + 1;
    static constexpr int kSpeeds = 153;
    // Beyond the first control point's neighbourhood a fix is in flight, not on take-off.
    static constexpr double kLaunchRadius = 500.0;

    // Counts each fix after the first, up to the first landed one, that lies after the window
    // opens and farther than kLaunchRadius from the first control point. A fix no later than
    // the one before it has no rate and does not count.
    void AddFlight(const Flight& flight, const COleDateTime& windowOpen, const Point& firstControl);
    int Count(int climbRate, int speed) const;
    // ",-26,...,26", then per speed a line of the speed and its counts, lines ended by CR LF.
    std::string Text() const;

private:
    std::array<std::array<int, kClimbRates>, kSpeeds> m_counts{};
};

class TaskTrackOps {
public:
    static constexpr const char* kImportedTracks = "Import complete: %d tracks imported.";
    static constexpr const char* kNoTrackImported =
        "No track was imported.\r\n\r\nTrack files named by the pilot's number (0017.igc; .kml, .trk or .flt) "
        "are looked for in\r\n%s\r\n(live tracks) and\r\n%s\r\n(flights), for pilots whose result there is "
        "still empty. A pilot has a result in a task once registered in its event.";
    static constexpr std::string_view kCsvHeader = "time,distance,bearing,bar alt,gps alt,land\r\n";

    // The three passes of an import, in order: live tracks into the live results, final tracks
    // into the final results, clean live tracks transferred into the final results.
    enum class ImportPass { Live, Final, Transfer };
    enum class ExportFormat { Igc, Kml };

    // A track file of a task's folder: the competition number is its whole stem.
    struct TrackFile {
        std::string name;
        int number = 0;
        std::string extension;
    };
    struct PassCount {
        int qualifying = 0;
        int anomalies = 0;
    };

    // explorer may be null.
    TaskTrackOps(Database& database, const CompetitionFolder& folder, TrackStore& tracks, ExplorerLink* explorer,
                 ProgressBar& progress);

    // The three passes, each confirmed by the scorer when a file qualifies; at the end how many
    // tracks were imported, or, with none, where they were looked for.
    void ImportTracks(CDBTask& task);
    // The qualifying files of one pass and the live tracks left out for their anomalies.
    PassCount CountPass(CDBTask& task, ImportPass pass);
    // Imports the qualifying files of one pass; answers how many were imported.
    int ImportPassFiles(CDBTask& task, ImportPass pass);

    // Writes every flown pilot's final track into the task's "igc" or "kml" folder; answers how
    // many were written.
    int ExportTracks(CDBTask& task, ExportFormat format);
    // Writes csv/nnnn.csv per flown track and the task's climb/speed table, named after the
    // task, in the event's folder; answers how many track files were written.
    int ExportCsv(CDBTask& task);

    // The file name as a track file: a stem of decimal digits and ".trk", ".flt", ".igc" or
    // ".kml" in exactly that case; none for any other name.
    static std::optional<TrackFile> ParseTrackName(std::string_view name);
    // The CSV lines of a flight's fixes after the first.
    static std::string FlightCsv(const Flight& flight);

private:
    enum class Outcome { NotQualifying, PassedOver, Imported };

    std::string PassFolder(const CDBTask& task, ImportPass pass) const;
    // The track files of the pass's folder, sorted by name.
    std::vector<TrackFile> FindTrackFiles(const CDBTask& task, ImportPass pass) const;
    Outcome ImportFile(CDBTask& task, ImportPass pass, const TrackFile& file);
    // Counts the flown results of the task and starts the progress at 1 of that count plus one.
    void StartExportProgress(int taskKey);
    // Shows the files that could not be written, if any.
    static void ReportFailures(const std::vector<std::string>& failures);

    Database& m_database;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    ExplorerLink* m_explorer;
    ProgressBar& m_progress;
};
