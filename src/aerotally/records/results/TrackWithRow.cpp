#include "aerotally/records/results/TrackWithRow.h"

#include "aerotally/db/Database.h"
#include "aerotally/records/results/CDBResult.h"
#include "platform/Mutex.h"

TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change)
{
    const CSingleLock lock(recordLock, true);
    Database& database = *result.GetDatabase();
    Transaction transaction(database);
    if (change.rowFits) {
        CDBResult row(&database);
        row.OpenOne(result.m_resPk);
        if (row.IsEOF() || !change.rowFits(row))
            return TrackWithRowOutcome::RowChanged;
    }
    if (!change.store())
        return TrackWithRowOutcome::NotStored;
    change.write();
    transaction.Commit();
    return TrackWithRowOutcome::Written;
}
