/*
 * Reads the row describing a database, using only as many columns as each question needs. Every
 * query goes through TryOpen, so a missing column becomes a failed open instead of an exception.
 * The version checks try two columns and then three, which tells a foreign file from an obsolete
 * one.
 */
#include "aerotally/db/CDBInfo.h"

#include "platform/Prompt.h"

CDBInfo::CDBInfo(Database* database) : CDBObject(database)
{
    SetFieldCount(4);
}

void CDBInfo::DoFieldExchange(FieldExchange& fx)
{
    // Order matters: the field count binds a leading run of these, so 3 ends at dbiGPSVer and 5 is
    // needed to reach dbiGoldDB.
    fx.Field("dbiType", m_dbiType);
    fx.Field("dbiVersion", m_dbiVersion);
    fx.Field("dbiGPSVer", m_dbiGPSVer);
    fx.Field("dbiQuirks", m_dbiQuirks);
    fx.Field("dbiGoldDB", m_dbiGoldDB, 255);
}

bool CDBInfo::TryOpen(int fieldCount)
{
    SetFieldCount(fieldCount);
    try {
        Open();
        return true;
    } catch (const DBException&) {
        Close();
        return false;
    }
}

bool CDBInfo::IsCompetitionDatabase()
{
    if (!TryOpen(2)) {
        ShowMessage("The database is not a valid Aerotally database.", PromptIcon::Warning);
        return false;
    }
    Close();
    return true;
}

bool CDBInfo::CheckVersion(int expectedVersion)
{
    if (!IsCompetitionDatabase())
        return false;
    if (!TryOpen(3)) {
        ShowMessage("The database is an obsolete Aerotally database.\r\nPlease import it into a new database.",
                    PromptIcon::Warning);
        return false;
    }
    const int version = m_dbiGPSVer;
    Close();
    if (version < expectedVersion) {
        // For example, 12345 splits into 1 and 2.345 and is shown as 1.2.345.
        ShowMessage(
            text::Format("Database version %d.%0.3f requires updating.\r\nPlease import it into a new database.",
                         version / 10000, (version % 10000) / 1000.0),
            PromptIcon::Warning);
        return false;
    }
    return true;
}

int CDBInfo::GetVersion()
{
    if (!IsCompetitionDatabase())
        return -1;
    if (!TryOpen(3))
        return 0;
    const int version = m_dbiGPSVer;
    Close();
    return version;
}

std::string CDBInfo::GetGoldDb()
{
    if (!TryOpen(5))
        return {};
    std::string gold = m_dbiGoldDB;
    Close();
    return gold;
}

int CDBInfo::GetQuirks()
{
    // A failed open, as when dbiQuirks is missing, looks the same to callers as a stored 0.
    if (!TryOpen(4))
        return 0;
    const int quirks = m_dbiQuirks;
    Close();
    return quirks;
}
