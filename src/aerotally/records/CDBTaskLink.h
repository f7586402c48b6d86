#pragma once
// The result update's view of a task record (CDBTask): the event's settings cached at the
// verification set-up, the verification itself and the rescore mark of the task's scoring rows.
#include "aerotally/records/CDBResult.h"

class CDBTask;

class CDBTaskLink : public ResultTaskLink {
public:
    explicit CDBTaskLink(CDBTask& task) : m_task(task) {}

    // Caches the minimum distance of the task's parameter set (the event's when the task has
    // none) and whether the event is finished (its results frozen); hands the event's
    // local-time offset to the verification task and the flight.
    void PrepareVerify(Task& task, Flight& flight, bool computeDistances) override;
    // On the task's grid and with the event's local-time offset on this thread.
    void Validate(Task& task, Flight& flight, TrackPoint* from, const Flight::RaceOutput* output, int goalAltitude,
                  int mode) override;
    int GetMinDistance() const override { return m_minDistance; }
    bool FreezesResults() const override { return m_freeze; }
    void MarkForRescore() override;

protected:
    CDBTask& m_task;

private:
    int m_minDistance = 0;
    bool m_freeze = false;
};
