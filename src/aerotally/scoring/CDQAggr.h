#pragma once
// Sums of task result rows of one scoring method: per pilot (task scores, the best one, the
// counted shares, team scores and team rank points) or per team (each task's team score and
// rank points taken once). The overall summing of team methods and the team tables read them.
#include <set>
#include <string>

#include "aerotally/db/CDBObject.h"

class CDBScoring;

class CDQAggr : public CDBObject {
public:
    explicit CDQAggr(Database* database);

    std::string GetDefaultSQL() const override { return m_sql; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return 0; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return {}; }
    std::string GetName() override { return {}; }
    std::string GetShortName() override { return GetName(); }

    // Per pilot, sorted by pilot: the rows of the event (0: of the events given, which are
    // event-level rows; every row of the method when none is given), limited to the overalls
    // of the summing unless it is 0.
    void OpenPilotAggregate(const CDBScoring& method, int eventKey, const std::set<int>& events, int summingKey);
    // Per team, over the tasks of the event (0: of the events given, every task when none is).
    void OpenTeamAggregate(const CDBScoring& method, int eventKey, const std::set<int>& events);

    // "evtPk=e" for an event, else "evtPk in (...)" of the events, else a condition that holds.
    static std::string EventsFilter(int eventKey, const std::set<int>& events);

    int m_pilPk;
    int m_avaTeam;
    int m_aggSumScore;  // thousandths of a point
    int m_aggMaxScore;
    int m_aggAnyQual;  // the counted shares
    int m_aggSumTeam;
    int m_aggSumRnkTm;  // team rank points

private:
    std::string m_sql;
};
