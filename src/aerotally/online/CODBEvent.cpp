/*
 * Reads older event rows and derives the integer settings that a parameter set needs. The column
 * count selects the fields to exchange, and ConvertRow then fills gaps and unifies units. Version
 * 0 takes just a key from the competition table and fetches the rest through CODBComp, while
 * versions with fewer than 19 columns take their nominal values from the competition's formula
 * string. The version must therefore be set before opening, as both the SQL and the fields depend
 * on it.
 */
#include "aerotally/online/CODBEvent.h"

#include <array>

#include "aerotally/online/CDBFrmComp.h"
#include "aerotally/online/CODBComp.h"
#include "aerotally/records/tasks/CDBTaskWp.h"

namespace {

// From 31048 on the nominal time is held in days, before it in hours.
constexpr int kFirstWithNominalTimeInDays = 31048;

}  // namespace

// The closing 0 is the column count of version 0, which the other methods use as the sign that
// there is no event table.
CODBEvent::CODBEvent(Database* database)
    : OlderReader(
          database,
          OlderVersion(50, {{20000, 14}, {30000, 18}, {31000, 25}, {31056, 38}, {32004, 45}, {32033, 48}, {33006, 49}},
                       0))
{
}

std::string CODBEvent::GetDefaultSQL() const
{
    return m_older.Count() == 0 ? "[tblCompetition]" : CDBEvent::GetDefaultSQL();
}

void CODBEvent::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    if (count == 0) {
        // Only the key of the competition row; the rest comes from the competition reader.
        fx.Field("comPk", m_evtPk);
    } else {
        fx.Field("evtPk", m_evtPk);
        fx.Field("evtName", m_evtName);
        fx.Field("evtLocation", m_evtLocation);
        fx.Field("evtDateFrom", m_evtDateFrom);
        fx.Field("evtDateTo", m_evtDateTo);
        fx.Field("evtSponsor", m_evtSponsor);
        fx.Field("evtSponsorGraphic", m_evtGraphic);
        fx.Field("evtFinished", m_evtFinished);
        fx.Field("evtFormulaID", m_evtFormulaID);
        fx.Field("evtPositionType", m_evtPositionType);
        fx.Field("evtGPSDefZone", m_evtDefZone);
        fx.Field("evtGPSDefRad", m_evtDefRadius);
        fx.Field("evtGPSDefTP", m_evtGPSDefTP);
        fx.Field("evtGPSError", m_evtGPSError);
    }
    if (count >= 15) {
        fx.Field("evtStarted", m_evtStarted);
        fx.Field("evtGPSBestPos", m_evtBestPos);
        fx.Field("evtGPSLandDecl", m_evtLandDecl);
    }
    // The same column changes its type: a time of day up to 18 columns, a number of hours from 19
    // on. Each form has its own member, and LocalTimeOffset picks the one that was loaded.
    if (count >= 1 && count <= 18)
        fx.Field("evtGPSLTime", m_evtGPSLTimeOfDay);
    if (count >= 19) {
        fx.Field("evtGPSLTime", m_evtGPSLTimeHours);
        fx.Field("evtGPSPerimDist", m_evtPerimDist);
        fx.Field("evtTOMinD", m_evtTOMinD);
        fx.Field("evtMinDist", m_evtMinDist);
        fx.Field("evtNomDist", m_evtNomDist);
        fx.Field("evtNomGoal", m_evtNomGoal);
        fx.Field("evtNomTime", m_evtNomTime);
        fx.Field("evtESOnly", m_evtESOnly);
    }
    if (count >= 26) {
        fx.Field("evtESGoal", m_evtESGoal);
        fx.Field("evtTVRank", m_evtTVRank);
        fx.Field("evtStartGrace", m_evtStartGrace);
        fx.Field("evtJumpGun", m_evtJumpGun);
        fx.Field("evtThresh1", m_evtThresh1);
        fx.Field("evtThresh0", m_evtThresh0);
        fx.Field("evtUseDist", m_evtUseDist);
        fx.Field("evtUseTime", m_evtUseTime);
        fx.Field("evtUseDepD", m_evtUseDepD);
        fx.Field("evtUseDepL", m_evtUseDepL);
        fx.Field("evtUseArrT", m_evtUseArrT);
        fx.Field("evtUseArrP", m_evtUseArrP);
    }
    // The column was renamed at 39 columns; both names fill one member, and the ranges must not
    // overlap or a name unknown to the table would be requested.
    if (count >= 26 && count <= 38)
        fx.Field("evtNormQ1", m_normalisation);
    if (count >= 39) {
        fx.Field("evtNormDQ", m_normalisation);
        fx.Field("evtFixedLO", m_evtFixedLO);
        fx.Field("evtEarlyLO", m_evtEarlyLO);
        fx.Field("evtFixedDQ", m_evtFixedDQ);
        fx.Field("evtDist500", m_evtDist500);
        fx.Field("evtStopGld", m_evtStopGld);
        fx.Field("evtAltType", m_evtAltType);
        fx.Field("evtLnchThr", m_evtLnchThr);
    }
    if (count > 48)
        fx.Field("avaPk", m_avaPk);
    if (count >= 50)
        fx.Field("oriPk", m_oriPk);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBEvent::ConvertRow()
{
    const int count = m_older.Count();
    // This comes first because the quirks test at the end needs the start date, which version 0
    // gets from the competition row.
    if (count == 0)
        ReadCompetitionRow();
    else
        m_evtDefType = DefaultZoneType();
    if (count < 15)
        m_evtStarted = true;
    if (count >= 1)
        m_evtLocTime = LocalTimeOffset();
    ConvertNominalValues();
    m_threshold1 = RoundHalfAway(m_evtThresh1);
    m_threshold0 = RoundHalfAway(m_evtThresh0);
    // The older constant 127 has a bit beyond the six flags, whose sum is 63, so it stays distinct
    // from a later event with all six set. Distance, time, leading departure and arrival place,
    // for example, give 1 + 2 + 8 + 32 = 43.
    if (count < 26) {
        m_pointsUsage = kUseAllOlder;
    } else {
        m_pointsUsage = (m_evtUseDist ? kUseDistance : 0) | (m_evtUseTime ? kUseTime : 0) |
                        (m_evtUseDepD ? kUseDepartureDistance : 0) | (m_evtUseDepL ? kUseDepartureLeading : 0) |
                        (m_evtUseArrT ? kUseArrivalTime : 0) | (m_evtUseArrP ? kUseArrivalPlace : 0);
    }
    if (count < 39)
        m_evtAltType = 3;
    if (count >= 50) {
        // The older location ends with ", nation"; the nation now comes from the origin.
        const std::size_t comma = m_evtLocation.rfind(',');
        // Cuts at the last comma, so "Valley, North, Austria" becomes "Valley, North". A comma in
        // first place is left alone, as cutting there would empty the location.
        if (comma != std::string::npos && comma != 0)
            m_evtLocation.resize(comma);
    }

    // These settings are the same for every older event, whatever its version.
    m_evtFltAbsDist = 0;
    m_evtFltHSpeed = 150;
    m_evtFltVSpeed = 0;
    m_evtLiveError = 200;
    m_evtLiveGlide = 60;
    m_evtLiveSpeed = 40;
    m_evtLiveMaxGap = 5;
    // Events before April 2011 keep the scoring of the formula as it was then.
    m_quirks = m_evtDateFrom < COleDateTime(2011, 4, 1, 0, 0, 0) ? 10 : 0;
}

void CODBEvent::ReadCompetitionRow()
{
    CODBComp competition(GetDatabase());
    // Version 0 keeps the competition reader from asking the event table for a season, which would
    // lead back here.
    competition.SetVersion(0);
    // In version 0 m_evtPk holds the comPk loaded just before, so this finds the row the event
    // stands for.
    competition.SetFilter("comPk=?", {m_evtPk});
    competition.Open();
    if (!competition.IsEOF()) {
        m_evtName = competition.GetShortName();
        m_evtLocation = competition.m_comLocation;
        m_evtDateFrom = competition.m_comDateFrom;
        m_evtDateTo = competition.m_comDateTo;
        m_evtSponsor = competition.m_comSponsor;
        m_evtGraphic = competition.m_comGraphic;
        m_evtFinished = competition.m_comFinished;
    }
    competition.Close();
    m_evtStarted = true;
    m_evtDefRadius = 400;
    m_evtDefType = CDBTaskWp::kEntryCylinder;
}

int CODBEvent::DefaultZoneType()
{
    // The older type number is the index into this table, so the order of the entries is the
    // translation.
    static constexpr std::array<int, 3> kZoneTypes = {CDBTaskWp::kEntryCylinder, CDBTaskWp::kFaiSector,
                                                      CDBTaskWp::kBeerSector};
    // The lower bound is tested before the cast, since a negative number would turn into a huge
    // index.
    if (m_evtGPSDefTP >= 0 && m_evtGPSDefTP < static_cast<int>(kZoneTypes.size()))
        return kZoneTypes[static_cast<std::size_t>(m_evtGPSDefTP)];
    Warn(text::Format("Event %d: default turnpoint type %d is unknown; a cylinder is used.", m_evtPk, m_evtGPSDefTP));
    return CDBTaskWp::kEntryCylinder;
}

// Gives minutes, positive to the east: 5.5 hours become 330.
int CODBEvent::LocalTimeOffset() const
{
    if (m_older.Count() >= 19)
        return RoundHalfAway(m_evtGPSLTimeHours * 60);
    // A time of day: 13:00 stands for 11 hours west of UTC.
    const int minutes = m_evtGPSLTimeOfDay.hour * 60 + m_evtGPSLTimeOfDay.minute;
    // Values above 720 wrap to the west, 780 - 1440 = -660, while exactly 12:00 stays at +720. The
    // result thus lies between -719 and 720 for a valid time.
    return minutes > 720 ? minutes - 1440 : minutes;
}

void CODBEvent::ConvertNominalValues()
{
    if (m_older.Count() >= 19) {
        // Both forms are brought to hours first: 0.0625 days and 1.5 hours each end as 90 minutes.
        const double hours = m_older.Version() >= kFirstWithNominalTimeInDays ? m_evtNomTime * 24 : m_evtNomTime;
        m_minDistance = RoundHalfAway(m_evtMinDist * 1000);
        m_nominalDistance = RoundHalfAway(m_evtNomDist * 1000);
        m_nominalGoal = RoundHalfAway(m_evtNomGoal);
        m_nominalTime = RoundHalfAway(hours * 60);
        return;
    }
    // One parameter string serves all events of the database, so it is kept after the first read.
    if (!m_parameters) {
        CDBFrmComp formula(GetDatabase());
        formula.LoadParameters();
        m_parameters = formula.m_parameters;
    }
    const FormulaParameters& p = *m_parameters;
    m_minDistance = RoundHalfAway(p.minDistanceKm * 1000);
    m_nominalDistance = RoundHalfAway(p.nominalDistanceKm * 1000);
    m_nominalGoal = RoundHalfAway(p.nominalGoalPercent);
    m_nominalTime = RoundHalfAway(p.nominalTimeHours * 60);
    // These versions have no evtESOnly column, so the percentage, 20 or 100, comes from the
    // formula string.
    m_evtESOnly = p.timeLostAtESPercent;
}
