#pragma once
// The points of every task result (tblPoints, one row per result and scoring method, in
// thousandths of a point) and the links that say which overall standings count them
// (tblPointsUse, one row per points row and counting overall row). Both are derived data made,
// rebuilt and removed by single statements; use rows chosen through joins are removed by
// marking them (ptsPk = 0) and deleting the marked rows.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/SummingRetarget.h"

class CDBPoints : public CDBObject {
public:
    explicit CDBPoints(Database* database);

    std::string GetDefaultSQL() const override { return "[tblPoints]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_ptsPk; }
    void SetPk(int key) override { m_ptsPk = NewKey(key); }
    std::string GetPkName() const override { return "ptsPk"; }
    std::string GetName() override { return "Points"; }
    std::string GetShortName() override { return "Points"; }

    // Rows of the default scoring method keyed by their result: for the pilot's results in
    // the event; for the task's results. Each returns the number of rows inserted.
    int InsertForPilot(int eventKey, int pilotKey);
    int InsertForTask(int taskKey);
    int DeleteForTask(int taskKey);
    // Points are stored under the default scoring method only: the other methods read them,
    // and the table check counts one row per result.
    static constexpr int kStoredMethod = 1;

    // Adds the missing rows: of one result, or of a task's results (0: all), for one scoring
    // method (0: every method).
    void CreateFor(int taskKey, int scoringKey, int resultKey);
    // Adds the stored method's missing row of every result.
    void CreateForEveryResult() { CreateFor(0, kStoredMethod, 0); }
    void CreateForScoring(int taskKey, int scoringKey, int resultKey);
    // Adds the (task, method, result) row with the next free key unless it exists.
    void EnsureRow(int taskKey, int scoringKey, int resultKey);
    // The default method's points of an older database (version), read by reader in the
    // current terms and copied under their keys; a version without points of its own gets
    // an empty row for every result.
    void ImportFrom(CDBPoints& reader, int version);

    int m_ptsPk;
    int m_tscPk;
    int m_resPk;
    int m_ptsDist;
    int m_ptsTime;
    int m_ptsDep;
    int m_ptsArr;
    int m_ptsScore;
};

class CDBPointsUse : public CDBObject {
public:
    explicit CDBPointsUse(Database* database);

    std::string GetDefaultSQL() const override { return "[tblPointsUse]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_usePk; }
    void SetPk(int key) override { m_usePk = NewKey(key); }
    std::string GetPkName() const override { return "usePk"; }
    std::string GetName() override { return "PointsUse"; }
    std::string GetShortName() override { return "PointsUse"; }
    // Deletes every row and rebuilds them all.
    bool Fix() override;

    // Links the points rows of the pilot's results in the event to the pilot's overall rows
    // of that event and of the competition level.
    int InsertForPilot(int eventKey, int pilotKey);
    // Links the points rows of a new task's results to their pilots' overall rows.
    int InsertForTask(int taskKey);
    // Replaces the use rows of the overall rows of a scoring method and summing (0: every).
    void Rebuild(int scoringKey, int summingKey);
    void RebuildScoring(int scoringKey, int summingKey);
    void RebuildPair(int scoringKey, int summingKey);
    // Relinks every points row to the overall rows of the scoring method.
    void ResetForScoring(int scoringKey);
    // A summing's target changed: the use rows of the levels it left go, the overall and
    // event-scoring rows follow, and the levels it gained are linked. One transaction.
    void RetargetSumming(int summingKey, const SummingRetarget& change);
    // Removes the use rows of the pilot's overall rows whose task lies in the event (every
    // event when the key is below 0).
    int ClearForPilot(int eventKey, int pilotKey);
    int DeleteForTask(int taskKey);
    // The rows of an older database (version) that has the table, copied under their keys;
    // otherwise rebuilt.
    void ImportFrom(CDBPointsUse& older, int version);

    int m_usePk;
    int m_tscPk;
    int m_ptsPk;
    int m_ovrPk;
    int m_useScore;

private:
    int DeleteMarked();
};
