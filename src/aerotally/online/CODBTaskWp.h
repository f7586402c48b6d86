#pragma once
// The task turnpoint table of an older database, read in the current turnpoint's terms.
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/tasks/CDBTaskWp.h"

class CODBTaskWp : public OlderReader<CDBTaskWp> {
public:
    explicit CODBTaskWp(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart.
    std::string m_ttpNrText;        // "TO", "GOAL" or the turnpoint's number
    std::string m_ttpTimeGateType;  // "SS", "ES" or nothing
    double m_ttpDistanceDiff = 0;
    double m_ttpDistanceTotal = 0;  // kilometres
    double m_ttpAngle = 0;
    double m_ttpCircle = 0;
    int m_ttpGPSType = 0;

private:
    void ConvertRow();
    int ZoneTypeOfOlderType();
};
