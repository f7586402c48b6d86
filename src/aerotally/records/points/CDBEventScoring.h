#pragma once
// One overall (tblEventScoring): an event or the competition (event 0), a scoring method and a
// summing, keyed as the overall rows' escPk, with a flag that the overall needs recomputing.
// The rows follow the events, methods and summings and the summings' targets.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/SummingRetarget.h"

class CDBEventScoring : public CDBObject {
public:
    explicit CDBEventScoring(Database* database);

    std::string GetDefaultSQL() const override { return "[tblEventScoring]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_escPk; }
    void SetPk(int key) override { m_escPk = key; }
    std::string GetPkName() const override { return "escPk"; }
    std::string GetName() override { return "EventScoring"; }
    std::string GetShortName() override { return "EventScoring"; }
    // Rebuilds the table from the overall rows.
    bool Fix() override;
    // The rows of an older database (version) that has the table, copied under their keys;
    // otherwise rebuilt from the overall rows.
    void ImportFrom(CDBEventScoring& older, int version);

    // "evtPk=.. and scrPk=.. and sumPk=.." over the keys that are not 0; empty when none is.
    static std::string MakeFilter(int eventKey, int scoringKey, int summingKey);
    void OpenFor(int eventKey, int scoringKey, int summingKey);
    // Flags the matching overalls for recomputing (summing 0: every summing of the method).
    void MarkForRecompute(int eventKey, int scoringKey, int summingKey);

    // The rows of a new event (0: the competition) for every method whose summing targets it;
    // a method without a summing gets one per summing of the target.
    int InsertTargets(int eventKey);
    int InsertForScoring(int scoringKey);
    // The event rows of a new summing for the methods that name it or name none.
    int InsertForSumming(int summingKey);
    // A method's summing changed: its rows for the summing's target bits.
    int RebuildForScoring(int scoringKey, int summingKey, int summingTarget);
    // A summing's target changed.
    void RebuildForSumming(int summingKey, const SummingRetarget& change);
    // The matching rows again, one per overall present in tblOveralls, flagged unless some pilot
    // has a positive score.
    int InsertFromOveralls(int eventKey, int scoringKey, int summingKey);

    int m_escPk;
    int m_evtPk;
    int m_scrPk;
    int m_sumPk;
    bool m_escCompute;
};
