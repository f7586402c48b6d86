/*
 * Reads an older task row and restates it in the current task's columns. DoFieldExchange() fetches
 * the columns available for the version, partly into members of its own for texts and kilometre
 * values, and on loading ConvertRow() derives the current type, distances, times and keys from
 * them. Defaults for missing columns are set before the values computed from them, and that order
 * has to stay.
 */
#include "aerotally/online/CODBTask.h"

#include <array>
#include <string_view>
#include <utility>

CODBTask::CODBTask(Database* database)
    : OlderReader(database,
                  OlderVersion(44, {{23000, 30}, {30000, 31}, {31000, 32}, {31042, 37}, {31056, 39}, {32033, 41}}, 24))
{
    // Taken before any row is loaded, while m_tasTaskType still holds the value a new task starts
    // with.
    m_newTaskType = m_tasTaskType;
}

void CODBTask::DoFieldExchange(FieldExchange& fx)
{
    // The 24 fields up to tasRankInternational are in all versions; the blocks after them raise
    // the total to 30, 31, 32, 37, 39, 41 and 44.
    const int count = m_older.Count();
    fx.Field("tasPk", m_tasPk);
    fx.Field("tasDate", m_tasDate);
    fx.Field("tasName", m_tasName);
    fx.Field("tasResultsType", m_tasResultsType);
    fx.Field("tasStartType", m_tasStartType);
    fx.Field("tasTaskType", m_tasTaskTypeText);
    fx.Field("tasPositionType", m_tasPositionType);
    fx.Field("tasDistance", m_tasDistanceKm);
    fx.Field("tasSSDistance", m_tasSSDistanceKm);
    fx.Field("tasSSOpen", m_tasSSOpen);
    fx.Field("tasSSClose", m_tasSSClose);
    fx.Field("tasESClose", m_tasESClose);
    fx.Field("tasNeedsComputing", m_tasNeedsComputing);
    fx.Field("tasLastPilotFilter", m_tasLastPilotFilter);
    fx.Field("tasTopScore", m_tasTopScore);
    fx.Field("tasTopSpeed", m_tasTopSpeed);
    fx.Field("tasTopDistance", m_tasTopDistance);
    fx.Field("tasPilotsLaunched", m_tasPilotsLaunched);
    fx.Field("tasPilotsTotal", m_tasPilotsTotal);
    fx.Field("tasPilotsGoal", m_tasPilotsGoal);
    fx.Field("tasPilotsES", m_tasPilotsES);
    fx.Field("tasPilotsLO", m_tasPilotsLO);
    fx.Field("tasRankWeight", m_tasRankWeight);
    fx.Field("tasRankInternational", m_tasRankInternational);
    if (count >= 25) {
        fx.Field("evtPk", m_evtPk);
        fx.Field("tasGPSWOpen", m_tasGPSWOpen);
        fx.Field("tasGPSWClose", m_tasGPSWClose);
        fx.Field("tasGPSLandBy", m_tasGPSLandBy);
        fx.Field("tasGPSStopped", m_tasGPSStopped);
        fx.Field("tasGPSStopTime", m_tasGPSStopTime);
    }
    if (count > 30)
        fx.Field("tasGPSInvalid", m_tasGPSInvalid);
    if (count >= 32)
        fx.Field("tasGPSMinDist", m_tasGPSMinDist);
    if (count > 32) {
        fx.Field("tasGPSSSLast", m_tasGPSSSLast);
        fx.Field("tasGPSSSClock", m_tasGPSSSClock);
        fx.Field("tasGPSGotSSLast", m_tasGPSGotSSLast);
        fx.Field("tasGPSGotSSClose", m_tasGPSGotSSClose);
        fx.Field("tasGPSGotESClose", m_tasGPSGotESClose);
    }
    if (count > 37) {
        fx.Field("tasGPSGoalDist", m_tasGPSGoalDist);
        fx.Field("tasGPSRaceDist", m_tasGPSRaceDist);
    }
    if (count >= 40) {
        fx.Field("tasNeedsVerifying", m_tasVerify);
        fx.Field("tasGPSESDist", m_tasGPSESDist);
    }
    if (count > 41) {
        fx.Field("tasUseDepPts", m_tasUseDepPts);
        fx.Field("tasUseArrPts", m_tasUseArrPts);
        fx.Field("tasCeiling", m_tasCeilingOlder);
    }
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBTask::ConvertRow()
{
    static constexpr std::array<std::pair<std::string_view, int>, 4> kTaskTypes = {
        {{"RACE", 1}, {"SPEEDRUN", 2}, {"FREE", 3}, {"HEADING", 4}}};
    const int count = m_older.Count();
    m_tasTaskType = m_newTaskType;  // an unknown text must not keep the previous row's type
    for (const auto& [name, type] : kTaskTypes) {
        // The comparison is exact, so "race" in small letters matches nothing and leaves the new
        // task's type, without a warning.
        if (m_tasTaskTypeText == name)
            m_tasTaskType = type;
    }
    // Kilometres to whole metres: 42.5 becomes 42500.
    m_tasGPSDistance = RoundHalfAway(m_tasDistanceKm * 1000);
    // Rows without an event column all belong to event 1. This must precede the use of m_evtPk for
    // m_gapPk below.
    if (count < 25)
        m_evtPk = 1;
    // Must come before m_tasTimes is put together, which reads both switches.
    if (count <= 32) {
        m_tasGPSGotSSClose = true;
        m_tasGPSGotESClose = true;
    }
    // Smaller layouts have no goal and race distance, so m_tasDistance and m_tasSSDistance are not
    // assigned here; m_tasGPSDistance is set for every row.
    if (count > 37) {
        m_tasDistance = RoundHalfAway(m_tasGPSGoalDist * 1000);
        m_tasSSDistance = RoundHalfAway(m_tasGPSRaceDist * 1000);
    }
    if (count >= 40)
        m_tasESDistance = RoundHalfAway(m_tasGPSESDist * 1000);
    // Packs four switches into one number, each with its own bit. A task from a layout of up to 32
    // columns has at least 4 + 8 = 12, and 28 if it was stopped.
    m_tasTimes = (m_tasGPSGotSSLast ? 2 : 0) + (m_tasGPSGotSSClose ? 4 : 0) + (m_tasGPSGotESClose ? 8 : 0) +
                 (m_tasGPSStopped ? 16 : 0);
    // The window, start and stop times in the current task's columns.
    m_tasWOpen = m_tasGPSWOpen;
    m_tasWClose = m_tasGPSWClose;
    m_tasSSLast = m_tasGPSSSLast;
    m_tasLandBy = m_tasGPSLandBy;
    m_tasStopped = m_tasGPSStopTime;
    m_tasSSClock = m_tasGPSSSClock;
    // Each older event becomes the parameter set of the same key.
    m_gapPk = m_evtPk;
    m_tasLiveId.clear();
}
