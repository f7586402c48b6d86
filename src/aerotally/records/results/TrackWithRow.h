#pragma once
// A pilot's stored track and the row of his result change together: the download, Import Track
// and Import Tracks store a track so. Under the document's record lock, in one transaction, the
// row is read again and must still be the one the track was meant for; then the track is stored
// and the row written from it. A row changed meanwhile, or a track that is not stored (kept
// beside the stored one, or failed), leaves both as they were. Nothing under the lock may ask the
// scorer: a replacement is decided before (TrackStore::DecideSave).
#include <functional>

class CDBResult;
class CMutex;

enum class TrackWithRowOutcome { Written, RowChanged, NotStored };

struct TrackWithRow {
    // The row as read again; none: any row takes the track.
    std::function<bool(const CDBResult&)> rowFits;
    // Stores the track; false when it was not stored.
    std::function<bool()> store;
    // Writes the row from the stored track.
    std::function<void()> write;
};

// result: the row (its key) the track is for. An exception from a step ends the transaction
// unmade and goes on to the caller.
TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change);
