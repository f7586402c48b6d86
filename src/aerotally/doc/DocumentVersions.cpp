/*
 * Forwards each request for a track version to records made afresh for the competition open at
 * that moment, so a change of file needs no notice here.
 */
#include "aerotally/doc/DocumentVersions.h"

#include "file/FileException.h"

DocumentVersions::DocumentVersions(std::function<Database*()> database, VersionRecordsMaker makeRecords)
    : m_database(std::move(database)), m_makeRecords(std::move(makeRecords))
{
}

std::unique_ptr<TrackVersions> DocumentVersions::Records() const
{
    Database* database = m_database();
    // The maker is tested too: calling an empty std::function would throw std::bad_function_call
    // instead of the FileException.
    if (database == nullptr || !m_makeRecords)
        throw FileException(std::string(TrackStore::kNoVersionRecords), 0);
    return m_makeRecords(*database);
}

bool DocumentVersions::AddOriginal(const TrackOwner& owner, ResultState state)
{
    return Records()->AddOriginal(owner, state);
}

int DocumentVersions::AddVersion(const TrackOwner& owner, ResultState state)
{
    return Records()->AddVersion(owner, state);
}

void DocumentVersions::Withdraw(const TrackOwner& owner, int version, bool original)
{
    Records()->Withdraw(owner, version, original);
}
