/*
 * Binds rows of event totals, task totals, stopped-task totals and score maxima to members, and
 * opens them for an event, a task, a scoring method or a task under one method. An open method
 * turns its keys into a parameterised filter and opens the recordset, and the field exchange ties
 * column names to the members that hold the current row. For the task totals that row can then be
 * handed on as one plain FormulaTotals value. A recordset must therefore be opened and stand on a
 * row before its members or that value mean anything.
 */
#include "aerotally/scoring/CDBTotals.h"

#include <chrono>

#include "platform/Trace.h"

// ---- CDBTotalsEvt

CDBTotalsEvt::CDBTotalsEvt(Database* database) : CDBObject(database)
{
    SetOpenType(snapshot);
}

void CDBTotalsEvt::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("evtPk", m_evtPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("sumABS", m_sumABS);
    fx.Field("sumDNF", m_sumDNF);
    fx.Field("sumNYP", m_sumNYP);
    fx.Field("sumLO", m_sumLO);
    fx.Field("sumES", m_sumES);
    fx.Field("sumGOAL", m_sumGOAL);
    fx.Field("sumStop", m_sumStop);
    fx.Field("sumDist", m_sumDist);
    fx.Field("evtFinished", m_evtFinished);
}

// Wraps the base class's Open to time it and returns its result unchanged, so callers see a failed
// open just as they would without the timing. The trace line is written in either case.
bool CDBTotalsEvt::Open()
{
    // A steady clock never runs backwards, so a change of the system time during the open cannot
    // distort the measured time.
    const auto start = std::chrono::steady_clock::now();
    const bool opened = CDBObject::Open();
    // Floating-point milliseconds keep the fraction without a duration_cast; the trace rounds it,
    // so 12.7 ms is shown as 13ms.
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    Trace("CDBTotalsEvt::Open(filter = '%s'): Opened in %0.0fms\r\n", GetFilter(), elapsed.count());
    return opened;
}

void CDBTotalsEvt::OpenEvent(int eventKey)
{
    // The filter has to be set before Open, which also writes it to the trace.
    SetFilter("evtPk=?", {eventKey});
    Open();
}

// ---- CDBTotals

void CDBTotals::DoFieldExchange(FieldExchange& fx)
{
    // The base class binds the columns shared with the event totals, including evtPk and scrPk.
    // Without this call those inherited members would stay unbound, and GetFormulaTotals copies
    // them too.
    CDBTotalsEvt::DoFieldExchange(fx);
    fx.Field("tasPk", m_tasPk);
    fx.Field("tasDistance", m_tasDistance);
    fx.Field("tasSSDistance", m_tasSSDistance);
    fx.Field("tasESDistance", m_tasESDistance);
    fx.Field("tasWOpen", m_tasWOpen);
    fx.Field("tasSSOpen", m_tasSSOpen);
    fx.Field("tasESClose", m_tasESClose);
    fx.Field("tasStopTime", m_tasStopTime);
    fx.Field("tasStopped", m_tasStopped);
    fx.Field("minDist", m_minDist);
    fx.Field("maxDist", m_maxDist);
    fx.Field("maxStop", m_maxStop);
    fx.Field("minSSLO", m_minSSLO);
    fx.Field("maxSSLO", m_maxSSLO);
    fx.Field("minSS", m_minSS);
    fx.Field("maxSS", m_maxSS);
    fx.Field("minES", m_minES);
    fx.Field("maxES", m_maxES);
    fx.Field("minSecs", m_minSecs);
    fx.Field("maxSecs", m_maxSecs);
    fx.Field("maxLcDist", m_maxLcDist);
    fx.Field("minLcTime", m_minLcTime);
    fx.Field("maxLcTime", m_maxLcTime);
    fx.Field("minEstimate", m_minEstimate);
    fx.Field("minLcArea", m_minLcArea);
    fx.Field("maxLcArea", m_maxLcArea);
    fx.Field("minLoCoeff", m_minLoCoeff);
    fx.Field("evtAltType", m_evtAltType);
    fx.Field("gapNomLnch", m_gapNomLnch);
    fx.Field("gapMinDist", m_gapMinDist);
    fx.Field("gapNomDist", m_gapNomDist);
    fx.Field("gapNomGoal", m_gapNomGoal);
    fx.Field("gapNomTime", m_gapNomTime);
    fx.Field("gapESOnly", m_gapESOnly);
    fx.Field("gapESGoal", m_gapESGoal);
    fx.Field("gapTVRank", m_gapTVRank);
    fx.Field("gapNormDQ", m_gapNormDQ);
    fx.Field("gapThresh1", m_gapThresh1);
    fx.Field("gapThresh0", m_gapThresh0);
    fx.Field("gapUsage", m_gapUsage);
    fx.Field("gapFixedLO", m_gapFixedLO);
    fx.Field("gapEarlyLO", m_gapEarlyLO);
    fx.Field("gapFixedDQ", m_gapFixedDQ);
    fx.Field("gapDist500", m_gapDist500);
    fx.Field("gapStopGlide", m_gapStopGlide);
    fx.Field("gapQuirks", m_gapQuirks);
}

void CDBTotals::OpenTask(int taskKey)
{
    // Both filters have one placeholder, so the same key list fits either; the first also leaves
    // out rows whose evtPk is 0.
    OpenWithFallback("tasPk=? and evtPk<>0", "tasPk=?", {taskKey});
}

void CDBTotals::OpenTaskScoring(int taskKey, int scoringKey)
{
    // The keys fill the placeholders by position: task 12 under method 3 gives tasPk=12 and
    // scrPk=3 in both filters, so their order must match the filter texts.
    OpenWithFallback("tasPk=? and scrPk=? and evtPk<>0", "tasPk=? and scrPk=?", {taskKey, scoringKey});
}

// Copies the bound members of the current row one by one into a struct returned by value. A new
// column needs a line both in DoFieldExchange and here; if this one is forgotten the code still
// compiles, but the struct's field never receives the value.
FormulaTotals CDBTotals::GetFormulaTotals() const
{
    FormulaTotals totals;
    totals.evtPk = m_evtPk;
    totals.scrPk = m_scrPk;
    totals.sumABS = m_sumABS;
    totals.sumDNF = m_sumDNF;
    totals.sumNYP = m_sumNYP;
    totals.sumLO = m_sumLO;
    totals.sumES = m_sumES;
    totals.sumGOAL = m_sumGOAL;
    totals.sumStop = m_sumStop;
    totals.sumDist = m_sumDist;
    totals.evtFinished = m_evtFinished;
    totals.tasPk = m_tasPk;
    totals.tasDistance = m_tasDistance;
    totals.tasSSDistance = m_tasSSDistance;
    totals.tasESDistance = m_tasESDistance;
    totals.tasWOpen = m_tasWOpen;
    totals.tasSSOpen = m_tasSSOpen;
    totals.tasESClose = m_tasESClose;
    totals.tasStopTime = m_tasStopTime;
    totals.tasStopped = m_tasStopped;
    totals.minDist = m_minDist;
    totals.maxDist = m_maxDist;
    totals.maxStop = m_maxStop;
    totals.minSSLO = m_minSSLO;
    totals.maxSSLO = m_maxSSLO;
    totals.minSS = m_minSS;
    totals.maxSS = m_maxSS;
    totals.minES = m_minES;
    totals.maxES = m_maxES;
    totals.minSecs = m_minSecs;
    totals.maxSecs = m_maxSecs;
    totals.maxLcDist = m_maxLcDist;
    totals.minLcTime = m_minLcTime;
    totals.maxLcTime = m_maxLcTime;
    totals.minEstimate = m_minEstimate;
    totals.minLcArea = m_minLcArea;
    totals.maxLcArea = m_maxLcArea;
    totals.minLoCoeff = m_minLoCoeff;
    totals.evtAltType = m_evtAltType;
    totals.gapNomLnch = m_gapNomLnch;
    totals.gapMinDist = m_gapMinDist;
    totals.gapNomDist = m_gapNomDist;
    totals.gapNomGoal = m_gapNomGoal;
    totals.gapNomTime = m_gapNomTime;
    totals.gapESOnly = m_gapESOnly;
    totals.gapESGoal = m_gapESGoal;
    totals.gapTVRank = m_gapTVRank;
    totals.gapNormDQ = m_gapNormDQ;
    totals.gapThresh1 = m_gapThresh1;
    totals.gapThresh0 = m_gapThresh0;
    // The flags become an unsigned 32-bit value; a negative number would wrap modulo 2^32, so -1
    // becomes 4294967295 with every bit set.
    totals.gapUsage = static_cast<std::uint32_t>(m_gapUsage);
    totals.gapFixedLO = m_gapFixedLO;
    totals.gapEarlyLO = m_gapEarlyLO;
    totals.gapFixedDQ = m_gapFixedDQ;
    totals.gapDist500 = m_gapDist500;
    totals.gapStopGlide = m_gapStopGlide;
    totals.gapQuirks = static_cast<std::uint32_t>(m_gapQuirks);
    return totals;
}

// ---- CDBStopped

CDBStopped::CDBStopped(Database* database) : CDBObject(database)
{
    SetOpenType(snapshot);
}

void CDBStopped::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("tasPk", m_tasPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("tasDist", m_tasDist);
    fx.Field("tasSSDist", m_tasSSDist);
    fx.Field("tasESDist", m_tasESDist);
    fx.Field("sumLO", m_sumLO);
    fx.Field("sumStopLO", m_sumStopLO);
    fx.Field("sumStopES", m_sumStopES);
    fx.Field("sumStopGoal", m_sumStopGoal);
    fx.Field("minDist", m_minDist);
    fx.Field("maxDist", m_maxDist);
    fx.Field("avgDist", m_avgDist);
    fx.Field("sdvDist", m_sdvDist);
}

void CDBStopped::OpenEvent(int eventKey)
{
    // Task and method stay open in this filter, so one event can yield rows for several tasks and
    // scorings.
    SetFilter("evtPk=?", {eventKey});
    Open();
}

void CDBStopped::OpenTask(int taskKey)
{
    // The method is not restricted, so a reader that needs one scoring has to check scrPk or use
    // OpenTaskScoring.
    SetFilter("tasPk=?", {taskKey});
    Open();
}

void CDBStopped::OpenTaskScoring(int taskKey, int scoringKey)
{
    SetFilter("tasPk=? and scrPk=?", {taskKey, scoringKey});
    Open();
}

// ---- CDQMaxima

void CDQMaxima::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("tscPk", m_tscPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("maxDist", m_maxDist);
    fx.Field("maxAvail", m_maxAvail);
    fx.Field("maxScore", m_maxScore);
}

void CDQMaxima::OpenForScoring(int scoringKey)
{
    // The row key tscPk combines task and method, so the filter compares an SQL expression for the
    // method part; only the expression is joined into the text, while the key itself is passed as
    // a parameter.
    SetFilter(TscScoringSql() + "=?", {scoringKey});
    Open();
}

void CDQMaxima::OpenForTask(int taskKey)
{
    SetFilter(TscTaskSql() + "=?", {taskKey});
    Open();
}

void CDQMaxima::OpenForTaskScoring(int taskKey, int scoringKey)
{
    // With both parts known, the combined key is built first and compared directly with the
    // column. MakeTscPk takes the task before the method, and swapping the two integers would
    // compile but could select another row.
    SetFilter("tscPk=?", {MakeTscPk(taskKey, scoringKey)});
    Open();
}
