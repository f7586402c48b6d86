#pragma once
// One pilot's standing in one overall (tblOveralls): a scoring method summed by a summing, for
// one event or for the competition (the overall's escPk, event 0 being the competition level).
// Registering a pilot for an event makes the pilot's rows of that event, and of the competition
// when the pilot has none yet; de-registering removes them again.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/SummingRetarget.h"

class CDBOveralls : public CDBObject {
public:
    explicit CDBOveralls(Database* database);

    std::string GetDefaultSQL() const override { return "[tblOveralls]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_ovrPk; }
    void SetPk(int key) override { m_ovrPk = NewKey(key); }
    std::string GetPkName() const override { return "ovrPk"; }
    std::string GetName() override { return "Overalls"; }
    std::string GetShortName() override { return "Overalls"; }

    // The empty rows of a newly registered pilot: one per method whose summing yields event
    // standings, and, unless the pilot has them, one per method whose summing yields the
    // competition's. Returns the number of rows made.
    int InsertForPilot(int eventKey, int pilotKey);
    bool PilotHasOveralls(int eventKey, int pilotKey);
    // After a de-registration (and the use rows cleared): the pilot's rows of the event, and of
    // the competition when no registration is left.
    int DeleteForPilot(int eventKey, int pilotKey);

    // Adds the missing rows; each key 0 means every. Without an event, the competition level
    // and then every event. A summing of target 0 counts for both levels here, and a method
    // without a summing for every summing, as the table check counts them.
    void EnsureRows(int eventKey, int scoringKey, int summingKey, int pilotKey);
    void EnsureForEvent(int eventKey, int scoringKey, int summingKey, int pilotKey);
    void EnsureForSumming(int eventKey, int scoringKey, int summingKey, int pilotKey);
    void EnsureForScoring(int eventKey, int scoringKey, int summingKey, int pilotKey);
    void EnsureRow(int eventKey, int scoringKey, int summingKey, int pilotKey);
    // A method's summing changed: its rows again, one per registered (pilot, event) for target
    // bit 1 and one per registered pilot for bit 2.
    int ResetForScoring(int scoringKey, int summingKey, int summingTarget);
    // A summing's target changed (its use rows already removed): the rows of the levels it
    // left go, those of the levels it gained come, and the event-scoring rows follow.
    void RetargetSumming(int summingKey, const SummingRetarget& change);
    // Rebuilds every row from the registrations, methods and summings.
    bool Fix() override;
    // The rows of an older database, read by reader in the current terms (the overall's key
    // and the pilot's new key), copied under their keys.
    void ImportFrom(CDBOveralls& reader);

    int m_ovrPk;
    int m_escPk;
    int m_pilPk;
    int m_ovrScore;  // thousandths of a point
    int m_ovrTeam;   // thousandths of a point, or team rank points
    bool m_ovrDrop;

private:
    int InsertLevel(int eventKey, int pilotKey, std::string_view targetCondition);
};
