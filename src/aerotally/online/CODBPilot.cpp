/*
 * Reads older pilots and instrument registrations and carries their relations over to new keys. A
 * pilot row keeps its old key on loading; the importer records the new one with MapKey, and
 * registrations are translated through that shared static map as they load. Pilots must therefore
 * be imported and mapped before the tables that refer to them are read.
 */
#include "aerotally/online/CODBPilot.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "aerotally/records/pilots/CDBNation.h"

namespace {

// The integer a text begins with (after blanks), as atoi reads it; 0 when there is none.
int LeadingInteger(const std::string& text)
{
    size_t start = 0;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // " +1234 A" gives 1234; a number too large for int gives 0.
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

}  // namespace

std::map<int, int> CODBPilot::s_keyMap;

CODBPilot::CODBPilot(Database* database) : OlderReader(database, OlderVersion(22, {{23000, 20}, {32024, 21}})) {}

void CODBPilot::ResetKeyMap()
{
    s_keyMap.clear();
}

void CODBPilot::MapKey(int oldKey, int newKey)
{
    // Mapping an old key again replaces its earlier new key.
    s_keyMap[oldKey] = newKey;
}

int CODBPilot::NewKeyOf(int oldKey)
{
    const auto found = s_keyMap.find(oldKey);
    return found == s_keyMap.end() ? 0 : found->second;
}

void CODBPilot::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    fx.Field("pilPk", m_pilPk);
    fx.Field("pilFirstName", m_pilFirstName);
    fx.Field("pilLastName", m_pilLastName);
    fx.Field("pilSex", m_pilSex);
    fx.Field("pilNumber", m_pilCompId);
    fx.Field("gliPk", m_gliPk);
    fx.Field("oriPk", m_oriPk);
    fx.Field("pilSponsor", m_pilSponsor);
    fx.Field("pilAddress1", m_pilAddress1);
    fx.Field("pilAddress2", m_pilAddress2);
    fx.Field("pilAddressZIPCity", m_pilAddressZIPCity);
    fx.Field("pilAddressCountry", m_pilAddressCountry);
    fx.Field("pilAddressPhone", m_pilPhone);
    fx.Field("pilAddressEMail", m_pilEmail);
    fx.Field("pilAddressMobile", m_pilMobile);
    fx.Field("pilComment", m_pilComment);
    fx.Field("avaPk1", m_avaPk1);
    fx.Field("avaPk2", m_avaPk2);
    fx.Field("avaPk3", m_avaPk3);
    fx.Field("avaPk4", m_avaPk4);
    if (count > 20)
        fx.Field("pilFAIno", m_pilFAIno);
    if (count > 21)
        fx.Field("pilRegistered", m_pilRegistered);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBPilot::ConvertRow()
{
    m_pilEk = m_pilPk;  // the old key becomes the online key
    // Before the pilFAIno column existed the text stays empty and the number becomes 0.
    m_pilCivlId = LeadingInteger(m_pilFAIno);
    m_pilFemale = m_pilSex == 0;
    // Both line breaks are written even when a part is empty, so the address has three lines.
    m_pilAddress = m_pilAddress1 + "\r\n" + m_pilAddress2 + "\r\n" + m_pilAddressZIPCity;
}

void CODBPilot::LookupNation(Database* current)
{
    // The lookup goes to the database passed in, not the older one, since natPk must be a key
    // there. The row has to be loaded first for its country name.
    CDBNation nation(current);
    nation.SetFilter("natName=?", {m_pilAddressCountry});
    nation.Open();
    m_natPk = nation.IsEOF() ? 0 : nation.m_natPk;
    nation.Close();
}

CODBGPS::CODBGPS(Database* database) : OlderReader(database, OlderVersion(7, {{23000, 6}})) {}

void CODBGPS::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("gpsPk", m_gpsPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("gpsDesc", m_gpsDesc);
    fx.Field("gpsSerial", m_gpsSerial);
    fx.Field("gpsType", m_gpsType);
    if (m_older.Count() > 6)
        fx.Field("gpsIgcId", m_gpsIgcId);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBGPS::ConvertRow()
{
    if (m_gpsDesc == "Generic USB Disk")
        m_gpsType = kUsbDiskType;
    // A negative key marks a duplicate registration; -1 is a duplicate without a pilot.
    if (m_pilPk != kDuplicateOwner)
        m_pilPk = m_pilPk < 0 ? -CODBPilot::NewKeyOf(-m_pilPk) : CODBPilot::NewKeyOf(m_pilPk);
}
