/*
 * Reads an older task turnpoint and derives its role, distance and zone. The texts for number and
 * time gate first set the take-off, goal, start and ESS marks; the zone is chosen last because the
 * meaning of an older zone type depends on whether the turnpoint is the start. Layouts of 10
 * columns have no zone data and get a fixed zone and radius instead.
 */
#include "aerotally/online/CODBTaskWp.h"

#include <array>

namespace {

// Before 20000 the older type counted only every other entry of the zone tables.
constexpr int kFirstWithFullTypeIndex = 20000;

// The two tables differ only at 1 and 9, where entry and exit cylinder change places.
constexpr std::array<int, 10> kStartZones = {CDBTaskWp::kNoZone,       CDBTaskWp::kExitCylinder, CDBTaskWp::kFaiSector,
                                             CDBTaskWp::kBeerSector,   CDBTaskWp::kGoalLine,     CDBTaskWp::kNoZone,
                                             CDBTaskWp::kNoZone,       CDBTaskWp::kNoZone,       CDBTaskWp::kNoZone,
                                             CDBTaskWp::kEntryCylinder};
constexpr std::array<int, 10> kOtherZones = {CDBTaskWp::kNoZone,      CDBTaskWp::kEntryCylinder, CDBTaskWp::kFaiSector,
                                             CDBTaskWp::kBeerSector,  CDBTaskWp::kGoalLine,      CDBTaskWp::kNoZone,
                                             CDBTaskWp::kNoZone,      CDBTaskWp::kNoZone,        CDBTaskWp::kNoZone,
                                             CDBTaskWp::kExitCylinder};

}  // namespace

CODBTaskWp::CODBTaskWp(Database* database) : OlderReader(database, OlderVersion(12, {}, 10)) {}

void CODBTaskWp::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ttpPk", m_ttpPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("trnPk", m_trnPk);
    fx.Field("ttpNr", m_ttpOrder);
    fx.Field("ttpNrText", m_ttpNrText);
    fx.Field("ttpTimeGateType", m_ttpTimeGateType);
    fx.Field("ttpDistanceDiff", m_ttpDistanceDiff);
    fx.Field("ttpDistanceTotal", m_ttpDistanceTotal);
    fx.Field("ttpAngle", m_ttpAngle);
    fx.Field("ttpCircle", m_ttpCircle);
    if (m_older.Count() > 10) {
        fx.Field("ttpGPSType", m_ttpGPSType);
        fx.Field("ttpGPSRad", m_ttpRadius);
    }
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBTaskWp::ConvertRow()
{
    const bool goal = m_ttpNrText == "GOAL";
    // Marks are cleared before they are set because the same object takes row after row; a plain
    // turnpoint would otherwise inherit the goal or start mark of an earlier one.
    ClearTakeOffGoal();
    if (m_ttpNrText == "TO")
        SetTakeOff();
    else if (goal)
        SetGoal();
    ClearStartESS();
    if (m_ttpTimeGateType == "SS")
        SetStart();
    else if (m_ttpTimeGateType == "ES")
        SetESS();
    m_ttpGpsDist = RoundHalfAway(m_ttpDistanceTotal * 1000);
    if (m_older.Count() > 10) {
        m_ttpType = ZoneTypeOfOlderType();
    } else {
        // Without zone columns, goal becomes a line with 200 and any other turnpoint a beer sector
        // with 100.
        m_ttpType = goal ? kGoalLine : kBeerSector;
        m_ttpRadius = goal ? 200 : 100;
    }
}

int CODBTaskWp::ZoneTypeOfOlderType()
{
    // Older types are spread over the odd entries: 0 gives 1, 1 gives 3 and 4 gives 9, while 5
    // gives 11 and falls outside the table. A type of 2 lands on entry 5, which is kNoZone without
    // a warning.
    const int index = m_older.Version() >= kFirstWithFullTypeIndex ? m_ttpGPSType : 2 * m_ttpGPSType + 1;
    const auto& zones = IsStart() ? kStartZones : kOtherZones;
    if (index >= 0 && index < static_cast<int>(zones.size()))
        return zones[static_cast<std::size_t>(index)];
    Warn(text::Format("Turnpoint %d of task %d: turnpoint type %d is unknown; no zone is used.", m_ttpPk, m_tasPk,
                      m_ttpGPSType));
    return kNoZone;
}
