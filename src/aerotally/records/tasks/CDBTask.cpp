/*
 * Keeps a task row of tblTask and what hangs on it: creating it in an event, answering its times,
 * describing it as text, preparing limits and a grid for verification, importing it and deleting
 * it. Most methods work on the current row, so the record must be opened and positioned first. The
 * time getters meet in At, which joins the task date to a stored hour and minute and takes the
 * event's offset off for UTC; the flight limits and the command text build on those times. Adding
 * and deleting touch several tables and run in a transaction, with steps in an order that later
 * queries depend on. The FS-export flag lives in the profile, not in the database.
 */
#include "aerotally/records/tasks/CDBTask.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "file/XmlDoc.h"
#include "geodesy/LatLong.h"
#include "geodesy/UTMGridRef.h"
#include "gps/GPS.h"
#include "platform/AppClock.h"
#include "platform/Profile.h"
#include "verify/Task.h"

namespace {

// Rows keyed by a task-scoring key of the task.
constexpr const char* kScoringTables[] = {"tblPointsUse", "tblPoints", "tblTeamPoints"};

// Drops the time of day so that dates compare as whole days: 4 July 18:30 becomes 4 July 00:00.
COleDateTime DayOf(const COleDateTime& time)
{
    return COleDateTime(time.GetYear(), time.GetMonth(), time.GetDay(), 0, 0, 0);
}

// The day after the event's last task, else the event's first day, and never past its last
// day; now for an event without dates.
COleDateTime NextDayOfEvent(Database& database, const CDBEvent& event)
{
    // A date value of zero or below counts as no date, as does an invalid one.
    if (!event.m_evtDateFrom.IsValid() || event.m_evtDateFrom.GetValue() <= 0)
        return ComputerLocalTime();
    COleDateTime day = DayOf(event.m_evtDateFrom);
    // With no tasks in the event, max() still answers one row, holding NULL, so both the missing
    // row and the NULL have to be tested.
    const auto last = database.QueryValue("select max(tasDate) from tblTask where evtPk=?", {event.m_evtPk});
    // For an event from 2 to 8 July whose last task was on 4 July at 13:00, this picks 5 July. A
    // last task dated before the event leaves the event's first day standing.
    if (last && !last->IsNull())
        day = std::max(day, DayOf(COleDateTime(last->AsDouble())) + COleDateTimeSpan(1, 0, 0, 0));
    // An end date before the start date is ignored, since capping with it would put the task
    // before the event. In the example, a last task on 8 July would give 9 July and is held at 8
    // July.
    if (event.m_evtDateTo.IsValid() && event.m_evtDateTo >= event.m_evtDateFrom)
        day = std::min(day, DayOf(event.m_evtDateTo));
    return day;
}

}  // namespace

CDBTask::CDBTask(Database* database) : CDBObject(database)
{
    // Must equal the number of fields that DoFieldExchange lists; a column added there needs this
    // count raised too.
    SetFieldCount(26);
    InitFields();
}

// Resets the column members only. The grid, verification defaults, job airspace and held stamp are
// left as they are, so a grid made for one row remains until SetLocalGrid is called again.
void CDBTask::InitFields()
{
    m_tasPk = 0;
    m_tasEk = 0;
    m_evtPk = 0;
    m_gapPk = 0;
    m_tasName.clear();
    m_tasDate = ComputerLocalTime();
    m_tasGround = false;
    m_tasTaskType = 0;
    m_tasDistance = 0;
    m_tasSSDistance = 0;
    m_tasESDistance = 0;
    m_tasGPSDistance = 0;
    m_tasTimes = 0;
    // Zeroed times read as midnight of the task date. Whether an optional time counts as set is
    // told by m_tasTimes, not by its value.
    for (TIMESTAMP_STRUCT* time : {&m_tasWOpen, &m_tasWClose, &m_tasSSOpen, &m_tasSSFirst, &m_tasSSLast, &m_tasSSClose,
                                   &m_tasESClose, &m_tasLandBy, &m_tasStopped})
        *time = TIMESTAMP_STRUCT{};
    m_tasSSClock.clear();
    m_tasCeiling = 0;
    m_tasVerify = false;
    m_tasLiveId.clear();
}

// Binds each column to its member. The names must match the columns of tblTask; 255 is the length
// handed over with the text fields.
void CDBTask::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("tasPk", m_tasPk);
    fx.Field("tasEk", m_tasEk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("gapPk", m_gapPk);
    fx.Field("tasName", m_tasName, 255);
    fx.Field("tasDate", m_tasDate);
    fx.Field("tasGround", m_tasGround);
    fx.Field("tasTaskType", m_tasTaskType);
    fx.Field("tasDistance", m_tasDistance);
    fx.Field("tasSSDistance", m_tasSSDistance);
    fx.Field("tasESDistance", m_tasESDistance);
    fx.Field("tasGPSDistance", m_tasGPSDistance);
    fx.Field("tasTimes", m_tasTimes);
    fx.Field("tasWOpen", m_tasWOpen);
    fx.Field("tasWClose", m_tasWClose);
    fx.Field("tasSSOpen", m_tasSSOpen);
    fx.Field("tasSSFirst", m_tasSSFirst);
    fx.Field("tasSSLast", m_tasSSLast);
    fx.Field("tasSSClose", m_tasSSClose);
    fx.Field("tasESClose", m_tasESClose);
    fx.Field("tasLandBy", m_tasLandBy);
    fx.Field("tasStopped", m_tasStopped);
    fx.Field("tasSSClock", m_tasSSClock, 255);
    fx.Field("tasCeiling", m_tasCeiling);
    fx.Field("tasVerify", m_tasVerify);
    fx.Field("tasLiveId", m_tasLiveId, 255);
}

std::string CDBTask::GetShortName()
{
    if (m_tasName == "<new>")
        return "<new task>";
    return text::Format("%s. %s", m_tasName, m_tasDate.Format("%a %d %b %y"));
}

void CDBTask::CopyFrom(CDBObject& source)
{
    // A source of another type gives a null cast and changes nothing.
    if (auto* event = dynamic_cast<CDBEvent*>(&source)) {
        m_evtPk = event->m_evtPk;
        m_gapPk = event->m_gapPk;
    }
}

int CDBTask::AddToEvent(int eventKey, NewTaskDate date)
{
    Database& database = *GetDatabase();
    CDBEvent event(&database);
    event.OpenOne(eventKey);
    if (event.IsEOF())
        return 0;
    Transaction transaction(database);
    // The day is worked out before the row is added. Afterwards the new task would itself be among
    // the dates that max(tasDate) looks at, and the answer could be the day after the new task.
    const COleDateTime day = date == NewTaskDate::NextEventDay ? NextDayOfEvent(database, event) : COleDateTime();
    const int taskKey = AddCopy(event, -1);
    // Written straight to the table, so m_tasDate of this record does not take on the new day; a
    // caller that needs it has to read the row again.
    if (date == NewTaskDate::NextEventDay)
        database.Execute("update tblTask set tasDate=? where tasPk=?", {day, taskKey});
    CDBTaskScoring(&database).InsertForTask(taskKey);
    CDBResult(&database).InsertFromGps(eventKey, taskKey);
    CDBPoints(&database).InsertForTask(taskKey);
    // Without its use rows the new task's results would fail the check on open.
    CDBPointsUse(&database).InsertForTask(taskKey);
    transaction.Commit();
    return taskKey;
}

// Key 0 sets no filter here, so tasks of all events come up unless the record was filtered before.
void CDBTask::OpenForEvent(int eventKey)
{
    if (eventKey != 0)
        SetFilter("evtPk=?", {eventKey});
    Open();
}

XmlNode CDBTask::ExportXmlRefs(const XmlNode& parent, int eventKey, const std::function<bool(int)>& countsEvent)
{
    const XmlNode tasks = parent.AddChild("Tasks");
    SetSort("tasPk");
    // The predicate is asked only when eventKey is 0, so a caller naming an event may pass an
    // empty function. The loop moves this record, and it ends closed.
    for (OpenForEvent(eventKey); !IsEOF(); MoveNext())
        if (eventKey != 0 || countsEvent(m_evtPk))
            tasks.AddChild("Task").SetAttribute("id", m_tasPk);
    Close();
    return tasks;
}

std::string CDBTask::GetTaskFolder() const
{
    return text::Format("%s\\%d\\%d", GetDbName(), m_evtPk, m_tasPk);
}

std::string CDBTask::GetTypeName() const
{
    // The ground start changes the name of a race only; the other types ignore the flag.
    switch (m_tasTaskType) {
    case 1: return m_tasGround ? "Ground Start Race" : "Race to Goal";
    case 2: return "Elapsed Time";
    case 3: return "Open Distance";
    case 4: return "Headed Distance";
    default: return "<invalid>";
    }
}

std::string CDBTask::TitleOf(std::string_view name)
{
    constexpr std::string_view kWord = "Task";
    // The word must stand alone: "Task 7" and "task" stay as they are, while "Tasker" becomes
    // "Task Tasker" because a letter follows. The size test comes first so that the index is
    // valid, and the cast is needed because isalpha is undefined for negative char values.
    const bool titled = text::StartsWithNoCase(name, kWord) &&
                        (name.size() == kWord.size() || !std::isalpha(static_cast<unsigned char>(name[kWord.size()])));
    return titled ? std::string(name) : text::Format("%s %s", kWord, name);
}

std::string CDBTask::GetTypeWord() const
{
    static constexpr const char* kWords[] = {"<type>", "race", "elap", "open", "head"};
    // Entry 0 doubles as the answer for types out of range: with five words, types 1 to 4 pick
    // their own and 5 or -1 gives "<type>".
    return m_tasTaskType > 0 && m_tasTaskType < static_cast<int>(std::size(kWords)) ? kWords[m_tasTaskType] : kWords[0];
}

namespace {

// ".ss", ".es"/".ce", ".g", ".gl"/".ga" and ".r" of one turnpoint of the task text.
std::string TurnpointSuffixes(const CDBTaskWp& turnpoint)
{
    std::string suffixes;
    const bool cone = turnpoint.m_ttpType == CDBTaskWp::kConicalESS;
    if (turnpoint.IsStart())
        suffixes += ".ss";
    if (turnpoint.IsESS())
        suffixes += cone ? ".ce" : ".es";
    if (cone) {
        const int slope = turnpoint.m_ttpSlope;
        // Whole thousands are written in thousands, other slopes in hundreds: 4000 gives ".g4" and
        // 4500 gives ".g45".
        suffixes += text::Format(".g%d", slope % 1000 == 0 ? slope / 1000 : slope / 100);
    }
    if (turnpoint.m_ttpType == CDBTaskWp::kGoalLine)
        suffixes += ".gl";
    else if (turnpoint.m_ttpType == CDBTaskWp::kGoalArea)
        suffixes += ".ga";
    // The row of order 0 carries no radius in the text. For the others, whole kilometres take a
    // "k": 2000 gives ".r2k" and 400 gives ".r400".
    if (turnpoint.m_ttpOrder != 0) {
        const int radius = turnpoint.m_ttpRadius;
        suffixes += radius % 1000 == 0 ? text::Format(".r%dk", radius / 1000) : text::Format(".r%d", radius);
    }
    return suffixes;
}

}  // namespace

// Builds the command from the stored row and its turnpoints, with all times in local time. The
// four leading times are written in any case, the optional ones only when their bit is set.
std::string CDBTask::GetCommandText() const
{
    const auto hhmm = [](const COleDateTime& time) { return time.Format("%H%M"); };
    std::string command =
        text::Format("tsk %s %s wo%s wc%s so%s tc%s", m_tasName, GetTypeWord(), hhmm(GetWindowOpenTime(true)),
                     hhmm(GetWindowCloseTime(true)), hhmm(GetStartOpenTime(true)), hhmm(GetLandByTime(true)));
    // The mask is tested here although the getters would answer anyway: they fall back on another
    // time, and writing that out would turn a default into a time set explicitly.
    if ((m_tasTimes & kFirstStart) != 0)
        command += " sf" + hhmm(GetFirstStartTime(true));
    if ((m_tasTimes & kLastStart) != 0)
        command += " sl" + hhmm(GetLastStartTime(true));
    if ((m_tasTimes & kStartClose) != 0)
        command += " sc" + hhmm(GetStartCloseTime(true));
    if ((m_tasTimes & kESClose) != 0)
        command += " gc" + hhmm(GetESCloseTime(true));
    if (!m_tasSSClock.empty()) {
        // The text command reads "." where the schedule has ";".
        std::string schedule = m_tasSSClock;
        std::replace(schedule.begin(), schedule.end(), ';', '.');
        command += " cs" + schedule;
    }
    CDBTaskWp turnpoints(GetDatabase());
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext())
        command += " " + text::ToLower(turnpoints.GetWptName()) + TurnpointSuffixes(turnpoints);
    turnpoints.Close();
    return command;
}

// ---- Times

COleDateTimeSpan CDBTask::GetLocalOffset() const
{
    const auto minutes = GetDatabase()->QueryValue("select evtLocTime from tblEvent where evtPk=?", {m_evtPk});
    // The column holds minutes and a span counts in days, hence 1440: 120 minutes gives 1/12 day,
    // two hours. A missing event counts as UTC. The event row is queried on each call, so every
    // UTC getter costs a query.
    return COleDateTimeSpan((minutes ? minutes->AsDouble() : 0.0) / 1440.0);
}

// Only the hour and minute of the stored time are used; its date and seconds are ignored and the
// day comes from m_tasDate. With an offset of two hours, 13:00 local answers 11:00 UTC, and 01:00
// local answers 23:00 of the day before.
COleDateTime CDBTask::At(const TIMESTAMP_STRUCT& time, bool local) const
{
    COleDateTime at(m_tasDate.GetYear(), m_tasDate.GetMonth(), m_tasDate.GetDay(), time.hour, time.minute, 0);
    return local ? at : at - GetLocalOffset();
}

COleDateTime CDBTask::GetDateTime() const
{
    return COleDateTime(m_tasDate.GetYear(), m_tasDate.GetMonth(), m_tasDate.GetDay(), 0, 0, 0);
}

COleDateTime CDBTask::GetWindowOpenTime(bool local) const
{
    return At(m_tasWOpen, local);
}
COleDateTime CDBTask::GetWindowCloseTime(bool local) const
{
    return At(m_tasWClose, local);
}
COleDateTime CDBTask::GetStartOpenTime(bool local) const
{
    return At(m_tasSSOpen, local);
}
COleDateTime CDBTask::GetLandByTime(bool local) const
{
    return At(m_tasLandBy, local);
}
// Does not look at the kStopped bit: a task that was never stopped answers midnight of its date,
// so callers have to test the mask first.
COleDateTime CDBTask::GetStoppedTime(bool local) const
{
    return At(m_tasStopped, local);
}

// An optional time that is not set falls back on a neighbouring one. The first start falls back on
// the start open, the last start on the start close, and the start close and the ES close on the
// land-by time. A task with no optional times thus has its last start at the land-by time.
COleDateTime CDBTask::GetFirstStartTime(bool local) const
{
    return (m_tasTimes & kFirstStart) != 0 ? At(m_tasSSFirst, local) : GetStartOpenTime(local);
}

COleDateTime CDBTask::GetLastStartTime(bool local) const
{
    return (m_tasTimes & kLastStart) != 0 ? At(m_tasSSLast, local) : GetStartCloseTime(local);
}

COleDateTime CDBTask::GetStartCloseTime(bool local) const
{
    return (m_tasTimes & kStartClose) != 0 ? At(m_tasSSClose, local) : GetLandByTime(local);
}

COleDateTime CDBTask::GetESCloseTime(bool local) const
{
    return (m_tasTimes & kESClose) != 0 ? At(m_tasESClose, local) : GetLandByTime(local);
}

int CDBTask::GetStartTimes(std::vector<COleDateTime>& times, int maximum) const
{
    // A temporary verification task does the gate arithmetic, given just the three values it is
    // set here, so the stored schedule is read by the same code that verification uses. Both times
    // are UTC, and so are the gates.
    Task gates;
    gates.m_StartOpen = GetStartOpenTime(false);
    gates.m_StartLast = GetLastStartTime(false);
    gates.m_StartClock = m_tasSSClock;
    return gates.GetStartGates(times, maximum);
}

// ---- Verification set-up

std::shared_ptr<const LocalGrid> CDBTask::SetLocalGrid()
{
    // Dropped first, so a task without turnpoints ends with a null grid, not the one of an earlier
    // row. Holders of the earlier grid keep it through their shared pointer.
    m_grid.reset();
    CDBTaskWp turnpoints(GetDatabase());
    turnpoints.OpenForTask(m_tasPk);
    if (!turnpoints.IsEOF()) {
        CDBComp comp(GetDatabase());
        comp.Open();
        // The earth model comes from the first competition row; without one the FAI sphere is not
        // used.
        const bool faiSphere = !comp.IsEOF() && comp.GetEarthModel() == CDBComp::EarthModel::FaiSphere;
        comp.Close();
        m_grid = std::make_shared<const LocalGrid>(LocalGrid::ForTask(turnpoints.GetLatLong(), faiSphere));
    }
    turnpoints.Close();
    return m_grid;
}

CDBTask::FlightLimits CDBTask::ReadFlightLimits() const
{
    FlightLimits limits;
    const VerifySettings settings = ReadVerifySettings(nullptr);
    limits.maxJump = settings.maxJumpKm * 1000.0;
    // Kilometres become metres and km/h become m/s: 180 km/h is 50 m/s. The climb limit is passed
    // on unconverted.
    limits.maxSpeed = settings.maxSpeedKmh / 3.6;
    limits.maxClimb = settings.maxClimb;
    // In UTC, as the verification task takes them.
    const VerifyTaskFields fields = ReadVerifyTask();
    const COleDateTimeSpan offset = LocalOffsetOf(settings);
    limits.windowOpen = fields.windowOpen - offset;
    limits.landBy = fields.landBy - offset;
    return limits;
}

void CDBTask::FlightLimits::Apply(GPS& driver) const
{
    // The last argument lies one hour after the land-by time; the span takes days, hours, minutes
    // and seconds.
    driver.SetFlightLimits(maxJump, maxSpeed, maxClimb, windowOpen, landBy, landBy + COleDateTimeSpan(0, 1, 0, 0));
}

void CDBTask::SetFlightLimits(GPS& driver) const
{
    ReadFlightLimits().Apply(driver);
}

// Gathers what is needed from the event, the first turnpoint and the settings at the time of the
// call; later changes to the task do not reach an owner already made.
TrackOwner CDBTask::MakeTrackOwner(std::optional<TrackOwner::Pilot> pilot) const
{
    TrackOwner owner;
    owner.eventKey = m_evtPk;
    owner.taskKey = m_tasPk;
    owner.pilot = std::move(pilot);
    owner.localOffset = GetLocalOffset();
    const auto zone = GetDatabase()->QueryValue("select evtDefZone from tblEvent where evtPk=?", {m_evtPk});
    owner.defaultZone = zone ? static_cast<int>(zone->AsInt()) : 0;
    auto first =
        GetDatabase()->Query("select p.trnLongitude, p.trnLatitude from tblTaskTurnpoint t join tblTurnpoint p "
                             "on p.trnPk=t.trnPk where t.tasPk=? order by t.ttpOrder limit 1",
                             {m_tasPk});
    // Without turnpoints the landing zone keeps its default. Longitude comes first in the select
    // because the semicircle pair is filled in that order.
    if (first->Next())
        owner.landingZone = UTMGridRef::ZoneFor(LatLong(Semicircles{static_cast<std::int32_t>(first->Get(0).AsInt()),
                                                                    static_cast<std::int32_t>(first->Get(1).AsInt())})
                                                    .x);
    // The limits are read once, here, and captured by value; a lambda holding this record would
    // dangle once the record is gone.
    owner.limits = [limits = ReadFlightLimits()](GPS& driver) { limits.Apply(driver); };
    return owner;
}

// ---- Rescoring and the FS-export flag

void CDBTask::MarkForRescore(int scoringKey)
{
    // The flag is cleared along with the marking, so IsFsExported answers false until the task is
    // flagged as exported again.
    CDBTaskScoring(GetDatabase()).MarkForRecompute(m_tasPk, scoringKey);
    ClearFsExportFlag();
}

std::string CDBTask::ExportEntry() const
{
    // Every competition shares the settings: the competition's hash tells their task keys apart.
    const auto hash = GetDatabase()->QueryValue("select comHash from tblCompetition order by comPk limit 1");
    // Set, test and clear share this entry name, so they find each other's value. Task 7 with the
    // hash 1A2B gives "OK_1A2B_7", without a competition "OK_0000_7". If the hash changes, flags
    // written under the earlier one are no longer found.
    return text::Format("OK_%04X_%d", hash ? static_cast<int>(hash->AsInt()) : 0, m_tasPk);
}

void CDBTask::SetFsExportFlag() const
{
    CurrentProfile().WriteInt(kExportSection, ExportEntry(), 1);
}

bool CDBTask::IsFsExported() const
{
    return CurrentProfile().GetInt(kExportSection, ExportEntry(), 0) != 0;
}

void CDBTask::ClearFsExportFlag() const
{
    CurrentProfile().Remove(kExportSection, ExportEntry());
}

// ---- Deletion

std::string CDBTask::DeletionQuestion()
{
    // With no decided results the base class's question stands alone.
    const int results = CDBResult::CountDecided(*GetDatabase(), "tasPk=?", m_tasPk);
    std::string question = CDBObject::DeletionQuestion();
    if (results == 1)
        question += "\r\n\r\nThe task's result goes too.";
    else if (results > 1)
        question += text::Format("\r\n\r\nThe task's %d results go too.", results);
    return question;
}

void CDBTask::DeleteDependents(ExplorerLink* explorer)
{
    // Kept aside because moving through the record below overwrites m_tasPk.
    const int task = m_tasPk;
    // The explorer's latest task passes to the task before this one.
    if (explorer != nullptr && IsLast()) {
        // The only task has none before it, so the explorer is given 0 for no latest task.
        if (GetRecordCount() < 2) {
            explorer->SetLatestTask(0);
        } else {
            MovePrev();
            explorer->SetLatestTask(m_tasPk);
            // Back to the task being deleted: m_evtPk and m_gapPk are read from the current row
            // further down, and those of the task before would pick the wrong parameter set.
            MoveNext();
        }
    }

    Database& database = *GetDatabase();
    Transaction transaction(database);
    const std::string taskOfScoring = TscTaskSql();
    database.Execute("delete from tblPilotMap");
    for (const char* table : kScoringTables)
        database.Execute(text::Format("delete from %s where %s=?", table, taskOfScoring), {task});
    // Rows hanging on results go before the results themselves, since the subquery finds them
    // through tblResult; once that is emptied of the task, nothing would match.
    for (const char* table : CDBResult::kDependentTables)
        database.Execute(
            text::Format("delete from %s where resPk in (select resPk from tblResult where tasPk=?)", table), {task});
    database.Execute("delete from tblTaskScoring where tasPk=?", {task});
    database.Execute("delete from tblResult where tasPk=?", {task});
    database.Execute("delete from tblTaskTurnpoint where tasPk=?", {task});
    // A parameter set of the task's own goes with it; the event's stays.
    const auto eventParams = database.QueryValue("select gapPk from tblEvent where evtPk=?", {m_evtPk});
    // The set goes only when it is not the event's, no event names it and no other task does. The
    // task's own row still exists at this point, hence tasPk<>?; without it the task would count
    // as a user of its own set and the set would stay behind.
    if (m_gapPk != 0 && (!eventParams || eventParams->AsInt() != m_gapPk) &&
        !database.QueryValue("select gapPk from tblEvent where gapPk=? union all "
                             "select gapPk from tblTask where gapPk=? and tasPk<>?",
                             {m_gapPk, m_gapPk, task}))
        database.Execute("delete from tblParams where gapPk=?", {m_gapPk});
    // The task row goes last, after everything that names its key, and goes here, not in a later
    // step of the caller.
    database.Execute("delete from tblTask where tasPk=?", {task});
    transaction.Commit();
}

void CDBTask::ImportFrom(CDBTask& reader, const std::map<int, int>& paramsOfEvent,
                         const std::function<OlderPointsUse()>& pointsUsed, const std::function<int(int)>& copyParams)
{
    // Points-usage bits of a parameter set.
    constexpr int kDeparturePoints = 4 | 8;
    constexpr int kArrivalPoints = 16 | 32 | 64;
    Database& database = *GetDatabase();
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        // The old key is kept and the event key is copied unchanged, so the imported events have
        // to keep their keys as well.
        AddNewWithPk(reader.m_tasPk);
        m_tasEk = reader.m_tasEk;
        m_evtPk = reader.m_evtPk;
        const auto params = paramsOfEvent.find(reader.m_evtPk);
        // An event without an entry in the map leaves the task with key 0 and no parameter set.
        m_gapPk = params == paramsOfEvent.end() ? 0 : params->second;
        m_tasDate = reader.m_tasDate;
        m_tasName = reader.m_tasName;
        m_tasGround = reader.m_tasGround;
        m_tasTaskType = reader.m_tasTaskType;
        m_tasDistance = reader.m_tasDistance;
        m_tasSSDistance = reader.m_tasSSDistance;
        m_tasESDistance = reader.m_tasESDistance;
        m_tasGPSDistance = reader.m_tasGPSDistance;
        m_tasTimes = reader.m_tasTimes;
        m_tasSSClock = reader.m_tasSSClock;
        m_tasCeiling = reader.m_tasCeiling;
        m_tasVerify = reader.m_tasVerify;
        m_tasLiveId = reader.m_tasLiveId;
        m_tasWOpen = reader.m_tasWOpen;
        m_tasWClose = reader.m_tasWClose;
        m_tasSSOpen = reader.m_tasSSOpen;
        m_tasSSLast = reader.m_tasSSLast;
        m_tasSSClose = reader.m_tasSSClose;
        m_tasESClose = reader.m_tasESClose;
        m_tasLandBy = reader.m_tasLandBy;
        m_tasStopped = reader.m_tasStopped;

        // The callback looks at the reader's current row, so it has to run before the reader moves
        // on.
        const OlderPointsUse used = pointsUsed();
        const auto usage = database.QueryValue("select gapUsage from tblParams where gapPk=?", {m_gapPk});
        const int bits = usage ? static_cast<int>(usage->AsInt()) : 0;
        // A task that used departure points under a set of usage 3 gets a copy; under usage 5 it
        // shares the event's set. Each task in need gets its own copy, even when several belong to
        // one event. A missing set is not copied.
        if (usage &&
            ((used.departure && (bits & kDeparturePoints) == 0) || (used.arrival && (bits & kArrivalPoints) == 0)))
            m_gapPk = copyParams(m_gapPk);
        UpdateLocked(nullptr);
    }
    reader.Close();
    Close();
}
