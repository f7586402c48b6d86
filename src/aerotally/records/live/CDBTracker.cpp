/*
 * Keeps one row per result with the latest live position and motion. SetFromFlight finds or adds
 * the row, SetMotion fills it from the last fix of the flight, and Update writes it. Everything is
 * stored as whole numbers, so SetMotion scales speed, climb and bearing by 1000 before rounding.
 */
#include "aerotally/records/live/CDBTracker.h"

#include "aerotally/records/points/PointsRounding.h"
#include "geodesy/LatLong.h"
#include "platform/Text.h"
#include "verify/Flight.h"

CDBTracker::CDBTracker(Database* database) : CDBRankable(database)
{
    // A default COleDateTime is a valid date, so null has to be set to mark that no fix has come
    // yet.
    m_trkTime.SetStatus(COleDateTime::null);
}

void CDBTracker::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("trkPk", m_trkPk);
    fx.Field("resPk", m_resPk);
    fx.Field("trkTime", m_trkTime);
    fx.Field("trkCurrLat", m_trkCurrLat);
    fx.Field("trkCurrLon", m_trkCurrLon);
    fx.Field("trkPrevLat", m_trkPrevLat);
    fx.Field("trkPrevLon", m_trkPrevLon);
    fx.Field("trkAltGPS", m_trkAltGPS);
    fx.Field("trkAltAGL", m_trkAltAGL);
    fx.Field("trkSpeed", m_trkSpeed);
    fx.Field("trkVario", m_trkVario);
    fx.Field("trkAngle", m_trkAngle);
    fx.Field("trkStatus", m_trkStatus, kStatusLength);
}

void CDBTracker::SetFromFlight(const Flight* flight, int resultKey, std::string_view status)
{
    SetFilter("resPk=?", {resultKey});
    Open();
    if (IsEOF()) {
        AddNewRecord();
        m_resPk = resultKey;
    } else {
        Edit();
    }
    m_trkStatus = std::string(text::Utf8Prefix(status, kStatusLength));
    SetMotion(flight);
    // Closing ends the edit also when the update fails or finds nothing changed.
    try {
        Update();
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void CDBTracker::SetMotion(const Flight* flight)
{
    // Cleared first, so that a track with no fix far enough back stores 0 instead of the earlier
    // position that Open read from the row.
    m_trkPrevLat = m_trkPrevLon = 0;
    const TrackPoint* last = flight != nullptr ? flight->GetTail() : nullptr;
    if (last == nullptr) {
        m_trkCurrLat = m_trkCurrLon = 0;
        m_trkAltGPS = m_trkAltAGL = 0;
        m_trkSpeed = m_trkVario = m_trkAngle = 0;
        return;
    }
    m_trkTime = last->GetTime();
    const Semicircles current = last->GetPosition().ToSemicircles();
    m_trkCurrLat = current.lat;
    m_trkCurrLon = current.lon;
    double elapsed = 0.0;
    if (const TrackPoint* previous = last->FindBack(kPreviousSeconds, elapsed)) {
        const Semicircles earlier = previous->GetPosition().ToSemicircles();
        m_trkPrevLat = earlier.lat;
        m_trkPrevLon = earlier.lon;
    }
    m_trkAltGPS = last->GetGPSAltitude();
    m_trkAltAGL = last->GetHeightAbove(AltitudeSource::kGps);
    // Thousandths keep the decimals in an int: 12.3456 m/s is stored as 12346.
    m_trkSpeed = points::RoundHalfAway(last->GetAverageBack(kSpeedSeconds) * 1000.0);
    m_trkVario = points::RoundHalfAway(last->GetClimbRate(kClimbAltitude, kClimbSeconds) * 1000.0);
    // The bearing comes in radians: 1.5708 becomes 90.000 degrees and is stored as 90000.
    m_trkAngle = points::RoundHalfAway(last->GetBearingBack(kBearingSeconds) * LatLong::kDegreesPerRadian * 1000.0);
}
