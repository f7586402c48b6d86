/*
 * Keeps the result of one pilot in one task: creates the rows in bulk, fills them from verified
 * flights, resets them and removes what depends on them. The central path is UpdateFromFlight,
 * which has the task record validate a flight, derives type and flags from it, writes the row
 * under a lock and marks the task for rescoring when a real result changed. Real verification,
 * live tracking and dependent rows share the bits of m_resFlags, so each writer masks the bits it
 * must preserve. Changes to a row go between EditLocked and UpdateLocked, or through FlightEdit.
 */
#include "aerotally/records/results/CDBResult.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "aerotally/db/SqlDialect.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/PointsRounding.h"
#include "platform/Mutex.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

// ---- CDBResultBase

CDBResultBase::CDBResultBase(Database* database) : CDBRankable(database)
{
    InitFields();
}

void CDBResultBase::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("resPk", m_resPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("gliPk", m_gliPk);
    fx.Field("harPk", m_harPk);
    fx.Field("resLiveType", m_resLiveType);
    fx.Field("resRealType", m_resRealType);
    fx.Field("resFlags", m_resFlags);
    fx.Field("resDistance", m_resDistance);
    fx.Field("resDistSS", m_resDistSS);
    fx.Field("resDistStop", m_resDistStop);
    fx.Field("resAltIsGps", m_resAltIsGps);
    fx.Field("resAltStop", m_resAltStop);
    fx.Field("resAltGoalG", m_resAltGoalG);
    fx.Field("resAltGoalP", m_resAltGoalP);
    fx.Field("resSSTime", m_resSSTime);
    fx.Field("resESTime", m_resESTime);
    fx.Field("resMinTime", m_resMinTime);
    fx.Field("resMaxTime", m_resMaxTime);
    fx.Field("resEstimate", m_resEstimate);
    fx.Field("resLeadOut", m_resLeadOut);
    fx.Field("resLeadCoeff", m_resLeadCoeff);
    fx.Field("resMessage", m_resMessage, 255);
    fx.Field("oriPk", m_oriPk);
    fx.Field("avaPk1", m_avaPk1);
    fx.Field("avaPk2", m_avaPk2);
    fx.Field("avaPk3", m_avaPk3);
    fx.Field("avaPk4", m_avaPk4);
}

void CDBResultBase::InitFields()
{
    m_resPk = 0;
    m_pilPk = 0;
    m_tasPk = 0;
    // Glider and harness start at key 1, while the other keys start at 0.
    m_gliPk = 1;
    m_harPk = 1;
    m_resLiveType = kNYP;
    m_resRealType = kNYP;
    m_resFlags = 0;
    m_resDistance = 0;
    m_resDistSS = 0;
    m_resDistStop = 0;
    m_resAltIsGps = false;
    m_resAltStop = 0;
    m_resAltGoalG = 0;
    m_resAltGoalP = 0;
    m_resEstimate = 0;
    m_resLeadOut = 0.0;
    m_resLeadCoeff = 0.0;
    m_resMessage.clear();
    m_oriPk = 0;
    m_avaPk1 = m_avaPk2 = m_avaPk3 = m_avaPk4 = 0;
}

std::string CDBResultBase::TypeName(ResultType type)
{
    // Indexed by the value of ResultType, so the order must follow the enum: 0 gives "NYP", 9
    // gives "GOAL". A value outside the table prints "?".
    static constexpr std::array<const char*, 10> names = {"NYP",  "ABS",  "DNF",  "MIN",  "LO",
                                                          "STOP", "STPE", "STPG", "MISS", "GOAL"};
    return type >= 0 && type < static_cast<int>(names.size()) ? names[type] : "?";
}

std::string CDBResultBase::FsDateTime(const COleDateTime& localTime, const COleDateTimeSpan& offset)
{
    // COleDateTime counts days from 30/12/1899, so a value below 1.0 is empty or a bare time of
    // day: 0.5 would be noon on that date. Such values give an empty text.
    return localTime.GetValue() >= 1.0 ? FormatDateTime(localTime, offset) : std::string();
}

double CDBResultBase::GetSpeedSeconds() const
{
    // A huge time instead of 0 keeps pilots without a finished speed section behind the others
    // when times are compared for the smallest.
    if (!ReachedES(false))
        return 1e99;
    return std::round(GetSpeedSpan().GetTotalSeconds());
}

double CDBResultBase::GetSpeed() const
{
    if (!ReachedES(false))
        return 0.0;
    const double seconds = GetSpeedSeconds();
    // The factor 3.6 turns metres per second into km/h: 45000 m in 3600 s gives 45.0. The seconds
    // are already rounded to whole ones, and a zero time gives speed 0 instead of a division by
    // zero.
    return seconds != 0.0 ? m_resDistSS * 3.6 / seconds : 0.0;
}

// ---- CDBResult

CDBResult::CDBResult(Database* database) : CDBResultBase(database)
{
    InitFields();
}

void CDBResult::DoFieldExchange(FieldExchange& fx)
{
    CDBResultBase::DoFieldExchange(fx);
    fx.Field("resAltMax", m_resAltMax);
    fx.Field("resAltManual", m_resAltManual);
    fx.Field("resReached", m_resReached);
    fx.Field("resMaxLift", m_resMaxLift);
    fx.Field("resMaxSink", m_resMaxSink);
    fx.Field("resTracker", m_resTracker);
    fx.Field("resLandTime", m_resLandTime);
    fx.Field("resVerified", m_resVerified, 64);
}

void CDBResult::InitFields()
{
    CDBResultBase::InitFields();
    m_resReached = 0;
    m_resAltMax = 0;
    m_resAltManual = 0;
    m_resMaxLift = 0;
    m_resMaxSink = 0;
    m_resTracker = 0;
    m_resVerified.clear();
}

std::string CDBResult::GetShortName()
{
    // The pilot's own name: the query's name column keeps "_" and abbreviates otherwise.
    CDBPilot pilot(GetDatabase());
    pilot.OpenOne(m_pilPk);
    // A pilot key without a row gives the placeholder text, not an empty name.
    return pilot.IsEOF() ? std::string(CDBPilot::kNewPilotText) : pilot.GetShortName();
}

void CDBResult::DeleteDependents(ExplorerLink*)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // These rows hold no result key and are found through tblPoints, so they have to go while the
    // result's points still exist; afterwards the subselect would find nothing.
    database.Execute("delete from tblPointsUse where ptsPk in (select ptsPk from tblPoints where resPk=?)", {m_resPk});
    // A table name cannot be a bound parameter, so it is formatted into the statement; the key
    // stays bound.
    for (const char* table : kDependentTables)
        database.Execute(text::Format("delete from %s where resPk=?", table), {m_resPk});
    database.Execute("delete from tblPilotMap where resPk=?", {m_resPk});
    transaction.Commit();
}

void CDBResult::OpenForTask(int taskKey)
{
    SetFilter("tasPk=?", {taskKey});
    Open();
}

void CDBResult::OpenForTaskPilot(int taskKey, int pilotKey)
{
    SetFilter("tasPk=? and pilPk=?", {taskKey, pilotKey});
    Open();
}

int CDBResult::ToggleDependentRow(CDBObject& row, int flag, int alsoCleared,
                                  const std::function<void(CDBObject&)>& fill)
{
    // Row and flag change in one transaction, so neither can be stored without the other. The set
    // must stand on a result.
    Transaction transaction(*GetDatabase());
    int rowKey = 0;
    EditLocked();
    // The flag decides, not a look into the dependent table. With flags 0x30000 and flag 0x10000
    // the rows are deleted and 0x20000 stays; a second call adds a row and restores 0x30000.
    if ((m_resFlags & flag) != 0) {
        row.ExecDeleteBound("where resPk=?", {m_resPk});
        m_resFlags &= ~(flag | alsoCleared);
    } else {
        row.AddNewRecord();
        // CopyFrom links the new row to this result. The optional fill runs after it and before
        // the write, so it can add to or override what was copied.
        row.CopyFrom(*this);
        if (fill)
            fill(row);
        row.Update();
        // The new key is read after Update has written the row; on removal the returned key stays
        // 0.
        rowKey = row.GetLastNewPk();
        m_resFlags |= flag;
    }
    UpdateLocked();
    transaction.Commit();
    return rowKey;
}

std::optional<int> CDBResult::ToggleDependentRow(Database& database, int resultKey, CDBObject& row, int flag,
                                                 int alsoCleared)
{
    CDBResult result(&database);
    result.OpenOne(resultKey);
    // An empty optional keeps a missing result apart from key 0, which means that the dependent
    // row was removed.
    if (result.IsEOF())
        return std::nullopt;
    return result.ToggleDependentRow(row, flag, alsoCleared);
}

int CDBResult::DeleteForTask(int taskKey)
{
    return ExecDeleteBound("where tasPk = ?", {taskKey});
}

namespace {

// Every column of a new empty row after its key, pilot and task; the row is NYP and waits for
// its tracker, the pilot's glider, harness, origin, attributes and tracker locked into it.
constexpr std::string_view kNewRowColumns =
    "0 as resLiveType, 0 as resRealType, 0 as resFlags, 0 as resReached, 0 as resDistance, "
    "0 as resDistSS, 0 as resDistStop, 0 as resAltIsGps, 0 as resAltStop, 0 as resAltGoalG, "
    "0 as resAltGoalP, 0 as resAltManual, -999999 as resAltMax, -999999 as resMaxLift, "
    "-999999 as resMaxSink, 0 as resSSTime, 0 as resESTime, 0 as resMinTime, 0 as resMaxTime, "
    "0 as resLandTime, 0 as resLeadOut, 0 as resLeadCoeff, 0 as resEstimate, "
    "'RETURN TRACKER' as resMessage, gliPk, harPk, oriPk, avaPk1, avaPk2, avaPk3, avaPk4, "
    "pilTracker as resTracker ";

// INSERT ... SELECT pairs columns by position, not by alias: the head supplies the first three,
// kNewRowColumns the rest. A column added or moved here must be added or moved there too, or
// values land in the wrong columns.
constexpr std::string_view kInsertColumns =
    "(resPk, pilPk, tasPk, resLiveType, resRealType, resFlags, resReached, resDistance, resDistSS, "
    "resDistStop, resAltIsGps, resAltStop, resAltGoalG, resAltGoalP, resAltManual, resAltMax, "
    "resMaxLift, resMaxSink, resSSTime, resESTime, resMinTime, resMaxTime, resLandTime, resLeadOut, "
    "resLeadCoeff, resEstimate, resMessage, gliPk, harPk, oriPk, avaPk1, avaPk2, avaPk3, avaPk4, "
    "resTracker) ";

}  // namespace

// The new keys follow the largest key in use; taking it and inserting is one write transaction.
int CDBResult::InsertRows(std::string_view head, std::string_view tail, const DBParams& params)
{
    Transaction transaction(*GetDatabase());
    // Registering runs this for every pilot: the key offset is bound, not written in.
    DBParams bound{NewKey(-1) - 1};
    // The offset's placeholder stands in the head, before the caller's, so it has to be the first
    // value bound.
    bound.insert(bound.end(), params.begin(), params.end());
    const std::string select = std::string(head) + std::string(kNewRowColumns) + std::string(tail);
    const int rows = ExecInsertBound(std::string(kInsertColumns) + select, bound);
    transaction.Commit();
    return rows;
}

int CDBResult::InsertForPilot(int eventKey, int pilotKey)
{
    // The offset is added to the task key, which differs in each row. With offset 500, tasks 3 and
    // 4 get the keys 503 and 504; gaps in the task keys become gaps in the result keys.
    return InsertRows("select tasPk + ? as resPk, pilPk, tasPk, ",
                      "from tblPilot,tblTask where evtPk = ? and pilPk = ?", {eventKey, pilotKey});
}

int CDBResult::InsertFromGps(int eventKey, int taskKey)
{
    // Here the pilot key makes the new keys distinct, which needs one row per pilot: the grouping
    // folds several tblGPS rows of a pilot into one. The values are bound in the order of the
    // placeholders: offset, task, event.
    return InsertRows("select tblGPS.pilPk + ? as resPk, tblGPS.pilPk, ? as tasPk, ",
                      "from tblPilot inner join tblGPS on tblGPS.pilPk=tblPilot.pilPk where evtPk = ? "
                      "group by tblGPS.pilPk, evtPk, gliPk, harPk, oriPk, avaPk1, avaPk2, avaPk3, avaPk4, "
                      "pilTracker",
                      {taskKey, eventKey});
}

bool CDBResult::EventChecksLiveTracking()
{
    // No row, as for an unknown task, counts as not checking.
    const auto value = GetDatabase()->QueryValue(
        "select iif(evtCheckLT,1,0) as sqlVal from tblEvent inner join tblTask on tblTask.evtPk=tblEvent.evtPk "
        "where tasPk=?",
        {m_tasPk});
    return value && value->AsInt() != 0;
}

bool CDBResult::CheckTrackers(std::string& report, std::string_view indent, int taskKey)
{
    // The base answers true when every value is single.
    std::string found;
    // The answer is turned round: this method returns true when duplicates were found, and only
    // then adds to the report.
    if (FindDuplicates(found, "Duplicate trackers in tblResult", indent, "resTracker",
                       text::Format("tasPk=%d", taskKey)))
        return false;
    report += found;
    return true;
}

void CDBResult::ResetToTracker(ResultType type)
{
    EditLocked();
    m_resRealType = type;
    // Flags outside kResetKeep are dropped. A type other than NYP is marked as set by hand; going
    // back to NYP leaves that mark out and brings back the message asking for the tracker.
    m_resFlags = (m_resFlags & ResultFlag::kResetKeep) | (type != kNYP ? ResultFlag::kManualType : 0);
    m_resDistance = 0;
    m_resDistSS = 0;
    m_resDistStop = 0;
    m_resAltStop = 0;
    m_resLeadOut = 0.0;
    m_resMessage = type == kNYP ? std::string(kReturnTracker) : std::string();
    UpdateLocked();
}

void CDBResult::ForgetVerification(Database& database, int resultKey)
{
    // Clears the task stamp that UpdateFromFlight stores with a real result. It writes straight to
    // the table, so a CDBResult already loaded still holds the old stamp.
    database.Execute("update tblResult set resVerified=null where resPk=?", {resultKey});
}

// ---- From a verified flight

ResultType CDBResult::TypeFromFlight(const Flight& flight, int minDistance)
{
    // The first test that holds wins, so the order ranks the outcomes: a flight with both the goal
    // and the end of speed section reached is GOAL, not MISS.
    if (flight.m_ReachedGoal)
        return kGOAL;
    if (flight.m_ReachedES)
        return kMISS;
    if (flight.m_StopGoal)
        return kSTPG;
    if (flight.m_StopES)
        return kSTPE;
    if (flight.m_Stop)
        return kSTOP;
    // The unrounded distance is compared: with a minimum of 5000, 4999.6 is still MIN although it
    // is stored as 5000, and exactly 5000.0 is LO.
    if (flight.m_Distance < static_cast<double>(minDistance))
        return kMIN;
    return kLO;
}

int CDBResult::FlagsFromFlight(const Flight& flight, int oldFlags)
{
    using namespace ResultFlag;
    // Bits outside kRealKeep are rebuilt from this flight, so a warning from an earlier
    // verification goes away when it no longer applies.
    int flags = oldFlags & kRealKeep;
    // Only a record the program can check and finds broken: another recorder's is not checked.
    if (!flight.m_GValid && !flight.m_GNotChecked)
        flags |= kBadGRecord;
    if (flight.m_Infringed)
        flags |= kAirspace;
    if (flight.m_ReserveFix)
        flags |= kReserve;
    if (flight.m_NotLanded)
        flags |= kNoLanding;
    if (flight.GetLandingFix())
        flags |= kLanded;
    return flags;
}

int CDBResult::GetLiveFlags(const Flight& flight, int allowedGap) const
{
    using namespace ResultFlag;
    // The live counterpart of FlagsFromFlight: it starts from the row's current flags, keeps those
    // in kLiveKeep and sets the live bits afresh.
    int flags = m_resFlags & kLiveKeep;
    if (flight.m_ReserveFix)
        flags |= kLiveReserve;
    if (flight.m_NotLanded)
        flags |= kLiveFlying;
    // The first argument turns false once kIgnoreAnomalies is set on the result.
    if (flight.IsLandingUnknown((m_resFlags & kIgnoreAnomalies) == 0, allowedGap))
        flags |= kLiveNotClean;
    if (flight.GetLandingFix())
        flags |= kLiveLanded;
    return flags;
}

int CDBResult::GetSecondLiveFlags(const Flight& flight) const
{
    using namespace ResultFlag;
    // A second set of positions reports the pilot as flying whatever the flight says, and adds
    // neither the landed nor the not-clean bit.
    return (m_resFlags & kLiveKeep) | (flight.m_ReserveFix ? kLiveReserve : 0) | kLiveFlying;
}

namespace {

// Stores a time when it is valid; true when the stored value changed.
bool StoreTime(const COleDateTime& time, TIMESTAMP_STRUCT& column)
{
    // The status is tested first, so an invalid time leaves the column as it is and counts as no
    // change.
    return time.GetStatus() == COleDateTime::valid && CDBObject::SetTimestamp(time, column);
}

// Empties a time column; true when it held one.
bool ClearTime(TIMESTAMP_STRUCT& column)
{
    const bool changed = !(column == TIMESTAMP_STRUCT{});
    // The comparison comes before this line, since afterwards the old value is gone.
    column = TIMESTAMP_STRUCT{};
    return changed;
}

// A moment of the flight (UTC) at the event's local time. A moment the flight lacks keeps the
// validation's empty value (no lead-out, no progress after it): its column is emptied, not
// given the empty value moved by the offset (30/12/1899 less three hours west of UTC).
bool StoreFlightTime(const COleDateTime& time, const COleDateTimeSpan& offset, TIMESTAMP_STRUCT& column)
{
    if (time == COleDateTime())
        return ClearTime(column);
    // 10:30 UTC with an offset of two hours is stored as 12:30.
    return StoreTime(time + offset, column);
}

// A live update verifies as far as the positions go; a second set of positions may have gaps.
ValidationMode ValidationModeFor(FlightUpdateMode mode)
{
    switch (mode) {
    case FlightUpdateMode::Real: return ValidationMode::kComplete;
    case FlightUpdateMode::Live: return ValidationMode::kLive;
    case FlightUpdateMode::SecondLive: return ValidationMode::kLiveGaps;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new mode lacks its case.
    return ValidationMode::kComplete;
}

// The edit of a flight update: under the record lock; with a condition, in a transaction of its
// own, so that the row the condition reads afresh is the row the write changes. Ended without
// Commit (an exception, a refused row), it writes nothing.
class FlightEdit {
public:
    // The lock is held before the transaction begins and the row is read, so threads sharing this
    // mutex cannot interleave their edits.
    FlightEdit(CDBObject& row, CMutex* recordLock, bool checked) : m_lock(recordLock, true)
    {
        if (checked)
            m_transaction.emplace(*row.GetDatabase());
        m_edit.emplace(row, nullptr);
    }

    // Writes the row and releases the lock.
    void Commit()
    {
        // The row is written first, then the transaction commits, and the lock goes last; released
        // earlier, it would let another update in before this one is stored.
        m_edit->Commit();
        if (m_transaction)
            m_transaction->Commit();
        m_lock.Unlock();
    }

private:
    // Members are destroyed in reverse order: an abandoned edit ends first, then its transaction,
    // and the lock is released last. Reordering these declarations would change that.
    CSingleLock m_lock;
    std::optional<Transaction> m_transaction;
    std::optional<LockedEdit> m_edit;
};

}  // namespace

int CDBResult::CountDecided(Database& database, std::string_view condition, int key)
{
    // Counts the types above ABS (1), from DNF upwards, so NYP and ABS are left out. The condition
    // is SQL text with one placeholder for the key, bound after the type; the parentheses keep an
    // "or" inside it from bypassing the type test.
    const auto count =
        database.QueryValue(text::Format("select count(*) from tblResult where resRealType>? and (%s)", condition),
                            {static_cast<int>(kABS), key});
    return count ? static_cast<int>(count->AsInt()) : 0;
}

bool CDBResult::UpdateFromFlight(ResultTaskLink& taskRecord, Task& task, Flight& flight, FlightUpdate& update)
{
    const FlightUpdateMode mode = update.mode;
    // Validation runs before the lock is taken and fills the flight that everything below reads.
    taskRecord.PrepareVerify(task, flight, update.from == nullptr);
    taskRecord.Validate(task, flight, update.from, update.analysis, m_resAltManual, ValidationModeFor(mode));

    // Of the row as it stands: the edit reads it again, as another hand may have written it since.
    const auto allows = [&] { return update.allowReal && (mode == FlightUpdateMode::Real || m_resRealType == kNYP); };
    // Only a second live source has to beat the stored distance; other modes count as better. The
    // flight's distance is unrounded, so 42000.3 beats a stored 42000.
    const auto improves = [&] {
        return mode != FlightUpdateMode::SecondLive || flight.m_Distance > static_cast<double>(m_resDistance);
    };
    // Needed here already, because a frozen task skips the block below but still reports and
    // returns these values.
    bool allowed = allows();
    bool better = improves();
    const bool frozen = taskRecord.FreezesResults();
    int changes = 0;
    update.passedOver = false;

    // A real update that may not write skips the block. A live one without allowReal still enters
    // it, to store live type and flags; the distances and times are then left alone.
    if (!frozen && (mode != FlightUpdateMode::Real || update.allowReal)) {
        const int type = TypeFromFlight(flight, taskRecord.GetMinDistance());
        std::optional<FlightEdit> edit;
        // Without editInside no edit is opened here, and the caller has to have the row in edit
        // and write it.
        if (update.editInside)
            edit.emplace(*this, update.recordLock, update.writeIf != nullptr);
        // Asked after the edit has opened, so that the condition judges the fresh row. On refusal
        // the edit is dropped unwritten, and text and report are not filled.
        if (update.writeIf && !update.writeIf(*this)) {
            update.passedOver = true;
            return false;
        }
        // Worked out again on the fresh row: a result that was NYP at the first look may have been
        // decided since, and a live update must not overwrite it.
        allowed = allows();
        better = improves();

        if (mode != FlightUpdateMode::Real) {
            const int flags = mode == FlightUpdateMode::SecondLive ? GetSecondLiveFlags(flight)
                                                                   : GetLiveFlags(flight, task.m_LiveMaxGap);
            if (m_resLiveType != type || m_resFlags != flags)
                Trace("Warning: Live Pilot %s type %d -> %d flags %d -> %d\n", update.pilotNumber, m_resLiveType, type,
                      m_resFlags, flags);
            // Live type and flags are stored even if the flight is no better than the row; only
            // the measured values below depend on that.
            m_resLiveType = type;
            m_resFlags = flags;
        }

        if (allowed && better) {
            if (mode == FlightUpdateMode::Real) {
                const int flags = GetFlightFlags(flight);
                if (m_resRealType != type || m_resFlags != flags) {
                    ++changes;
                    Trace("Warning: Real Pilot %s type %d -> %d flags %d -> %d\n", update.pilotNumber, m_resRealType,
                          type, m_resFlags, flags);
                }
                m_resRealType = type;
                m_resFlags = flags;
                // Keeps the stamp of the task definition this result was verified against; live
                // updates leave it unchanged.
                m_resVerified = task.m_DefinitionStamp;
            }

            // The same choice feeds the goal and the end of speed distances, so both are measured
            // along the same kind of route.
            const bool optimised = flight.m_Variant != 0;
            const int goalDistance = points::RoundHalfAway(task.GetGoalDistance(optimised));
            const int reached = flight.m_Reached;
            const int distance = points::RoundHalfAway(flight.m_Distance);
            // The distance to the end of the speed section less the smallest remainder: 60000.4 -
            // 12000.0 = 48000.4, stored as 48000.
            const int distSS = points::RoundHalfAway(task.GetESDistance(optimised) - flight.m_BestESRemain);
            // Capped at the goal: a stop distance of 71200 in a task of 70000 is stored as 70000.
            const int distStop = std::min(points::RoundHalfAway(flight.m_StopDistance), goalDistance);
            // GPS heights need both a recorded GPS maximum and the lowest bit of the selector;
            // otherwise the barometric maximum is used below.
            const bool altIsGps = flight.m_GPSMax != 0 && (static_cast<int>(flight.m_AltSelector) & 1) != 0;
            const int altStop = std::max(flight.GetStopHeight(task), 0);
            const int altMax = altIsGps ? flight.m_GPSMax : flight.m_BaroMax;
            const int estimate = points::RoundHalfAway(flight.m_Estimate);
            const double leadOut = flight.m_LeadOut;
            if (std::abs(m_resDistance - distance) > 100)
                Trace("Warning: Pilot %s dist %d -> %d\n", update.pilotNumber, m_resDistance, distance);

            // Each group adds at most one, as only zero or not zero matters later. The comparisons
            // stand before the assignments because they need the old values.
            if (m_resReached != reached || m_resDistance != distance || m_resDistSS != distSS ||
                m_resDistStop != distStop)
                ++changes;
            if (m_resAltIsGps != altIsGps || m_resAltStop != altStop || m_resAltMax != altMax ||
                m_resEstimate != estimate)
                ++changes;
            // The tolerance is relative, so noise in the last digits does not cause a rescore: a
            // stored 2.0 has to move by more than 0.000002. From a stored 0 any other value
            // counts.
            if ((m_resLeadOut > 0.0 && std::abs(m_resLeadOut - leadOut) > 1e-6 * m_resLeadOut) ||
                (m_resLeadOut == 0.0 && leadOut != 0.0))
                ++changes;
            m_resReached = reached;
            m_resDistance = distance;
            m_resDistSS = distSS;
            m_resDistStop = distStop;
            m_resAltIsGps = altIsGps;
            m_resAltStop = altStop;
            m_resAltMax = altMax;
            m_resEstimate = estimate;
            m_resLeadOut = leadOut;

            // Stored in thousandths as whole numbers: 3.2 becomes 3200. Lift, sink and landing
            // time are not counted as changes, so they alone do not lead to a rescore.
            m_resMaxLift = points::RoundHalfAway(flight.m_MaxLift * 1000.0);
            m_resMaxSink = points::RoundHalfAway(flight.m_MaxSink * 1000.0);
            // What this flight did not reach is emptied: nothing an earlier verification found stays.
            if (const TrackPoint* landing = flight.GetLandingFix())
                StoreTime(landing->GetTime() + flight.m_LocalOffset, m_resLandTime);
            else
                ClearTime(m_resLandTime);

            // The helpers return bool, which adds 1 when the stored time changed.
            changes += StoreFlightTime(flight.m_MinTime, flight.m_LocalOffset, m_resMinTime);
            changes += StoreFlightTime(flight.m_MaxTime, flight.m_LocalOffset, m_resMaxTime);
            // Tests the lead-out assigned just above: a negative one empties the start time, zero
            // or more stores it.
            changes += m_resLeadOut >= 0.0 ? StoreTime(flight.m_SSTime, m_resSSTime) : ClearTime(m_resSSTime);
            // ReachedES is asked of this record, not of the flight, so the new type must already
            // be in place. The argument is true for the live modes.
            changes += ReachedES(mode != FlightUpdateMode::Real) ? StoreTime(flight.m_ESTime, m_resESTime)
                                                                 : ClearTime(m_resESTime);
            const bool goal = InGoal(false);
            // Both heights become 0 without a goal, so those of an earlier verification do not
            // stay.
            const int goalGps = goal ? flight.m_EndGPSAltitude : 0;
            const int goalBaro = goal ? flight.m_EndBaroAltitude : 0;
            if (m_resAltGoalG != goalGps || m_resAltGoalP != goalBaro) {
                ++changes;
                m_resAltGoalG = goalGps;
                m_resAltGoalP = goalBaro;
            }
        }

        // The row is written before the scoring lock is taken: the record lock is taken last
        // and alone.
        if (edit)
            edit->Commit();
        // Live updates do not mark the task, and neither does verifying an unchanged flight again.
        if (mode == FlightUpdateMode::Real && changes > 0) {
            const CSingleLock scoring(update.scoringLock, true);
            taskRecord.MarkForRescore();
        }
    }

    // The validity of the G record comes first: "[MANUAL]" appears only with a valid one, and a
    // record that was not checked is not called bad.
    const char* prefix = flight.m_GValid        ? (flight.m_Manual ? "[MANUAL] " : "")
                         : flight.m_GNotChecked ? "[G RECORD NOT CHECKED] "
                                                : "[BAD G RECORD] ";
    // A frozen task or a refused write takes precedence over "(ignored)", which is left for a
    // second live flight that got no farther.
    const char* suffix = frozen || !allowed ? "   (not updated)" : better ? "" : " (ignored)";
    update.text = flight.m_ResultText;
    update.report = text::Format("%s%s,   %s%s", prefix, update.pilotName, update.text, suffix);
    // Tells whether the flight beats the row, not whether it was written: a real flight in a
    // frozen task also gives true.
    return better;
}

// ---- Live state

void CDBResult::OpenLive(int taskKey, int pilotKey, LiveRows rows)
{
    // Leaves out live type 1 (ABS). Without ended rows it takes NYP rows and those with flag 512,
    // tested by division and remainder: 1536 / 512 = 3, remainder 1, is taken; 1024 / 512 = 2,
    // remainder 0, is not.
    SetFilter(text::Format("tasPk=? and pilPk=? and resLiveType<>1%s%s", rows.trackerOnly ? " and resTracker<>0" : "",
                           rows.includeEnded
                               ? ""
                               : text::Format(" and (resLiveType=0 or %s <> 0)",
                                              GetDatabase()->Dialect().Mod(
                                                  GetDatabase()->Dialect().IntDiv("resFlags", "512"), "2"))),
              {taskKey, pilotKey});
    Open();
}

int CDBResult::DeleteLive(int taskKey, int pilotKey, bool trackerOnly, LiveStart start)
{
    const bool reset = start == LiveStart::Reset;
    // A reset also has to find rows whose live flight has ended; otherwise just those still open
    // are looked up.
    OpenLive(taskKey, pilotKey, {.trackerOnly = trackerOnly, .includeEnded = reset});
    int key = 0;
    if (!IsEOF()) {
        // The result row itself stays. Without a reset nothing is written, and the call only looks
        // up the key; 0 means that no row matched.
        key = m_resPk;
        if (reset) {
            GetDatabase()->Execute("delete from tblLevelCall where resPk=?", {key});
            EditLocked();
            m_resLiveType = kNYP;
            // Added to the flags already there; the real type and the distances are not touched.
            m_resFlags |= ResultFlag::kLiveReset;
            UpdateLocked();
        }
    }
    Close();
    return key;
}
