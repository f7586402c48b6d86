/*
 * Binds the columns of a level call to members and adds such a row from a tracker fix.
 * SetFromTrackPoint opens the set, starts a record, fills it, stores it and closes the set again
 * within one call.
 */
#include "aerotally/records/live/CDBLevelCall.h"

#include "verify/TrackPoint.h"

CDBLevelCall::CDBLevelCall(Database* database) : CDBObject(database)
{
    // The int members have no initialisers in the class, so this call gives them their first
    // value.
    InitFields();
}

void CDBLevelCall::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("lvlPk", m_lvlPk);
    fx.Field("resPk", m_resPk);
    fx.Field("lvlLevel", m_lvlLevel);
    fx.Field("lvlTime", m_lvlTime);
    fx.Field("lvlLatitude", m_lvlLatitude);
    fx.Field("lvlLongitude", m_lvlLongitude);
    fx.Field("lvlBarAlt", m_lvlBarAlt);
    fx.Field("lvlGpsAlt", m_lvlGpsAlt);
}

void CDBLevelCall::InitFields()
{
    m_lvlPk = 0;
    m_resPk = 0;
    m_lvlLevel = 0;
    m_lvlLatitude = 0;
    m_lvlLongitude = 0;
    m_lvlBarAlt = 0;
    m_lvlGpsAlt = 0;
}

std::string CDBLevelCall::GetName()
{
    return text::Format("Level %d", m_lvlLevel);
}

void CDBLevelCall::SetFromTrackPoint(const TrackPoint& fix, int resultKey)
{
    Open();
    AddNewRecord();
    m_resPk = resultKey;
    // The event number is taken over as the level, so the caller has to pass a fix that carries a
    // level call.
    m_lvlLevel = fix.m_PilotEvent;
    SetTimestamp(fix.GetTime(), m_lvlTime);
    const Semicircles position = fix.GetPosition().ToSemicircles();
    m_lvlLongitude = position.lon;
    m_lvlLatitude = position.lat;
    m_lvlBarAlt = fix.m_BaroAltitude;
    m_lvlGpsAlt = fix.GetGPSAltitude();
    UpdateLocked();
    Close();
}
