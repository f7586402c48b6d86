/*
 * Reads and writes the rows of a task's turnpoint list and turns the current row into labels,
 * distances and the TaskRow for the task builder. A set is opened by filter, DoFieldExchange ties
 * its columns to the members, and the getters work on those members, so the set must stand on a
 * row or have its fields filled by hand first. Role flags, zone type and order decide the labels.
 * The waypoint's name and position are not in the row and are looked up in tblTurnpoint through
 * m_trnPk at the time of the call.
 */
#include "aerotally/records/tasks/CDBTaskWp.h"

#include <utility>

#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "verify/TaskBuilder.h"

CDBTaskWp::CDBTaskWp(Database* database) : CDBObject(database)
{
    // The count must equal the number of Field calls in DoFieldExchange, so a new column changes
    // both as well as the list in InitFields.
    SetFieldCount(17);
    InitFields();
}

void CDBTaskWp::InitFields()
{
    // The members have no initialisers, so this gives an unopened object defined values;
    // UpdateTurnpoints and CanMoveUp rely on that for rows they fill by hand.
    for (int* column : {&m_ttpPk, &m_tasPk, &m_trnPk, &m_ttpOrder, &m_ttpFlags, &m_ttpType, &m_ttpRadius, &m_ttpSlope,
                        &m_ttpRealLat, &m_ttpRealLon, &m_ttpGpsDist, &m_ttpRouteLat, &m_ttpRouteLon, &m_ttpRouteDist,
                        &m_ttpRaceLat, &m_ttpRaceLon, &m_ttpRaceDist})
        *column = 0;
}

void CDBTaskWp::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ttpPk", m_ttpPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("trnPk", m_trnPk);
    fx.Field("ttpOrder", m_ttpOrder);
    fx.Field("ttpFlags", m_ttpFlags);
    fx.Field("ttpType", m_ttpType);
    fx.Field("ttpRadius", m_ttpRadius);
    fx.Field("ttpSlope", m_ttpSlope);
    fx.Field("ttpRealLat", m_ttpRealLat);
    fx.Field("ttpRealLon", m_ttpRealLon);
    fx.Field("ttpGpsDist", m_ttpGpsDist);
    fx.Field("ttpRouteLat", m_ttpRouteLat);
    fx.Field("ttpRouteLon", m_ttpRouteLon);
    fx.Field("ttpRouteDist", m_ttpRouteDist);
    fx.Field("ttpRaceLat", m_ttpRaceLat);
    fx.Field("ttpRaceLon", m_ttpRaceLon);
    fx.Field("ttpRaceDist", m_ttpRaceDist);
}

std::string CDBTaskWp::GetShortName()
{
    return text::Format("%s %s %s: %s", GetOrderLabel(), GetSectionMark(), GetKindName(), GetWptName());
}

void CDBTaskWp::OpenForTask(int taskKey)
{
    // FillList, UpdateTurnpoints and InsertTurnpoint walk the set as the task runs, so they depend
    // on this sort.
    SetFilter("tasPk=?", {taskKey});
    SetSort("ttpOrder");
    Open();
}

void CDBTaskWp::OpenFlagged(int taskKey, int flag)
{
    // Tests one bit, so a row with flags 12 (ES and goal) is found under 4 and under 8. No sort is
    // set here.
    SetFilter("tasPk=? and (ttpFlags & ?)<>0", {taskKey, flag});
    Open();
}

bool CDBTaskWp::OpensPair() const
{
    return IsStart() ? m_ttpType == kEntryCylinder : m_ttpType == kExitCylinder;
}

std::string CDBTaskWp::GetOrderLabel() const
{
    if (IsTakeOff())
        return "TO";
    if (IsGoal())
        return "GOAL";
    return text::Format("%d", m_ttpOrder);
}

std::string CDBTaskWp::GetSectionMark() const
{
    if (IsStart())
        return "SS";
    if (IsESS())
        return "ES";
    return {};
}

std::string CDBTaskWp::GetKindName() const
{
    // Take-off and goal are tested before the speed section roles, as a row can carry one of each
    // pair: flags 3 give "Ground Start", flags 12 "Goal Field".
    if (IsTakeOff())
        return IsStart() ? "Ground Start" : "Take Off";
    if (IsGoal())
        return "Goal Field";
    if (IsStart())
        return m_ttpType == kExitCylinder ? "Exit Start" : "Entry Start";
    if (IsESS())
        return m_ttpType == kConicalESS ? "Conical ESS" : "End Point";
    return m_ttpType == kExitCylinder ? "Exit Point" : "Entry Point";
}

std::string CDBTaskWp::GetWptName() const
{
    const auto name = GetDatabase()->QueryValue("select trnName from tblTurnpoint where trnPk=?", {m_trnPk});
    // A missing waypoint gives an empty name.
    return name ? name->AsText() : std::string();
}

TaskRow CDBTaskWp::MakeTaskRow(int waypointDecimals) const
{
    TaskRow row;
    row.key = m_ttpPk;
    CDBWaypt waypoint(GetDatabase());
    waypoint.OpenOne(m_trnPk);
    if (!waypoint.IsEOF()) {
        row.name = waypoint.m_trnName;
        row.description = waypoint.m_trnComment;
        row.position = waypoint.GetPosition(waypointDecimals);
        row.altitude = waypoint.m_trnAltitude;
    }
    waypoint.Close();
    // Both coordinates at 0 mean that no real position is stored; one of them alone may be 0.
    // Semicircles takes the longitude first.
    if (m_ttpRealLat != 0 || m_ttpRealLon != 0)
        row.realPosition = LatLong(Semicircles{m_ttpRealLon, m_ttpRealLat});
    row.radius = m_ttpRadius;
    row.type = m_ttpType;
    row.takeOff = IsTakeOff();
    row.start = IsStart();
    row.es = IsESS();
    row.goal = IsGoal();
    row.slope = m_ttpSlope;
    return row;
}

LatLong CDBTaskWp::GetLatLong() const
{
    auto rows = GetDatabase()->Query("select trnLongitude, trnLatitude from tblTurnpoint where trnPk=?", {m_trnPk});
    // A missing waypoint yields 0, 0, and distances are then measured from that point.
    if (!rows->Next())
        return LatLong(0.0, 0.0);
    return LatLong(
        Semicircles{static_cast<std::int32_t>(rows->Get(0).AsInt()), static_cast<std::int32_t>(rows->Get(1).AsInt())});
}

double CDBTaskWp::GetDistanceTo(const CDBTaskWp& other) const
{
    return other.GetLatLong().VectorFrom(GetLatLong()).Distance();
}

bool CDBTaskWp::Holds(const LatLong& centre, int radius, const LatLong& position)
{
    // The comparison is strict: a position exactly at the radius is outside.
    return position.VectorFrom(centre).Distance() < radius;
}

int CDBTaskWp::GetLegDistance(DistanceKind kind) const
{
    if (m_ttpOrder == 0)
        return 0;
    // The column name goes into the SQL text, as a bound parameter cannot stand for a column; it
    // comes from these three literals.
    const auto [column, own] = kind == DistanceKind::Gps     ? std::pair{"ttpGpsDist", m_ttpGpsDist}
                               : kind == DistanceKind::Route ? std::pair{"ttpRouteDist", m_ttpRouteDist}
                                                             : std::pair{"ttpRaceDist", m_ttpRaceDist};
    const auto before =
        GetDatabase()->QueryValue(text::Format("select %s from tblTaskTurnpoint where tasPk=? and ttpOrder=?", column),
                                  {m_tasPk, m_ttpOrder - 1});
    // The columns are cumulative: 12500 here and 9100 in the row before make a leg of 3400.
    // Without a row before, the whole own value is returned.
    return own - static_cast<int>(before ? before->AsInt() : 0);
}

void CDBTaskWp::FillList(PickList& list, int taskKey)
{
    list.Clear();
    // Walks this object itself, so its former row is lost and the set ends closed.
    for (OpenForTask(taskKey); !IsEOF(); MoveNext())
        list.Add(text::Format("%s.  %s radius %0.3f km", GetOrderLabel(), GetWptName(), m_ttpRadius / 1000.0), m_ttpPk);
    Close();
}

int CDBTaskWp::AskTurnpoint(std::string_view text, Database* database, int taskKey)
{
    CDBTaskWp turnpoints(database);
    PickList list;
    turnpoints.FillList(list, taskKey);
    return ChooseItemData(text, list);
}

void CDBTaskWp::ImportFrom(CDBTaskWp& reader)
{
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        // The new row is written by UpdateLocked before the reader moves on.
        AddNewWithPk(reader.m_ttpPk);
        m_tasPk = reader.m_tasPk;
        m_trnPk = reader.m_trnPk;
        m_ttpOrder = reader.m_ttpOrder;
        m_ttpFlags = reader.m_ttpFlags;
        m_ttpType = reader.m_ttpType;
        m_ttpRadius = reader.m_ttpRadius;
        m_ttpGpsDist = reader.m_ttpGpsDist;
        m_ttpRouteLat = reader.m_ttpRouteLat;
        m_ttpRouteLon = reader.m_ttpRouteLon;
        m_ttpRouteDist = reader.m_ttpRouteDist;
        m_ttpRaceLat = reader.m_ttpRaceLat;
        m_ttpRaceLon = reader.m_ttpRaceLon;
        m_ttpRaceDist = reader.m_ttpRaceDist;
        UpdateLocked(nullptr);
    }
    reader.Close();
    Close();
}
