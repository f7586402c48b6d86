/*
 * Builds a grouping query over the points rows as text, runs it and reads one summed row per pilot
 * or per team. Either open method first composes the text into m_sql, which GetDefaultSQL hands
 * out, and then calls Open. Both queries yield the same seven columns, with 0 for those that do
 * not apply, so one field exchange serves either.
 */
#include "aerotally/scoring/CDQAggr.h"

#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"

CDQAggr::CDQAggr(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDQAggr::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("pilPk", m_pilPk);
    fx.Field("avaTeam", m_avaTeam);
    fx.Field("aggSumScore", m_aggSumScore);
    fx.Field("aggMaxScore", m_aggMaxScore);
    fx.Field("aggAnyQual", m_aggAnyQual);
    fx.Field("aggSumTeam", m_aggSumTeam);
    fx.Field("aggSumRnkTm", m_aggSumRnkTm);
}

void CDQAggr::InitFields()
{
    m_pilPk = m_avaTeam = m_aggSumScore = m_aggMaxScore = m_aggAnyQual = m_aggSumTeam = m_aggSumRnkTm = 0;
}

// The result goes in brackets after an "and", so it must be a complete condition even without
// events. Keys 7 and 3 give "evtPk in (3,7)"; no key at all gives "1".
std::string CDQAggr::EventsFilter(int eventKey, const std::set<int>& events)
{
    if (eventKey != 0)
        return text::Format("evtPk=%d", eventKey);
    if (events.empty())
        return "1";
    std::string list;
    for (int event : events)
        list += text::Format("%s%d", list.empty() ? "" : ",", event);
    return "evtPk in (" + list + ")";
}

void CDQAggr::OpenPilotAggregate(const CDBScoring& method, int eventKey, const std::set<int>& events, int summingKey)
{
    const bool teams = method.GetTeamKind() != TeamKind::None;
    const std::string summing =
        summingKey != 0 ? " and " + CDQPoints::SummingFilter(*this, method.m_scrPk, summingKey) : std::string();
    // The team columns are read from qryTeamPoints only; a method without teams reads qryPoints
    // and gets constant zeros in their place.
    m_sql = text::Format("select * from (select pilPk, 0 as avaTeam, sum(ptsScore) as aggSumScore, "
                         "max(ptsScore) as aggMaxScore, sum(useScore) as aggAnyQual, %s where scrPk=%d and (%s)%s "
                         "group by scrPk, pilPk) as final",
                         teams ? "sum(tmpScore) as aggSumTeam, sum(tmpRnkPts) as aggSumRnkTm from qryTeamPoints"
                               : "0 as aggSumTeam, 0 as aggSumRnkTm from qryPoints",
                         method.m_scrPk, EventsFilter(eventKey, events), summing);
    SetSort("pilPk");
    Open();
}

// The inner select reduces each task to one row per team, the outer one adds the tasks: three
// members with 900 in one task and 800 in the next give 1700, not 5100.
void CDQAggr::OpenTeamAggregate(const CDBScoring& method, int eventKey, const std::set<int>& events)
{
    // A team's task score and rank points stand on each of its members' rows: one per task.
    m_sql = text::Format("select * from (select 0 as pilPk, team as avaTeam, 0 as aggSumScore, 0 as aggMaxScore, "
                         "0 as aggAnyQual, sum(pts) as aggSumTeam, sum(rnk) as aggSumRnkTm from (select avaTeam as "
                         "team, max(tmpScore) as pts, max(tmpRnkPts) as rnk from qryTeamPoints where scrPk=%d and "
                         "(%s) group by tasPk, avaTeam) as tbl group by team) as final",
                         method.m_scrPk, EventsFilter(eventKey, events));
    Open();
}
