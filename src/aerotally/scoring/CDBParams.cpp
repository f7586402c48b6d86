#include "aerotally/scoring/CDBParams.h"

CDBParams::CDBParams(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBParams::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("gapPk", m_gapPk);
    fx.Field("gapMinDist", m_gapMinDist);
    fx.Field("gapNomDist", m_gapNomDist);
    fx.Field("gapNomGoal", m_gapNomGoal);
    fx.Field("gapNomTime", m_gapNomTime);
    fx.Field("gapNomLnch", m_gapNomLnch);
    fx.Field("gapESOnly", m_gapESOnly);
    fx.Field("gapESGoal", m_gapESGoal);
    fx.Field("gapTVRank", m_gapTVRank);
    fx.Field("gapJumpGun", m_gapJumpGun);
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

void CDBParams::InitFields()
{
    m_gapPk = 0;
    m_gapMinDist = m_gapNomDist = m_gapNomGoal = m_gapNomTime = m_gapNomLnch = 0;
    m_gapESOnly = 100;
    m_gapESGoal = false;
    m_gapTVRank = 1;
    m_gapJumpGun = m_gapNormDQ = m_gapThresh1 = m_gapThresh0 = m_gapUsage = 0;
    m_gapFixedLO = false;
    m_gapEarlyLO = m_gapFixedDQ = m_gapDist500 = m_gapStopGlide = m_gapQuirks = 0;
}

void CDBParams::CopyFrom(CDBObject& source)
{
    auto* other = dynamic_cast<CDBParams*>(&source);
    if (other == nullptr)
        return;
    std::vector<DBValue> values;
    FieldExchange store(FieldExchange::Mode::Store, values);
    other->DoFieldExchange(store);
    const int key = m_gapPk;
    FieldExchange load(FieldExchange::Mode::Load, values);
    DoFieldExchange(load);
    m_gapPk = key;
}
