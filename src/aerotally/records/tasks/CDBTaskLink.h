#pragma once
// The result update's view of a task record (CDBTask): the event's settings cached at the
// verification set-up, the verification itself and the rescore mark of the task's scoring rows.
#include "aerotally/records/results/CDBResult.h"

class CDBTask;

class CDBTaskLink : public ResultTaskLink {
public:
    explicit CDBTaskLink(CDBTask& task) : m_task(task) {}

    // The task record's own preparation (CDBTask::PrepareVerify), whose defaults answer the
    // minimum distance and whether the event's results are frozen.
    void PrepareVerify(Task& task, Flight& flight, bool computeDistances) override;
    void Validate(Task& task, Flight& flight, TrackPoint* from, const Flight::RaceOutput* output, int goalAltitude,
                  ValidationMode mode) override;
    int GetMinDistance() const override;
    bool FreezesResults() const override;
    void MarkForRescore() override;

protected:
    CDBTask& m_task;
};
