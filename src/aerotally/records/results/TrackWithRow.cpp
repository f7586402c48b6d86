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
    if (change.pilotNumber) {
        const auto number = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {result.m_pilPk});
        if (!number || number->AsInt() != *change.pilotNumber)
            return TrackWithRowOutcome::Renumbered;
    }
    const auto undo = [&change] {
        if (change.undo)
            change.undo();
    };
    try {
        if (!change.store()) {
            undo();
            return TrackWithRowOutcome::NotStored;
        }
        change.write();
        transaction.Commit();
    } catch (...) {
        undo();
        throw;
    }
    if (change.committed)
        change.committed();
    return TrackWithRowOutcome::Written;
}
