#pragma once
// What task scoring keeps per task and scoring method beyond the pilots' points: the task's
// maxima and its recompute mark (tblTaskScoring, keyed method x 1000 + task), and per team the
// team's task score and rank points (tblTeamPoints). Task and method records keep these rows in
// step; the points query joins both into every scored pilot row.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/TeamKind.h"

class CDBTaskScoring : public CDBObject {
public:
    explicit CDBTaskScoring(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTaskScoring]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_tscPk; }
    void SetPk(int key) override { m_tscPk = NewKey(key); }
    std::string GetPkName() const override { return "tscPk"; }
    std::string GetName() override { return "TaskScoring"; }
    std::string GetShortName() override { return "TaskScoring"; }
    // Rebuilds the whole table from the points.
    bool Fix() override;
    // The rows of an older database (version) that has the table, copied under their keys
    // (the largest distance and the best score of the default method excepted); otherwise
    // rebuilt.
    void ImportFrom(CDBTaskScoring& older, int version);

    // The rows of a task and a method; a key of 0 matches every task or method.
    static std::string MakeFilter(int taskKey, int scoringKey);
    void OpenFor(int taskKey, int scoringKey);
    // One row, marked for computing, per task for a new method; per method for a new task.
    int InsertForScoring(int scoringKey);
    int InsertForTask(int taskKey);
    int DeleteForTask(int taskKey);
    // Replaces the rows of the task and method (0: every) by one row per pair that has
    // points-use rows, with the largest distance and available points of its points.
    void Rebuild(int taskKey, int scoringKey);
    // Sets (clears) the compute mark of every row of the task and method that lacks (has) it.
    void MarkForRecompute(int taskKey, int scoringKey);
    void MarkComputed(int taskKey, int scoringKey);
    // Every task is computed on each scoring; only the default method of an unfinished event
    // rescores the pilots.
    bool NeedsCompute() const { return true; }
    bool NeedsRescore(bool eventFinished) const { return !eventFinished && m_scrPk == 1; }

    int m_tscPk;
    int m_tasPk;
    int m_scrPk;
    bool m_tscCompute;
    int m_tscMaxDist;   // metres
    int m_tscMaxAvail;  // thousandths of a point
    int m_tscMaxScore;  // thousandths of a point
    int m_tscMaxOpen;   // best score under the default method, thousandths

private:
    void SetComputeMarks(int taskKey, int scoringKey, bool compute);
};

class CDBTeamPoints : public CDBObject {
public:
    explicit CDBTeamPoints(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTeamPoints]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_tmpPk; }
    void SetPk(int key) override { m_tmpPk = NewKey(key); }
    std::string GetPkName() const override { return "tmpPk"; }
    std::string GetName() override { return "TeamPoints"; }
    std::string GetShortName() override { return "TeamPoints"; }

    void OpenFor(int taskKey, int scoringKey);
    // Replaces the method's team rows of the task (0: of every task) by one empty row per team
    // among the task's results. Nothing for a method without teams.
    void BuildTeams(int scoringKey, int taskKey);
    // BuildTeams for one method, or for every method when the key is 0.
    void RebuildTeams(int taskKey, int scoringKey);

    int m_tmpPk;
    int m_tscPk;
    int m_tmpTeam;
    int m_tmpScore;  // thousandths of a point
    int m_tmpRnkPts;
};
