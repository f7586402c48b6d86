/*
 * Loads older manufacturer and glider rows under the current member names, requesting gliCert just
 * where the version's column count exceeds three. The online keys are cleared on every load
 * because no older column would overwrite them.
 */
#include "aerotally/online/CODBMaker.h"

// Older rows had no online key: the import gives them none.

CODBMaker::CODBMaker(Database* database) : OlderReader(database, OlderVersion(2, {})) {}

void CODBMaker::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("manPk", m_manPk);
    fx.Field("manName", m_manName);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        m_manEk = 0;
}

CODBGlider::CODBGlider(Database* database) : OlderReader(database, OlderVersion(4, {{10000, 3}})) {}

void CODBGlider::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("gliPk", m_gliPk);
    fx.Field("gliName", m_gliName);
    fx.Field("manPk", m_manPk);
    if (m_older.Count() > 3)
        fx.Field("gliCert", m_gliCert);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        m_gliEk = 0;
}
