#pragma once
// The summaries of a task's results under a scoring method that the formulas are built from,
// each read from a saved query of the template: per event (qryTotalsEvt), per task with the
// task, its event and its parameter set (qryTotals), the statistics of a stopped task
// (qryStopped) and the task maxima of the points (qryMaxima). Counts are of result types,
// distances in metres, times local date-times; 999999 (or 1e99 for an area) stands for "none"
// in a minimum, 0 in a maximum.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/scoring/FormulaInputs.h"
#include "aerotally/scoring/KeylessQuery.h"

class CDBTotalsEvt : public CDBObject {
public:
    explicit CDBTotalsEvt(Database* database);

    std::string GetDefaultSQL() const override { return "[qryTotalsEvt]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_evtPk; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return "evtPk"; }
    std::string GetName() override { return "TotalsEvt"; }
    std::string GetShortName() override { return GetName(); }
    // Read-only; traces how long the query took.
    bool Open() override;

    void OpenEvent(int eventKey);

    int m_evtPk = 0;
    int m_scrPk = 0;
    int m_sumABS = 0;
    int m_sumDNF = 0;
    int m_sumNYP = 0;
    int m_sumLO = 0;
    int m_sumES = 0;
    int m_sumGOAL = 0;
    int m_sumStop = 0;
    int m_sumDist = 0;
    bool m_evtFinished = false;
};

class CDBTotals : public CDBTotalsEvt {
public:
    explicit CDBTotals(Database* database) : CDBTotalsEvt(database) {}

    std::string GetDefaultSQL() const override { return "[qryTotals]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_tasPk; }
    std::string GetPkName() const override { return "tasPk"; }
    std::string GetName() override { return "Totals"; }

    // The task's row (of a method), taken from the task's event; a task of no event is found by
    // the second filter.
    void OpenTask(int taskKey);
    void OpenTaskScoring(int taskKey, int scoringKey);
    // The current row as a formula is made from it.
    FormulaTotals GetFormulaTotals() const;

    COleDateTime GetWindowOpen() const { return m_tasWOpen; }
    COleDateTime GetStartOpen() const { return m_tasSSOpen; }
    // The ES close time when the task sets one, else its land-by time.
    COleDateTime GetESClose() const { return m_tasESClose; }
    COleDateTime GetStopTime() const { return m_tasStopTime; }
    COleDateTime GetFirstStart() const { return m_minSS; }
    COleDateTime GetLastStart() const { return m_maxSS; }
    COleDateTime GetFirstES() const { return m_minES; }
    COleDateTime GetLastES() const { return m_maxES; }
    // Of the pilots who did not reach ES.
    COleDateTime GetFirstStartNotAtES() const { return m_minSSLO; }
    COleDateTime GetFirstLeadOut() const { return m_minLcTime; }
    COleDateTime GetLastLeadOut() const { return m_maxLcTime; }

    int m_tasPk = 0;
    int m_tasDistance = 0;
    int m_tasSSDistance = 0;
    int m_tasESDistance = 0;
    bool m_tasStopped = false;
    int m_minDist = 0;
    int m_maxDist = 0;
    int m_maxStop = 0;
    int m_minSecs = 0;  // fastest time in goal, whole seconds
    int m_maxSecs = 0;  // slowest time at ES, whole seconds
    int m_maxLcDist = 0;
    int m_minEstimate = 0;
    double m_minLcArea = 0.0;
    double m_maxLcArea = 0.0;
    double m_minLoCoeff = 0.0;
    int m_evtAltType = 0;
    int m_gapNomLnch = 0;
    int m_gapMinDist = 0;
    int m_gapNomDist = 0;
    int m_gapNomGoal = 0;
    int m_gapNomTime = 0;
    int m_gapESOnly = 0;
    bool m_gapESGoal = false;
    int m_gapTVRank = 0;
    int m_gapNormDQ = 0;
    int m_gapThresh1 = 0;
    int m_gapThresh0 = 0;
    int m_gapUsage = 0;
    bool m_gapFixedLO = false;
    int m_gapEarlyLO = 0;
    int m_gapFixedDQ = 0;
    int m_gapDist500 = 0;
    int m_gapStopGlide = 0;
    int m_gapQuirks = 0;

private:
    COleDateTime m_tasWOpen;
    COleDateTime m_tasSSOpen;
    COleDateTime m_tasESClose;
    COleDateTime m_tasStopTime;
    COleDateTime m_minSSLO;
    COleDateTime m_maxSSLO;
    COleDateTime m_minSS;
    COleDateTime m_maxSS;
    COleDateTime m_minES;
    COleDateTime m_maxES;
    COleDateTime m_minLcTime;
    COleDateTime m_maxLcTime;
};

class CDBStopped : public CDBObject {
public:
    explicit CDBStopped(Database* database);

    std::string GetDefaultSQL() const override { return "[qryStopped]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_tasPk; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return "tasPk"; }
    std::string GetName() override { return "Stopped"; }
    std::string GetShortName() override { return GetName(); }

    void OpenEvent(int eventKey);
    void OpenTask(int taskKey);
    void OpenTaskScoring(int taskKey, int scoringKey);

    int m_tasPk = 0;
    int m_evtPk = 0;
    int m_scrPk = 0;
    int m_tasDist = 0;
    int m_tasSSDist = 0;
    int m_tasESDist = 0;
    int m_sumLO = 0;
    int m_sumStopLO = 0;
    int m_sumStopES = 0;
    int m_sumStopGoal = 0;
    int m_minDist = 0;
    int m_maxDist = 0;
    int m_avgDist = 0;       // halves rounded to even
    double m_sdvDist = 0.0;  // population standard deviation
};

// Per task and method: the largest distance, available points (whole points) and score
// (thousandths) among its points rows.
class CDQMaxima : public KeylessQuery {
public:
    explicit CDQMaxima(Database* database) : KeylessQuery(database) {}

    std::string GetDefaultSQL() const override { return "[qryMaxima]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    std::string GetName() override { return "Scores"; }
    std::string GetShortName() override { return GetName(); }

    void OpenForScoring(int scoringKey);
    void OpenForTask(int taskKey);
    void OpenForTaskScoring(int taskKey, int scoringKey);

    int m_tscPk = 0;
    int m_tasPk = 0;
    int m_evtPk = 0;
    int m_maxDist = 0;
    int m_maxAvail = 0;
    int m_maxScore = 0;
};
