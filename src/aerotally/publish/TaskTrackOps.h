#pragma once
// The task form's exports of the pilots' track files of a task: every flown track as an IGC or a
// KML file, and a CSV file per flown track with a climb-rate by ground-speed table of the whole
// task. They run to their end on the calling thread, report progress through a ProgressBar and
// tell through the prompt. (The import of a task's track files is TrackImport's.)
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

class CDBTask;
class CompetitionFolder;
class Database;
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
    static constexpr std::string_view kCsvHeader = "time,distance,bearing,bar alt,gps alt,land\r\n";

    enum class ExportFormat { Igc, Kml };

    TaskTrackOps(Database& database, const CompetitionFolder& folder, TrackStore& tracks, ProgressBar& progress);

    // Writes every flown pilot's final track into the task's "igc" or "kml" folder; answers how
    // many were written.
    int ExportTracks(CDBTask& task, ExportFormat format);
    // Writes csv/nnnn.csv per flown track and the task's climb/speed table, named after the
    // task, in the event's folder; answers how many track files were written.
    int ExportCsv(CDBTask& task);

    // The CSV lines of a flight's fixes after the first.
    static std::string FlightCsv(const Flight& flight);

private:
    // Counts the flown results of the task and starts the progress at 1 of that count plus one.
    void StartExportProgress(int taskKey);
    // Shows the files that could not be written, if any.
    static void ReportFailures(const std::vector<std::string>& failures);

    Database& m_database;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    ProgressBar& m_progress;
};
