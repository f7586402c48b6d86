#pragma once
// A pilot's stored track and the row of his result change together: the download, Import Track
// and Import Tracks store a track so. Under the document's record lock, in one transaction, the
// row is read again and must still be the one the track was meant for; then the track is stored
// and the row written from it. A row changed meanwhile, a pilot renumbered meanwhile, or a track
// that is not stored (kept beside the stored one, or failed), leaves both as they were; so does a
// write or commit that fails, once undo has put the stored track back. Nothing under the lock may
// ask the scorer: a replacement is decided before (TrackStore::DecideSave).
#include <functional>
#include <optional>

class CDBResult;
class CMutex;

enum class TrackWithRowOutcome { Written, RowChanged, Renumbered, NotStored };

// Said when a renumber came between the lookup of a pilot and the store of his track.
inline constexpr const char* kRenumberedMeanwhile =
    "Pilot %s took another number meanwhile: his track was not stored. Store it again.";

struct TrackWithRow {
    // The row as read again; none: any row takes the track.
    std::function<bool(const CDBResult&)> rowFits;
    // Stores the track; false when it was not stored.
    std::function<bool()> store;
    // Writes the row from the stored track.
    std::function<void()> write;
    // Puts back what store changed in the folder; run when store answers false or a step throws
    // once store began.
    std::function<void()> undo;
    // Ends the store once the row is committed (TrackStore::Keep).
    std::function<void()> committed;
    // The pilot's number the track's files are named by: the pilot's number read again must
    // still be it (a renumber renames his files meanwhile). None: not checked.
    std::optional<int> pilotNumber;
};

// result: the row (its key) the track is for. An exception from a step ends the transaction
// unmade, undoes the store and goes on to the caller.
TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change);
