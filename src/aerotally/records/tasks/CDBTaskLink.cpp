/*
 * Forwards the result update's calls to one task record held by reference, which must outlive the
 * link; Validate alone goes straight to the verification task. PrepareVerify comes first, as it
 * loads the defaults that GetMinDistance and FreezesResults read.
 */
#include "aerotally/records/tasks/CDBTaskLink.h"

#include "aerotally/records/tasks/CDBTask.h"
#include "verify/Flight.h"
#include "verify/Task.h"

void CDBTaskLink::PrepareVerify(Task& task, Flight& flight, bool computeDistances)
{
    m_task.PrepareVerify(&task, &flight, computeDistances);
}

void CDBTaskLink::Validate(Task& task, Flight& flight, TrackPoint* from, const Flight::RaceOutput* output,
                           int goalAltitude, ValidationMode mode)
{
    task.Validate(flight, {.from = from, .output = output, .goalAltitude = goalAltitude, .mode = mode});
}

int CDBTaskLink::GetMinDistance() const
{
    return m_task.GetVerifyDefaults().minimumDistance;
}

bool CDBTaskLink::FreezesResults() const
{
    return m_task.GetVerifyDefaults().eventFinished;
}

void CDBTaskLink::MarkForRescore()
{
    m_task.MarkForRescore(0);
}
