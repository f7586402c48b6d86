// Keeping a task's turnpoint list consistent: orders 0, 1, 2, ... without gaps or doubles, the
// take-off first and the goal last, one start and one ES in a race, cumulative distances.
#include <cmath>
#include <optional>
#include <vector>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Task.h"

namespace {

// Orders no real row takes (at most 253 turnpoints), held while two rows swap.
constexpr int kParkedOrder = 254;

// No value means that no row has this order, which differs from flags 0, a row without a role.
std::optional<int> FlagsAt(Database& database, int taskKey, int order)
{
    const auto value =
        database.QueryValue("select ttpFlags from tblTaskTurnpoint where tasPk=? and ttpOrder=?", {taskKey, order});
    if (!value)
        return std::nullopt;
    return static_cast<int>(value->AsInt());
}

// Does not check whether the target order is taken, so callers must free it first. Without a row
// at the old order nothing changes.
void SetOrder(Database& database, int taskKey, int from, int to)
{
    database.Execute("update tblTaskTurnpoint set ttpOrder=? where tasPk=? and ttpOrder=?", {to, taskKey, from});
}

}  // namespace

// Reads the whole list first, then rewrites flags and cumulative distances row by row in one
// transaction. A key other than 0 moves the role: the row with that key gets it and a former
// holder falls through to ClearStartESS. With startKey 0 or esKey 0 the stored flag decides.
void CDBTask::UpdateTurnpoints(ExplorerLink* explorer, int startKey, int esKey)
{
    Database& database = *GetDatabase();
    struct Row {
        int key;
        int flags;
        LatLong position;
    };
    // Keys, flags and positions are copied so that the set is closed before the updates begin.
    std::vector<Row> rows;
    CDBTaskWp turnpoints(&database);
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext())
        rows.push_back({turnpoints.m_ttpPk, turnpoints.m_ttpFlags, turnpoints.GetLatLong()});
    turnpoints.Close();
    if (rows.empty()) {
        TellTurnpoints(explorer);
        return;
    }
    Trace("UPDATE TaskWps\r\n");

    // In other task types no branch below sets a start or ES, so both roles are cleared from the
    // rows.
    const bool race = m_tasTaskType < Task::kOpen;
    Transaction transaction(database);
    // True while a speed section is open, from a start until the next ES.
    bool startSeen = false;
    int cumulative = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A scratch row that is never stored; it lends its flag setters, which keep each pair
        // exclusive.
        CDBTaskWp row(&database);
        row.m_ttpFlags = rows[i].flags;
        const int key = rows[i].key;
        // The keys given are tested before the stored flags, and the start before the ES, so one
        // key passed for both makes a start.
        if (race && key == startKey) {
            row.SetStart();
            startSeen = true;
        } else if (race && key == esKey) {
            row.SetESS();
            startSeen = false;
        } else if (race && startKey == 0 && row.IsStart()) {
            row.SetStart();
            startSeen = true;
        } else if (race && esKey == 0 && row.IsESS()) {
            row.SetESS();
            startSeen = false;
        } else {
            row.ClearStartESS();
        }
        // A single row is the take-off and not the goal, as this test comes first.
        if (i == 0) {
            row.SetTakeOff();
            m_tasGround = row.IsStart();
        } else {
            // Flags 1, 2, 0, 0 come out as 1, 2, 0, 12. A start in the last row is left alone,
            // because SetESS would clear its start flag.
            if (i + 1 == rows.size()) {
                row.SetGoal();
                // A race without an ES after its start ends its speed section at goal.
                if (startSeen && !row.IsStart())
                    row.SetESS();
            } else {
                row.ClearTakeOffGoal();
            }
            // Each leg is rounded before it is added, so GetLegDistance gives back whole legs: two
            // legs of 1000.4 m make 1000 and 2000, not 2001.
            cumulative += static_cast<int>(std::lround(rows[i].position.VectorFrom(rows[i - 1].position).Distance()));
        }
        database.Execute("update tblTaskTurnpoint set ttpFlags=?, ttpGpsDist=? where ttpPk=?",
                         {row.m_ttpFlags, cumulative, key});
    }
    m_tasGPSDistance = cumulative;
    database.Execute("update tblTask set tasGround=?, tasGPSDistance=? where tasPk=?",
                     {m_tasGround ? 1 : 0, m_tasGPSDistance, m_tasPk});
    transaction.Commit();
    // Comes after the commit, as TellTurnpoints reads the rows back from the database.
    TellTurnpoints(explorer);
}

void CDBTask::TellTurnpoints(ExplorerLink* explorer) const
{
    if (explorer == nullptr)
        return;
    // Labels are built from the stored rows, so changes must be written before this call. A task
    // without turnpoints sends an empty list.
    std::vector<TurnpointLabel> labels;
    CDBTaskWp turnpoints(GetDatabase());
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext())
        labels.push_back({turnpoints.m_ttpPk, turnpoints.GetShortName()});
    turnpoints.Close();
    explorer->TurnpointsChanged(m_tasPk, labels);
}

void CDBTask::DeleteTurnpoints(ExplorerLink* explorer)
{
    GetDatabase()->Execute("delete from tblTaskTurnpoint where tasPk=?", {m_tasPk});
    TellTurnpoints(explorer);
}

void CDBTask::ClearSpeedSection(ExplorerLink* explorer)
{
    // Comes before GetVerifyDefaults is read below, as in InsertTurnpoint.
    PrepareVerify(nullptr, nullptr, false);
    Database& database = *GetDatabase();
    {
        Transaction transaction(database);
        // The mask is 9, so an ES at goal (12) becomes a plain goal (8) and a ground start (3) a
        // plain take-off (1).
        database.Execute("update tblTaskTurnpoint set ttpFlags=ttpFlags & ? where tasPk=?",
                         {CDBTaskWp::kTakeOff | CDBTaskWp::kGoal, m_tasPk});
        // A goal line needs a direction from the speed section; without one it is a plain goal.
        database.Execute("update tblTaskTurnpoint set ttpType=?, ttpRadius=? where tasPk=? and ttpType=?",
                         {CDBTaskWp::kNoZone, GetVerifyDefaults().defaultRadius, m_tasPk, CDBTaskWp::kGoalLine});
        transaction.Commit();
    }
    // Zeros keep stored roles, but none are left. Without a start the goal is not made the ES
    // again. The block above has ended its transaction before this one opens.
    UpdateTurnpoints(explorer, 0, 0);
}

// Settles the new row's role and order, moves later rows down, inserts the row and commits; only
// then is the list recomputed or the explorer told. An empty task gets its first row at order 0.
int CDBTaskWp::InsertTurnpoint(Database* database, ExplorerLink* explorer, int afterKey, int taskKey, int waypointKey,
                               int radius, int slope, int parsedFlags, bool updateList)
{
    CDBTask task(database);
    task.OpenOne(taskKey);
    task.PrepareVerify(nullptr, nullptr, true);
    const CDBTask::VerifyDefaults defaults = task.GetVerifyDefaults();

    Transaction transaction(*database);
    int flags = 0;
    int order = 0;
    CDBTaskWp rows(database);
    rows.OpenForTask(taskKey);
    if (!rows.IsEOF()) {
        if (afterKey == kAtEnd) {
            rows.MoveLast();
            if (parsedFlags < 0) {
                // Lets the ES travel to the new end: flags 1, 2, 12 become 1, 2, 8 with a new row
                // of 0, and UpdateTurnpoints turns them into 1, 2, 0, 12.
                if (rows.IsESS())
                    database->Execute("update tblTaskTurnpoint set ttpFlags=ttpFlags & ? where ttpPk=?",
                                      {kTakeOff | kGoal, rows.m_ttpPk});
                else if (rows.IsStart())
                    flags = kESS;
            } else {
                if ((parsedFlags & 1) != 0)
                    flags = kStart;
                // Tested after the start, so the ES wins when both bits are set.
                if ((parsedFlags & 2) != 0)
                    flags = kESS;
            }
        } else {
            while (!rows.IsEOF() && rows.m_ttpPk != afterKey)
                rows.MoveNext();
            // A key that is not in the task counts as the last row.
            if (rows.IsEOF())
                rows.MoveLast();
        }
        // Must be read before the set is closed.
        order = rows.m_ttpOrder + 1;
    }
    rows.Close();
    // From the last row backwards, so that no two rows share an order in between.
    std::vector<int> later;
    {
        // The orders are collected and the query is finished before SetOrder changes the column it
        // reads.
        auto query = database->Query(
            "select ttpOrder from tblTaskTurnpoint where tasPk=? and ttpOrder>=? order by ttpOrder desc",
            {taskKey, order});
        while (query->Next())
            later.push_back(static_cast<int>(query->Get(0).AsInt()));
    }
    // For a new row at order 2 with rows at 2, 3 and 4, this moves 4 to 5, 3 to 4 and 2 to 3, each
    // into a free place.
    for (const int from : later)
        SetOrder(*database, taskKey, from, from + 1);

    int type = defaults.defaultType;
    if (parsedFlags >= 0) {
        if ((parsedFlags & 8) != 0)
            type = kExitCylinder;
        if ((parsedFlags & 0x20) != 0)
            type = kConicalESS;
        if ((parsedFlags & 4) != 0)
            type = kGoalLine;
        if ((parsedFlags & 0x40) != 0)
            type = kGoalArea;
    }
    // Taken inside the transaction that inserts the row; in an empty table the first key is 1.
    const int key =
        static_cast<int>(database->QueryValue("select coalesce(max(ttpPk), 0) + 1 from tblTaskTurnpoint")->AsInt());
    // The distance columns are not filled here; ttpGpsDist gets its value in UpdateTurnpoints.
    database->Execute(
        "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpType, ttpRadius, ttpSlope, "
        "ttpFlags) values (?, ?, ?, ?, ?, ?, ?, ?)",
        {key, taskKey, waypointKey, order, type, radius < 0 ? defaults.defaultRadius : radius, slope, flags});
    transaction.Commit();
    if (updateList)
        task.UpdateTurnpoints(explorer, 0, 0);
    else
        task.TellTurnpoints(explorer);
    task.Close();
    return key;
}

void CDBTaskWp::RefreshTask(ExplorerLink* explorer, int startKey, int esKey)
{
    // Both keys are saved before Close, the task key to find the task and the row key to return to
    // the same turnpoint.
    const int key = m_ttpPk;
    const int taskKey = m_tasPk;
    Close();
    CDBTask task(GetDatabase());
    task.OpenOne(taskKey);
    if (!task.IsEOF())
        task.UpdateTurnpoints(explorer, startKey, esKey);
    task.Close();
    OpenAt(key);
}

// Offsets 1, 0, -1 at base 3 swap two rows: 4 and 3 are parked at 254 and 255, then become 3 and
// 4. Roles and distances are not touched here.
void CDBTaskWp::MoveRows(Database* database, int taskKey, int base, int offset1, int offset2, int offset3)
{
    Transaction transaction(*database);
    SetOrder(*database, taskKey, base + offset1, kParkedOrder);
    SetOrder(*database, taskKey, base + offset2, kParkedOrder + 1);
    // Goes straight to base+2, which must be free by now: with offsets 1, 2, 0 the row at base+2
    // has just been parked.
    if (offset3 >= 0)
        SetOrder(*database, taskKey, base + offset3, base + 2);
    SetOrder(*database, taskKey, kParkedOrder, base);
    SetOrder(*database, taskKey, kParkedOrder + 1, base + 1);
    transaction.Commit();
}

bool CDBTaskWp::CanMoveUp() const
{
    if (IsTakeOff())
        return false;
    // The checks below protect the order of start and ES, so they concern a row that is the ES.
    if (!IsESS())
        return true;
    Database& database = *GetDatabase();
    // Swapping with a start directly above would put the ES before it.
    const auto previous = FlagsAt(database, m_tasPk, m_ttpOrder - 1);
    if (previous && (*previous & kStart) != 0)
        return false;
    // A start that takes two rows (an entry start) stays ahead of the ES.
    const auto rows = database.Query("select ttpFlags, ttpType from tblTaskTurnpoint where tasPk=? and ttpOrder=?",
                                     {m_tasPk, m_ttpOrder - 2});
    if (rows->Next()) {
        // OpensPair reads both flags and type, so both are filled in. For an ES at order 4 this is
        // the row at order 2.
        CDBTaskWp before(&database);
        before.m_ttpFlags = static_cast<int>(rows->Get(0).AsInt());
        before.m_ttpType = static_cast<int>(rows->Get(1).AsInt());
        if (before.IsStart() && before.OpensPair())
            return false;
    }
    return true;
}

bool CDBTaskWp::CanMoveDown() const
{
    if (IsGoal())
        return false;
    if (!IsStart())
        return true;
    // A start that opens a pair looks two rows on, another start one: from order 2 that is order 4
    // or order 3. If no row is there, the move is allowed.
    const auto next = FlagsAt(*GetDatabase(), m_tasPk, m_ttpOrder + (OpensPair() ? 2 : 1));
    return !(next && (*next & kESS) != 0);
}
