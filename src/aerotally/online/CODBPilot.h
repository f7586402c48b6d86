#pragma once
// The pilot and instrument-registration tables of an older database, read in the current terms.
// Pilots get new keys in the current database; the pilot key map translates the old keys for
// the readers of the tables that refer to pilots.
#include <map>
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"

class CODBPilot : public OlderReader<CDBPilot> {
public:
    explicit CODBPilot(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    // The pilot key map of one import: cleared before the pilots are read, filled by the pilot
    // import, read by the registrations, results and overalls. An old key not mapped gives 0.
    static void ResetKeyMap();
    static void MapKey(int oldKey, int newKey);
    static int NewKeyOf(int oldKey);

    // natPk from the current database's nation of the row's country name; 0 when none.
    void LookupNation(Database* current);

    // Older columns without a current counterpart.
    int m_pilSex = 0;  // 0: female
    std::string m_pilAddress1;
    std::string m_pilAddress2;
    std::string m_pilAddressZIPCity;
    std::string m_pilAddressCountry;
    std::string m_pilFAIno;

private:
    void ConvertRow();

    static std::map<int, int> s_keyMap;
};

class CODBGPS : public OlderReader<CDBGPS> {
public:
    static constexpr int kUsbDiskType = 12;

    explicit CODBGPS(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

private:
    void ConvertRow();
};
