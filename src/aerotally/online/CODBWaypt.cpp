/*
 * Turns a waypoint row of an older database into the current waypoint's fields. The field exchange
 * binds the older columns, some only when the older version's count says they are there, and on a
 * load hands the row to ConvertRow. That trims the texts, has the position converted, and derives
 * altitude, type and lock from what was just read.
 */
#include "aerotally/online/CODBWaypt.h"

#include "geodesy/Angles.h"
#include "geodesy/UTMGridRef.h"

namespace {

// Only the first letter counts, and it must be a capital: ConvertRow passes the name already
// upper-cased. "G12" gives 3, while an empty name falls to 1 like any unlisted letter.
int WaypointTypeOfName(const std::string& name)
{
    switch (name.empty() ? '\0' : name.front()) {
    case 'A':
    case 'G': return 3;
    case 'D': return 2;
    case 'X': return 4;
    default: return 1;
    }
}

// The zone is the calling thread's: set for the conversion, then put back.
LatLong FromUtm(int zone, double easting, double northing)
{
    const int previous = UTMGridRef::GetZone();
    UTMGridRef::SetZone(zone);
    // The grid reference is given no zone of its own, so the conversion has to finish before the
    // previous zone is put back.
    const LatLong position(UTMGridRef(easting, northing));
    UTMGridRef::SetZone(previous);
    return position;
}

}  // namespace

CODBWaypt::CODBWaypt(Database* database) : OlderReader(database, OlderVersion(23, {{23000, 21}}, 20)) {}

void CODBWaypt::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    fx.Field("trnPk", m_trnPk);
    fx.Field("trnID", m_trnName);
    fx.Field("trnName", m_trnComment);
    fx.Field("trnPositionType", m_trnPositionType);
    fx.Field("trnPositionLatitudeDecimal", m_trnPositionLatitudeDecimal);
    fx.Field("trnPositionLatitudeDirection", m_trnPositionLatitudeDirection);
    fx.Field("trnPositionLatitudeDegree", m_trnPositionLatitudeDegree);
    fx.Field("trnPositionLatitudeMinute", m_trnPositionLatitudeMinute);
    fx.Field("trnPositionLatitudeSecond", m_trnPositionLatitudeSecond);
    fx.Field("trnPositionLongitudeDecimal", m_trnPositionLongitudeDecimal);
    fx.Field("trnPositionLongitudeDirection", m_trnPositionLongitudeDirection);
    fx.Field("trnPositionLongitudeDegree", m_trnPositionLongitudeDegree);
    fx.Field("trnPositionLongitudeMinute", m_trnPositionLongitudeMinute);
    fx.Field("trnPositionLongitudeSecond", m_trnPositionLongitudeSecond);
    fx.Field("trnPositionEastings", m_trnPositionEastings);
    fx.Field("trnPositionNorthings", m_trnPositionNorthings);
    fx.Field("trnPositionAltitude", m_trnPositionAltitude);
    fx.Field("trnPositionMapZone", m_trnPositionMapZone);
    fx.Field("geoPk", m_geoPk);
    fx.Field("oriPk", m_oriPk);
    // A count of 21 reads evtPk but not the two GPS columns below; a count of 20 reads none of the
    // three.
    if (count > 20)
        fx.Field("evtPk", m_evtPk);
    if (count >= 22) {
        fx.Field("trnGPSMinDst", m_trnGPSMinDst);
        fx.Field("trnGPSLocked", m_trnLocked);
    }
    // Converts after the exchange, because it works on the values just loaded; other modes leave
    // the row untouched.
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBWaypt::ConvertRow()
{
    m_trnName = text::ToUpper(text::Utf8Prefix(m_trnName, kNameLength));
    m_trnComment = std::string(text::Utf8Prefix(m_trnComment, kCommentLength));
    ConvertPosition();
    m_trnAltitude = RoundHalfAway(m_trnPositionAltitude);
    // Must follow the upper-casing above, since the type is taken from the capital first letter.
    m_trnType = WaypointTypeOfName(m_trnName);
    // Below 22 the lock column was not read, so the waypoint is set as locked.
    if (m_older.Count() < 22)
        m_trnLocked = true;
}

void CODBWaypt::ConvertPosition()
{
    if (m_trnPositionType == "UTM") {
        const Semicircles s =
            FromUtm(m_trnPositionMapZone, m_trnPositionEastings * 1000, m_trnPositionNorthings * 1000).ToSemicircles();
        m_trnLatitude = s.lat;
        m_trnLongitude = s.lon;
        return;
    }
    // The decimal is taken as a magnitude and the direction gives the sign: 47.5 with "S" becomes
    // negative. Any text other than "S" or "W", even an empty one, leaves the value as it is.
    const int latitude = RoundHalfAway(m_trnPositionLatitudeDecimal * kSemicirclesPerDegree);
    const int longitude = RoundHalfAway(m_trnPositionLongitudeDecimal * kSemicirclesPerDegree);
    m_trnLatitude = m_trnPositionLatitudeDirection == "S" ? -latitude : latitude;
    m_trnLongitude = m_trnPositionLongitudeDirection == "W" ? -longitude : longitude;
}
