#pragma once
// The latest live position of each pilot result that live tracking follows (tblTracker), with
// the motion values derived from the live track: one row per result.
#include <string>
#include <string_view>

#include "aerotally/records/points/CDBRankable.h"
#include "verify/AltitudeSource.h"

class Flight;

class CDBTracker : public CDBRankable {
public:
    // How far back the earlier position and the motion values look, in seconds.
    static constexpr double kPreviousSeconds = 30.0;
    static constexpr double kSpeedSeconds = 5.0;
    static constexpr double kClimbSeconds = 5.0;
    static constexpr double kBearingSeconds = 2.0;
    // Barometric altitude when it lies strictly between 0 and 10000 m, else GPS.
    static constexpr AltitudeSource kClimbAltitude = AltitudeSource::kBarometricOrGps;
    // Characters trkStatus holds; a longer status is cut so that the position is still written.
    static constexpr int kStatusLength = 255;

    explicit CDBTracker(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTracker]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_trkPk; }
    void SetPk(int key) override { m_trkPk = NewKey(key); }
    std::string GetPkName() const override { return "trkPk"; }
    std::string GetName() override { return "Status"; }
    std::string GetShortName() override { return "Status"; }

    // Writes the row of the result (adding it the first time) from the last fix of the flight;
    // without a flight the position and motion columns become 0 and trkTime stays. Takes no
    // lock: the live-tracking cycle that calls it holds the download locks. Database errors
    // throw DBException. The status keeps its first kStatusLength characters.
    void SetFromFlight(const Flight* flight, int resultKey, std::string_view status);

    int m_trkPk = 0;
    int m_resPk = 0;
    COleDateTime m_trkTime;  // UTC
    // Positions in semicircles; altitudes in metres; speed and climb in thousandths of a metre
    // per second; bearing in thousandths of a degree.
    int m_trkCurrLat = 0;
    int m_trkCurrLon = 0;
    int m_trkPrevLat = 0;
    int m_trkPrevLon = 0;
    int m_trkAltGPS = 0;
    int m_trkAltAGL = 0;
    int m_trkSpeed = 0;
    int m_trkVario = 0;
    int m_trkAngle = 0;
    std::string m_trkStatus;

private:
    void SetMotion(const Flight* flight);
};
