/*
 * Writes flights as the track files of their owners, keeps a track that is displaced as a version,
 * and loads tracks back. SaveTrack goes through Stage, which settles what becomes of a track
 * already there and then writes the new one under a staged name. If the caller passes a
 * StagedTrack, the placing is left to it; otherwise PlaceStagedTrack follows at once. Version
 * records are made through m_versions before the file is moved, and NoteVersion and RetireTrack
 * withdraw them when the name is taken or the move fails.
 */
#include "aerotally/store/TrackStore.h"

#include <filesystem>

#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "geodesy/FormatException.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/UTMGridRef.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// True only when something was removed: a missing file and a failed removal both give false.
bool Remove(const std::string& path)
{
    std::error_code error;
    return fs::remove(path, error);
}

// Moves a file to a name that is free; an existing target is never replaced.
bool MoveTo(const std::string& from, const std::string& to)
{
    // MoveNoReplace returns an error code, which reads as true when the move failed.
    return !MoveNoReplace(from, to);
}

const std::string& ShortName(const TrackOwner& owner)
{
    // Static, because a reference to it is returned and has to stay valid after the call.
    static const std::string none;
    return owner.pilot ? owner.pilot->shortName : none;
}

// A version file that no record names can be neither seen nor restored, and it takes the name
// a later version needs: a store without records refuses to make one.
class NoVersions : public TrackVersions {
public:
    // Both adding functions throw, so Stage and RetireTrack stop while the stored track is still
    // in its place.
    bool AddOriginal(const TrackOwner&, ResultState) override { Refuse(); }
    int AddVersion(const TrackOwner&, ResultState) override { Refuse(); }
    // No record can have been made, so there is none to take back.
    void Withdraw(const TrackOwner&, int, bool) override {}

private:
    // Being declared as not returning lets the two functions above end without a value.
    [[noreturn]] static void Refuse() { throw FileException(std::string(TrackStore::kNoVersionRecords), 0); }
};

}  // namespace

// Versions passed in are not owned and have to outlive the store; for null it makes and owns a
// NoVersions. m_versions is set from m_ownVersions, so m_ownVersions has to be declared before it
// in the class.
TrackStore::TrackStore(const CompetitionFolder& folder, std::string programVersion, TrackVersions* versions)
    : m_folder(folder), m_programVersion(std::move(programVersion)),
      m_ownVersions(versions == nullptr ? std::make_unique<NoVersions>() : nullptr),
      m_versions(versions == nullptr ? m_ownVersions.get() : versions)
{
}

TrackStore::~TrackStore() = default;

std::string TrackStore::PathOf(const TrackOwner& owner, bool create, std::string_view subfolder, int version,
                               bool firstDownload) const
{
    // An owner without a pilot gets the path of a folder, not of a track, which is why the methods
    // that move or delete a track check the pilot first.
    std::optional<int> number;
    if (owner.pilot)
        number = owner.pilot->number;
    return m_folder.GetTrackPath(owner.eventKey, owner.taskKey, number, create, subfolder, version, firstDownload);
}

// The path has no extension, and its folder is created so that a write can follow.
std::string TrackStore::TrackPath(const TrackOwner& owner, bool live) const
{
    return PathOf(owner, true, live ? "ltr" : "trk");
}

StagedPlace TrackStore::PlaceOf(const TrackOwner& owner, bool live) const
{
    return {.folder = m_folder.Path(), .track = TrackPath(owner, live) + ".igc"};
}

bool TrackStore::HasTrack(const TrackOwner& owner, bool live) const
{
    // The path is asked for without creating folders, so a mere look leaves nothing behind.
    return owner.pilot && Exists(PathOf(owner, false, live ? "ltr" : "trk") + ".igc");
}

void TrackStore::SetIgcHeader(IGCFile& file, const TrackOwner& owner) const
{
    if (owner.pilot) {
        file.m_Pilot = owner.pilot->name;
        file.m_GliderType = owner.pilot->glider;
        file.m_CompetitionId = text::Format("%04d", owner.pilot->number);
    }
    file.m_RecorderText = text::Format("Aerotally-%s", m_programVersion);
    file.m_TimeZone = owner.localOffset;
    file.m_LocalOffset = owner.localOffset;
    // Optional, and called last, so that it finds the pilot and the time zone already set in the
    // file.
    if (owner.limits)
        owner.limits(file);
}

// ---- Writing

bool TrackStore::WriteDownloadIgc(const std::string& path, const TrackOwner& owner, GPS& instrument, bool overwrite)
{
    IGCFile file(path + ".igc", instrument);
    SetIgcHeader(file, owner);
    // Without overwrite the file is created only when it does not exist yet.
    if (file.WriteIgcFile(overwrite ? IGCFile::WriteMode::Replace : IGCFile::WriteMode::KeepExisting))
        return true;
    // A write error throws with its cause. Without an error code, as when a file of that name was
    // kept, the result is false, and Stage turns that into an exception with code 0.
    if (file.WriteError() != 0)
        throw FileException(text::Format("%s: %s", kWriteFailed, GetErrorText(file.WriteError())), file.WriteError());
    return false;
}

bool TrackStore::AppendTrackIgc(const std::string& path, const TrackOwner& owner, Flight& flight, bool overwrite,
                                const TrackPoint* first, const TrackPoint* end)
{
    IGCFile file(path + ".igc", flight);
    SetIgcHeader(file, owner);
    using Mode = IGCFile::WriteMode;
    // overwrite counts only when the whole flight is written; with a first point given, the points
    // are appended whatever it says.
    const Mode whole = overwrite ? Mode::Replace : Mode::KeepExisting;
    return file.WriteIgcFile(first != nullptr ? Mode::Append : whole, first, end);
}

bool TrackStore::WriteTrackIgc(const TrackOwner& owner, Flight& flight)
{
    // Replaces an earlier export without asking. It lies in the "igc" folder, so the stored track
    // in "trk" is not touched.
    return AppendTrackIgc(PathOf(owner, true, "igc"), owner, flight, true);
}

bool TrackStore::WriteTrackKml(const TrackOwner& owner, Flight& flight)
{
    IGCFile file(PathOf(owner, true, "kml") + ".kml", flight);
    SetIgcHeader(file, owner);
    return file.WriteKml();
}

// For 0017 this tries "0017_DUP", then "0017_DUP2", "0017_DUP3" and so on. The name is free only
// at the time of the look, so Stage writes to it without overwriting.
std::string TrackStore::FreeDuplicateStem(const std::string& path)
{
    std::string stem = path + "_DUP";
    for (int n = 2; Exists(stem + ".igc"); ++n)
        stem = text::Format("%s_DUP%d", path, n);
    return stem;
}

std::optional<TrackStore::Version> TrackStore::NoteVersion(const TrackOwner& owner, bool original, ResultState state)
{
    Version version;
    // An original needs no number, since its name ends in "_o" ("0017_o.igc"); its record is the
    // caller's to make first, through AddOriginal. For others AddVersion has to come before the
    // path, because it gives the number in it.
    version.number = original ? 0 : m_versions->AddVersion(owner, state);
    version.original = original;
    // The "trk" passed here gives way to "ver" in GetTrackPath for an original and for any number
    // other than 0.
    version.file = PathOf(owner, true, "trk", version.number, original) + ".igc";
    if (!Exists(version.file))
        return version;
    // The record had to be made before the name was known, so it is taken back here; left alone,
    // it would stand for a file that holds some other track.
    m_versions->Withdraw(owner, version.number, original);
    return std::nullopt;
}

TrackSave TrackStore::DecideSave(const TrackOwner& owner, TrackSave save) const
{
    // A save that keeps versions or is already decided comes back unchanged. A caller can
    // therefore ask ahead and pass the result on to SaveTrack, where Stage calls this again
    // without a second prompt.
    if (save.keepVersions || save.policy != OverwritePolicy::Ask)
        return save;
    // No track now: one that appears before the store is kept, the new one stored beside it,
    // and nothing asks then.
    if (!HasTrack(owner, save.live)) {
        save.policy = OverwritePolicy::KeepBoth;
        return save;
    }
    const bool overwrite =
        ShowMessage(text::Format("Pilot %s has already been downloaded.\r\n\r\nDo you wish to overwrite the "
                                 "existing track?\r\n(A backup copy will be made)",
                                 ShortName(owner)),
                    PromptIcon::Warning, PromptButtons::YesNo) == PromptAnswer::Yes;
    // Any answer but Yes keeps both tracks.
    save.policy = overwrite ? OverwritePolicy::Overwrite : OverwritePolicy::KeepBoth;
    return save;
}

bool TrackStore::SaveTrack(const TrackOwner& owner, GPS& instrument, std::string& error, const TrackSave& save,
                           StagedTrack* staged)
{
    if (!owner.pilot)
        throw FileException(std::string(kWriteFailed), 0);
    // Here the track is only staged, with a journal. The caller has to place it or drop it, and
    // after an exception the record still names what had been begun.
    if (staged != nullptr)
        return Stage(owner, instrument, error, save, true, *staged);
    // Nothing to wait for: the track takes its place at once.
    StagedTrack now;
    try {
        // False means that the track was stored as a duplicate and error says where, so there is
        // nothing to place.
        if (!Stage(owner, instrument, error, save, false, now))
            return false;
    } catch (const FileException&) {
        // Stage fills the record as it goes, so a file that was partly written before the
        // exception can be found and removed.
        DropStagedTrack(now);
        throw;
    }
    if (!PlaceStagedTrack(now)) {
        DropStagedTrack(now);
        throw FileException(std::string(kWriteFailed), 0);
    }
    return true;
}

bool TrackStore::Stage(const TrackOwner& owner, GPS& instrument, std::string& error, const TrackSave& save,
                       bool journal, StagedTrack& staged)
{
    // Cleared first, so that no version or journal of an earlier use is taken for this track's.
    staged = {};
    const std::string path = TrackPath(owner, save.live);
    const std::string track = path + ".igc";
    if (Exists(track)) {
        std::optional<Version> version;
        if (save.keepVersions) {
            // The track in place always becomes a version before it is replaced; a live track is
            // replaced in place.
            staged.replace = save.live;
            // The inner call runs first: when AddOriginal returns true the old track becomes the
            // first download, otherwise NoteVersion asks for a number.
            if (!save.live)
                version = NoteVersion(owner, m_versions->AddOriginal(owner, save.version), save.version);
        } else if (DecideSave(owner, save).policy == OverwritePolicy::Overwrite) {
            // Decided by the caller, or asked now.
            version = NoteVersion(owner, false, save.version);
        } else {
            // Nothing is staged in this case: the new track goes straight to its duplicate name,
            // and the stored one is not touched.
            const std::string duplicate = FreeDuplicateStem(path);
            if (!WriteDownloadIgc(duplicate, owner, instrument, false))
                throw FileException(std::string(kWriteFailed), 0);
            error = text::Format("Pilot %s has already been downloaded. (Track saved in %s.igc)", ShortName(owner),
                                 fs::path(duplicate).filename().string());
            return false;
        }
        // An old track that cannot become a version is kept, and the new one not stored.
        if (!staged.replace && !version)
            throw FileException(std::string(kWriteFailed), 0);
        // Only the name is noted here; the old track stays in place until PlaceStagedTrack moves
        // it.
        if (version)
            staged.version = version->file;
    }
    // The version and the flight-result file have to be set before BeginStagedTrack, which writes
    // them into the journal; set later, they would be unknown to a placing done from the journal.
    staged.flight = path + ".flt";
    BeginStagedTrack(m_folder, path, journal, staged);
    // WriteDownloadIgc adds ".igc" itself, so it is taken off here. Only the last extension goes,
    // and the staged mark with its token stays in the name.
    const std::string stem = fs::path(staged.staged).replace_extension().string();
    if (!WriteDownloadIgc(stem, owner, instrument, false))
        throw FileException(std::string(kWriteFailed), 0);
    return true;
}

std::unique_ptr<IGCFile> TrackStore::SaveAndReload(const TrackOwner& owner, GPS& track, std::string& error,
                                                   const TrackSave& save, StagedTrack& staged)
{
    try {
        // Null with a text in error covers two outcomes: a duplicate that was stored and a store
        // that failed.
        if (!SaveTrack(owner, track, error, save, &staged))
            return nullptr;
    } catch (const FileException& e) {
        error = e.Message();
        return nullptr;
    }
    // The track is read under its staged name because it has no other yet. When the reading fails
    // the file stays staged, and the caller still has to drop it.
    return LoadTrackFromFile(owner, staged.staged, 0, true, &error);
}

// ---- Reading

std::unique_ptr<IGCFile> TrackStore::LoadTrackFile(const TrackOwner& owner, std::string& error, const TrackLoad& load)
{
    const std::string path =
        PathOf(owner, false, CompetitionFolder::GetTrackFolder(load.folder), load.version, load.firstDownload);
    auto file = std::make_unique<IGCFile>(path + load.extension);
    SetIgcHeader(*file, owner);
    std::string problem;
    // The first source that loads is taken: the flight-result file, then the extension asked for,
    // then ".trk". An exception ends the search without trying the rest, and its text is added to
    // the error.
    try {
        if (file->ReadFltFile(path + ".flt", FlightResultZone(owner)) ||
            file->Load({.minInterval = load.minInterval, .filter = load.filter}) ||
            file->ReadTrkFile(path + ".trk", owner.defaultZone))
            return file;
    } catch (const FileException& e) {
        problem = e.Message();
    } catch (const FormatException& e) {
        problem = e.what();
    }
    error = text::Format("Pilot %s: File %s.{trk,igc,flt} not found.", ShortName(owner), path);
    if (!problem.empty())
        error += " " + problem;
    return nullptr;
}

// error may be null. A load that returns false without an exception gives null and leaves error as
// it was.
std::unique_ptr<IGCFile> TrackStore::LoadTrackFromFile(const TrackOwner& owner, const std::string& path,
                                                       int minInterval, bool filter, std::string* error)
{
    auto file = std::make_unique<IGCFile>(path);
    SetIgcHeader(*file, owner);
    try {
        if (file->Load({.minInterval = minInterval, .filter = filter}))
            return file;
    } catch (const FileException& e) {
        if (error != nullptr)
            *error = e.Message();
    } catch (const FormatException& e) {
        if (error != nullptr)
            *error = e.what();
    }
    return nullptr;
}

// ---- Retiring, deleting, flight-result files

bool TrackStore::RetireTrack(const TrackOwner& owner, ResultState state)
{
    if (!owner.pilot)
        return true;
    const std::string path = PathOf(owner, true, "trk");
    // Removing a flight-result file, or finding no track at all, completes the retiring; otherwise
    // the ".igc" has to become a version.
    if (Remove(path + ".flt") || !Exists(path + ".igc"))
        return true;
    const std::optional<Version> version = NoteVersion(owner, false, state);
    if (!version)
        return false;
    if (MoveTo(path + ".igc", version->file))
        return true;
    // The record was made before the move, so it has to go when the move fails, or it would name a
    // file that is not there.
    m_versions->Withdraw(owner, version->number, version->original);
    return false;
}

bool TrackStore::DeleteTrackIgc(const TrackOwner& owner, std::string_view subfolder, int version, bool firstDownload)
{
    // No version is made and m_versions is not told, so a record of the file is the caller's
    // concern.
    return owner.pilot && Remove(PathOf(owner, false, subfolder, version, firstDownload) + ".igc");
}

int TrackStore::FlightResultZone(const TrackOwner& owner, const LatLong* landing)
{
    // A zone other than 0 set for the owner wins, then the zone of the landing, and last the
    // current one. LoadTrackFile passes no landing, so the middle step falls away there.
    if (owner.landingZone != 0)
        return owner.landingZone;
    return landing != nullptr ? UTMGridRef::ZoneFor(landing->x) : UTMGridRef::GetZone();
}

bool TrackStore::WriteFlt(const TrackOwner& owner, const LatLong& landing)
{
    if (!owner.pilot)
        return false;
    const std::string file = PathOf(owner, true, "trk") + ".flt";
    // A file already there counts as success and is kept, even if it was written for another
    // landing.
    if (Exists(file))
        return true;
    // The zone has to be in force before the landing is converted on the next line.
    const GridScope scope(LocalGrid::CurrentRef().WithUtmZone(FlightResultZone(owner, &landing)));
    const UTMGridRef utm(landing);
    // Whole or not at all: a cut file would stand for the landing for ever.
    try {
        // The casts drop the fraction, so 512345.8 is written as 512345.
        CreateFileContents(
            file, text::Format("LO %d %d %d\r\n", 0, static_cast<long long>(utm.x), static_cast<long long>(utm.y)));
        return true;
    } catch (const FileException&) {
        return false;
    }
}
