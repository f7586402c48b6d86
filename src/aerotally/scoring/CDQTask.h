#pragma once
// Small query rows of the scoring code: the tasks with their best distance and score under the
// default method (qryTask), and per event and method the event's nation and the sum of its
// tasks' available points (qryEvtQual).
#include <string>

#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/KeylessQuery.h"

class CDQTask : public CDBTask {
public:
    // A task counts in the standings once its best score exceeds this (thousandths of a point).
    static constexpr int kScoredAbove = 800;

    explicit CDQTask(Database* database);

    std::string GetDefaultSQL() const override { return "[qryTask]"; }
    void DoFieldExchange(FieldExchange& fx) override;

    // The counted tasks of the event, or of every event for key 0.
    void OpenScored(int eventKey);
    void OpenAllScored();

    int m_tasMaxDist = 0;   // metres
    int m_tasMaxScore = 0;  // thousandths of a point
};

class CDQEvtQual : public KeylessQuery {
public:
    explicit CDQEvtQual(Database* database) : KeylessQuery(database) {}

    std::string GetDefaultSQL() const override { return "[qryEvtQual]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    std::string GetName() override { return "Scores"; }
    std::string GetShortName() override { return GetName(); }

    void OpenForScoring(int scoringKey);

    int m_evtPk = 0;
    int m_scrPk = 0;
    std::string m_natCode;
    int m_sumQual = 0;  // summed available points of the event's tasks
};
