#pragma once
// A pilot's stored track and the row of his result change together: the download, Import Track,
// Authorise, Replace Download, Import Tracks and Reverify from live store a track so. Under the
// document's record lock, in one transaction, the row is read again and must still be the one
// the track was meant for; then the track is staged beside the stored one (StagedTrack.h), noted
// in the transaction, and the row written from it. Only once that is committed does the track
// take its place. A row changed meanwhile, a pilot renumbered meanwhile, a track that is not
// stored (kept beside the stored one, or failed), or a write or commit that fails leaves both as
// they were. So does a kill before the commit; after it, the next open (SettleStagedTracks)
// places the track the committed row was written from. Nothing under the lock may ask the
// scorer: a replacement is decided before (DecideSaveOverCommitted). A store first places the
// tracks staged over the same stored track whose rows were committed (a kill, a failed placing),
// so that the commits' order is the placings' and the last committed row's track ends in place.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/store/StagedTrack.h"
#include "aerotally/store/TrackStore.h"

class CDBResult;
class CMutex;
class CompetitionFolder;
class Database;

enum class TrackWithRowOutcome { Written, RowChanged, Renumbered, NotStored };

// Said when a renumber came between the lookup of a pilot and the store of his track.
inline constexpr const char* kRenumberedMeanwhile =
    "Pilot %s took another number meanwhile: his track was not stored. Store it again.";

struct TrackWithRow {
    // The row as read again; none: any row takes the track.
    std::function<bool(const CDBResult&)> rowFits = nullptr;
    // Stores the track, staged into staged (TrackStore::SaveTrack); false when it was not stored.
    std::function<bool()> store;
    // Writes the row from the stored track.
    std::function<void()> write;
    // What store staged: placed once the row is committed, else dropped. None: store changed the
    // folder itself, and undo puts that back.
    StagedTrack* staged = nullptr;
    // Puts back what store changed in the folder outside staged; run when store answers false
    // or a step throws once store began.
    std::function<void()> undo = nullptr;
    // The pilot's number the track's files are named by: the pilot's number read again must
    // still be it (a renumber renames his files meanwhile). None: not checked.
    std::optional<int> pilotNumber;
    // The stored track store stages over (TrackStore::PlaceOf): the tracks staged over it whose
    // rows were committed take their place before store runs. None: nothing is placed first.
    std::optional<StagedPlace> place = std::nullopt;
    // The competition's folder: the files a renumber or a delete of pilots listed there are moved
    // before store runs, so that none is stored over as this pilot's (said once the lock is
    // released); one that could not move yet refuses a store under pilotNumber (FileException
    // kTrackNotStoredMovesLeft). None: not looked for.
    const CompetitionFolder* folder = nullptr;
};

// Said, as a FileException, of a store refused because a track staged over the same stored track,
// whose row was committed, could not take its place first; names the staged file.
inline constexpr const char* kEarlierTrackNotPlaced =
    "The track was not stored: an earlier track of the pilot, whose result was written, could not take its "
    "place first (%s). See that its folder can be written, then open the competition again.";

// result: the row (its key) the track is for. An exception from a step ends the transaction
// unmade, undoes the store and goes on to the caller.
TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change);

// TrackStore::DecideSave once the tracks staged over the pilot's stored track whose rows were
// committed have taken their place (under the record lock, released before the scorer is asked):
// the scorer decides on the track the last committed row was written from, and the store, which
// places them first too, finds the track it was decided on.
TrackSave DecideSaveOverCommitted(Database& database, CMutex* recordLock, const TrackStore& tracks,
                                  const TrackOwner& owner, const TrackSave& save);

// Settles the tracks a kill left staged: one whose row was committed takes its place, the others
// are dropped (the stored track stays). One line for each ("path: what"); none when there was
// nothing to settle. Run at the open, and before a renumber or an import.
std::vector<std::string> SettleStagedTracks(Database& database, const CompetitionFolder& folder);

// Within the caller's write transaction: places the staged tracks whose rows were committed, in
// commit order, and answers those that could not take their place. Their journals stay: should the
// caller's transaction be rolled back, the next settle finds the placed tracks' notes again and
// their steps done. Of a change of numbers: a track whose pilot is gone goes to the trash, and one
// whose pilot's number the change gives away is placed under it (the change moves it with him).
std::vector<StagedTrack> PlaceCommittedStagedTracks(Database& database, const CompetitionFolder& folder);

// What SettleCommittedStagedTracks did: the lines to say, and the stored tracks (TrackStore::PlaceOf)
// over which a track whose row was committed still waits.
struct CommittedSettle {
    std::vector<std::string> said;
    std::set<std::string> waiting;
};

// Places the staged tracks whose rows were committed, as SettleStagedTracks does, but takes the
// write lock only when a read finds some: a command that only reads never waits for another
// copy's write. A busy database leaves them waiting, each said with kStagedBusy. Tracks of stores
// not committed are left to the open.
CommittedSettle SettleCommittedStagedTracks(Database& database, const CompetitionFolder& folder);

// Said before the lines of SettleStagedTracks.
inline constexpr std::string_view kStagedTracksSettled =
    "The program stopped while it stored pilots' tracks. Each was kept or dropped by the result the competition "
    "file holds:";
// Said of a staged track whose row was committed, once it took its place.
inline constexpr const char* kStagedPlaced = "stored with its result";
// Said of a staged track whose row was not committed.
inline constexpr const char* kStagedDropped =
    "its result was not written, so the track was not kept: the pilot's stored track is as it was. Store it again.";
// Said before the line of a track whose row a store committed but that could not take its place.
inline constexpr std::string_view kStagedTrackNotPlaced =
    "A pilot's result was written, but his new track could not take its place:";
// Said of a staged track that could not take its place.
inline constexpr const char* kStagedNotPlaced =
    "not placed: see that its folder can be written, then open the competition again";

// Said of a staged track whose row was committed for a pilot deleted since, or whose number another
// pilot holds now: it is nobody's track, and goes to the trash tree (named), else is removed.
inline constexpr const char* kStagedNobodys =
    "its pilot was deleted or his number is another pilot's now, so it was not placed: it was moved to %s";
inline constexpr const char* kStagedNobodysRemoved =
    "its pilot was deleted or his number is another pilot's now, so it was not placed: it was removed";

// Said of a staged track whose row was committed, left staged while another copy writes.
inline constexpr const char* kStagedBusy =
    "not placed yet: another copy of the program is writing to the competition; the track takes its place at the "
    "next Reverify or open";

// In the transaction that deletes the pilot: his noted tracks are placed for nobody, even once his
// key is given again to a new pilot; the next settle puts them in the trash and says so.
void DisownStagedTracks(Database& database, int pilotKey);

// Tells the scorer what SettleStagedTracks did; nothing when it did nothing.
void SayStagedTracksSettled(const std::vector<std::string>& settled);
