#pragma once
// A level call (tblLevelCall): a signal, level 1 to 3, that a pilot's live tracker sent during
// a task, kept with the position it came with under the pilot's result.
#include <string>

#include "aerotally/db/CDBObject.h"

class TrackPoint;

class CDBLevelCall : public CDBObject {
public:
    explicit CDBLevelCall(Database* database);

    std::string GetDefaultSQL() const override { return "[tblLevelCall]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    // Every number 0; the time keeps its value.
    void InitFields() override;
    int GetPk() const override { return m_lvlPk; }
    void SetPk(int key) override { m_lvlPk = NewKey(key); }
    std::string GetPkName() const override { return "lvlPk"; }
    std::string GetName() override;
    std::string GetShortName() override { return GetName(); }

    // Adds the level call the fix carries as a row of the result: its level, time, position in
    // semicircles and both altitudes.
    void SetFromTrackPoint(const TrackPoint& fix, int resultKey);

    int m_lvlPk;
    int m_resPk;
    int m_lvlLevel;
    TIMESTAMP_STRUCT m_lvlTime{};
    int m_lvlLatitude;  // semicircles
    int m_lvlLongitude;
    int m_lvlBarAlt;  // metres
    int m_lvlGpsAlt;
};
