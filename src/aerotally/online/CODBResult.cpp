/*
 * Turns a row of an older result table into a current result in place. DoFieldExchange() fetches
 * the columns that the database's column count allows and, when loading, calls ConvertRow(), which
 * runs the penalty, flag and type conversions in a set order because they share the status text,
 * the distances and the flag word. Codes outside the mapping tables cause a warning and fall back
 * to a neutral value. Where the results have no gear columns, glider, origin and attributes come
 * from the old pilot table, which is read once per reader.
 */
#include "aerotally/online/CODBResult.h"

#include <array>
#include <cstdlib>

#include "aerotally/online/CODBPilot.h"
#include "platform/Text.h"

namespace {

// Old result types (0 to 9) in the current order.
constexpr std::array<int, 10> kTypeOfOlder = {kNYP, kABS, kDNF, kMIN, kLO, kGOAL, kMISS, kSTOP, kSTPE, kSTPG};
// Old resTruncated 0 to 3: how far a landed-out flight of a stopped task got.
constexpr std::array<int, 4> kTypeOfTruncated = {kLO, kSTOP, kSTPE, kSTPG};

// Needs the exact text: "LT" alone is no assistance here, whereas TypeFromStatus() goes by the
// second letter and still flags it.
bool IsAssistance(const std::string& status)
{
    return status == "LTA" || status == "WTA";
}

}  // namespace

CODBResult::CODBResult(Database* database)
    : OlderReader(
          database,
          OlderVersion(62, {{23000, 44}, {30000, 49}, {31000, 50}, {31048, 56}, {31056, 57}, {32016, 59}, {32033, 61}}))
{
}

// The joins drop a result whose pilot has no tblGPS row in the task's event. "distinct" is needed
// because a pilot with two such rows would otherwise deliver the same result twice.
std::string CODBResult::GetDefaultSQL() const
{
    return "select distinct tblResult.* from (tblResult inner join tblTask on tblTask.tasPk=tblResult.tasPk) "
           "inner join tblGPS on tblGPS.evtPk=tblTask.evtPk and tblGPS.pilPk=tblResult.pilPk";
}

void CODBResult::DoFieldExchange(FieldExchange& fx)
{
    // The first 44 fields are read for every version; the blocks after them bring the total to 49,
    // 50, 56, 57, 59, 61 and 62, the counts given to the constructor. A skipped block leaves its
    // members untouched, so the conversion must fill them or live with their initial values.
    const int count = m_older.Count();
    fx.Field("resPk", m_resPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("resStatus", m_resStatus);
    fx.Field("resTurnpointsReached", m_resReached);
    fx.Field("resPositionType", m_resPositionType);
    fx.Field("resPositionLatitudeDirection", m_resPositionLatitudeDirection);
    fx.Field("resPositionLongitudeDirection", m_resPositionLongitudeDirection);
    fx.Field("resPositionLatitudeDecimal", m_resPositionLatitudeDecimal);
    fx.Field("resPositionLatitudeDegree", m_resPositionLatitudeDegree);
    fx.Field("resPositionLatitudeMinute", m_resPositionLatitudeMinute);
    fx.Field("resPositionLatitudeSecond", m_resPositionLatitudeSecond);
    fx.Field("resPositionLongitudeDecimal", m_resPositionLongitudeDecimal);
    fx.Field("resPositionLongitudeDegree", m_resPositionLongitudeDegree);
    fx.Field("resPositionLongitudeMinute", m_resPositionLongitudeMinute);
    fx.Field("resPositionLongitudeSecond", m_resPositionLongitudeSecond);
    fx.Field("resPositionEastings", m_resPositionEastings);
    fx.Field("resPositionNorthings", m_resPositionNorthings);
    fx.Field("resPositionCirceled", m_resPositionCirceled);
    fx.Field("resPositionAbsolute", m_resPositionAbsolute);
    fx.Field("resPositionMapZone", m_resPositionMapZone);
    fx.Field("geoPk", m_geoPk);
    fx.Field("resSSTime", m_resSSTime);
    fx.Field("resESTime", m_resESTime);
    fx.Field("resEstimated", m_resEstimated);
    fx.Field("resPenaltyValue", m_resPenaltyValue);
    fx.Field("resPenaltyType", m_resPenaltyType);
    fx.Field("resPenaltyValueAbsolute", m_resPenaltyValueAbsolute);
    fx.Field("resComment", m_resComment);
    fx.Field("resDirectScore", m_resDirectScore);
    fx.Field("resDirectPlace", m_resDirectPlace);
    fx.Field("resTime", m_resTime);
    fx.Field("resSpeed", m_resSpeed);
    fx.Field("resDistance", m_resDistanceOlder);
    fx.Field("resDistanceReal", m_resDistanceReal);
    fx.Field("resReachedES", m_resReachedES);
    fx.Field("resArrivalScore", m_resArrivalScore);
    fx.Field("resDepartureScore", m_resDepartureScore);
    fx.Field("resSpeedScore", m_resSpeedScore);
    fx.Field("resDistanceScore", m_resDistanceScore);
    fx.Field("resScore", m_resScore);
    fx.Field("resCommentCompute", m_resCommentCompute);
    fx.Field("resPlaceES", m_resPlaceES);
    fx.Field("resPlace", m_resPlace);
    if (count >= 45) {
        fx.Field("resLeadingCoeff", m_resLeadCoeff);
        fx.Field("resGPSOK", m_resFlags);
        fx.Field("resGPSMinTime", m_resMinTime);
        fx.Field("resGPSMaxTime", m_resMaxTime);
        fx.Field("resGPSLeadOut", m_resLeadOut);
    }
    if (count >= 50)
        fx.Field("resGPSDistSS", m_resGPSDistSS);
    if (count > 50) {
        fx.Field("gliPk", m_gliPk);
        fx.Field("oriPk", m_oriPk);
        fx.Field("avaPk1", m_avaPk1);
        fx.Field("avaPk2", m_avaPk2);
        fx.Field("avaPk3", m_avaPk3);
        fx.Field("avaPk4", m_avaPk4);
    }
    if (count >= 57)
        fx.Field("resTruncated", m_resTruncated);
    if (count > 57) {
        fx.Field("resDistanceStop", m_resDistanceStop);
        fx.Field("resAltitudeStop", m_resAltStop);
    }
    if (count > 59) {
        fx.Field("resLiveType", m_resLiveTypeOlder);
        fx.Field("resRealType", m_resRealTypeOlder);
    }
    if (count > 61)
        fx.Field("resMessage", m_resMessage);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBResult::ConvertRow()
{
    // The old key is kept because TakePilotGear() looks pilots up by it after m_pilPk has been
    // replaced. m_resDistance must be in metres before ConvertTypes(), which compares it with the
    // scored distance, and ConvertFlags() must come first because ConvertTypes() may add to the
    // flags or clear them.
    const int oldPilotKey = m_pilPk;
    m_resDistance = RoundHalfAway(m_resDistanceReal * 1000);
    m_pilPk = CODBPilot::NewKeyOf(oldPilotKey);
    ConvertPenalty();
    if (m_resComment.empty() && m_resStatus == "LTA")
        m_resComment = "Landed to assist";
    if (m_resComment.empty() && m_resStatus == "WTA")
        m_resComment = "Waited to assist";
    ConvertFlags();
    m_resDistSS = RoundHalfAway(m_resGPSDistSS);
    m_resDistStop = RoundHalfAway(m_resDistanceStop * 1000);
    ConvertTypes();
    // A result type below kMIN has no flight to measure, so distances, stop altitude and lead-out
    // left in the row are wiped.
    if (m_resRealType < kMIN) {
        m_resDistance = 0;
        m_resDistSS = 0;
        m_resDistStop = 0;
        m_resAltStop = 0;
        m_resLeadOut = 0;
    }
    if (m_resDistance < 0)
        m_resDistance = 0;
    if (m_resDistStop < 0)
        m_resDistStop = 0;
    // Exact complement of the "count > 50" block in DoFieldExchange(): the gear comes either from
    // the row or from the pilot table.
    if (m_older.Count() <= 50)
        TakePilotGear(oldPilotKey);
}

// The sign of the rounded value picks the table and resPenaltyType the entry; the stored value is
// always positive or 0. For example, 10 of type 0 becomes kWinnerPercent with 10, and -50 of type
// 1 becomes kBonusPoints with 50. A value of 0 counts only with an assistance status: LTA of type
// 0 gives kAverage. A plain 0 makes no adjustment and no warning, while -5 of type 2 is warned
// about.
void CODBResult::ConvertPenalty()
{
    // By resPenaltyType: a share of the winner's points, absolute points, a share of the own points.
    static constexpr std::array<int, 3> kPenalties = {CDBAdjust::kWinnerPercent, CDBAdjust::kPenaltyPoints,
                                                      CDBAdjust::kOwnPercent};
    static constexpr std::array<int, 2> kAssistances = {CDBAdjust::kAverage, CDBAdjust::kBonusPoints};
    const int value = RoundHalfAway(m_resPenaltyValue);
    const bool assistance = value < 0 || IsAssistance(m_resStatus);
    const int type = m_resPenaltyType;
    m_adjType = CDBAdjust::kNone;
    m_adjValue = std::abs(value);
    if (value > 0 && type >= 0 && type < static_cast<int>(kPenalties.size()))
        m_adjType = kPenalties[static_cast<size_t>(type)];
    else if (value <= 0 && assistance && type >= 0 && type < static_cast<int>(kAssistances.size()))
        m_adjType = kAssistances[static_cast<size_t>(type)];
    else if (value != 0 || assistance)
        Warn(text::Format("Result %d: penalty %d of type %d has no counterpart; no adjustment is made.", m_resPk, value,
                          type));
}

void CODBResult::ConvertFlags()
{
    // Without the column the flags must be reset for each row, since later steps only add bits
    // with |= and would keep those of the previous row.
    if (m_older.Count() < 45)
        m_resFlags = 0;
    else if (GetVersion() < 31042)
        m_resFlags = m_resFlags == 0 ? ResultFlag::kBadGRecord : 0;  // resGPSOK said the G record was good
    if (IsAssistance(m_resStatus))
        m_resFlags |= ResultFlag::kAverage;
}

void CODBResult::ConvertTypes()
{
    // The newest layouts store the type as a number, so the status text is not consulted. Only the
    // low four bits of the real type are used: 0x25 gives 5, which is kGOAL. A remainder of 10 to
    // 15 still ends in the warning of MappedType().
    if (m_older.Count() > 59) {
        m_resLiveType = MappedType(m_resLiveTypeOlder, "live");
        m_resRealType = MappedType(m_resRealTypeOlder & 0xF, "real");
        return;
    }
    m_resLiveType = kNYP;
    m_resRealType = TypeFromStatus();
}

int CODBResult::MappedType(int older, const char* column)
{
    if (older >= 0 && older < static_cast<int>(kTypeOfOlder.size()))
        return kTypeOfOlder[static_cast<size_t>(older)];
    Warn(text::Format("Result %d: %s result type %d is unknown; NYP is used.", m_resPk, column, older));
    return kNYP;
}

// Goes by the first letter of the status: G and W mean goal, while L is narrowed down by distance,
// ES and stop state, in that order. It also changes m_resFlags as a side effect.
int CODBResult::TypeFromStatus()
{
    const char first = m_resStatus.empty() ? '\0' : m_resStatus[0];
    if (first != 'G' && first != 'W' && first != 'L') {
        // A pilot without a flight keeps no flags, not even the bad G record set by
        // ConvertFlags().
        m_resFlags = 0;
        switch (first) {
        case 'N': return kNYP;
        case 'A': return kABS;
        case 'D': return kDNF;
        default:
            Warn(text::Format("Result %d: status \"%s\" is unknown; NYP is used.", m_resPk, m_resStatus));
            return kNYP;
        }
    }
    if (m_resStatus.size() > 1 && m_resStatus[1] == 'T')
        m_resFlags |= ResultFlag::kAverage;
    if (first != 'L')
        return kGOAL;
    // Scored above the flown distance: the pilot got the minimum distance.
    if (RoundHalfAway(m_resDistanceOlder * 1000) > m_resDistance)
        return kMIN;
    if (m_resReachedES)
        return kMISS;
    // Versions without resTruncated leave it at 0, which selects kLO.
    if (m_resTruncated >= 0 && m_resTruncated < static_cast<int>(kTypeOfTruncated.size()))
        return kTypeOfTruncated[static_cast<size_t>(m_resTruncated)];
    Warn(text::Format("Result %d: stop state %d is unknown; LO is used.", m_resPk, m_resTruncated));
    return kLO;
}

void CODBResult::TakePilotGear(int oldPilotKey)
{
    if (!m_pilotGearRead) {
        // Set apart from the map's content, so that an empty pilot table is not read again for
        // each result.
        m_pilotGearRead = true;
        CODBPilot pilot(GetDatabase());
        // The pilot reader must use the same version as this one, and know it before Open().
        pilot.SetVersion(GetVersion());
        pilot.Open();
        for (; !pilot.IsEOF(); pilot.MoveNext()) {
            m_pilotGear[pilot.m_pilPk] = {
                pilot.m_gliPk, pilot.m_oriPk, {pilot.m_avaPk1, pilot.m_avaPk2, pilot.m_avaPk3, pilot.m_avaPk4}};
        }
        pilot.Close();
    }
    const auto found = m_pilotGear.find(oldPilotKey);
    // An unknown pilot gets zero keys; assigning them also removes the gear of the previous row.
    const PilotGear gear = found == m_pilotGear.end() ? PilotGear{} : found->second;
    m_gliPk = gear.gliPk;
    m_oriPk = gear.oriPk;
    m_avaPk1 = gear.avaPk[0];
    m_avaPk2 = gear.avaPk[1];
    m_avaPk3 = gear.avaPk[2];
    m_avaPk4 = gear.avaPk[3];
}
