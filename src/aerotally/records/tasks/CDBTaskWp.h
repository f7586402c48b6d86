#pragma once
// A task's turnpoints (tblTaskTurnpoint): each refers to an event waypoint and says what the
// point is in the task (role flags), its zone type and size, and where the optimised routes
// touch it.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "geodesy/LatLong.h"

class ExplorerLink;
struct TaskRow;

class CDBTaskWp : public CDBObject {
public:
    // ttpFlags: take-off and goal are one pair, start and end of speed section the other.
    enum Flags { kTakeOff = 1, kStart = 2, kESS = 4, kGoal = 8 };
    // ttpType
    enum ZoneType {
        kNoZone = 0,
        kEntryCylinder = 1,
        kExitCylinder = 2,
        kFaiSector = 3,
        kBeerSector = 4,
        kGoalLine = 5,
        kGoalArea = 6,
        kConicalESS = 7,
    };

    explicit CDBTaskWp(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTaskTurnpoint]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_ttpPk; }
    void SetPk(int key) override { m_ttpPk = NewKey(key); }
    std::string GetPkName() const override { return "ttpPk"; }
    std::string GetName() override { return "TaskWp"; }
    // "TO  Take Off: ABC", "2 SS Entry Start: DEF", ...
    std::string GetShortName() override;

    // The task's turnpoints in order.
    void OpenForTask(int taskKey);
    // The task's turnpoints that carry the flag bit.
    void OpenFlagged(int taskKey, int flag);
    // Copies the turnpoints of an older database (the reader, version set) under their old keys.
    void ImportFrom(CDBTaskWp& reader);

    bool IsTakeOff() const { return (m_ttpFlags & kTakeOff) != 0; }
    bool IsStart() const { return (m_ttpFlags & kStart) != 0; }
    bool IsESS() const { return (m_ttpFlags & kESS) != 0; }
    bool IsGoal() const { return (m_ttpFlags & kGoal) != 0; }
    // Each setter clears the other member of its own pair and keeps the other pair.
    void SetTakeOff() { m_ttpFlags = (m_ttpFlags & (kStart | kESS)) | kTakeOff; }
    void SetGoal() { m_ttpFlags = (m_ttpFlags & (kStart | kESS)) | kGoal; }
    void SetStart() { m_ttpFlags = (m_ttpFlags & (kTakeOff | kGoal)) | kStart; }
    void SetESS() { m_ttpFlags = (m_ttpFlags & (kTakeOff | kGoal)) | kESS; }
    void ClearTakeOffGoal() { m_ttpFlags &= kStart | kESS; }
    void ClearStartESS() { m_ttpFlags &= kTakeOff | kGoal; }
    // The turnpoint takes this row and the next: an exit cylinder that is not the start, or
    // a start of type 1.
    bool OpensPair() const;
    bool IsSecondOfPair() const { return false; }

    // "TO", "GOAL" or the order.
    std::string GetOrderLabel() const;
    // "SS", "ES" or "".
    std::string GetSectionMark() const;
    std::string GetKindName() const;

    // The waypoint's name and position (unrounded).
    std::string GetWptName() const;
    LatLong GetLatLong() const;
    // Metres between the two turnpoints' waypoints on the WGS84 geodesic.
    double GetDistanceTo(const CDBTaskWp& other) const;
    // Whether a cylinder of the radius about the centre holds the position: a pilot there is
    // inside at once, so instruments take the cylinder as one to leave.
    static bool Holds(const LatLong& centre, int radius, const LatLong& position);
    // The distance columns of a turnpoint row: metres from the take-off along the task.
    enum class DistanceKind { Gps, Route, Race };
    // This row's distance column less that of the row before.
    int GetLegDistance(DistanceKind kind) const;

    // The current row as the task builder takes it: the waypoint's name, description, altitude
    // and position rounded to the decimals of minutes, the row's roles, zone and real position.
    TaskRow MakeTaskRow(int waypointDecimals) const;

    // ---- List upkeep (CDBTaskWpUpkeep.cpp); orders stay unique at every step.
    static constexpr int kAtEnd = -1;
    // Inserts the waypoint after the row with the key (kAtEnd: after the last row) and answers
    // the new row's key. radius < 0: the event's default; parsedFlags < 0: at the end a start
    // before it makes the new row the ES (and an ES before it loses the role); otherwise
    // flag 1 makes it the start, 2 the ES, and flags 8, 0x20, 4, 0x40 choose the zone type
    // (exit cylinder, cone, goal line, goal area; the last wins). Later rows move down by one.
    // The explorer (when given) is told the task's turnpoints afterwards, with or without the update.
    static int InsertTurnpoint(Database* database, ExplorerLink* explorer, int afterKey, int taskKey, int waypointKey,
                               int radius, int slope, int parsedFlags, bool updateList);
    // Recomputes the task's list as CDBTask::UpdateTurnpoints does (0 keeps the role, -1 leaves
    // none) and reopens this set at its current row.
    void RefreshTask(ExplorerLink* explorer, int startKey, int esKey);
    // Gives the rows at base+offset1 and base+offset2 the orders base and base+1, and with
    // offset3 >= 0 the row at base+offset3 the order base+2, in one transaction.
    static void MoveRows(Database* database, int taskKey, int base, int offset1, int offset2, int offset3);
    // Whether the current row may move up (down) without passing the take-off (goal) or
    // leaving the speed section empty.
    bool CanMoveUp() const;
    bool CanMoveDown() const;

    // The task's turnpoints as "label.  name radius 0.400 km", keyed by ttpPk.
    void FillList(PickList& list, int taskKey);
    // Asks the user to choose one of the task's turnpoints; its ttpPk, or -1 when cancelled.
    static int AskTurnpoint(std::string_view text, Database* database, int taskKey);

    int m_ttpPk;
    int m_tasPk;
    int m_trnPk;
    int m_ttpOrder;
    int m_ttpFlags;
    int m_ttpType;
    int m_ttpRadius;
    int m_ttpSlope;
    int m_ttpRealLat;
    int m_ttpRealLon;
    int m_ttpGpsDist;
    int m_ttpRouteLat;
    int m_ttpRouteLon;
    int m_ttpRouteDist;
    int m_ttpRaceLat;
    int m_ttpRaceLon;
    int m_ttpRaceDist;
};
