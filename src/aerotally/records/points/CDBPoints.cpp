/*
 * Stores the points of each result and the links that say which overalls count them. CDBPoints
 * makes its rows from tblResult, in bulk or one by one through EnsureRow. CDBPointsUse then joins
 * points to overalls by pilot, task and event-scoring row and stores one link per match, so
 * results, points, overalls and event-scoring rows must exist first. In both tables tscPk packs
 * method and task as method*1000+task. Links picked out through joins are removed in two steps:
 * ptsPk is set to 0, then DeleteMarked deletes them.
 */
#include "aerotally/records/points/CDBPoints.h"

#include <vector>

#include "aerotally/records/exchange/KeyList.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/CDBOveralls.h"

namespace {

// Each points row with the overall rows of its pilot that count its task: an event-level row
// of the task's event or a competition-level row (event 0), through their event-scoring rows.
constexpr std::string_view kUseSelect =
    "(usePk, tscPk, ptsPk, ovrPk, useScore) "
    "select null as usePk, tblEventScoring.scrPk*1000+tblTask.tasPk AS tscPk, tblPoints.ptsPk, "
    "tblOveralls.ovrPk, 0 AS useScore "
    "from (((tblPoints inner join tblResult ON tblResult.resPk=tblPoints.resPk) "
    "inner join tblTask ON tblTask.tasPk=tblResult.tasPk) "
    "inner join tblOveralls ON tblOveralls.pilPk=tblResult.pilPk) "
    "inner join tblEventScoring on tblEventScoring.escPk=tblOveralls.escPk ";

// Both bulk inserts put this list before their select, which must give its nine values in the same
// order.
constexpr std::string_view kPointsColumns =
    "(ptsPk, tscPk, resPk, ptsDist, ptsTime, ptsDep, ptsArr, ptsScore, ptsDrop) ";

}  // namespace

// ---- CDBPoints

CDBPoints::CDBPoints(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBPoints::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ptsPk", m_ptsPk);
    fx.Field("tscPk", m_tscPk);
    fx.Field("resPk", m_resPk);
    fx.Field("ptsDist", m_ptsDist);
    fx.Field("ptsTime", m_ptsTime);
    fx.Field("ptsDep", m_ptsDep);
    fx.Field("ptsArr", m_ptsArr);
    fx.Field("ptsScore", m_ptsScore);
}

void CDBPoints::InitFields()
{
    m_ptsPk = m_tscPk = m_resPk = 0;
    m_ptsDist = m_ptsTime = m_ptsDep = m_ptsArr = m_ptsScore = 0;
}

// The rows belong to method 1, since tscPk is method*1000+task: task 12 becomes 1012. The result's
// key also serves as ptsPk, which works for one method per result only.
int CDBPoints::InsertForPilot(int eventKey, int pilotKey)
{
    return ExecInsertBound(std::string(kPointsColumns) +
                               "select resPk as ptsPk, tblTask.tasPk+1000 as tscPk, resPk, 0 as ptsDist, "
                               "0 as ptsTime, 0 as ptsDep, 0 as ptsArr, 0 as ptsScore, 0 as ptsDrop "
                               "from tblResult inner join tblTask on tblTask.tasPk=tblResult.tasPk "
                               "where evtPk=? and pilPk=?",
                           {eventKey, pilotKey});
}

// Covers the results of all pilots in the task. The event is not needed, so tblResult is read
// without a join.
int CDBPoints::InsertForTask(int taskKey)
{
    return ExecInsertBound(std::string(kPointsColumns) +
                               "select resPk as ptsPk, tasPk+1000 as tscPk, resPk, 0 as ptsDist, 0 as ptsTime, "
                               "0 as ptsDep, 0 as ptsArr, 0 as ptsScore, 0 as ptsDrop from tblResult where tasPk=?",
                           {taskKey});
}

int CDBPoints::DeleteForTask(int taskKey)
{
    // Only the task part of tscPk is compared, so the rows of every method go: for task 12 both
    // 1012 and 3012.
    return ExecDeleteBound(text::Format("where %s=?", TscTaskSql()), {taskKey});
}

void CDBPoints::CreateFor(int taskKey, int scoringKey, int resultKey)
{
    if (scoringKey != 0) {
        CreateForScoring(taskKey, scoringKey, resultKey);
        return;
    }
    // Method 0 means every method, each handled as if it had been named.
    for (int scoring : Keys(*GetDatabase(), "select scrPk from tblScoring order by rowid"))
        CreateForScoring(taskKey, scoring, resultKey);
}

void CDBPoints::CreateForScoring(int taskKey, int scoringKey, int resultKey)
{
    Database& database = *GetDatabase();
    std::vector<std::pair<int, int>> results;  // task, result
    // A result key takes precedence: the task is then read from the result itself and taskKey is
    // ignored. With both 0, every result is taken.
    auto rows = resultKey != 0 ? database.Query("select tasPk, resPk from tblResult where resPk=?", {resultKey})
                : taskKey != 0 ? database.Query("select tasPk, resPk from tblResult where tasPk=?", {taskKey})
                               : database.Query("select tasPk, resPk from tblResult");
    // The pairs are collected first, so the query has been read to its end before EnsureRow starts
    // writing in transactions of its own.
    while (rows->Next())
        results.emplace_back(static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt()));
    for (const auto& [task, result] : results)
        EnsureRow(task, scoringKey, result);
}

void CDBPoints::EnsureRow(int taskKey, int scoringKey, int resultKey)
{
    Transaction transaction(*GetDatabase());
    const int tscPk = MakeTscPk(taskKey, scoringKey);
    // Method, task and result together identify a points row. If one is found it is left as it is,
    // so points already computed survive a repeated call.
    SetFilter("tscPk=? and resPk=?", {tscPk, resultKey});
    Open();
    if (IsEOF()) {
        // The -1 asks for the next free key, unlike the bulk inserts, which reuse resPk.
        AddNewWithPk(-1);
        m_tscPk = tscPk;
        m_resPk = resultKey;
        Update();
    }
    Close();
    transaction.Commit();
}

// ---- CDBPointsUse

CDBPointsUse::CDBPointsUse(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBPointsUse::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("usePk", m_usePk);
    fx.Field("tscPk", m_tscPk);
    fx.Field("ptsPk", m_ptsPk);
    fx.Field("ovrPk", m_ovrPk);
    fx.Field("useScore", m_useScore);
}

void CDBPointsUse::InitFields()
{
    m_usePk = m_tscPk = m_ptsPk = m_ovrPk = m_useScore = 0;
}

bool CDBPointsUse::Fix()
{
    Transaction transaction(*GetDatabase());
    // Rebuild alone would not be enough: it removes only links whose points, overall and
    // event-scoring rows all still exist. Emptying the table also drops links that point at
    // missing rows.
    DeleteAll();
    Rebuild(0, 0);
    transaction.Commit();
    return true;
}

// Run this after the pilot's points and overalls are in place, since a missing one just yields no
// link. Existing links are not looked for. A task of event 5 is linked to the pilot's overalls of
// event 5 and of the competition, not to those of event 6.
int CDBPointsUse::InsertForPilot(int eventKey, int pilotKey)
{
    return ExecInsertBound(std::string(kUseSelect) +
                               "where (tblEventScoring.evtPk=0 or tblEventScoring.evtPk=tblTask.evtPk) "
                               "and tblTask.evtPk=? and tblResult.pilPk=?",
                           {eventKey, pilotKey});
}

// The same links as for a pilot, but for everyone with a result in the task. The event comes from
// the task's own row, so it need not be passed.
int CDBPointsUse::InsertForTask(int taskKey)
{
    return ExecInsertBound(std::string(kUseSelect) +
                               "where (tblEventScoring.evtPk=0 or tblEventScoring.evtPk=tblTask.evtPk) "
                               "and tblTask.tasPk=?",
                           {taskKey});
}

void CDBPointsUse::Rebuild(int scoringKey, int summingKey)
{
    if (scoringKey != 0) {
        RebuildScoring(scoringKey, summingKey);
        return;
    }
    // A method with sumPk 0 is counted by every summing, so it is included when one summing is
    // rebuilt.
    const auto methods =
        summingKey != 0
            ? Keys(*GetDatabase(), "select scrPk from tblScoring where sumPk=? or sumPk=0 order by rowid", {summingKey})
            : Keys(*GetDatabase(), "select scrPk from tblScoring order by rowid");
    for (int scoring : methods)
        RebuildScoring(scoring, summingKey);
}

void CDBPointsUse::RebuildScoring(int scoringKey, int summingKey)
{
    if (summingKey != 0) {
        RebuildPair(scoringKey, summingKey);
        return;
    }
    // Every summing is tried, also those the method does not use. Such a pair has no event-scoring
    // rows to join, so it adds no links.
    for (int summing : Keys(*GetDatabase(), "select sumPk from tblSumming order by rowid"))
        RebuildPair(scoringKey, summing);
}

// Replaces the links of one method and summing. A link carries the overall's method but the points
// of method 1: for method 3 and task 12 it stores tscPk 3012 with the ptsPk of the row whose tscPk
// is 1012.
void CDBPointsUse::RebuildPair(int scoringKey, int summingKey)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // A summing yields a competition standing unless its target is 1, event standings unless
    // it is 2.
    const auto target = database.QueryValue("select sumTarget from tblSumming where sumPk=?", {summingKey});
    // A summing that is not found counts as target 0, which passes both tests below and so allows
    // both levels.
    const long long sumTarget = target ? target->AsInt() : 0;
    const bool competition = sumTarget != 1;
    const bool events = sumTarget != 2;
    // The chosen text becomes part of the insert's condition. Target 1 gives the event test alone,
    // target 2 the competition test alone, targets 0 and 3 both.
    const char* level = competition && events ? "(tblEventScoring.evtPk=0 or tblEventScoring.evtPk=tblTask.evtPk)"
                        : competition         ? "tblEventScoring.evtPk=0"
                        : events              ? "tblEventScoring.evtPk=tblTask.evtPk"
                                              : "0";

    // Method and summing are not columns of the link, so they are reached through its overall and
    // event-scoring row. Those rows must still be there when this runs.
    database.Execute(
        "update tblPointsUse set ptsPk=0 where usePk in ("
        "select tblPointsUse.usePk from (tblPointsUse inner join tblPoints on tblPoints.ptsPk=tblPointsUse.ptsPk) "
        "inner join tblOveralls on tblOveralls.ovrPk=tblPointsUse.ovrPk "
        "inner join tblEventScoring on tblEventScoring.escPk=tblOveralls.escPk "
        "where tblEventScoring.scrPk=? and tblEventScoring.sumPk=?)",
        {scoringKey, summingKey});
    // The old links must be gone before the insert, which does not check for existing ones.
    DeleteMarked();
    // Only points rows of the default scoring method are linked, whatever the overall's method.
    ExecInsertBound(text::Format("%s where %s and %s=1 and tblEventScoring.scrPk=? and tblEventScoring.sumPk=?",
                                 kUseSelect, level, TscScoringSql("tblPoints")),
                    {scoringKey, summingKey});
    transaction.Commit();
}

void CDBPointsUse::ResetForScoring(int scoringKey)
{
    Transaction transaction(*GetDatabase());
    // The method is read from the link's own tscPk, 3 for 3012, so this also finds links whose
    // overalls were already replaced. The new overalls and event-scoring rows must exist before
    // the insert that follows.
    ExecDeleteBound(text::Format("where %s=?", TscScoringSql()), {scoringKey});
    ExecInsertBound(std::string(kUseSelect) + "where (tblEventScoring.evtPk=0 or tblEventScoring.evtPk=tblTask.evtPk) "
                                              "and tblEventScoring.scrPk=?",
                    {scoringKey});
    transaction.Commit();
}

void CDBPointsUse::RetargetSumming(int summingKey, const SummingRetarget& change)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // The level text is a comparison, "<>0" for events or "=0" for the competition, set right
    // after the event part of the overall's key.
    const auto mark = [&](const char* level) {
        database.Execute(text::Format("update tblPointsUse set ptsPk=0 where ovrPk in (select ovrPk from tblOveralls "
                                      "where %s%s and %s=?)",
                                      EscEventSql("tblOveralls"), level, EscSummingSql("tblOveralls")),
                         {summingKey});
    };
    // Marking looks up ovrPk in tblOveralls, so it has to happen before the overalls are removed
    // further down.
    if (change.removeEvents)
        mark("<>0");
    if (change.removeCompetition)
        mark("=0");
    DeleteMarked();
    // This removes and adds the overalls and their event-scoring rows. The inserts below join
    // through both, so they can only come after it.
    CDBOveralls(&database).RetargetSumming(summingKey, change);
    // Only the level gained is linked. When just addCompetition is set, the event links stay
    // untouched and keep their scores.
    if (change.addEvents)
        ExecInsertBound(std::string(kUseSelect) +
                            "where tblEventScoring.evtPk=tblTask.evtPk and tblEventScoring.sumPk=?",
                        {summingKey});
    if (change.addCompetition)
        ExecInsertBound(std::string(kUseSelect) + "where tblEventScoring.evtPk=0 and tblEventScoring.sumPk=?",
                        {summingKey});
    transaction.Commit();
}

int CDBPointsUse::ClearForPilot(int eventKey, int pilotKey)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // The pilot's mark stands first in the text, so its value is pushed first.
    DBParams params{pilotKey};
    // Only a negative event means all events here; 0 is compared like any other key.
    if (eventKey >= 0)
        params.push_back(eventKey);
    // The event tested is that of the task, not of the overall, so competition links for the
    // event's tasks go as well. The joins need the pilot's overalls and the task-scoring rows, so
    // call this before either is deleted.
    database.Execute(text::Format("update tblPointsUse set ptsPk=0 where usePk in ("
                                  "select tblPointsUse.usePk from ((tblPointsUse "
                                  "inner join tblOveralls on tblOveralls.ovrPk=tblPointsUse.ovrPk) "
                                  "inner join tblTaskScoring on tblTaskScoring.tscPk=tblPointsUse.tscPk) "
                                  "inner join tblTask on tblTask.tasPk=tblTaskScoring.tasPk "
                                  "where tblOveralls.pilPk=?%s)",
                                  eventKey >= 0 ? " and tblTask.evtPk=?" : ""),
                     params);
    const int removed = DeleteMarked();
    transaction.Commit();
    return removed;
}

int CDBPointsUse::DeleteForTask(int taskKey)
{
    // The task is read from tscPk without a join, so this works whether or not the task's points
    // are already deleted.
    return ExecDeleteBound(text::Format("where %s=?", TscTaskSql()), {taskKey});
}

int CDBPointsUse::DeleteMarked()
{
    // This deletes every link with ptsPk 0, whoever marked it, so 0 can never serve as a real
    // points key. Callers mark and delete within one transaction.
    return ExecDeleteBound("where ptsPk=0");
}

void CDBPoints::ImportFrom(CDBPoints& reader, int version)
{
    // For such a version the reader is not used: rows are created from the results, which must be
    // imported before.
    if (version < older_import::kMethodsVersion) {
        CreateForEveryResult();
        return;
    }
    // Integer division drops the task and leaves the method: 1012 / 1000 is 1, 3012 / 1000 is 3.
    // This holds while task keys stay below 1000.
    const auto ofDefaultMethod = [](const CDBPoints& old) { return old.m_tscPk / 1000 == kStoredMethod; };
    // The last function changes nothing, so the copies keep their ptsPk and imported links still
    // find them.
    older_import::CopyRows(*this, reader, ofDefaultMethod, [](CDBPoints&) {});
}

void CDBPointsUse::ImportFrom(CDBPointsUse& older, int version)
{
    if (version < older_import::kScoringRowsVersion) {
        // The links are derived from points, overalls and event-scoring rows, so those have to be
        // imported first.
        Rebuild(0, 0);
        return;
    }
    // The older key is a placeholder, 0 on every row and unique nowhere, and no row refers to
    // it: each copy takes the next free key.
    older_import::CopyRows(
        *this, older, [](const CDBPointsUse&) { return true; }, [](CDBPointsUse& use) { use.SetPk(-1); });
}
