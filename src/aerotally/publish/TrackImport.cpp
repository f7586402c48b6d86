#include "aerotally/publish/TrackImport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>
#include <map>

#include "aerotally/db/Database.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/PassedOverList.h"
#include "aerotally/publish/ResultJob.h"
#include "aerotally/publish/TrackDay.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/pilots/TrackClaim.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "geodesy/FormatException.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace fs = std::filesystem;

namespace {

using ImportPass = TrackImport::ImportPass;
using PassedOver = TrackImport::PassedOver;
using TrackFile = TrackImport::TrackFile;

constexpr std::string_view kTrackExtensions[] = {".trk", ".flt", ".igc", ".kml"};
constexpr ImportPass kPasses[] = {ImportPass::Live, ImportPass::Final, ImportPass::Transfer};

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
Fit Lookup(int taskKey, const TrackFile& file, ImportPass pass, CDBPilot& pilot, CDBResult& result)
{
    pilot.OpenByCompId(file.number);
    if (pilot.IsEOF())
        return Fit::PassedOver;
    result.OpenForTaskPilot(taskKey, pilot.m_pilPk);
    return FitOf(result, pass);
}

// Whether the pilot and the result a file was looked up for are still in the competition.
bool StillThere(Database& database, int pilotKey, int resultKey)
{
    return CDBPilot(&database).ExistsPk(pilotKey) && CDBResult(&database).ExistsPk(resultKey);
}

// A pass's files by pilot, in the pilots' order: one worker tries each pilot's files in turn.
// regularOnly: only the files that can be read.
std::vector<std::vector<TrackFile>> ByPilot(const std::vector<TrackFile>& files, bool regularOnly = false)
{
    std::map<int, std::vector<TrackFile>> pilots;
    for (const TrackFile& file : files)
        if (file.regular || !regularOnly)
            pilots[file.number].push_back(file);
    std::vector<std::vector<TrackFile>> groups;
    for (auto& [number, pilotFiles] : pilots)
        groups.push_back(std::move(pilotFiles));
    return groups;
}

// The question before a pass, naming the folder whose files it reads.
std::string ConfirmationText(ImportPass pass, const TrackImport::PassCount& count, const std::string& folder)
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

bool CarriesFixes(std::string_view extension)
{
    return extension == ".igc" || extension == ".kml";
}

// The file as found: an IGC or KML track through the track reader (cut to the task's window
// when filtered), a flight-result or older track file through its own reader; null, with the
// reader's reason in error where it gave one, when it does not read.
std::unique_ptr<IGCFile> ReadTrackFile(TrackStore& tracks, const TrackOwner& owner, const std::string& path,
                                       std::string_view extension, bool filter, std::string& error)
{
    if (CarriesFixes(extension))
        return tracks.LoadTrackFromFile(owner, path, 0, filter, &error);
    auto file = std::make_unique<IGCFile>(path);
    tracks.SetIgcHeader(*file, owner);
    try {
        const bool read = extension == ".flt" ? file->ReadFltFile(path, TrackStore::FlightResultZone(owner))
                                              : file->ReadTrkFile(path, owner.defaultZone);
        if (read)
            return file;
    } catch (const FileException& e) {
        error = e.Message();
    } catch (const FormatException& e) {
        error = e.what();
    }
    return nullptr;
}

// Whether an IGC or KML file holds no fix at all: it is no flight. read: the file as read, whole
// or cut to the task's window (filtered), where a flight of the day may have none.
bool HoldsNoFix(TrackStore& tracks, const TrackOwner& owner, const std::string& path, const TrackFile& file,
                const IGCFile& read, bool filtered)
{
    if (!CarriesFixes(file.extension) || !read.GetFlight().IsEmpty())
        return false;
    if (!filtered)
        return true;
    const std::unique_ptr<IGCFile> whole = tracks.LoadTrackFromFile(owner, path, 0, false);
    return whole == nullptr || whole->GetFlight().IsEmpty();
}

// The dates of the file's fixes when it carries dates and none of its fixes is of the task's
// day; none otherwise. read: the file as read, whole or cut to the task's window (filtered).
std::optional<std::string> OtherDayDates(TrackStore& tracks, const TrackOwner& owner, const std::string& path,
                                         const TrackFile& file, const IGCFile* read, bool filtered, const TrackDay& day)
{
    // Only IGC and KML fixes carry their date: an older track's times count from the window.
    if (!CarriesFixes(file.extension))
        return std::nullopt;
    std::unique_ptr<IGCFile> whole;
    if (filtered) {
        // The cut file's fixes are the whole file's: one of the task answers for both. Else the
        // whole file is judged, as Import Track judges it: the cut kept a fix marked by an event
        // whatever its day, or none.
        if (read != nullptr && day.IsOfTheTask(*read))
            return std::nullopt;
        whole = tracks.LoadTrackFromFile(owner, path, 0, false);
        read = whole.get();
    }
    return read != nullptr ? day.OtherDayDates(*read) : std::nullopt;
}

// Whether the file is named as the pilot's stored track file but for case ("0017.IGC").
bool NamedAsStoredButForCase(const TrackFile& file, const std::string& storedPath)
{
    const std::string stored = fs::path(storedPath).filename().string();
    return stored != file.name && text::EqualsNoCase(stored, file.name);
}

// Such a file takes the stored file's name, where every later reading of the track looks for
// it; unless the name is taken, when it is read where it is. Always true: the file was read.
// putBack learns how to undo the rename. The rename need not wait for the row's commit: a kill
// between leaves the file under the name the next import reads it by.
bool TakeStoredName(const std::string& folder, const TrackFile& file, const std::string& storedPath,
                    std::function<void()>& putBack)
{
    const std::string found = (fs::path(folder) / file.name).string();
    if (const std::error_code error = MoveNoReplace(found, storedPath))
        Trace("%s: not renamed: %s\r\n", file.name, error.message());
    else
        putBack = [found, storedPath] { MoveNoReplace(storedPath, found); };
    return true;
}

}  // namespace

struct TrackImport::Shared {
    Shared(Database& database, DocLocks& locks, const CompetitionFolder& folder, TrackStore& tracks,
           ExplorerLink* explorer, int taskKey)
        : database(database), locks(locks), folder(folder), tracks(tracks), explorer(explorer), taskKey(taskKey)
    {
    }

    Database& database;
    DocLocks& locks;
    const CompetitionFolder& folder;
    TrackStore& tracks;
    ExplorerLink* explorer;
    const int taskKey;
    JobAirspace airspace;
    // The task's definition stamp, taken once a pass as it stores the task's distances.
    std::string definitionStamp;

    // The tally of every pass: "trk/0017.igc" and what more the reason needs ("trk/0017.igc:
    // fixes of 14/09/2019").
    std::atomic<int> imported = 0;
    PassedOverList<PassedOver> passedOver;
};

// One pass's job: each worker imports the files of its pilots.
class TrackImport::PassWork : public JobWork {
public:
    PassWork(Shared& shared, ImportPass pass, std::string folder, std::vector<std::vector<TrackFile>> pilots)
        : m_shared(shared), m_pass(pass), m_folder(std::move(folder)), m_pilots(std::move(pilots))
    {
    }

    void RunWorker(ResultJob& job, WorkerSlot /*slot*/) override
    {
        // Each worker verifies with a task record of its own, on the task's grid.
        CDBTask record(&m_shared.database);
        record.OpenOne(m_shared.taskKey);
        if (record.IsEOF())
            return;
        const TaskGridScope grid(record.SetLocalGrid());
        record.ShareAirspace(&m_shared.airspace);
        record.HoldDefinitionStamp(m_shared.definitionStamp);
        TrackClaimCheck claims(m_shared.database);
        // Whichever worker is free takes the next pilot: one track may take ten times as long as
        // another.
        for (std::size_t number = m_nextPilot++; number < m_pilots.size(); number = m_nextPilot++) {
            // A stop ends the work between pilots, never within a file.
            if (job.StopRequested())
                return;
            // Each file is looked at afresh: an earlier file of the pilot may have given the
            // result its flight.
            for (const TrackFile& file : m_pilots[number]) {
                if (ImportFile(record, claims, file))
                    ++m_shared.imported;
                job.Step();
            }
        }
    }

private:
    // "trk/0017.igc".
    std::string PassFileName(const TrackFile& file) const
    {
        return text::Format("%s/%s", CompetitionFolder::GetTrackFolder(FolderOf(m_pass)), file.name);
    }

    // Whether the file became the pilot's result.
    bool ImportFile(CDBTask& task, TrackClaimCheck& claims, const TrackFile& file)
    {
        Database& database = m_shared.database;
        CDBPilot pilot(&database);
        CDBResult result(&database);
        if (Lookup(m_shared.taskKey, file, m_pass, pilot, result) != Fit::Qualifying) {
            // Files of no pilot left before the first pass: this one's pilot went since.
            if (pilot.IsEOF())
                m_shared.passedOver.Add(PassedOver::Gone, PassFileName(file));
            return false;
        }
        // A link could lead out of the task's folder; a FIFO or a device is no track.
        if (!file.regular) {
            m_shared.passedOver.Add(PassedOver::NotAFile, PassFileName(file));
            return false;
        }
        Trace("Importing: %s\r\n", file.name);
        task.PrepareVerify(nullptr, nullptr, false);
        const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(false);
        if (verifyTask == nullptr)
            return false;
        const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
        // A transferred live track, and a KML track in any pass, becomes the pilot's stored
        // track, whole; what is verified is the stored track cut to the task's window. One that
        // cannot be stored is not verified into the final result either.
        const bool stored = m_pass == ImportPass::Transfer || file.extension == ".kml";
        const std::string found = m_folder + "/" + file.name;
        std::string readError;
        std::unique_ptr<IGCFile> track =
            ReadTrackFile(m_shared.tracks, owner, found, file.extension, !stored, readError);
        const TrackDay day(task.GetDateTime(), owner.localOffset);
        if (const auto dates = OtherDayDates(m_shared.tracks, owner, found, file, track.get(), !stored, day)) {
            // Never anybody's flight: it leaves the folder, where the next import would find it.
            track.reset();
            const bool trashed = !m_shared.folder
                                      .MoveToTrash(task.m_evtPk, m_shared.taskKey,
                                                   CompetitionFolder::GetTrackFolder(FolderOf(m_pass)), file.name)
                                      .empty();
            m_shared.passedOver.Add(PassedOver::OtherDay, text::Format("%s: fixes of %s%s", PassFileName(file), *dates,
                                                                       trashed ? "" : kNotTrashed));
            return false;
        }
        if (track == nullptr) {
            m_shared.passedOver.Add(PassedOver::NotRead,
                                    PassFileName(file) + ": " + (readError.empty() ? "it does not open" : readError));
            return false;
        }
        if (HoldsNoFix(m_shared.tracks, owner, found, file, *track, !stored)) {
            m_shared.passedOver.Add(PassedOver::NoFix, PassFileName(file));
            return false;
        }
        // A track this system stored names its pilot: one stored for another pilot (left under
        // a number since given to someone else) is his, never this pilot's. An instrument's
        // header may name its owner, who lent it: the scorer decides that case with Import Track.
        if (const std::optional<TrackClaim> claim =
                track->IsOwnFile() ? claims.Find(pilot.m_pilPk, {track->m_Pilot, track->m_CompetitionId, true})
                                   : std::nullopt;
            claim && StillThere(database, pilot.m_pilPk, result.m_resPk)) {
            m_shared.passedOver.Add(PassedOver::OtherPilot,
                                    text::Format("%s: %s, %s", PassFileName(file), claim->evidence, claim->pilotName));
            return false;
        }
        // Another hand (a download, Import Track on the pilot, the scorer's entry) may have given
        // the result a flight since the lookup: the import writes only into a result still empty.
        const auto fits = [pass = m_pass](const CDBResult& row) { return FitOf(row, pass) == Fit::Qualifying; };
        CDBTaskLink link(task);
        FlightUpdate update;
        update.mode = m_pass == ImportPass::Live ? FlightUpdateMode::Live : FlightUpdateMode::Real;
        update.recordLock = &m_shared.locks.record;
        update.scoringLock = &m_shared.locks.scoring;
        update.pilotName = pilot.GetShortName();
        update.pilotNumber = text::Format("%04d", pilot.m_pilCompId);
        update.writeIf = fits;
        const auto write = [&] {
            const std::unique_ptr<Flight> flight = track->TakeFlight();
            result.UpdateFromFlight(link, *verifyTask, *flight, update);
        };
        const std::string storedPath = m_shared.tracks.TrackPath(owner, m_pass == ImportPass::Live) + file.extension;
        TrackWithRowOutcome outcome = TrackWithRowOutcome::Written;
        std::string notStored;
        StagedTrack staged;
        std::function<void()> putBack = [] {};
        try {
            // What the pilot's stored track becomes changes only with his row, read again under
            // the lock: never for a result another hand has given a flight since the lookup, nor
            // under a number he no longer has.
            if (stored) {
                const TrackSave save = DecideSaveOverCommitted(database, &m_shared.locks.record, m_shared.tracks, owner,
                                                               {.version = result.GetRealState()});
                outcome = StoreTrackWithRow(result, &m_shared.locks.record,
                                            {.rowFits = fits,
                                             .store =
                                                 [&] {
                                                     track = m_shared.tracks.SaveAndReload(owner, *track, notStored,
                                                                                           save, staged);
                                                     return track != nullptr;
                                                 },
                                             .write = write,
                                             .staged = &staged,
                                             .pilotNumber = file.number,
                                             .place = m_shared.tracks.PlaceOf(owner),
                                             .folder = &m_shared.folder});
            } else if (NamedAsStoredButForCase(file, storedPath)) {
                outcome =
                    StoreTrackWithRow(result, &m_shared.locks.record,
                                      {.rowFits = fits,
                                       .store = [&] { return TakeStoredName(m_folder, file, storedPath, putBack); },
                                       .write = write,
                                       .undo = [&] { putBack(); },
                                       .pilotNumber = file.number,
                                       .folder = &m_shared.folder});
            } else {
                write();
            }
        } catch (const FileException& e) {
            m_shared.passedOver.Add(PassedOver::NotStored, PassFileName(file) + ": " + e.Message());
            return false;
        } catch (const DBException&) {
            // Deleted since the file was looked up: the file is passed over, the pass goes on.
            if (StillThere(database, pilot.m_pilPk, result.m_resPk))
                throw;
            m_shared.passedOver.Add(PassedOver::Gone, PassFileName(file));
            return false;
        }
        if (outcome == TrackWithRowOutcome::NotStored) {
            m_shared.passedOver.Add(PassedOver::NotStored, PassFileName(file) + ": " + notStored);
            return false;
        }
        if (outcome == TrackWithRowOutcome::Renumbered) {
            m_shared.passedOver.Add(PassedOver::Renumbered, PassFileName(file));
            return false;
        }
        if (outcome == TrackWithRowOutcome::RowChanged || update.passedOver) {
            const bool gone = !StillThere(database, pilot.m_pilPk, result.m_resPk);
            m_shared.passedOver.Add(gone ? PassedOver::Gone : PassedOver::Changed, PassFileName(file));
            return false;
        }
        Trace("%s\r\n", update.text);
        if (m_shared.explorer != nullptr)
            m_shared.explorer->FlightChanged(result.m_resPk, m_pass == ImportPass::Live);
        return true;
    }

    Shared& m_shared;
    const ImportPass m_pass;
    const std::string m_folder;
    const std::vector<std::vector<TrackFile>> m_pilots;
    std::atomic<std::size_t> m_nextPilot = 0;
};

TrackImport::TrackImport(DocJobs::Lease lease, Database& database, DocLocks& locks, const CompetitionFolder& folder,
                         TrackStore& tracks, ExplorerLink* explorer, int taskKey, int workers)
    : m_lease(std::move(lease)), m_shared(std::make_unique<Shared>(database, locks, folder, tracks, explorer, taskKey)),
      m_workers(workers)
{
}

TrackImport::~TrackImport() = default;

std::optional<TrackImport::TrackFile> TrackImport::ParseTrackName(std::string_view name)
{
    constexpr std::size_t kExtension = 4;
    if (name.size() <= kExtension)
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - kExtension);
    const std::string extension = text::ToLower(name.substr(stem.size()));
    if (std::find(std::begin(kTrackExtensions), std::end(kTrackExtensions), extension) == std::end(kTrackExtensions))
        return std::nullopt;
    if (!std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    if (error != std::errc() || end != stem.data() + stem.size())
        return std::nullopt;
    return TrackFile{std::string(name), number, extension};
}

std::vector<TrackImport::TrackFile> TrackImport::FindTrackFiles(const std::string& folder)
{
    std::vector<TrackFile> files;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::optional<TrackFile> file = ParseTrackName(entry->path().filename().string());
        if (!file)
            continue;
        // A link could lead out of the task's folder. The entry's own type: a link is not followed.
        std::error_code typeError;
        file->regular = fs::is_regular_file(entry->symlink_status(typeError));
        files.push_back(std::move(*file));
    }
    std::sort(files.begin(), files.end(), [](const TrackFile& a, const TrackFile& b) {
        const std::string lowerA = text::ToLower(a.name);
        const std::string lowerB = text::ToLower(b.name);
        // Lower case sorts after capitals byte by byte: of two names alike but for case, the
        // greater comes first.
        return lowerA != lowerB ? lowerA < lowerB : a.name > b.name;
    });
    return files;
}

std::string TrackImport::PassFolder(ImportPass pass) const
{
    CDBTask task(&m_shared->database);
    task.OpenOne(m_shared->taskKey);
    return m_shared->folder.GetTrackPath(task.m_evtPk, m_shared->taskKey, std::nullopt, false,
                                         CompetitionFolder::GetTrackFolder(FolderOf(pass)));
}

TrackImport::PassCount TrackImport::CountPass(ImportPass pass) const
{
    PassCount count;
    const ReadTransaction snapshot(m_shared->database);
    CDBPilot pilot(&m_shared->database);
    CDBResult result(&m_shared->database);
    for (const std::vector<TrackFile>& files : ByPilot(FindTrackFiles(PassFolder(pass)), true)) {
        switch (Lookup(m_shared->taskKey, files.front(), pass, pilot, result)) {
        case Fit::Qualifying: ++count.qualifying; break;
        case Fit::Anomaly: ++count.anomalies; break;
        case Fit::PassedOver: break;
        }
    }
    return count;
}

bool TrackImport::Start(ResultJob& job)
{
    // The confirmations and the report run the window's loop: no close releases the import.
    const DocJobs::SetUp settingUp(m_lease);
    m_nextPass = 0;
    // Tracks whose rows were committed take their place (one that cannot refuses its pilot's
    // store); a renumber left midway holds files under neither number: they take their pilot's first.
    SayStagedTracksSettled(SettleCommittedStagedTracks(m_shared->database, m_shared->folder).said);
    SayTrackMovesFinished(SettleTrackMovesBefore(m_shared->database, m_shared->folder, kNoTrackImported));
    TrashFilesOfNoPilot();
    return StartNextPass(job);
}

void TrackImport::TrashFilesOfNoPilot()
{
    // The files of no pilot, found in one snapshot; then put away.
    struct NoPilotFile {
        std::string_view subfolder;
        std::string name;
    };
    std::vector<NoPilotFile> found;
    int eventKey = 0;
    {
        const ReadTransaction snapshot(m_shared->database);
        CDBTask task(&m_shared->database);
        task.OpenOne(m_shared->taskKey);
        eventKey = task.m_evtPk;
        CDBPilot pilot(&m_shared->database);
        for (const ImportPass pass : {ImportPass::Live, ImportPass::Final})
            for (TrackFile& file : FindTrackFiles(PassFolder(pass))) {
                pilot.OpenByCompId(file.number);
                if (pilot.IsEOF())
                    found.push_back({CompetitionFolder::GetTrackFolder(FolderOf(pass)), std::move(file.name)});
            }
    }
    for (const auto& [subfolder, name] : found) {
        const bool trashed = !m_shared->folder.MoveToTrash(eventKey, m_shared->taskKey, subfolder, name).empty();
        m_shared->passedOver.Add(PassedOver::NoPilot,
                                 text::Format("%s/%s%s", subfolder, name, trashed ? "" : kNotTrashed));
    }
}

bool TrackImport::PassEnded(ResultJob& job, bool failed)
{
    const DocJobs::SetUp settingUp(m_lease);
    if (failed || job.StopRequested()) {
        ShowReport(true);
        return false;
    }
    return StartNextPass(job);
}

bool TrackImport::PassesLeft() const
{
    return std::any_of(std::begin(kPasses) + m_nextPass, std::end(kPasses),
                       [this](ImportPass pass) { return CountPass(pass).qualifying > 0; });
}

bool TrackImport::StartNextPass(ResultJob& job)
{
    while (m_nextPass < static_cast<int>(std::size(kPasses))) {
        const ImportPass pass = kPasses[m_nextPass++];
        const PassCount count = CountPass(pass);
        if (count.qualifying == 0)
            continue;
        const std::string folder = PassFolder(pass);
        if (ShowMessage(ConfirmationText(pass, count, folder), PromptIcon::Warning, PromptButtons::OkCancel) !=
            PromptAnswer::Ok)
            continue;
        m_shared->definitionStamp = StoreTaskDistances();
        std::vector<TrackFile> files = FindTrackFiles(folder);
        const int steps = static_cast<int>(files.size());
        if (job.Start(steps, m_workers, std::make_unique<PassWork>(*m_shared, pass, folder, ByPilot(files))))
            return true;
    }
    ShowReport(false);
    return false;
}

std::string TrackImport::StoreTaskDistances() const
{
    CDBTask task(&m_shared->database);
    task.OpenOne(m_shared->taskKey);
    if (task.IsEOF() || task.SetLocalGrid() == nullptr)
        return {};
    task.PrepareVerify(nullptr, nullptr, true);
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    return verifyTask != nullptr ? verifyTask->m_DefinitionStamp : std::string();
}

void TrackImport::ShowReport(bool stopped) const
{
    const int imported = m_shared->imported;
    const std::vector<PassedOver> reasons = m_shared->passedOver.Reasons();
    // Files of no pilot are put away before the passes: they say nothing of what a pass found.
    const bool passedOverInAPass =
        std::any_of(reasons.begin(), reasons.end(), [](PassedOver why) { return why != PassedOver::NoPilot; });
    std::string report;
    if (stopped)
        report = text::Format(kStoppedImport, imported);
    else if (imported > 0)
        report = text::Format(kImportedTracks, imported);
    else if (!passedOverInAPass)
        // Nothing found is no success: the scorer learns where the files were looked for.
        report = std::string(kNoTrackImported) + "\r\n\r\n" +
                 text::Format(kWhereLooked, PassFolder(ImportPass::Live), PassFolder(ImportPass::Final));
    else
        report = kNoTrackImported;
    if (!reasons.empty()) {
        CDBTask task(&m_shared->database);
        task.OpenOne(m_shared->taskKey);
        const TrackDay day(task.GetDateTime(), task.GetLocalOffset());
        report += "\r\n\r\n" + m_shared->passedOver.Text([&day](PassedOver why) -> std::string {
            switch (why) {
            case PassedOver::OtherDay: return text::Format(kOtherDayFiles, day.Rule());
            case PassedOver::Gone: return kGoneFiles;
            case PassedOver::Changed: return kChangedFiles;
            case PassedOver::Renumbered: return kRenumberedFiles;
            case PassedOver::NotStored: return kNotStoredFiles;
            case PassedOver::NoPilot: return kNoPilotFiles;
            case PassedOver::NotAFile: return kNotAFileFiles;
            case PassedOver::NotRead: return kNotReadFiles;
            case PassedOver::NoFix: return kNoFixFiles;
            case PassedOver::OtherPilot: return kOtherPilotFiles;
            }
            return {};
        });
    }
    const bool clean = imported > 0 && !stopped && reasons.empty();
    ShowMessage(report, clean ? PromptIcon::Information : PromptIcon::Warning);
}
