/*
 * Opens a result with its pilot and task, and runs the track commands on it. A ResultTrack carries
 * the open records, the grid scope and the track's owner, so a command needs nothing else to find
 * its files. Authorise, ImportTrack and ReplaceDownload each load a file, settle the questions for
 * the scorer first, and then give Store a save decision and a callback that writes the result's
 * row. Store runs both under the record lock and tells the explorer of a new version afterwards.
 * ExportKml stays outside that path: it reads a stored track and writes a separate file.
 */
#include "aerotally/publish/ResultTrack.h"

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/publish/TrackDay.h"
#include "aerotally/records/pilots/TrackClaim.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "verify/Flight.h"
#include "verify/Task.h"

// ---- The result, its pilot and task

ResultTrack::ResultTrack(Database& database) : m_result(&database), m_pilot(&database), m_task(&database) {}

std::unique_ptr<ResultTrack> ResultTrack::Open(Database& database, int resultKey)
{
    // The constructor is private, which std::make_unique cannot reach, so the object is made with
    // new and owned at once.
    std::unique_ptr<ResultTrack> track(new ResultTrack(database));
    track->m_result.OpenOne(resultKey);
    // The result's row supplies the keys of the pilot and the task, so it has to be present before
    // either is opened.
    if (track->m_result.IsEOF())
        return nullptr;
    track->m_pilot.OpenOne(track->m_result.m_pilPk);
    track->m_task.OpenOne(track->m_result.m_tasPk);
    if (track->m_pilot.IsEOF() || track->m_task.IsEOF())
        return nullptr;
    // The scope is a member, so the grid stays set for as long as this object lives, not just
    // during Open. It is declared after m_grid and therefore released before it. A task without a
    // grid leaves the scope empty.
    track->m_grid = track->m_task.SetLocalGrid();
    if (track->m_grid != nullptr)
        track->m_scope.emplace(track->m_grid);
    track->m_task.PrepareVerify(nullptr, nullptr, true);
    // The owner is made once, from the pilot and task as they stand here. Later loads and saves
    // all use this copy, so a change to the pilot's row does not reach it.
    track->m_owner = track->m_task.MakeTrackOwner(track->m_pilot.GetTrackPilot());
    return track;
}

std::unique_ptr<IGCFile> ResultTrack::LoadTrack(TrackStore& store, bool live) const
{
    // The store's error text stays here. Callers see only null and decide for themselves whether
    // to show a message.
    std::string error;
    return store.LoadTrackFile(m_owner, error, {.folder = live ? TrackFolder::Live : TrackFolder::Final});
}

// ---- Commands

ResultTrackCommands::ResultTrackCommands(Database& database, const CompetitionFolder& folder, TrackStore& tracks,
                                         std::string programVersion, ExplorerLink* explorer, CMutex& recordLock)
    : m_database(database), m_folder(folder), m_tracks(tracks), m_programVersion(std::move(programVersion)),
      m_explorer(explorer), m_recordLock(recordLock)
{
}

// Loads the downloaded track, marks it valid and stores it again through Store. The scorer is not
// asked about overwriting, because the save keeps the earlier track as a version.
bool ResultTrackCommands::Authorise(ResultTrack& track)
{
    const std::unique_ptr<IGCFile> file = track.LoadTrack(m_tracks, false);
    if (file == nullptr)
        return false;
    // The scorer vouches for the flight: stored with the program's security record, it verifies
    // as authentic from now on.
    file->m_GValid = true;
    // The empty callback leaves the result's fields as they are; only the track changes. It still
    // goes through Store, for the lock and the explorer's notice.
    return Store(track, *file, {.keepVersions = true, .version = track.Result().GetRealState()},
                 [](const StagedTrack&) {});
}

// The checks run from outright refusals (unreadable, empty, other day) to questions for the
// scorer, and nothing is stored until all have passed. A new check belongs before
// DecideSaveOverCommitted, so that the scorer is not asked about a file that is then refused.
ResultTrackCommands::Import ResultTrackCommands::ImportTrack(ResultTrack& track, const std::string& path)
{
    // The pilot's file is stored whole: only its validation cuts it to the task's window, which
    // the scorer may still correct.
    const std::unique_ptr<IGCFile> file = m_tracks.LoadTrackFromFile(track.Owner(), path, 0, false);
    if (file == nullptr) {
        ShowMessage(text::Format("Failed to load '%s'", path), PromptIcon::Warning);
        return Import::NotLoaded;
    }
    // Borrowed, not taken: the file must keep its flight, since the whole file is stored further
    // down.
    const Flight& flight = file->GetFlight();
    if (flight.IsEmpty()) {
        ShowMessage(text::Format("File '%s' did not contain any valid trackpoints", path), PromptIcon::Warning);
        return Import::NoFixes;
    }
    const TrackDay day(track.Task().GetDateTime(), track.Owner().localOffset);
    if (const std::optional<std::string> dates = day.OtherDayDates(*file)) {
        ShowMessage(
            text::Format("None of the fixes of '%s' %s.\r\n\r\nThe file's fixes are of %s.", path, day.Rule(), *dates),
            PromptIcon::Warning);
        return Import::OtherDay;
    }
    if (!ConfirmPilot(track, *file, path))
        return Import::Declined;
    // Kept as "_DUP" when the scorer keeps the stored track: the result stays as it was. Scored
    // from now on, as Import Tracks scores the files it takes.
    const TrackSave save = DecideSaveOverCommitted(m_database, &m_recordLock, m_tracks, track.Owner(),
                                                   {.version = track.Result().GetRealState()});
    // Set from inside the callback because Store reports only whether the track was stored. Stored
    // but not verified is a result of its own: the import counts as Stored and a warning follows.
    bool verified = false;
    const bool stored = Store(track, *file, save, [&](const StagedTrack& staged) {
        // The landing out is written first and the verification after it. The other way round,
        // MarkLandedOut would overwrite the type and stamp that the verification had just written.
        MarkLandedOut(track, false);
        verified = VerifyStored(track, staged.staged);
    });
    // Store gives one false for a kept track, a renumbered pilot and a failed write, so Declined
    // covers all three here.
    if (!stored)
        return Import::Declined;
    if (!verified)
        ShowMessage(text::Format(kStoredUnverified, path), PromptIcon::Warning);
    return Import::Stored;
}

// Runs inside Store's write callback, so it reads the staged file by the path it is given instead
// of asking for the pilot's stored track.
bool ResultTrackCommands::VerifyStored(ResultTrack& track, const std::string& stagedPath)
{
    CDBTask& task = track.Task();
    task.PrepareVerify(nullptr, nullptr, true);
    // The task's distances are stored as every verification of its flights stores them.
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    if (verifyTask == nullptr)
        return false;
    // The last argument is true here and false in ImportTrack: this reading is cut to the task's
    // window, while the file that is stored stays whole.
    const std::unique_ptr<IGCFile> stored = m_tracks.LoadTrackFromFile(track.Owner(), stagedPath, 0, true);
    if (stored == nullptr)
        return false;
    const std::unique_ptr<Flight> flight = stored->TakeFlight();
    CDBPilot& pilot = track.Pilot();
    CDBTaskLink link(task);
    FlightUpdate update;
    update.recordLock = &m_recordLock;
    update.pilotName = pilot.GetShortName();
    update.pilotNumber = pilot.GetCompIdText();
    track.Result().UpdateFromFlight(link, *verifyTask, *flight, update);
    return true;
}

// Looks for another registered pilot by the name and the competition number in the file's header.
// Without such a claim no question is asked.
bool ResultTrackCommands::ConfirmPilot(ResultTrack& track, const IGCFile& file, const std::string& path)
{
    // The scorer is here: a number a renumber left in a header costs a question at most.
    const std::optional<TrackClaim> claim =
        TrackClaim::Find(m_database, track.Pilot().m_pilPk, {file.m_Pilot, file.m_CompetitionId});
    if (!claim)
        return true;
    const std::string pilot = track.Pilot().GetShortName();
    // Only an explicit Yes lets the import go on, and No is the default button. Any other answer
    // makes ImportTrack return Declined before anything is stored.
    return ShowMessage(text::Format("The file '%s' names %s, which is the registered pilot %s.\r\n\r\nDo you wish "
                                    "to store it as the track of %s all the same?",
                                    path, claim->evidence, claim->pilotName, pilot),
                       PromptIcon::Warning, PromptButtons::YesNoDefaultNo) == PromptAnswer::Yes;
}

// Loads the live track and stores it in the place of the downloaded one. Unlike an import, it does
// not verify the track: the callback only marks the result.
bool ResultTrackCommands::ReplaceDownload(ResultTrack& track)
{
    const std::unique_ptr<IGCFile> file = track.LoadTrack(m_tracks, true);
    if (file == nullptr)
        return false;
    // Both questions come before the lock: whether to replace the stored track, then, when it
    // is replaced, whether the pilot has returned.
    const TrackSave save = DecideSaveOverCommitted(m_database, &m_recordLock, m_tracks, track.Owner(),
                                                   {.version = track.Result().GetRealState()});
    // With no track stored there is nothing to keep, so the live track becomes the pilot's track
    // whatever the policy says.
    const bool replacing = save.policy == OverwritePolicy::Overwrite || !m_tracks.HasTrack(track.Owner());
    // The order of the conditions matters: the question appears only when the track will be
    // replaced and the result is still kNYP. In other cases notReturned is false without asking.
    const bool notReturned =
        replacing && track.Result().m_resRealType == kNYP &&
        ShowMessage(text::Format("Do you want to mark %s as returned to base?", track.Pilot().GetShortName()),
                    PromptIcon::Warning, PromptButtons::YesNo) == PromptAnswer::No;
    return Store(track, *file, save, [&](const StagedTrack&) { MarkLandedOut(track, notReturned); });
}

std::string ResultTrackCommands::KmlFileName(const ResultTrack& track, bool live) const
{
    // An owner without a pilot gets number 0. Number 42 gives "0042l.kml" for the live track and
    // "0042f.kml" for the downloaded one; no pilot gives "0000f.kml".
    const int number = track.Owner().pilot ? track.Owner().pilot->number : 0;
    return text::Format("%s/%04d%c.kml", m_folder.Path(), number, live ? 'l' : 'f');
}

bool ResultTrackCommands::ExportKml(const ResultTrack& track, bool live, const std::string& path)
{
    const std::unique_ptr<IGCFile> file = track.LoadTrack(m_tracks, live);
    // A file that did not load gives a null flight, so the test below covers a failed load, a
    // missing flight and a failed write with one message.
    const std::unique_ptr<Flight> flight = file != nullptr ? file->TakeFlight() : nullptr;
    if (flight == nullptr || !WriteKml(track.Owner(), *flight, path)) {
        ShowMessage(ResultTrack::kCouldNotLoad, PromptIcon::Error);
        return false;
    }
    return true;
}

bool ResultTrackCommands::Store(ResultTrack& track, IGCFile& file, const TrackSave& save,
                                const std::function<void(const StagedTrack&)>& write)
{
    const CDBResult& result = track.Result();
    // Shared with the local store, so that after a save it may stand on the version row just
    // added; the end of this method reads the new key from it.
    CDQVersion versions(&m_database);
    TrackStore store(m_folder, m_programVersion, &versions);
    // Filled by the store callback and read by the write callback, so storing has to come first.
    StagedTrack staged;
    // Starts as NotStored so that a FileException, once shown, falls through to the false return
    // below.
    TrackWithRowOutcome outcome = TrackWithRowOutcome::NotStored;
    try {
        outcome = StoreTrackWithRow(result, &m_recordLock,
                                    {.store =
                                         [&] {
                                             std::string message;
                                             return store.SaveTrack(track.Owner(), file, message, save, &staged);
                                         },
                                     .write = [&] { write(staged); },
                                     .staged = &staged,
                                     .pilotNumber = track.Pilot().m_pilCompId,
                                     .place = store.PlaceOf(track.Owner()),
                                     .folder = &m_folder});
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
    }
    if (outcome == TrackWithRowOutcome::Renumbered)
        ShowMessage(text::Format(kRenumberedMeanwhile, track.Pilot().GetShortName()), PromptIcon::Warning);
    if (outcome != TrackWithRowOutcome::Written)
        return false;
    // The explorer hears of a version only after track and row are both written, and only when the
    // save left a version row open.
    if (m_explorer != nullptr && versions.IsOpen() && !versions.IsEOF())
        m_explorer->VersionAdded(versions.m_verPk, result.m_tasPk, result.m_resPk);
    return true;
}

bool ResultTrackCommands::WriteKml(const TrackOwner& owner, Flight& flight, const std::string& path) const
{
    // Wraps the flight in a file bound to the target path. The header is filled from the owner
    // before writing, so that it is there when the KML is written.
    IGCFile file(path, flight);
    m_tracks.SetIgcHeader(file, owner);
    return file.WriteKml();
}

void ResultTrackCommands::MarkLandedOut(ResultTrack& track, bool notReturned)
{
    namespace F = ResultFlag;
    // Set by the scorer, not by a verification: it belongs to the task as it stands now, so a
    // later change refuses it until a verification reaches it.
    const std::string stamp = track.Task().DefinitionStamp();
    CDBResult& result = track.Result();
    // The fields are assigned between Edit and Update so that they reach the row as one change.
    // The type is the scorer's decision on the track, so the flag for a type entered by hand is
    // cleared with it.
    result.Edit();
    result.m_resRealType = kLO;
    result.m_resVerified = stamp;
    result.m_resFlags &= ~F::kManualType;
    if (notReturned)
        result.m_resFlags |= F::kNotReturned;
    result.Update();
}
