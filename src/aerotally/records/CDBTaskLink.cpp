/*
 * Connects a task record to the verification code. PrepareVerify must run before Validate, because
 * it puts the local-time offset into the task that Validate reads, and it caches the settings the
 * getters answer.
 */
#include "aerotally/records/CDBTaskLink.h"

#include "aerotally/records/CDBTask.h"
#include "geodesy/LocalGrid.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"
#include "verify/Task.h"

void CDBTaskLink::PrepareVerify(Task& task, Flight& flight, bool)
{
    Database& database = *m_task.GetDatabase();
    auto rows = database.Query(
        "select iif(evtFinished,1,0), ifnull(p.gapMinDist, ifnull(e.gapMinDist, 0)) from tblEvent"
        " left join tblParams p on p.gapPk=? left join tblParams e on e.gapPk=tblEvent.gapPk where evtPk=?",
        {m_task.m_gapPk, m_task.m_evtPk});
    // Reset first, so a missing event row leaves no values from an earlier call.
    m_freeze = false;
    m_minDistance = 0;
    if (rows->Next()) {
        m_freeze = rows->Get(0).AsInt() != 0;
        m_minDistance = static_cast<int>(rows->Get(1).AsInt());
    }
    task.m_LocalOffset = m_task.GetLocalOffset();
    flight.m_LocalOffset = task.m_LocalOffset;
}

void CDBTaskLink::Validate(Task& task, Flight& flight, TrackPoint* from, const Flight::RaceOutput* output,
                           int goalAltitude, int mode)
{
    // Both scopes must outlive the Validate call, which relies on the grid and offset they set.
    const GridScope grid(task.grid());
    const LocalTimeScope offset(task.m_LocalOffset);
    task.Validate(flight, from, output, goalAltitude, mode);
}

void CDBTaskLink::MarkForRescore()
{
    // 0 marks the rows of every scoring method.
    m_task.MarkForRescore(0);
}
