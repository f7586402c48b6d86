/*
 * Keeps the pilots' standing rows in step with registrations, scoring methods, summings and
 * summing targets. InsertLevel, ResetForScoring and RetargetSumming make many rows in one
 * statement and compute their keys in SQL, past the largest key in use. The Ensure methods instead
 * walk from event to summing to method to pilot and add one missing row at a time. Links in
 * tblPointsUse refer to ovrPk, so they are removed before their overalls go and made after the new
 * overalls exist.
 */
#include "aerotally/records/points/CDBOveralls.h"

#include "aerotally/records/exchange/KeyList.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/CDBEventScoring.h"

namespace {

int LargestKey(Database& database, std::string_view sql)
{
    const auto largest = database.QueryValue(sql);
    return largest ? static_cast<int>(largest->AsInt()) : 0;
}

// A summing yields event overalls unless its target is 2, a competition overall unless it is 1.
int ExcludedTarget(int eventKey)
{
    // The result is used as "sumTarget<>?", so targets 0 and 3 pass at both levels. The bit tests
    // in InsertForPilot leave target 0 out.
    return eventKey == 0 ? 1 : 2;
}

}  // namespace

CDBOveralls::CDBOveralls(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBOveralls::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ovrPk", m_ovrPk);
    fx.Field("escPk", m_escPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("ovrScore", m_ovrScore);
    fx.Field("ovrTeam", m_ovrTeam);
    fx.Field("ovrDrop", m_ovrDrop);
}

void CDBOveralls::InitFields()
{
    m_ovrPk = m_escPk = m_pilPk = m_ovrScore = m_ovrTeam = 0;
    m_ovrDrop = false;
}

// The values bind in the order of their marks in the text: multiplier, offset, event (inside the
// escPk expression), pilot. The condition is pasted in as text, so it must hold no marks of its
// own. The inner join passes over methods with sumPk 0.
int CDBOveralls::InsertLevel(int eventKey, int pilotKey, std::string_view targetCondition)
{
    // Keys are made inside the statement, one per method: scrPk x (largest summing) + sumPk,
    // offset so that the smallest lies past the largest key in use.
    const int summings = LargestKey(*GetDatabase(), "select ifnull(max(sumPk), 0) from tblSumming");
    // With largest summing 3 and next free key 101 the offset is 99: method 1 with summing 1 gets
    // 1*3+1+99 = 103, method 2 with summing 3 gets 2*3+3+99 = 108. The 2 is taken off because the
    // product plus sumPk is at least 2 when keys start at 1.
    const int offset = NewKey(-1) - 2;
    // Registering runs this for every pilot: the values are bound, not written in.
    return ExecInsertBound(text::Format("select scrPk * ? + tblSumming.sumPk + ? as ovrPk, %s, ? as pilPk, "
                                        "0 as ovrScore, 0 as ovrTeam, 0 as ovrDrop from tblScoring inner join "
                                        "tblSumming on tblSumming.sumPk=tblScoring.sumPk where %s",
                                        EscPkSql("?", "tblSumming.sumPk", "scrPk"), targetCondition),
                           {summings, offset, eventKey, pilotKey});
}

int CDBOveralls::InsertForPilot(int eventKey, int pilotKey)
{
    Transaction transaction(*GetDatabase());
    // These rows are added without looking for existing ones, so a pilot should pass here once per
    // event; PilotHasOveralls can tell beforehand.
    int rows = InsertLevel(eventKey, pilotKey, "sumTarget % 2 = 1");
    // The competition rows are shared by all events of the pilot, so a second registration finds
    // them and adds none. InsertLevel works out a new offset on this call, which puts its keys
    // past the event rows just made.
    if (!Exists(EscEventSql() + "=0 and pilPk=?", {pilotKey}))
        rows += InsertLevel(0, pilotKey, "sumTarget > 1");
    transaction.Commit();
    return rows;
}

bool CDBOveralls::PilotHasOveralls(int eventKey, int pilotKey)
{
    // The event is read from tblEventScoring, so an overall row whose escPk has no row there does
    // not count.
    const auto count =
        GetDatabase()->QueryValue("select count(ovrPk) as sqlVal from tblOveralls inner join tblEventScoring on "
                                  "tblEventScoring.escPk=tblOveralls.escPk where evtPk=? and pilPk=?",
                                  {eventKey, pilotKey});
    return count && count->AsInt() > 0;
}

int CDBOveralls::DeleteForPilot(int eventKey, int pilotKey)
{
    // The registration must already be gone from tblGPS, or the pilot still counts as registered
    // and keeps the competition rows.
    const bool stillRegistered =
        GetDatabase()->QueryValue("select 1 from tblGPS where pilPk=? limit 1", {pilotKey}).has_value();
    const std::string event = EscEventSql();
    // With no registration left the condition reads "(event=0 or event=?) and pilPk=?". The
    // brackets are needed: "and" binds tighter than "or", so without them the competition rows of
    // every pilot would go.
    const std::string competition = stillRegistered ? std::string() : event + "=0 or ";
    return ExecDeleteBound(text::Format("where (%s%s=?) and pilPk=?", competition, event), {eventKey, pilotKey});
}

void CDBOveralls::EnsureRows(int eventKey, int scoringKey, int summingKey, int pilotKey)
{
    Transaction transaction(*GetDatabase());
    // Event 0 stands for all levels only in this method. In the methods below it means the
    // competition level, hence the separate call with 0.
    if (eventKey != 0) {
        EnsureForEvent(eventKey, scoringKey, summingKey, pilotKey);
    } else {
        EnsureForEvent(0, scoringKey, summingKey, pilotKey);
        for (int event : Keys(*GetDatabase(), "select evtPk from tblEvent order by evtPk"))
            EnsureForEvent(event, scoringKey, summingKey, pilotKey);
    }
    transaction.Commit();
}

void CDBOveralls::EnsureForEvent(int eventKey, int scoringKey, int summingKey, int pilotKey)
{
    // A summing that does not exist, or whose target leaves this level out, gives an empty list
    // and so no rows.
    const auto summings = summingKey != 0
                              ? Keys(*GetDatabase(), "select sumPk from tblSumming where sumTarget<>? and sumPk=?",
                                     {ExcludedTarget(eventKey), summingKey})
                              : Keys(*GetDatabase(), "select sumPk from tblSumming where sumTarget<>? order by sumPk",
                                     {ExcludedTarget(eventKey)});
    for (int summing : summings)
        EnsureForSumming(eventKey, scoringKey, summing, pilotKey);
}

void CDBOveralls::EnsureForSumming(int eventKey, int scoringKey, int summingKey, int pilotKey)
{
    // A method without a summing (sumPk 0) is summed by every summing.
    const auto methods =
        scoringKey != 0 ? Keys(*GetDatabase(), "select scrPk from tblScoring where scrPk=? and (sumPk=0 or sumPk=?)",
                               {scoringKey, summingKey})
                        : Keys(*GetDatabase(), "select scrPk from tblScoring where sumPk=0 or sumPk=? order by scrPk",
                               {summingKey});
    // A given method that names a different summing is not in the list and gets nothing here.
    for (int method : methods)
        EnsureForScoring(eventKey, method, summingKey, pilotKey);
}

void CDBOveralls::EnsureForScoring(int eventKey, int scoringKey, int summingKey, int pilotKey)
{
    // A pilot named by the caller is taken as given, without a look at the registrations.
    if (pilotKey != 0) {
        EnsureRow(eventKey, scoringKey, summingKey, pilotKey);
        return;
    }
    // Registrations without a pilot (pilPk 0) have no standing.
    const auto pilots =
        eventKey != 0 ? Keys(*GetDatabase(),
                             "select distinct pilPk from tblGPS where pilPk>0 and evtPk=? order by pilPk", {eventKey})
                      : Keys(*GetDatabase(), "select distinct pilPk from tblGPS where pilPk>0 order by pilPk");
    for (int pilot : pilots)
        EnsureRow(eventKey, scoringKey, summingKey, pilot);
}

void CDBOveralls::EnsureRow(int eventKey, int scoringKey, int summingKey, int pilotKey)
{
    const int escPk = MakeEscPk(eventKey, scoringKey, summingKey);
    // This check makes the whole Ensure chain repeatable: a row that exists keeps its key and
    // scores.
    if (Exists("escPk=? and pilPk=?", {escPk, pilotKey}))
        return;
    AddNewRecord();
    m_escPk = escPk;
    m_pilPk = pilotKey;
    Update();
}

int CDBOveralls::ResetForScoring(int scoringKey, int summingKey, int summingTarget)
{
    Database& database = *GetDatabase();
    const std::string scoring = std::to_string(scoringKey);
    const std::string summing = std::to_string(summingKey);
    Transaction transaction(database);
    // The method's rows go for all summings and both levels, so with target 0 it ends up with
    // none.
    ExecDelete("where %s=%d", EscScoringSql(), scoringKey);
    int rows = 0;
    if (summingTarget & 1) {
        // Keys pilPk x (largest event) + evtPk lie past the largest key in use and differ per
        // (pilot, event).
        const int events = LargestKey(database, "select ifnull(max(evtPk), 0) from tblEvent");
        // With largest event 4 and next free key 51 the offset is 49: pilot 1 in event 4 gets
        // 1*4+4+49 = 57 and pilot 2 in event 1 gets 2*4+1+49 = 58. The grouping keeps a repeated
        // registration from making the same key twice.
        rows += ExecInsert("select pilPk * %d + evtPk + %d as ovrPk, %s, pilPk, 0 as ovrScore, 0 as ovrTeam, "
                           "0 as ovrDrop from tblGPS where pilPk>0 group by evtPk,pilPk",
                           events, NewKey(-1) - 2, EscPkSql("evtPk", summing, scoring));
    }
    // The next free key is asked for again after the event rows went in. If it is 62, pilot 1 gets
    // 1+61 = 62 and pilot 3 gets 64.
    if (summingTarget & 2)
        rows += ExecInsert("select pilPk + %d as ovrPk, %s, pilPk, 0 as ovrScore, 0 as ovrTeam, 0 as ovrDrop "
                           "from tblGPS where pilPk>0 group by pilPk",
                           NewKey(-1) - 1, EscPkSql("0", summing, scoring));
    transaction.Commit();
    return rows;
}

void CDBOveralls::RetargetSumming(int summingKey, const SummingRetarget& change)
{
    Database& database = *GetDatabase();
    const std::string summing = std::to_string(summingKey);
    Transaction transaction(database);
    if (change.removeEvents)
        ExecDelete("where %s<>0 and %s=%d", EscEventSql(), EscSummingSql(), summingKey);
    if (change.removeCompetition)
        ExecDelete("where %s=0 and %s=%d", EscEventSql(), EscSummingSql(), summingKey);
    // The event-scoring rows change in the same transaction, since CDBPointsUse joins its links
    // through them as soon as this method returns.
    CDBEventScoring(&database).RebuildForSumming(summingKey, change);
    const int methods = LargestKey(database, "select ifnull(max(scrPk), 0) from tblScoring");
    // Three keys are packed here. With 4 events, 3 methods and next free key 51, pilot 2, event 1,
    // method 3 gets (2*4+1)*3+3+49 = 79, and event 2 with method 1 gets the following key, 80.
    if (change.addEvents) {
        const int events = LargestKey(database, "select ifnull(max(evtPk), 0) from tblEvent");
        ExecInsert("select (pilPk * %d + evtPk) * %d + scrPk + %d as ovrPk, %s, pilPk, 0 as ovrScore, "
                   "0 as ovrTeam, 0 as ovrDrop from (select evtPk,pilPk from tblGPS group by evtPk,pilPk) as reg,"
                   "tblScoring where pilPk>0 and sumPk=%d",
                   events, methods, NewKey(-1) - 2, EscPkSql("evtPk", summing, "scrPk"), summingKey);
    }
    // Without an event the key needs only pilot and method: pilot 2, method 1 of 3 and offset 49
    // give 2*3+1+49 = 56.
    if (change.addCompetition)
        ExecInsert("select pilPk * %d + scrPk + %d as ovrPk, %s, pilPk, 0 as ovrScore, 0 as ovrTeam, "
                   "0 as ovrDrop from (select pilPk from tblGPS group by pilPk) as reg,tblScoring "
                   "where pilPk>0 and sumPk=%d",
                   methods, NewKey(-1) - 2, EscPkSql("0", summing, "scrPk"), summingKey);
    transaction.Commit();
}

bool CDBOveralls::Fix()
{
    Transaction transaction(*GetDatabase());
    // Emptying the table drops all scores and keys, so the links in tblPointsUse have to be
    // rebuilt after this.
    ExecDeleteBound("");
    EnsureRows(0, 0, 0, 0);
    ExecDelete("where pilPk<0");
    transaction.Commit();
    return true;
}

void CDBOveralls::ImportFrom(CDBOveralls& reader)
{
    // The keys are kept because copied tblPointsUse rows find their overalls by ovrPk.
    older_import::CopyRows(*this, reader);
}
