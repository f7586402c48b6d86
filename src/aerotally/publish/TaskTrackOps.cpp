#include "aerotally/publish/TaskTrackOps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "geodesy/FormatException.h"
#include "gps/GPS.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace fs = std::filesystem;

namespace {

using ImportPass = TaskTrackOps::ImportPass;

constexpr std::string_view kTrackExtensions[] = {".trk", ".flt", ".igc", ".kml"};

TrackFolder FolderOf(ImportPass pass)
{
    return pass == ImportPass::Final ? TrackFolder::Final : TrackFolder::Live;
}

// What the result of a file's pilot makes of the file in a pass.
enum class Fit { PassedOver, Qualifying, Anomaly };

Fit FitOf(const CDBResult& result, ImportPass pass)
{
    if (result.IsEOF() || result.GetType(pass == ImportPass::Live) != kNYP)
        return Fit::PassedOver;
    if (pass == ImportPass::Transfer && !IsUsableLiveTrack(result.m_resFlags))
        return Fit::Anomaly;
    return Fit::Qualifying;
}

// Opens the pilot with the file's number and the pilot's result of the task.
Fit Lookup(const CDBTask& task, const TaskTrackOps::TrackFile& file, ImportPass pass, CDBPilot& pilot,
           CDBResult& result)
{
    pilot.OpenByCompId(file.number);
    if (pilot.IsEOF())
        return Fit::PassedOver;
    result.OpenForTaskPilot(task.m_tasPk, pilot.m_pilPk);
    return FitOf(result, pass);
}

// The question before a pass, naming the folder whose files it reads.
std::string ConfirmationText(ImportPass pass, const TaskTrackOps::PassCount& count, const std::string& folder)
{
    std::string text;
    switch (pass) {
    case ImportPass::Live:
        text = text::Format("Importing %d tracks into the live tracking folder.", count.qualifying);
        break;
    case ImportPass::Final:
        text = text::Format("Importing %d tracks into the flights folder.", count.qualifying);
        break;
    case ImportPass::Transfer:
        text = text::Format("Transferring %d live tracks into the flights folder.\r\n\r\n%d tracks will be ignored "
                            "because they have anomalies.",
                            count.qualifying, count.anomalies);
        break;
    }
    return text + text::Format("\r\n\r\nThe tracks are read from\r\n%s", folder);
}

// The file as found: an IGC or KML track through the track reader (cut to the task's window
// when filtered), a flight-result or older track file through its own reader; null when it
// does not read.
std::unique_ptr<IGCFile> ReadTrackFile(TrackStore& tracks, const TrackOwner& owner, const std::string& path,
                                       std::string_view extension, bool filter)
{
    if (extension == ".igc" || extension == ".kml")
        return tracks.LoadTrackFromFile(owner, path, 0, filter);
    auto file = std::make_unique<IGCFile>(path);
    tracks.SetIgcHeader(*file, owner);
    try {
        const bool read = extension == ".flt" ? file->ReadFltFile(path, owner.defaultZone)
                                              : file->ReadTrkFile(path, owner.defaultZone);
        if (read)
            return file;
    } catch (const FileException& e) {
        Trace("%s: %s\r\n", path, e.Message());
    } catch (const FormatException& e) {
        Trace("%s: %s\r\n", path, e.what());
    }
    return nullptr;
}

// Writes the whole file, or notes what kept it from being written.
void WriteWholeFile(const std::string& path, std::string_view content, std::vector<std::string>& failures)
{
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
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr && fix->GetNext() != nullptr;) {
        const TrackPoint& previous = *fix;
        fix = fix->GetNext();
        if (fix->m_Landing)
            break;
        const double elapsed = fix->SecondsAfter(previous);
        if (!(elapsed > 0.0) || fix->GetTime() <= windowOpen || fix->DistanceTo(&firstControl) <= kLaunchRadius)
            continue;
        // Clamped before rounding (half away from zero), since a wild fix may give any value.
        const double climb = (fix->GetAltitude(AltitudeSource::kGpsOrBarometric) -
                              previous.GetAltitude(AltitudeSource::kGpsOrBarometric)) /
                             elapsed;
        const double speed = fix->DistanceTo(&previous) / elapsed;
        const long row = std::lround(std::clamp(climb, -kMaxClimb - 1.0, kMaxClimb + 1.0)) + kMaxClimb;
        const long column = std::lround(std::clamp(speed, 0.0, static_cast<double>(kSpeeds)));
        ++m_counts[static_cast<std::size_t>(std::min<long>(column, kSpeeds - 1))]
                  [static_cast<std::size_t>(std::clamp<long>(row, 0, kClimbRates - 1))];
    }
}

int ClimbSpeedTable::Count(int climbRate, int speed) const
{
    return m_counts.at(static_cast<std::size_t>(speed)).at(static_cast<std::size_t>(climbRate + kMaxClimb));
}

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

// ---- Operations

TaskTrackOps::TaskTrackOps(Database& database, const CompetitionFolder& folder, TrackStore& tracks,
                           ExplorerLink* explorer, ProgressBar& progress)
    : m_database(database), m_folder(folder), m_tracks(tracks), m_explorer(explorer), m_progress(progress)
{
}

std::optional<TaskTrackOps::TrackFile> TaskTrackOps::ParseTrackName(std::string_view name)
{
    constexpr std::size_t kExtension = 4;
    if (name.size() <= kExtension)
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - kExtension);
    const std::string_view extension = name.substr(stem.size());
    if (std::find(std::begin(kTrackExtensions), std::end(kTrackExtensions), extension) == std::end(kTrackExtensions))
        return std::nullopt;
    if (!std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    if (error != std::errc() || end != stem.data() + stem.size())
        return std::nullopt;
    return TrackFile{std::string(name), number, std::string(extension)};
}

std::string TaskTrackOps::PassFolder(const CDBTask& task, ImportPass pass) const
{
    return m_folder.GetTrackPath(task.m_evtPk, task.m_tasPk, std::nullopt, false,
                                 CompetitionFolder::GetTrackFolder(FolderOf(pass)));
}

std::vector<TaskTrackOps::TrackFile> TaskTrackOps::FindTrackFiles(const CDBTask& task, ImportPass pass) const
{
    const fs::path folder = PassFolder(task, pass);
    std::vector<TrackFile> files;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        // A link could lead out of the task's folder.
        if (entry->is_symlink(error) || !entry->is_regular_file(error))
            continue;
        if (std::optional<TrackFile> file = ParseTrackName(entry->path().filename().string()))
            files.push_back(std::move(*file));
    }
    std::sort(files.begin(), files.end(), [](const TrackFile& a, const TrackFile& b) { return a.name < b.name; });
    return files;
}

TaskTrackOps::PassCount TaskTrackOps::CountPass(CDBTask& task, ImportPass pass)
{
    PassCount count;
    CDBPilot pilot(&m_database);
    CDBResult result(&m_database);
    for (const TrackFile& file : FindTrackFiles(task, pass)) {
        switch (Lookup(task, file, pass, pilot, result)) {
        case Fit::Qualifying: ++count.qualifying; break;
        case Fit::Anomaly: ++count.anomalies; break;
        case Fit::PassedOver: break;
        }
    }
    return count;
}

void TaskTrackOps::ImportTracks(CDBTask& task)
{
    int imported = 0;
    for (const ImportPass pass : {ImportPass::Live, ImportPass::Final, ImportPass::Transfer}) {
        const PassCount count = CountPass(task, pass);
        if (count.qualifying == 0)
            continue;
        if (ShowMessage(ConfirmationText(pass, count, PassFolder(task, pass)), PromptIcon::Warning,
                        PromptButtons::OkCancel) != PromptAnswer::Ok)
            continue;
        m_progress.SetRange(0, count.qualifying);
        m_progress.SetPos(0);
        imported += ImportPassFiles(task, pass);
    }
    if (imported > 0) {
        ShowMessage(text::Format(kImportedTracks, imported), PromptIcon::Information);
        return;
    }
    // Nothing found is no success: the scorer learns where the files were looked for.
    ShowMessage(text::Format(kNoTrackImported, PassFolder(task, ImportPass::Live), PassFolder(task, ImportPass::Final)),
                PromptIcon::Warning);
}

int TaskTrackOps::ImportPassFiles(CDBTask& task, ImportPass pass)
{
    const TaskGridScope grid(task.SetLocalGrid());
    int imported = 0;
    int handled = 0;
    for (const TrackFile& file : FindTrackFiles(task, pass)) {
        // Each file is looked at afresh: an earlier file of the same pilot may have given the
        // result its flight.
        const Outcome outcome = ImportFile(task, pass, file);
        if (outcome == Outcome::NotQualifying)
            continue;
        imported += outcome == Outcome::Imported ? 1 : 0;
        m_progress.SetPos(++handled);
    }
    return imported;
}

TaskTrackOps::Outcome TaskTrackOps::ImportFile(CDBTask& task, ImportPass pass, const TrackFile& file)
{
    CDBPilot pilot(&m_database);
    CDBResult result(&m_database);
    if (Lookup(task, file, pass, pilot, result) != Fit::Qualifying)
        return Outcome::NotQualifying;
    Trace("Importing: %s\r\n", file.name);
    task.PrepareVerify(nullptr, nullptr, false);
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(false);
    if (verifyTask == nullptr)
        return Outcome::PassedOver;
    const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
    const std::string path = m_folder.GetTrackPath(task.m_evtPk, task.m_tasPk, std::nullopt, false,
                                                   CompetitionFolder::GetTrackFolder(FolderOf(pass))) +
                             "/" + file.name;
    // A transferred live track, and a KML track in any pass, becomes the pilot's stored track,
    // whole; what is verified is the stored track cut to the task's window. One that cannot be
    // stored is not verified into the final result either.
    const bool stored = pass == ImportPass::Transfer || file.extension == ".kml";
    std::unique_ptr<IGCFile> track = ReadTrackFile(m_tracks, owner, path, file.extension, !stored);
    if (track == nullptr)
        return Outcome::PassedOver;
    if (stored) {
        std::string error;
        track = m_tracks.SaveAndReload(owner, *track, error, {.version = result.GetRealState()});
        if (track == nullptr) {
            Trace("%s: %s\r\n", file.name, error);
            return Outcome::PassedOver;
        }
    }

    const std::unique_ptr<Flight> flight = track->TakeFlight();
    CDBTaskLink link(task);
    FlightUpdate update;
    update.mode = pass == ImportPass::Live ? FlightUpdateMode::Live : FlightUpdateMode::Real;
    update.pilotName = pilot.GetShortName();
    update.pilotNumber = text::Format("%04d", pilot.m_pilCompId);
    result.UpdateFromFlight(link, *verifyTask, *flight, update);
    Trace("%s\r\n", update.text);
    if (m_explorer != nullptr)
        m_explorer->FlightChanged(result.m_resPk, pass == ImportPass::Live);
    return Outcome::Imported;
}

// ---- Exports

namespace {

int CountFlown(Database& database, int taskKey)
{
    CDBResult results(&database);
    results.OpenForTask(taskKey);
    int flown = 0;
    for (; !results.IsEOF(); results.MoveNext())
        flown += results.HasFlown(false) ? 1 : 0;
    return flown;
}

// Calls visit with each flown pilot's final track that loads and is not empty.
void ForEachFlownTrack(Database& database, TrackStore& tracks, CDBTask& task, bool filter,
                       const std::function<void(const TrackOwner&, Flight&)>& visit)
{
    CDBResult results(&database);
    results.OpenForTask(task.m_tasPk);
    CDBPilot pilot(&database);
    for (; !results.IsEOF(); results.MoveNext()) {
        if (!results.HasFlown(false))
            continue;
        pilot.OpenOne(results.m_pilPk);
        if (pilot.IsEOF())
            continue;
        const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
        std::string error;
        const std::unique_ptr<IGCFile> track = tracks.LoadTrackFile(owner, error, {.minInterval = 1, .filter = filter});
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
    const TaskGridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    StartExportProgress(task.m_tasPk);
    // Only a task that can be verified has tracks worth exporting.
    if (task.MakeVerifyTask(false) == nullptr)
        return 0;
    const bool kml = format == ExportFormat::Kml;
    int written = 0;
    std::vector<std::string> failures;
    ForEachFlownTrack(m_database, m_tracks, task, kml, [&](const TrackOwner& owner, Flight& flight) {
        const bool done = kml ? m_tracks.WriteTrackKml(owner, flight) : m_tracks.WriteTrackIgc(owner, flight);
        if (done)
            m_progress.SetPos(1 + ++written);
        else
            failures.push_back(text::Format("%04d%s", owner.pilot->number, kml ? ".kml" : ".igc"));
    });
    ReportFailures(failures);
    return written;
}

std::string TaskTrackOps::FlightCsv(const Flight& flight)
{
    std::string lines;
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr && fix->GetNext() != nullptr;) {
        fix = fix->GetNext();
        double bearing = fix->AzimuthFrom() * 180.0 / std::numbers::pi;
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
        link.Validate(*verifyTask, flight, nullptr, nullptr, 0, Task::kComplete);
        table.AddFlight(flight, windowOpen, *verifyTask->GetFirst());
        const std::size_t failed = failures.size();
        WriteWholeFile(m_folder.GetTrackPath(owner.eventKey, owner.taskKey, owner.pilot->number, true, "csv") + ".csv",
                       std::string(kCsvHeader) + FlightCsv(flight), failures);
        if (failures.size() == failed)
            m_progress.SetPos(1 + ++written);
    });
    // The task name is reduced to a plain file name inside the event's folder.
    WriteWholeFile(m_folder.BuildPath(task.m_evtPk, 0, task.m_tasName + ".csv"), table.Text(), failures);
    ReportFailures(failures);
    return written;
}
