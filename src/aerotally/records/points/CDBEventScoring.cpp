/*
 * Keeps one row per overall, under a key packed from event, summing and scoring method, and flags
 * the rows whose standings need recomputing. The Insert and Rebuild methods derive rows from
 * tblEvent, tblScoring and tblSumming, while InsertFromOveralls takes them from the rows already
 * in tblOveralls. New rows get escCompute -1, which means flagged, except where InsertFromOveralls
 * finds a positive score. The rebuilds delete and insert inside one transaction that is committed
 * last.
 */
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/KeysFilter.h"

#include <vector>

CDBEventScoring::CDBEventScoring(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBEventScoring::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("escPk", m_escPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("sumPk", m_sumPk);
    fx.Field("escCompute", m_escCompute);
}

void CDBEventScoring::InitFields()
{
    m_escPk = m_evtPk = m_scrPk = m_sumPk = 0;
    m_escCompute = false;
}

std::string CDBEventScoring::MakeFilter(int eventKey, int scoringKey, int summingKey)
{
    std::string filter;
    const auto add = [&filter](const char* column, int key) {
        // Zero sets no condition, so event 0 here selects all events and not the competition. Keys
        // 5, 0 and 2 give "evtPk=5 and sumPk=2".
        if (key == 0)
            return;
        if (!filter.empty())
            filter += " and ";
        filter += text::Format("%s=%d", column, key);
    };
    add("evtPk", eventKey);
    add("scrPk", scoringKey);
    add("sumPk", summingKey);
    return filter;
}

void CDBEventScoring::OpenFor(int eventKey, int scoringKey, int summingKey)
{
    // Summing marks the overalls of every task it scores: the keys are bound, not written in.
    KeysFilter filter({{"evtPk", eventKey}, {"scrPk", scoringKey}, {"sumPk", summingKey}});
    SetFilter(std::move(filter.filter), std::move(filter.params));
    Open();
}

void CDBEventScoring::MarkForRecompute(int eventKey, int scoringKey, int summingKey)
{
    OpenFor(eventKey, scoringKey, summingKey);
    for (; !IsEOF(); MoveNext()) {
        // Rows already flagged are not written again, so a repeated call only reads.
        if (m_escCompute)
            continue;
        Edit();
        m_escCompute = true;
        Update();
    }
}

int CDBEventScoring::InsertTargets(int eventKey)
{
    // The target works as two bits: 1 and 3 include event overalls, 2 and 3 a competition overall.
    const char* target = eventKey != 0 ? "sumTarget % 2 = 1" : "sumTarget > 1";
    // EscPkSql takes SQL text in the order event, summing, method; MakeEscPk takes the method
    // before the summing.
    const std::string event = std::to_string(eventKey);
    Transaction transaction(*GetDatabase());
    int rows = ExecInsert("select %s, %d as evtPk, scrPk, tblSumming.sumPk, -1 as escCompute from tblScoring "
                          "inner join tblSumming on tblSumming.sumPk=tblScoring.sumPk where %s",
                          EscPkSql(event, "tblSumming.sumPk", "scrPk"), eventKey, target);
    // The join above finds no summing for a method whose sumPk is 0, so that method is paired here
    // with every summing of the target: three such summings give three rows.
    rows += ExecInsert("select %s, %d as evtPk, scrPk, tblSumming.sumPk, -1 as escCompute from tblScoring,tblSumming "
                       "where tblScoring.sumPk=0 and %s",
                       EscPkSql(event, "tblSumming.sumPk", "scrPk"), eventKey, target);
    transaction.Commit();
    return rows;
}

// Nothing restricts tblEvent, so the method gets one row per event. A method with sumPk 0 gets
// none, because the join finds no summing for it.
int CDBEventScoring::InsertForScoring(int scoringKey)
{
    return ExecInsert("select %s, evtPk, scrPk, tblSumming.sumPk, -1 as escCompute from tblEvent,(tblScoring inner "
                      "join tblSumming on tblSumming.sumPk=tblScoring.sumPk) where scrPk=%d",
                      EscPkSql("evtPk", "tblSumming.sumPk", std::to_string(scoringKey)), scoringKey);
}

int CDBEventScoring::InsertForSumming(int summingKey)
{
    // A method without a summing (sumPk 0) is summed by the new summing too.
    return ExecInsert("select %s, evtPk, scrPk, %d as sumPk, -1 as escCompute from tblEvent,tblScoring "
                      "where sumPk=%d or sumPk=0",
                      EscPkSql("evtPk", std::to_string(summingKey), "scrPk"), summingKey, summingKey);
}

int CDBEventScoring::RebuildForScoring(int scoringKey, int summingKey, int summingTarget)
{
    const std::string scoring = std::to_string(scoringKey);
    const std::string summing = std::to_string(summingKey);
    Transaction transaction(*GetDatabase());
    // The former summing is not passed in, so the method's rows go whatever summing they were made
    // for.
    ExecDelete("where scrPk=%d", scoringKey);
    int rows = 0;
    // Each bit adds its own level: with four events, target 1 gives four rows and target 3 gives
    // five. Target 0 leaves the method without rows.
    if (summingTarget & 1)
        rows += ExecInsert("select %s, evtPk, %d as scrPk, %d as sumPk, -1 as escCompute from tblEvent",
                           EscPkSql("evtPk", summing, scoring), scoringKey, summingKey);
    if (summingTarget & 2)
        rows += ExecInsert("select %s, 0 as evtPk, %d as scrPk, %d as sumPk, -1 as escCompute",
                           EscPkSql("0", summing, scoring), scoringKey, summingKey);
    transaction.Commit();
    return rows;
}

void CDBEventScoring::RebuildForSumming(int summingKey, const SummingRetarget& change)
{
    const std::string summing = std::to_string(summingKey);
    Transaction transaction(*GetDatabase());
    // Removals come before additions, so a level that is set for both is replaced and not doubled.
    if (change.removeEvents)
        ExecDelete("where evtPk<>0 and sumPk=%d", summingKey);
    if (change.removeCompetition)
        ExecDelete("where evtPk=0 and sumPk=%d", summingKey);
    if (change.addEvents)
        ExecInsert("select %s, evtPk, scrPk, sumPk, -1 as escCompute from tblEvent,tblScoring where sumPk=%d",
                   EscPkSql("evtPk", summing, "scrPk"), summingKey);
    if (change.addCompetition)
        ExecInsert("select %s, 0 as evtPk, scrPk, sumPk, -1 as escCompute from tblScoring where sumPk=%d",
                   EscPkSql("0", summing, "scrPk"), summingKey);
    transaction.Commit();
}

int CDBEventScoring::InsertFromOveralls(int eventKey, int scoringKey, int summingKey)
{
    // One filter serves both the delete and the insert, so the rows removed are replaced for the
    // same keys. With all keys 0 it is empty and the whole table is made again.
    const std::string filter = MakeFilter(eventKey, scoringKey, summingKey);
    const std::string where = filter.empty() ? std::string() : "where " + filter;
    // The overall rows carry only escPk, so the filter reads its parts under the same names.
    const std::string having = filter.empty() ? std::string() : "having " + filter;
    Transaction transaction(*GetDatabase());
    ExecDeleteBound(where);
    // Grouping by escPk gives one row per overall however many pilots it has. Scores 0, 0 and 850
    // have the maximum 850 and store 0; an overall with only zeros stores -1.
    const int rows =
        ExecInsert("select escPk, %s as evtPk, %s as scrPk, %s as sumPk, "
                   "case when max(ovrScore)>0 then 0 else -1 end as escCompute from tblOveralls group by escPk %s",
                   EscEventSql(), EscScoringSql(), EscSummingSql(), having);
    transaction.Commit();
    return rows;
}

bool CDBEventScoring::Fix()
{
    // The overall rows are the source here, so they have to be right before this runs.
    InsertFromOveralls(0, 0, 0);
    return true;
}

void CDBEventScoring::ImportFrom(CDBEventScoring& older, int version)
{
    if (version < older_import::kScoringRowsVersion) {
        // The older table is not read for such a version, so tblOveralls must be filled first.
        InsertFromOveralls(0, 0, 0);
        return;
    }
    // Every column, the summing too: the overall query reads it from here.
    older_import::CopyRows(*this, older);
}
