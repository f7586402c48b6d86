#pragma once
// The result table of an older database, read in the current result's terms: only the results
// of pilots registered with an instrument in the task's event. Distances become metres, the
// penalty becomes an adjustment, the status text a result type.
#include <map>
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBResult.h"

class CODBResult : public OlderReader<CDBResult> {
public:
    explicit CODBResult(Database* database);

    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    OlderAdjustment GetOlderAdjustment() const override { return {m_adjType, m_adjValue, m_resComment}; }

    // The adjustment the result import creates (CDBAdjust::kNone: none) and its value.
    int m_adjType = CDBAdjust::kNone;
    int m_adjValue = 0;

    // Older columns without a current counterpart (distances in kilometres unless named).
    std::string m_resStatus;
    std::string m_resPositionType;
    std::string m_resPositionLatitudeDirection;
    std::string m_resPositionLongitudeDirection;
    double m_resPositionLatitudeDecimal = 0;
    double m_resPositionLatitudeDegree = 0;
    double m_resPositionLatitudeMinute = 0;
    double m_resPositionLatitudeSecond = 0;
    double m_resPositionLongitudeDecimal = 0;
    double m_resPositionLongitudeDegree = 0;
    double m_resPositionLongitudeMinute = 0;
    double m_resPositionLongitudeSecond = 0;
    double m_resPositionEastings = 0;
    double m_resPositionNorthings = 0;
    double m_resPositionCirceled = 0;
    double m_resPositionAbsolute = 0;
    int m_resPositionMapZone = 0;
    int m_geoPk = 0;
    bool m_resEstimated = false;
    double m_resPenaltyValue = 0;
    int m_resPenaltyType = 0;
    int m_resPenaltyValueAbsolute = 0;  // no current counterpart: not used
    std::string m_resComment;
    double m_resDirectScore = 0;
    int m_resDirectPlace = 0;
    TIMESTAMP_STRUCT m_resTime{};
    double m_resSpeed = 0;
    double m_resDistanceOlder = 0;  // the scored distance
    double m_resDistanceReal = 0;
    bool m_resReachedES = false;
    double m_resArrivalScore = 0;
    double m_resDepartureScore = 0;
    double m_resSpeedScore = 0;
    double m_resDistanceScore = 0;
    double m_resScore = 0;
    int m_resCommentCompute = 0;
    int m_resPlaceES = 0;
    int m_resPlace = 0;
    double m_resGPSDistSS = 0;  // metres
    int m_resTruncated = 0;
    double m_resDistanceStop = 0;
    int m_resLiveTypeOlder = 0;
    int m_resRealTypeOlder = 0;

private:
    // Glider, origin and attributes of an old pilot, for versions whose results lack them.
    struct PilotGear {
        int gliPk = 0;
        int oriPk = 0;
        int avaPk[4] = {};
    };

    void ConvertRow();
    void ConvertPenalty();
    void ConvertFlags();
    void ConvertTypes();
    int TypeFromStatus();
    int MappedType(int older, const char* column);
    void TakePilotGear(int oldPilotKey);

    std::map<int, PilotGear> m_pilotGear;  // by old pilot key, read at the first row that needs it
    bool m_pilotGearRead = false;
};
