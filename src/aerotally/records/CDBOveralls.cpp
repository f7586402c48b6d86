/*
 * Keeps the rows that hold a pilot's overall scores, one for each pairing of a scoring method with
 * a summing that applies. Rows belong to an event or, under event key 0, to the whole competition.
 * InsertForPilot creates both levels through InsertLevel with zero scores, and DeleteForPilot
 * removes them again.
 */
#include "aerotally/records/CDBOveralls.h"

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

int CDBOveralls::InsertLevel(int eventKey, int pilotKey, std::string_view targetCondition)
{
    // Keys are made inside the statement, one per method: scrPk x (largest summing) + sumPk,
    // offset so that the smallest lies past the largest key in use.
    const auto largestSumming = GetDatabase()->QueryValue("select ifnull(max(sumPk), 0) from tblSumming");
    // Multiplying by the largest sumPk keeps the keys apart: with 5, method 1 ends at 1*5+5=10 and
    // method 2 starts at 2*5+1=11, before the offset.
    const int summings = largestSumming ? static_cast<int>(largestSumming->AsInt()) : 0;
    const int offset = NewKey(-1) - 2;
    return ExecInsert("select scrPk * %d + tblSumming.sumPk + %d as ovrPk, %s, %d as pilPk, 0 as ovrScore, "
                      "0 as ovrTeam, 0 as ovrDrop from tblScoring inner join tblSumming on "
                      "tblSumming.sumPk=tblScoring.sumPk where %s",
                      summings, offset, EscPkSql(std::to_string(eventKey), "tblSumming.sumPk", "scrPk"), pilotKey,
                      targetCondition);
}

int CDBOveralls::InsertForPilot(int eventKey, int pilotKey)
{
    Transaction transaction(*GetDatabase());
    // sumTarget works as bits here: 1 is event only, 2 competition only, and 3 gets rows at both
    // levels.
    int rows = InsertLevel(eventKey, pilotKey, "sumTarget % 2 = 1");
    // Competition rows are shared by the pilot's events, so a second event must not add them
    // again.
    if (!Exists(text::Format("%s=0 and pilPk=%d", EscEventSql(), pilotKey)))
        rows += InsertLevel(0, pilotKey, "sumTarget > 1");
    transaction.Commit();
    return rows;
}

bool CDBOveralls::PilotHasOveralls(int eventKey, int pilotKey)
{
    const auto count = GetDatabase()->QueryValue(
        "select count(ovrPk) as sqlVal from tblOveralls inner join tblEventScoring on "
        "tblEventScoring.escPk=tblOveralls.escPk where evtPk=? and pilPk=?",
        {eventKey, pilotKey});
    return count && count->AsInt() > 0;
}

int CDBOveralls::DeleteForPilot(int eventKey, int pilotKey)
{
    // Looks for a registration in any event, so the one being removed must already be gone from
    // tblGPS for the competition rows to go too.
    const bool stillRegistered =
        GetDatabase()->QueryValue("select 1 from tblGPS where pilPk=? limit 1", {pilotKey}).has_value();
    const std::string event = EscEventSql();
    const std::string competition = stillRegistered ? std::string() : event + "=0 or ";
    // The parentheses matter: "and" binds tighter than "or", so without them the event 0 rows of
    // all pilots would be deleted.
    return ExecDelete("where (%s%s=%d) and pilPk=%d", competition, event, eventKey, pilotKey);
}
