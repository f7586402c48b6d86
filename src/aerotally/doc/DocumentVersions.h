#pragma once
// The track versions of the document's store: rows of the version records of whichever
// competition is open, so that every track the document's store replaces can be seen and
// restored. The records lie beside the document, not below it: the program hands the document
// their maker. Without one, or without an open competition, no version is made: the store's
// caller gets a FileException and the track stays where it is.
#include <functional>
#include <memory>

#include "aerotally/store/TrackStore.h"

class Database;

// The version records of a competition database (the program's: CDQVersion).
using VersionRecordsMaker = std::function<std::unique_ptr<TrackVersions>(Database& database)>;

class DocumentVersions : public TrackVersions {
public:
    // database: the open competition, or null.
    DocumentVersions(std::function<Database*()> database, VersionRecordsMaker makeRecords);

    bool AddOriginal(const TrackOwner& owner, ResultState state) override;
    int AddVersion(const TrackOwner& owner, ResultState state) override;
    void Withdraw(const TrackOwner& owner, int version, bool original) override;

private:
    std::unique_ptr<TrackVersions> Records() const;

    std::function<Database*()> m_database;
    VersionRecordsMaker m_makeRecords;
};
