/*
 * Keeps the rows and files of a result's earlier tracks in step. CDBVersion finds and adds rows in
 * the plain table by result, number and original flag. CDQVersion reads a query with further keys,
 * builds file paths from them, and writes through short-lived objects on the tables. Adding a row
 * does not touch files: AddOriginal or AddVersion leaves the set on the row, and
 * MoveTrackToVersion can then move the track to it. The file operations take keys and paths from
 * the current record, so a row must be open first; moves and deletions run through ChangeTogether
 * before the optional explorer is told.
 */
#include "aerotally/records/results/CDBVersion.h"

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/ProgramVersion.h"
#include "file/FileSteps.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"

namespace {

constexpr std::string_view kTrackExtension = ".igc";

}  // namespace

// ---- CDBVersion

CDBVersion::CDBVersion(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBVersion::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("verPk", m_verPk);
    fx.Field("resPk", m_resPk);
    fx.Field("verType", m_verType);
    fx.Field("verFlags", m_verFlags);
    fx.Field("verNumber", m_verNumber);
    fx.Field("verOriginal", m_verOriginal);
}

void CDBVersion::InitFields()
{
    m_verPk = m_resPk = m_verType = m_verFlags = m_verNumber = 0;
    m_verOriginal = false;
}

std::string CDBVersion::NameOf(int number, bool original)
{
    // Number 0 is valid only for an original: (0, true) gives "Original", (0, false) the invalid
    // name. Above 0 both flags are valid, so (3, false) gives "Version 3" and (3, true) "Orig of
    // Ver 3".
    if (number == 0)
        return original ? "Original" : std::string(kInvalidName);
    return original ? text::Format("Orig of Ver %d", number) : text::Format("Version %d", number);
}

void CDBVersion::OpenForResult(int resultKey)
{
    SetFilter("resPk=?", {resultKey});
    Open();
}

void CDBVersion::OpenOriginal(int resultKey, int number)
{
    SetFilter("resPk=? and verNumber=? and verOriginal", {resultKey, number});
    Open();
}

void CDBVersion::OpenVersions(int resultKey)
{
    // Leaving out originals matters to AddNextVersionFor, which takes the highest number in this
    // selection as its base.
    SetFilter("resPk=? and verNumber>0 and not verOriginal", {resultKey});
    Open();
}

bool CDBVersion::HasAny(int resultKey)
{
    // The probe reopens this very set and closes it again, so a row it stood on is no longer open
    // afterwards. HasOriginal and HasVersions do the same.
    OpenForResult(resultKey);
    const bool found = !IsEOF();
    Close();
    return found;
}

bool CDBVersion::HasOriginal(int resultKey)
{
    OpenOriginal(resultKey, 0);
    const bool found = !IsEOF();
    Close();
    return found;
}

bool CDBVersion::HasVersions(int resultKey)
{
    OpenVersions(resultKey);
    const bool found = !IsEOF();
    Close();
    return found;
}

void CDBVersion::SetFields(int resultKey, int number, bool original, ResultState state)
{
    m_resPk = resultKey;
    m_verNumber = number;
    m_verOriginal = original;
    m_verType = state.type;
    m_verFlags = state.flags;
}

int CDBVersion::ResultKey(int taskKey, int pilotKey)
{
    CDBResult result(GetDatabase());
    result.OpenForTaskPilot(taskKey, pilotKey);
    // Both callers ask for the key before they begin their transaction, so a pilot without a
    // result ends the call with no row touched.
    if (result.IsEOF())
        throw DBException(text::Format("Pilot %d has no result in task %d.", pilotKey, taskKey));
    return result.m_resPk;
}

bool CDBVersion::AddOriginalFor(int taskKey, int pilotKey, ResultState state)
{
    const int resultKey = ResultKey(taskKey, pilotKey);
    // The look-up and the insert share one transaction. The early return leaves it uncommitted,
    // which loses nothing because no row has been written by then.
    Transaction transaction(*GetDatabase());
    OpenOriginal(resultKey, 0);
    // On this return the set still stands on the original found, so the caller can read its
    // m_verPk even though nothing was added.
    if (!IsEOF())
        return false;
    AddNewRecord();
    SetFields(resultKey, 0, true, state);
    Update();
    transaction.Commit();
    OpenOne(GetLastNewPk());
    return true;
}

int CDBVersion::AddNextVersionFor(int taskKey, int pilotKey, ResultState state)
{
    const int resultKey = ResultKey(taskKey, pilotKey);
    Transaction transaction(*GetDatabase());
    // Sorting downwards puts the highest number in the first row, the only one read below.
    SetSort("verNumber desc");
    OpenVersions(resultKey);
    // With versions 1 and 3 present the new one is 4, and with none it is 1. If 3 was the highest
    // and has been deleted, 3 is given out again.
    const int number = IsEOF() ? 1 : m_verNumber + 1;
    AddNewRecord();
    SetFields(resultKey, number, false, state);
    Update();
    transaction.Commit();
    // The sort order belongs to the set and would otherwise carry over to later opens.
    SetSort({});
    OpenOne(GetLastNewPk());
    return number;
}

int CDBVersion::GetFlightFlags(const Flight& flight) const
{
    return CDBResult::FlagsFromFlight(flight, m_verFlags);
}

// ---- CDQVersion

CDQVersion::CDQVersion(Database* database) : CDBVersion(database)
{
    // While the base constructor runs, the virtual call there reaches only CDBVersion's
    // InitFields, so the four keys added here need this second call.
    InitFields();
}

void CDQVersion::DoFieldExchange(FieldExchange& fx)
{
    CDBVersion::DoFieldExchange(fx);
    fx.Field("evtPk", m_evtPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("pilCompId", m_pilCompId);
}

void CDQVersion::InitFields()
{
    CDBVersion::InitFields();
    m_evtPk = m_tasPk = m_pilPk = m_pilCompId = 0;
}

bool CDQVersion::AddOriginal(int taskKey, int pilotKey, ResultState state)
{
    CDBVersion row(GetDatabase());
    const bool added = row.AddOriginalFor(taskKey, pilotKey, state);
    // Reopening by key through the query loads the event, task and pilot keys that the plain table
    // row lacks. It works for a false result too, since the row object then stands on the existing
    // original.
    OpenOne(row.m_verPk);
    return added;
}

int CDQVersion::AddVersion(int taskKey, int pilotKey, ResultState state)
{
    CDBVersion row(GetDatabase());
    const int number = row.AddNextVersionFor(taskKey, pilotKey, state);
    OpenOne(row.m_verPk);
    return number;
}

int CDQVersion::PilotKeyOf(const TrackOwner& owner)
{
    CDBPilot pilot(GetDatabase());
    // An owner without a pilot is looked up as number 0 and ends in the exception below unless a
    // pilot has that number.
    pilot.OpenByCompId(owner.pilot ? owner.pilot->number : 0);
    if (pilot.IsEOF())
        throw DBException(text::Format("No pilot has the number %d.", owner.pilot ? owner.pilot->number : 0));
    return pilot.m_pilPk;
}

bool CDQVersion::AddOriginal(const TrackOwner& owner, ResultState state)
{
    return AddOriginal(owner.taskKey, PilotKeyOf(owner), state);
}

int CDQVersion::AddVersion(const TrackOwner& owner, ResultState state)
{
    return AddVersion(owner.taskKey, PilotKeyOf(owner), state);
}

void CDQVersion::Withdraw(const TrackOwner& owner, int version, bool original)
{
    SetFilter("tasPk=? and pilPk=? and verNumber=? and verOriginal=?",
              {owner.taskKey, PilotKeyOf(owner), version, original ? 1 : 0});
    // Should several rows match, the one with the highest key comes first and is the only one
    // deleted. When none matches, nothing happens.
    SetSort("verPk desc");
    Open();
    SetSort({});
    if (!IsEOF())
        CDBVersion(GetDatabase()).DeletePk(m_verPk);
    Close();
}

std::string CDQVersion::PathOf(const CompetitionFolder& folder, int number, bool original) const
{
    return folder.GetTrackPath(m_evtPk, m_tasPk, m_pilCompId, true, "trk", number, original) +
           std::string(kTrackExtension);
}

std::string CDQVersion::GetFileName(const CompetitionFolder& folder, bool versionFile, std::string_view extension) const
{
    // The extension is appended as given, so the caller supplies its dot.
    const std::string stem =
        versionFile ? folder.GetTrackPath(m_evtPk, m_tasPk, m_pilCompId, false, "ver", m_verNumber, m_verOriginal)
                    : folder.GetTrackPath(m_evtPk, m_tasPk, m_pilCompId, false, "trk");
    // A row of number 0 without the original flag would name the current track's stem in "ver".
    return stem + std::string(extension);
}

// The row changes run first but stay uncommitted until the file steps have succeeded, so a failed
// move needs no reverse row edits. The callbacks must leave both commits to this method, and the
// file callback reports failure by returning false.
template <typename RowChanges, typename FileChanges> bool CDQVersion::ChangeTogether(RowChanges rows, FileChanges files)
{
    FileSteps steps;
    bool moved = false;
    {
        // The inner block ends the transaction before the message box is shown; leaving it without
        // a commit drops the row changes.
        Transaction transaction(*GetDatabase());
        rows();
        moved = files(steps);
        if (moved)
            transaction.Commit();
        else
            steps.Undo();
    }
    if (!moved) {
        // Told once the rows are back: the transaction would keep other writers waiting.
        ShowMessage(steps.Error(), PromptIcon::Error);
        return false;
    }
    // The file steps are made final only after the rows are committed; until then they can still
    // be undone.
    steps.Commit();
    return true;
}

bool CDQVersion::MoveTrackToVersion(const CompetitionFolder& folder, ExplorerLink* explorer)
{
    const std::string track = PathOf(folder, 0, false);
    const std::string version = PathOf(folder, m_verNumber, m_verOriginal);
    const int key = m_verPk;
    // The row was made for this file: it goes again when the file cannot be moved.
    const bool moved = ChangeTogether([] {}, [&](FileSteps& steps) { return steps.Move(track, version); });
    if (!moved) {
        CDBVersion(GetDatabase()).DeletePk(key);
        return false;
    }
    // The explorer's calls order their keys differently: VersionAdded takes the version key first,
    // VersionRemoved takes it last. All are plain ints, so the compiler will not notice a swap.
    if (explorer != nullptr)
        explorer->VersionAdded(key, m_tasPk, m_resPk);
    return true;
}

bool CDQVersion::DeleteVersion(const CompetitionFolder& folder, ExplorerLink* explorer)
{
    const std::string version = PathOf(folder, m_verNumber, m_verOriginal);
    const int key = m_verPk;
    if (!ChangeTogether([&] { CDBVersion(GetDatabase()).DeletePk(key); },
                        [&](FileSteps& steps) { return steps.Delete(version); }))
        return false;
    if (explorer != nullptr)
        explorer->VersionRemoved(m_tasPk, m_resPk, key);
    return true;
}

int CDQVersion::RestoreOriginal(const CompetitionFolder& folder, ExplorerLink* explorer)
{
    const std::string track = PathOf(folder, 0, false);
    const std::string version = PathOf(folder, m_verNumber, m_verOriginal);
    const int key = m_verPk;
    // The track has to go first because a move does not replace an existing file. If the move then
    // fails, the undo brings the track back and the version row stays.
    if (!ChangeTogether([&] { CDBVersion(GetDatabase()).DeletePk(key); },
                        [&](FileSteps& steps) { return steps.Delete(track) && steps.Move(version, track); }))
        return 0;
    if (explorer != nullptr) {
        explorer->VersionRemoved(m_tasPk, m_resPk, key);
        explorer->FlightChanged(m_resPk, false);
    }
    return m_resPk;
}

int CDQVersion::PromoteToTrack(const CompetitionFolder& folder, ExplorerLink* explorer)
{
    const std::string track = PathOf(folder, 0, false);
    const std::string version = PathOf(folder, m_verNumber, m_verOriginal);
    // Neither file may overwrite the other, so the swap needs a third name. For version 2 its file
    // steps aside, the track takes the name of version 2, and the file set aside becomes the
    // track.
    const std::string aside = version + "_tmp";
    const int key = m_verPk;
    const bool swapped = ChangeTogether(
        [&] {
            CDBResult result(GetDatabase());
            result.OpenOne(m_resPk);
            // The result's own type and flags are saved before they are overwritten, as the
            // version row receives them below. Originals are not touched here; ExchangeOriginals
            // swaps those.
            const int type = result.m_resRealType;
            const int flags = result.m_resFlags;
            result.Edit();
            result.m_resRealType = m_verType;
            result.m_resFlags = m_verFlags;
            result.Update();
            CDBVersion row(GetDatabase());
            row.OpenOne(key);
            row.Edit();
            row.m_verType = type;
            row.m_verFlags = flags;
            row.Update();
        },
        [&](FileSteps& steps) {
            return steps.Move(version, aside) && steps.Move(track, version) && steps.Move(aside, track);
        });
    // The row was edited through another object, so this set still holds the old type and flags
    // until it is read again. m_verPk and m_resPk are the same either way.
    OpenOne(key);
    if (!swapped)
        return 0;
    if (explorer != nullptr) {
        explorer->FlightChanged(m_resPk, false);
        explorer->VersionChanged(key);
    }
    return m_resPk;
}

bool CDQVersion::ExchangeOriginals(const CompetitionFolder& folder, ExplorerLink* explorer)
{
    const int number = m_verNumber;
    // Number 0 is already the current track's original, so there is nothing to exchange and the
    // call counts as done.
    if (number == 0)
        return true;
    CDQVersion current(GetDatabase());  // the original of the current track
    current.OpenOriginal(m_resPk, 0);
    CDQVersion ofVersion(GetDatabase());  // the original of this version
    ofVersion.OpenOriginal(m_resPk, number);
    const bool hasCurrent = !current.IsEOF();
    const bool hasOfVersion = !ofVersion.IsEOF();
    const std::string first = PathOf(folder, 0, true);
    const std::string second = PathOf(folder, number, true);
    const std::string aside = second + "_tmp";
    // Rows are addressed by key, not by number, because after the first renumbering both originals
    // briefly carry the same number.
    const auto renumber = [this](int key, int to) {
        CDBVersion row(GetDatabase());
        row.OpenOne(key);
        row.Edit();
        row.m_verNumber = to;
        row.Update();
    };
    const bool exchanged = ChangeTogether(
        [&] {
            if (hasCurrent)
                renumber(current.m_verPk, number);
            if (hasOfVersion)
                renumber(ofVersion.m_verPk, 0);
        },
        [&](FileSteps& steps) {
            // Either original may be missing, and its moves are then skipped. With only the
            // current one, its file goes aside and on to the version's name; with only the
            // version's, a single move to the current name is enough.
            return (!hasCurrent || steps.Move(first, aside)) && (!hasOfVersion || steps.Move(second, first)) &&
                   (!hasCurrent || steps.Move(aside, second));
        });
    if (!exchanged)
        return false;
    if (explorer != nullptr) {
        if (hasCurrent)
            explorer->VersionChanged(current.m_verPk);
        if (hasOfVersion)
            explorer->VersionChanged(ofVersion.m_verPk);
    }
    return true;
}

int CDQVersion::CombineWithMain(const CompetitionFolder& folder, ExplorerLink* explorer, bool merge)
{
    Database* database = GetDatabase();
    CDBResult result(database);
    result.OpenOne(m_resPk);
    CDBPilot pilot(database);
    pilot.OpenOne(m_pilPk);
    CDBTask task(database);
    task.OpenOne(m_tasPk);
    if (result.IsEOF() || pilot.IsEOF() || task.IsEOF())
        return 0;

    const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
    CDQVersion versions(database);
    // The store records through this separate set, so the row this object stands on stays current.
    // The set is declared before the store, which keeps a pointer to it, and therefore outlives
    // it.
    TrackStore store(folder, ProgramVersion(), &versions);
    std::string message;
    const auto track = store.LoadTrackFile(owner, message);
    if (track == nullptr) {
        ShowMessage(message, PromptIcon::Error);
        return 0;
    }
    const auto version = store.LoadTrackFile(
        owner, message,
        {.extension = std::string(kTrackExtension), .version = m_verNumber, .firstDownload = m_verOriginal});
    if (version == nullptr) {
        ShowMessage(message, PromptIcon::Error);
        return 0;
    }
    // Joining changes only the track in memory; the files stay as they are until SaveTrack, so a
    // refusal here needs no undoing.
    const bool combined = track->Join(*version, merge, message);
    ShowMessage(message, combined ? PromptIcon::Information : PromptIcon::Error);
    if (!combined)
        return 0;
    try {
        if (!store.SaveTrack(owner, *track, message, {.keepVersions = true, .version = result.GetRealState()})) {
            ShowMessage(message, PromptIcon::Error);
            return 0;
        }
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
        return 0;
    }
    if (explorer != nullptr) {
        // AddOriginal and AddVersion leave the set open on their row, while Withdraw closes it. An
        // open set with a row therefore tells that the store has a version row to report.
        if (versions.IsOpen() && !versions.IsEOF())
            explorer->VersionAdded(versions.m_verPk, m_tasPk, m_resPk);
        explorer->FlightChanged(m_resPk, false);
    }
    return m_resPk;
}

std::unique_ptr<TrackVersions> MakeVersionRecords(Database& database)
{
    // The set is returned unopened and belongs to the caller. It works on the given database,
    // which must outlive it.
    return std::make_unique<CDQVersion>(&database);
}
