/*
 * Maps incident reports to database columns and switches a result's report on or off.
 * DoFieldExchange binds columns to members, InitFields gives a new record its empty values, and
 * the query class extends both by calling the base version first. ToggleForResult hands an empty
 * incident to CDBResult, which changes the row and the result's flag together, and then passes the
 * outcome to the explorer.
 */
#include "aerotally/records/results/CDBIncident.h"

#include <algorithm>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/results/CDBResult.h"

CDBIncident::CDBIncident(Database* database) : CDBObject(database)
{
    // During construction the virtual call runs this class's own version, so CDQIncident has to
    // call InitFields again in its constructor to set its added members.
    InitFields();
}

void CDBIncident::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("incPk", m_incPk);
    fx.Field("resPk", m_resPk);
    fx.Field("incWhile", m_incWhile);
    fx.Field("incCause", m_incCause);
    fx.Field("incTooLow", m_incTooLow);
    fx.Field("incCascade", m_incCascade);
    fx.Field("incCravat", m_incCravat);
    fx.Field("incTwists", m_incTwists);
    fx.Field("incSpiral", m_incSpiral);
    fx.Field("incFailure", m_incFailure);
    fx.Field("incReserve1", m_incReserve1);
    fx.Field("incReserve2", m_incReserve2);
    fx.Field("incLanding", m_incLanding);
    fx.Field("incLocation", m_incLocation);
    fx.Field("incInjury", m_incInjury);
    fx.Field("incAccess", m_incAccess);
    fx.Field("incFirstAid", m_incFirstAid);
    fx.Field("incAmbulance", m_incAmbulance);
    fx.Field("incMtnRescue", m_incMtnRescue);
    fx.Field("incHelicopter", m_incHelicopter);
    fx.Field("incSelfRescue", m_incSelfRescue);
    fx.Field("incWeather", m_incWeather);
    fx.Field("incReaction", m_incReaction);
    fx.Field("incComment", m_incComment, kCommentLength);
    fx.Field("incSubmitted", m_incSubmitted);
}

void CDBIncident::InitFields()
{
    m_incPk = 0;
    m_resPk = 0;
    m_incWhile = m_incCause = 0;
    m_incTooLow = m_incCascade = m_incCravat = m_incTwists = m_incSpiral = m_incFailure = false;
    m_incReserve1 = m_incReserve2 = m_incLanding = m_incLocation = m_incInjury = m_incAccess = 0;
    m_incFirstAid = m_incAmbulance = m_incMtnRescue = m_incHelicopter = m_incSelfRescue = false;
    m_incWeather = m_incReaction = 0;
    m_incComment.clear();
    m_incSubmitted = false;
}

void CDBIncident::CopyFrom(CDBObject& source)
{
    // Only the key is taken, so the source must be a result; another record's key would link the
    // report to the wrong row.
    m_resPk = source.GetPk();
}

int CDBIncident::ToggleForResult(Database& database, ExplorerLink* explorer, int resultKey)
{
    CDBIncident incident(&database);
    const std::optional<int> key = CDBResult::ToggleDependentRow(database, resultKey, incident, ResultFlag::kIncident);
    // An empty optional means there is no such result, and the explorer hears nothing. Key 0 means
    // the report was removed, which it is told.
    if (key && explorer != nullptr)
        explorer->IncidentChanged(resultKey, *key);
    return key.value_or(0);
}

CDQIncident::CDQIncident(Database* database) : CDBIncident(database)
{
    InitFields();
}

void CDQIncident::DoFieldExchange(FieldExchange& fx)
{
    CDBIncident::DoFieldExchange(fx);
    fx.Field("evtPk", m_evtPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("tasName", m_tasName, 255);
    fx.Field("pilPk", m_pilPk);
    fx.Field("pilCompId", m_pilCompId);
    fx.Field("pilName", m_pilName, 255);
    // Done on loading only.
    if (fx.GetMode() == FieldExchange::Mode::Load)
        std::replace(m_pilName.begin(), m_pilName.end(), '_', ' ');
}

void CDQIncident::InitFields()
{
    CDBIncident::InitFields();
    m_evtPk = 0;
    m_tasPk = 0;
    m_tasName.clear();
    m_pilPk = 0;
    m_pilCompId = 0;
    m_pilName.clear();
}

std::string CDQIncident::GetName()
{
    return text::Format("%s - %04d. %s", m_tasName, m_pilCompId, m_pilName);
}
