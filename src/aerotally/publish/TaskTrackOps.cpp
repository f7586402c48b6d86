/*
 * Exports the tracks of a task's flown pilots as KML, IGC or CSV files, and with the CSV files a
 * table counting how often each climb rate occurred at each ground speed. Both exports set the
 * local grid, prepare the task for verification and start the progress bar, then let
 * ForEachFlownTrack load one track after another and pass it to a callback that writes the file. A
 * file that cannot be written does not stop the run: its failure is collected and shown with the
 * others at the end.
 */
#include "aerotally/publish/TaskTrackOps.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// Writes the whole file, or notes what kept it from being written.
void WriteWholeFile(const std::string& path, std::string_view content, std::vector<std::string>& failures)
{
    // The error is kept rather than passed on, so that the remaining pilots' files are still
    // written. Callers notice a failure by the growth of the list.
    try {
        ReplaceFileContents(path, content);
    } catch (const FileException& e) {
        failures.push_back(e.Message());
    }
}

}  // namespace

// ---- Climb rate by ground speed

void ClimbSpeedTable::AddFlight(const Flight& flight, const COleDateTime& windowOpen, const Point& firstControl)
{
    // Works on pairs of neighbouring fixes. The pointer moves on inside the body, so that a
    // continue still advances; a flight of a single fix adds nothing.
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr && fix->GetNext() != nullptr;) {
        const TrackPoint& previous = *fix;
        fix = fix->GetNext();
        // Neither the step into the landing fix nor anything after it is counted.
        if (fix->m_Landing)
            break;
        // Fixes with the same or a backward time are passed over, which also keeps the divisions
        // below from dividing by 0. Fixes up to the window's opening and those within the launch
        // radius of the first control do not count either.
        const double elapsed = fix->SecondsAfter(previous);
        if (!(elapsed > 0.0) || fix->GetTime() <= windowOpen || fix->DistanceTo(&firstControl) <= kLaunchRadius)
            continue;
        // Clamped before rounding (half away from zero), since a wild fix may give any value.
        const double climb = (fix->GetAltitude(AltitudeSource::kGpsOrBarometric) -
                              previous.GetAltitude(AltitudeSource::kGpsOrBarometric)) /
                             elapsed;
        const double speed = fix->DistanceTo(&previous) / elapsed;
        // The row is shifted by kMaxClimb because climb rates may be negative: -2.6 rounds to -3
        // and lands in row kMaxClimb - 3. The clamp leaves one step beyond each end, and the index
        // is clamped again below, so that extreme values fall into the outermost cells.
        const long row = std::lround(std::clamp(climb, -kMaxClimb - 1.0, kMaxClimb + 1.0)) + kMaxClimb;
        const long column = std::lround(std::clamp(speed, 0.0, static_cast<double>(kSpeeds)));
        ++m_counts[static_cast<std::size_t>(std::min<long>(column, kSpeeds - 1))]
                  [static_cast<std::size_t>(std::clamp<long>(row, 0, kClimbRates - 1))];
    }
}

// Takes the signed climb rate and applies the same shift as AddFlight; a value outside the table
// throws instead of reading beyond it.
int ClimbSpeedTable::Count(int climbRate, int speed) const
{
    return m_counts.at(static_cast<std::size_t>(speed)).at(static_cast<std::size_t>(climbRate + kMaxClimb));
}

// Comma-separated, with a line per speed and a column per climb rate. The first line begins with a
// comma, which leaves the corner above the speeds empty.
std::string ClimbSpeedTable::Text() const
{
    std::string table;
    for (int climb = -kMaxClimb; climb <= kMaxClimb; ++climb)
        table += text::Format(",%d", climb);
    for (int speed = 0; speed < kSpeeds; ++speed) {
        table += text::Format("\r\n%d", speed);
        for (const int count : m_counts[static_cast<std::size_t>(speed)])
            table += text::Format(",%d", count);
    }
    return table + "\r\n";
}

// ---- Exports

TaskTrackOps::TaskTrackOps(Database& database, const CompetitionFolder& folder, TrackStore& tracks,
                           ProgressBar& progress)
    : m_database(database), m_folder(folder), m_tracks(tracks), m_progress(progress)
{
}

namespace {

// Uses the same test of a flown result as ForEachFlownTrack, so the number is the most tracks that
// an export can write.
int CountFlown(Database& database, int taskKey)
{
    const ReadTransaction snapshot(database);
    CDBResult results(&database);
    results.OpenForTask(taskKey);
    int flown = 0;
    for (; !results.IsEOF(); results.MoveNext())
        flown += results.HasFlown(false) ? 1 : 0;
    return flown;
}

// Calls visit with each flown pilot's final track that loads and is not empty. The pilots are read
// in one snapshot, their tracks then.
void ForEachFlownTrack(Database& database, TrackStore& tracks, CDBTask& task, bool filter,
                       const std::function<void(const TrackOwner&, Flight&)>& visit)
{
    // The owners are gathered first so that the read transaction ends with the inner block and is
    // not held open while track files are loaded.
    std::vector<TrackOwner> owners;
    {
        const ReadTransaction snapshot(database);
        CDBResult results(&database);
        results.OpenForTask(task.m_tasPk);
        CDBPilot pilot(&database);
        for (; !results.IsEOF(); results.MoveNext()) {
            if (!results.HasFlown(false))
                continue;
            pilot.OpenOne(results.m_pilPk);
            if (!pilot.IsEOF())
                owners.push_back(task.MakeTrackOwner(pilot.GetTrackPilot()));
        }
    }
    for (const TrackOwner& owner : owners) {
        std::string error;
        const std::unique_ptr<IGCFile> track = tracks.LoadTrackFile(owner, error, {.minInterval = 1, .filter = filter});
        // A track that fails to load is just traced: it is neither counted as written nor listed
        // among the failures shown to the user.
        if (track == nullptr) {
            Trace("%s\r\n", error);
            continue;
        }
        const std::unique_ptr<Flight> flight = track->TakeFlight();
        if (!flight->IsEmpty())
            visit(owner, *flight);
    }
}

}  // namespace

void TaskTrackOps::StartExportProgress(int taskKey)
{
    // The bar starts at 1 so that it shows at once. With 40 flown pilots the range ends at 41,
    // reached when all 40 files are written; a skipped or failed track leaves it short.
    m_progress.SetRange(0, CountFlown(m_database, taskKey) + 1);
    m_progress.SetPos(1);
}

void TaskTrackOps::ReportFailures(const std::vector<std::string>& failures)
{
    if (failures.empty())
        return;
    std::string message = "These files could not be written:";
    for (const std::string& failure : failures)
        message += "\r\n" + failure;
    ShowMessage(message, PromptIcon::Error);
}

int TaskTrackOps::ExportTracks(CDBTask& task, ExportFormat format)
{
    // Set before the preparation and held to the end of the function, so that the whole export
    // works in the task's grid.
    const TaskGridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    StartExportProgress(task.m_tasPk);
    // Only a task that can be verified has tracks worth exporting.
    if (task.MakeVerifyTask(false) == nullptr)
        return 0;
    // The flag also picks the filter: tracks are filtered for KML and loaded unfiltered for IGC.
    const bool kml = format == ExportFormat::Kml;
    int written = 0;
    std::vector<std::string> failures;
    ForEachFlownTrack(m_database, m_tracks, task, kml, [&](const TrackOwner& owner, Flight& flight) {
        const bool done = kml ? m_tracks.WriteTrackKml(owner, flight) : m_tracks.WriteTrackIgc(owner, flight);
        // The first file written moves the bar from 1 to 2. A failed one is noted by the pilot's
        // number in four digits, such as "0007.igc".
        if (done)
            m_progress.SetPos(1 + ++written);
        else
            failures.push_back(text::Format("%04d%s", owner.pilot->number, kml ? ".kml" : ".igc"));
    });
    ReportFailures(failures);
    return written;
}

// The first fix gets no line, as the loop steps on before it writes. The column titles are not
// included; ExportCsv puts them in front.
std::string TaskTrackOps::FlightCsv(const Flight& flight)
{
    std::string lines;
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr && fix->GetNext() != nullptr;) {
        fix = fix->GetNext();
        double bearing = fix->AzimuthFrom() * 180.0 / std::numbers::pi;
        // Brings the bearing into the compass range: -90 degrees becomes 270.
        if (bearing < 0.0)
            bearing += 360.0;
        lines += text::Format("%s,%0.3f,%0.3f,%d,%d,%d\r\n", fix->GetTimeText(), fix->DistanceTo(), bearing,
                              fix->m_BaroAltitude, fix->GetGPSAltitude(), fix->m_Landing ? 1 : 0);
    }
    return lines;
}

int TaskTrackOps::ExportCsv(CDBTask& task)
{
    const TaskGridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    StartExportProgress(task.m_tasPk);
    // Built once and used to validate each flight in turn; without it nothing is exported, not
    // even the table.
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(false);
    if (verifyTask == nullptr)
        return 0;
    ClimbSpeedTable table;
    const COleDateTime windowOpen = task.GetWindowOpenTime(false);
    CDBTaskLink link(task);
    int written = 0;
    std::vector<std::string> failures;
    ForEachFlownTrack(m_database, m_tracks, task, true, [&](const TrackOwner& owner, Flight& flight) {
        // The verification marks the landing, where the table stops counting.
        link.PrepareVerify(*verifyTask, flight, true);
        // Has to come before both uses of the flight below, as the CSV lines also carry the
        // landing mark in their last column.
        link.Validate(*verifyTask, flight, nullptr, nullptr, 0, Task::kComplete);
        table.AddFlight(flight, windowOpen, *verifyTask->GetFirst());
        // WriteWholeFile returns nothing, so an unchanged number of failures is the sign that this
        // pilot's file was written.
        const std::size_t failed = failures.size();
        WriteWholeFile(m_folder.GetTrackPath(owner.eventKey, owner.taskKey, owner.pilot->number, true, "csv") + ".csv",
                       std::string(kCsvHeader) + FlightCsv(flight), failures);
        if (failures.size() == failed)
            m_progress.SetPos(1 + ++written);
    });
    // The task name is reduced to a plain file name inside the event's folder.
    WriteWholeFile(m_folder.BuildPath(task.m_evtPk, 0, task.m_tasName + ".csv"), table.Text(), failures);
    ReportFailures(failures);
    // Counts the pilots' files; the climb table is not included, though its failure is shown with
    // the others.
    return written;
}
