#pragma once
// The web site's tables of published results: [Tasks], [Scores], [Views] and [Usages], and the
// operations that publish a competition's tasks, scores and standings into them. Rows are
// found by their natural keys and updated in place, or added when missing; nothing is deleted.
// Distances on the site are in tens of metres (hundredths of a kilometre), rounded half up.
#include <functional>
#include <string>
#include <vector>

#include "aerotally/online/CDBMySQL.h"

class CDBAdjust;
class CDBScoring;
class CDBSumming;
class CDBTask;
class CDQOveralls;
class CDQPoints;

class CVDBTask : public CDBMySQL {
public:
    explicit CVDBTask(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override { return "[Tasks]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idTask; }
    void SetPk(int key) override { m_idTask = NewKey(key); }
    std::string GetPkName() const override { return "idTask"; }
    std::string GetName() override { return "Task"; }
    std::string GetShortName() override { return "Task"; }

    // Writes the local task (open on its row) under its own key.
    void Publish(CDBTask& task);

    static int TensOfMetres(int metres) { return (metres + 5) / 10; }

    int m_idTask = 0;
    int m_idEvent = 0;
    std::string m_name;
    COleDateTime m_date;
    int m_gpsDist = 0;
    int m_realDist = 0;
    int m_ssDist = 0;
};

class CVDBScore : public CDBMySQL {
public:
    explicit CVDBScore(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override { return "[Scores]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idScore; }
    void SetPk(int key) override { m_idScore = NewKey(key); }
    std::string GetPkName() const override { return "idScore"; }
    std::string GetName() override { return "Score"; }
    std::string GetShortName() override { return "Score"; }

    // Opens the score row of the task's pilot (none: at its end).
    void OpenFor(int taskKey, int pilotKey);
    // Writes a row per pilot of the task who passes the method's filter, ranked by score.
    // The adjustments are read from the competition file of the points query.
    void Publish(CDQPoints& points, CDBScoring& method, int taskKey);

    int m_idScore = 0;
    int m_idTask = 0;
    int m_idPilot = 0;
    int m_vydId = 0;
    std::string m_glider;
    std::string m_sponsor;
    int m_rank = 0;
    int m_status = 0;
    TIMESTAMP_STRUCT m_ssTime;
    TIMESTAMP_STRUCT m_esTime;
    TIMESTAMP_STRUCT m_stopTime;
    int m_stopAlt = 0;
    int m_stopDist = 0;
    int m_speed = 0;
    int m_distance = 0;
    int m_ptsSpd = 0;
    int m_ptsDep = 0;
    int m_ptsArr = 0;
    int m_ptsDst = 0;
    int m_score = 0;
    std::string m_adjText;
    std::string m_adjSize;

private:
    void WritePoints(CDQPoints& points, bool taskStopped);
};

class CVDBView : public CDBMySQL {
public:
    explicit CVDBView(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override { return "[Views]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idView; }
    void SetPk(int key) override { m_idView = NewKey(key); }
    std::string GetPkName() const override { return "idView"; }
    std::string GetName() override { return "View"; }
    std::string GetShortName() override { return "View"; }

    // The view of the method's name (methods of one name share it), added when missing.
    int FindOrAdd(const CDBScoring& method);

    int m_idView = 0;
    std::string m_name;
    bool m_overall = false;
    bool m_team = false;
};

// Called with a line for each score a usage could not refer to.
using PublishReport = std::function<void(const std::string& line)>;

class CVDBUsage : public CDBMySQL {
public:
    explicit CVDBUsage(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override { return "[Usages]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idUsage; }
    void SetPk(int key) override { m_idUsage = NewKey(key); }
    std::string GetPkName() const override { return "idUsage"; }
    std::string GetName() override { return "Usage"; }
    std::string GetShortName() override { return "Usage"; }

    // Records that the view counts the points of the pilot's score in the task. A pilot without
    // a score row (scores are published for the default method only) has no usage: false.
    bool RecordScore(int taskKey, int pilotKey, int viewKey, int points);
    // The usages of one task under the method.
    void PublishTask(CDQPoints& points, CDBScoring& method, int taskKey, int viewKey, const PublishReport& report = {});
    // The usages of an overall: each counted task score of each pilot with points.
    void PublishOverall(CDBSumming& summing, CDBScoring& method, CDQOveralls& overalls, CDQPoints& points, int eventKey,
                        int viewKey, const PublishReport& report = {});

    int m_idUsage = 0;
    int m_idView = 0;
    int m_idScore = 0;
    int m_overall = 0;

private:
    void RecordOrReport(const CDQPoints& row, int taskKey, int viewKey, int points, const PublishReport& report);
};

// The standings tables of the site whose engine keeps no transactions (MyISAM, Aria...): an
// upload that fails halfway leaves what it wrote there. The site should make them InnoDB.
std::vector<std::string> NonTransactionalStandings(Database& site);
