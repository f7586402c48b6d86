/*
 * Maps the four older region columns to the current origin; the layout has no version steps.
 */
#include "aerotally/online/CODBOrigin.h"

CODBOrigin::CODBOrigin(Database* database) : OlderReader(database, OlderVersion(4, {})) {}

void CODBOrigin::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("oriPk", m_oriPk);
    fx.Field("natPk", m_natPk);
    fx.Field("oriRegion", m_oriName);
    fx.Field("oriRegionShort", m_oriCode3);
}
