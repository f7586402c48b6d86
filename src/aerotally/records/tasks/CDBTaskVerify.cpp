// The verification task of a task row, the settings of one validation and the stamp of all
// that a verification reads.
#include <openssl/evp.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "geodesy/TMGridRef.h"
#include "platform/Text.h"
#include "verify/Flight.h"
#include "verify/Task.h"
#include "verify/TaskBuilder.h"

namespace {

constexpr int kFixedLeadOutQuirk = 8;  // gapQuirks

int Rounded(double metres)
{
    return static_cast<int>(std::lround(metres));
}

Semicircles TouchAt(const CtrlPoint& point, RouteVariant variant)
{
    return LatLong(TMGridRef::FromGrid(point.m_Touch[variant])).ToSemicircles();
}

// What a validation reads of the scoring parameters: the task's set, else the event's.
struct VerifyParams {
    bool found = false;
    int minimumDistance = 0;
    bool esOnly = false;
    double earlyLeadOut = 0.0;
    double stopGlide = 0.0;
    int quirks = 0;
};

VerifyParams ReadVerifyParams(Database& database, int taskParams, int eventParams)
{
    VerifyParams params;
    for (const int key : {taskParams, eventParams}) {
        auto row = database.Query(
            "select gapMinDist, gapESOnly, gapEarlyLO, gapStopGlide, gapQuirks from tblParams where gapPk=?", {key});
        if (row->Next()) {
            params.found = true;
            params.minimumDistance = static_cast<int>(row->Get(0).AsInt());
            params.esOnly = row->Get(1).AsDouble() < 99.5;
            params.earlyLeadOut = row->Get(2).AsDouble();
            params.stopGlide = row->Get(3).AsDouble();
            params.quirks = static_cast<int>(row->Get(4).AsInt());
            break;
        }
    }
    return params;
}

// SHA-256 over values in one fixed form on every platform, as the stamps stored in files need:
// an integer in eight little-endian bytes, a real by the bits of its double, a text by its length
// and bytes. Values are gathered and fed in large pieces: the digest sees the same bytes in far
// fewer calls.
class StampHash {
public:
    StampHash() : m_context(EVP_MD_CTX_new())
    {
        if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
        m_pending.reserve(kFlushSize + 64);
    }

    void AddInt(long long value) { AddWord(static_cast<std::uint64_t>(value)); }
    void AddInts(std::initializer_list<long long> values)
    {
        for (const long long value : values)
            AddInt(value);
    }
    void AddReal(double value) { AddWord(std::bit_cast<std::uint64_t>(value)); }
    void AddText(std::string_view text)
    {
        AddInt(static_cast<long long>(text.size()));
        m_pending.append(text);
        FlushWhenFull();
    }
    // A time to the second, as a verification takes it.
    void AddTime(const COleDateTime& time)
    {
        AddInts({time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond()});
    }
    void AddPosition(const LatLong& position)
    {
        const Semicircles at = position.ToSemicircles();
        AddInt(at.lat);
        AddInt(at.lon);
    }

    // The digest in lower-case hexadecimal digits, ending the hash.
    std::string HexDigest()
    {
        Flush();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_context.get(), digest, &size) != 1)
            throw std::runtime_error("SHA-256 failed");
        std::string hex;
        for (unsigned int i = 0; i < size; ++i)
            hex += text::Format("%02x", digest[i]);
        return hex;
    }

private:
    static constexpr std::size_t kFlushSize = 16 * 1024;

    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };

    void AddWord(std::uint64_t word)
    {
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(word >> (8 * i));
        m_pending.append(bytes, sizeof bytes);
        FlushWhenFull();
    }
    void FlushWhenFull()
    {
        if (m_pending.size() >= kFlushSize)
            Flush();
    }
    void Flush()
    {
        if (EVP_DigestUpdate(m_context.get(), m_pending.data(), m_pending.size()) != 1)
            throw std::runtime_error("SHA-256 failed");
        m_pending.clear();
    }

    std::unique_ptr<EVP_MD_CTX, ContextFree> m_context;
    std::string m_pending;
};

}  // namespace

std::unique_ptr<Task> CDBTask::MakeVerifyTask(bool store)
{
    if (m_tasTaskType == Task::kHeaded)
        return nullptr;
    Database* database = GetDatabase();

    CDBComp comp(database);
    comp.Open();
    const bool haveComp = !comp.IsEOF();
    const int waypointDecimals = haveComp ? comp.m_comWptAcc : 0;
    const Errors accuracy =
        haveComp ? Errors(comp.m_comAbsAcc, comp.m_comRelAcc, comp.m_comCorrel, comp.m_comDegrad, comp.m_comWptAcc)
                 : Errors(0, 0, 0, 0, 0);
    const bool newStopRule = haveComp && comp.m_comFormula > 10;
    comp.Close();

    auto task = std::make_unique<Task>();
    task->m_Date = GetDateTime();
    task->m_Type = static_cast<Task::Type>(m_tasTaskType);
    task->m_WindowOpen = GetWindowOpenTime(false);
    task->m_WindowClose = GetWindowCloseTime(false);
    task->m_StartOpen = GetStartOpenTime(false);
    task->m_StartLast = GetLastStartTime(false);
    task->m_StartClose = GetStartCloseTime(false);
    task->m_ESClose = GetESCloseTime(false);
    task->m_TaskClose = GetLandByTime(false);
    task->m_StoppedTime = GetStoppedTime(false);
    task->m_Stopped = (m_tasTimes & kStopped) != 0;
    task->m_NewStopRule = newStopRule;
    task->m_StartClock = m_tasSSClock;
    task->m_Ceiling = m_tasCeiling;
    task->m_LocalOffset = GetLocalOffset();

    CDBEvent event(database);
    event.OpenOne(m_evtPk);
    if (!event.IsEOF()) {
        task->m_PerimeterDistances = event.m_evtPerimDist;
        task->m_LiveGlide = event.m_evtLiveGlide;
        task->m_LiveSpeed = event.m_evtLiveSpeed;
        task->m_LiveMaxGap = event.m_evtLiveMaxGap;
        m_defaults.eventFinished = event.m_evtFinished;
    }
    event.Close();

    // The task's own grid: tasks of other events prepared meanwhile on other threads keep theirs.
    task->SetGrid(SetLocalGrid());
    std::vector<TaskRow> rows;
    CDBTaskWp turnpoints(database);
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext())
        rows.push_back(turnpoints.MakeTaskRow(waypointDecimals));
    turnpoints.Close();

    task = TaskBuilder::Build(std::move(task), rows, accuracy, false);
    if (task == nullptr)
        return nullptr;
    task->m_DefinitionStamp = m_heldStamp ? *m_heldStamp : DefinitionStamp();
    if (store && m_tasTaskType < Task::kOpen)
        StoreDistances(*task);
    return task;
}

bool CDBTask::HasTaskDistance() const
{
    return (m_tasTaskType != Task::kRace && m_tasTaskType != Task::kElapsed) || m_tasDistance > 0;
}

std::string CDBTask::DefinitionStamp() const
{
    Database& database = *GetDatabase();
    StampHash hash;

    // The competition: tolerances, the waypoint decimals, the stop rule and the earth model.
    CDBComp comp(&database);
    comp.Open();
    int waypointDecimals = 0;
    if (!comp.IsEOF()) {
        waypointDecimals = comp.m_comWptAcc;
        hash.AddText("competition");
        hash.AddInts({comp.m_comAbsAcc, comp.m_comRelAcc, comp.m_comCorrel, comp.m_comDegrad, comp.m_comWptAcc,
                      comp.m_comFormula > 10, static_cast<int>(comp.GetEarthModel())});
    }
    comp.Close();

    // The task: type and the times as verification takes them (the optional ones only where
    // the times mask sets them), with the start schedule and the ceiling.
    hash.AddText("task");
    hash.AddInt(m_tasTaskType);
    for (const COleDateTime& time :
         {GetDateTime(), GetWindowOpenTime(true), GetWindowCloseTime(true), GetStartOpenTime(true),
          GetLastStartTime(true), GetStartCloseTime(true), GetESCloseTime(true), GetLandByTime(true)})
        hash.AddTime(time);
    const bool stopped = (m_tasTimes & kStopped) != 0;
    hash.AddInt(stopped);
    if (stopped)
        hash.AddTime(GetStoppedTime(true));
    hash.AddText(m_tasSSClock);
    hash.AddInt(m_tasCeiling);

    // The event: its offset, the flight's options and the intake limits its tracks are read with.
    CDBEvent event(&database);
    event.OpenOne(m_evtPk);
    int eventParams = 0;
    if (!event.IsEOF()) {
        eventParams = event.m_gapPk;
        hash.AddText("event");
        hash.AddInts({event.m_evtLocTime, event.m_evtPerimDist, event.m_evtBestPos, event.m_evtLandDecl,
                      event.m_evtAltType, event.m_evtDefZone, event.m_evtFltAbsDist, event.m_evtFltHSpeed,
                      event.m_evtFltVSpeed, event.m_evtLiveGlide, event.m_evtLiveSpeed});
    }
    event.Close();
    const VerifyParams params = ReadVerifyParams(database, m_gapPk, eventParams);
    if (params.found) {
        hash.AddText("params");
        hash.AddInts({params.minimumDistance, params.quirks & kFixedLeadOutQuirk});
        hash.AddReal(params.earlyLeadOut);
        hash.AddReal(params.stopGlide);
    }

    // The turnpoints in order: places, zones and roles; not their keys or names.
    CDBTaskWp turnpoints(&database);
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext()) {
        const TaskRow row = turnpoints.MakeTaskRow(waypointDecimals);
        hash.AddText("turnpoint");
        hash.AddPosition(row.position);
        hash.AddInt(row.altitude);
        hash.AddPosition(row.realPosition);
        hash.AddReal(row.radius);
        hash.AddInts({row.type, row.takeOff, row.start, row.es, row.goal});
        hash.AddReal(row.slope);
    }
    turnpoints.Close();

    // The event's airspace, which flags infringements: its shapes and heights, not its names.
    // Each value is taken as a number, as the shapes are read.
    auto airspace = database.Query(
        "select a.aspType, a.aspLower, a.aspUpper, s.assIndex, s.assType, s.assRadius, s.assLat, s.assLon, "
        "s.assLat1, s.assLon1, s.assLat2, s.assLon2, s.assAngle1, s.assAngle2, s.assClockwise from tblAirspace a "
        "left join tblAirspaceSeg s on s.aspPk=a.aspPk where a.evtPk=? order by a.aspPk, s.assIndex, s.assPk",
        {m_evtPk});
    std::array<DBValueRef, 15> values;
    while (airspace->Next()) {
        airspace->GetRefs(0, values);
        hash.AddText("airspace");
        for (const DBValueRef& value : values)
            hash.AddReal(value.AsDouble());
    }
    return hash.HexDigest();
}

CDBTask::Verified CDBTask::CheckVerified() const
{
    if (!HasTaskDistance())
        return Verified::NoDistance;
    Database& database = *GetDatabase();
    // A finished event's results are frozen as they stand: no verification changes them.
    if (database.QueryValue("select 1 from tblEvent where evtPk=? and evtFinished<>0", {m_evtPk}))
        return Verified::Yes;
    // Each flown result was taken under the definition of its own stamp, else under the task's
    // (its last Reverify or import: results no verification reached carry none), else, neither
    // stamped, under the task as it stands. An average result's points are not its flight's.
    const std::string stamp = DefinitionStamp();
    const auto stale = database.QueryValue(
        "select count(*) from tblResult r join tblTask t on t.tasPk=r.tasPk where r.tasPk=? and r.resRealType>? and "
        "(r.resFlags & ?)=0 and coalesce(nullif(r.resVerified,''), nullif(t.tasVerified,''), ?)<>?",
        {m_tasPk, static_cast<int>(kMIN), ResultFlag::kAverage, stamp, stamp});
    return stale && stale->AsInt() > 0 ? Verified::Changed : Verified::Yes;
}

std::vector<std::string> CDBTask::ChangedTasks(Database& database, int eventKey)
{
    std::vector<std::string> titles;
    CDBTask task(&database);
    task.SetSort("tasDate, tasPk");
    for (task.OpenForEvent(eventKey); !task.IsEOF(); task.MoveNext())
        if (task.CheckVerified() == Verified::Changed)
            titles.push_back(TitleOf(task.m_tasName));
    task.Close();
    return titles;
}

std::string CDBTask::ChangedResultsRefusal(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return {};
    std::string named;
    for (const std::string& title : titles)
        named += (named.empty() ? "" : ", ") + title;
    return text::Format("The results of %s were verified against an earlier form of the task: its turnpoints or "
                        "settings have changed since.\r\n\r\nReverify the tracks (Reverify Tracks), then try "
                        "again. Nothing was written.",
                        named);
}

void CDBTask::StampVerifiedResults() const
{
    GetDatabase()->Execute("update tblResult set resVerified=? where tasPk=? and resRealType>?",
                           {DefinitionStamp(), m_tasPk, static_cast<int>(kMIN)});
}

void CDBTask::StampResultsTaken(const std::string& stamp) const
{
    GetDatabase()->Execute("update tblTask set tasVerified=? where tasPk=?", {stamp, m_tasPk});
}

void CDBTask::StoreDistances(const Task& task)
{
    Database& database = *GetDatabase();
    const bool frozen = m_defaults.eventFinished;
    struct Row {
        int key;
        bool hasRoute;
    };
    std::vector<Row> rows;
    {
        auto query = database.Query("select ttpPk, ttpRouteLat, ttpRouteLon from tblTaskTurnpoint where tasPk=? "
                                    "order by ttpOrder",
                                    {m_tasPk});
        while (query->Next())
            rows.push_back(
                {static_cast<int>(query->Get(0).AsInt()), query->Get(1).AsInt() != 0 || query->Get(2).AsInt() != 0});
    }

    Transaction transaction(database);
    if (!frozen) {
        m_tasDistance = Rounded(task.GetGoalDistance(true));
        m_tasSSDistance = Rounded(task.GetESDistance(true));
        m_tasESDistance = Rounded(task.GetDistanceToES(true));
        database.Execute("update tblTask set tasDistance=?, tasSSDistance=?, tasESDistance=? where tasPk=?",
                         {m_tasDistance, m_tasSSDistance, m_tasESDistance, m_tasPk});
    }
    const GridScope scope(task.grid());
    const CtrlPoint* point = task.GetFirst();
    for (std::size_t i = 0; i < rows.size() && point != nullptr; ++i, point = point->GetNext()) {
        if (frozen && rows[i].hasRoute)
            continue;
        const Semicircles route = TouchAt(*point, RteGoal);
        const Semicircles race = TouchAt(*point, RteES);
        database.Execute("update tblTaskTurnpoint set ttpRouteLat=?, ttpRouteLon=?, ttpRouteDist=?, ttpRaceLat=?, "
                         "ttpRaceLon=?, ttpRaceDist=? where ttpPk=?",
                         {route.lat, route.lon, m_tasDistance - Rounded(point->m_OptRemain[RteGoal]), race.lat,
                          race.lon, m_tasSSDistance - Rounded(point->m_OptRemain[RteES]), rows[i].key});
    }
    transaction.Commit();
}

std::shared_ptr<const AirspList> CDBTask::LoadAirspace(const std::shared_ptr<const LocalGrid>& grid) const
{
    // The shapes are built in the grid the task's fixes are validated in.
    const TaskGridScope scope(grid);
    auto airspace = std::make_shared<AirspList>();
    CDBAirspace(GetDatabase()).LoadEvent(*airspace, m_evtPk);
    return airspace;
}

void CDBTask::PrepareVerify(Task* task, Flight* flight, bool setDistances)
{
    Database* database = GetDatabase();
    CDBEvent event(database);
    event.OpenOne(m_evtPk);
    const bool haveEvent = !event.IsEOF();

    const VerifyParams params = ReadVerifyParams(*database, m_gapPk, haveEvent ? event.m_gapPk : 0);
    const double earlyLeadOut = params.earlyLeadOut, stopGlide = params.stopGlide;
    const int quirks = params.quirks;
    m_defaults = VerifyDefaults{};
    m_defaults.minimumDistance = params.minimumDistance;
    m_defaults.esOnly = params.esOnly;
    const COleDateTimeSpan offset = haveEvent ? event.GetLocalTimeSpan() : COleDateTimeSpan();
    if (haveEvent) {
        m_defaults.defaultZone = event.m_evtDefZone;
        m_defaults.defaultType = event.m_evtDefType;
        m_defaults.defaultRadius = event.m_evtDefRadius;
        m_defaults.eventParams = event.m_gapPk;
        m_defaults.eventAttribute = event.m_avaPk;
        m_defaults.eventFinished = event.m_evtFinished;
    }

    if (task != nullptr) {
        task->m_LocalOffset = offset;
        // The event's airspace replaces what an earlier preparation gave, never doubles it.
        task->m_Airspace =
            m_jobAirspace != nullptr ? m_jobAirspace->Get(*this, task->grid()) : LoadAirspace(task->grid());
        task->m_EdgeQuirk = (quirks & kFixedLeadOutQuirk) != 0;
    }

    if (flight != nullptr) {
        flight->m_LocalOffset = offset;
        if (haveEvent) {
            flight->m_BestPositionMode = event.m_evtBestPos;
            flight->m_Variant = event.m_evtPerimDist ? 1 : 0;
            flight->m_UseDeclaredLanding = event.m_evtLandDecl;
            flight->m_AltSelector = static_cast<AltitudeSource>(event.m_evtAltType);
        }
        flight->m_LeadExponent = earlyLeadOut / 100.0 + 1.0;
        flight->m_StopGlide = stopGlide;
        if (setDistances && task != nullptr) {
            const bool optimised = flight->m_Variant != 0;
            flight->m_BestESRemain = task->GetESDistance(optimised);
            flight->m_BestGoalRemain = task->GetGoalDistance(optimised);
        }
        // Every result's speed-section distance, however many pilots flew.
        std::vector<int> others;
        auto results = database->Query(
            "select resDistSS from tblResult where tasPk=? and resDistSS>0.0 order by resDistSS", {m_tasPk});
        while (results->Next())
            others.push_back(static_cast<int>(results->Get(0).AsInt()));
        flight->SetLeadOutSteps(std::move(others));
    }
    event.Close();
}
