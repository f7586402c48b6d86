#pragma once
// The waypoint table of an older database, read in the current waypoint's terms: positions in
// UTM or decimal degrees become semicircles.
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/places/CDBWaypt.h"

class CODBWaypt : public OlderReader<CDBWaypt> {
public:
    static constexpr int kNameLength = 3;
    static constexpr int kCommentLength = 40;

    explicit CODBWaypt(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart (eastings and northings in kilometres).
    std::string m_trnPositionType;  // "UTM" or decimal degrees
    double m_trnPositionLatitudeDecimal = 0;
    std::string m_trnPositionLatitudeDirection;
    double m_trnPositionLatitudeDegree = 0;
    double m_trnPositionLatitudeMinute = 0;
    double m_trnPositionLatitudeSecond = 0;
    double m_trnPositionLongitudeDecimal = 0;
    std::string m_trnPositionLongitudeDirection;
    double m_trnPositionLongitudeDegree = 0;
    double m_trnPositionLongitudeMinute = 0;
    double m_trnPositionLongitudeSecond = 0;
    double m_trnPositionEastings = 0;
    double m_trnPositionNorthings = 0;
    double m_trnPositionAltitude = 0;
    int m_trnPositionMapZone = 0;
    int m_geoPk = 0;
    int m_oriPk = 0;
    double m_trnGPSMinDst = 0;

private:
    void ConvertRow();
    void ConvertPosition();
};
