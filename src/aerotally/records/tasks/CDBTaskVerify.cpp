// The verification task of a task row, the settings of one validation and the stamp of all
// that a verification reads.
#include <openssl/evp.h>

#include <boost/hana/accessors.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>
#include <boost/hana/string.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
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

template <typename Value> constexpr bool kIsOptional = false;
template <typename Value> constexpr bool kIsOptional<std::optional<Value>> = true;
// False for every type, but only once a type is given: StampHash::Add's assertion then fails only
// where it is used with a type it has no form for.
template <typename Value> constexpr bool kUnstamped = false;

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
    // A value as verification takes it: a real as a real, a number or flag as an integer, a text,
    // a time or a place; an optional one by whether it is set, then its value when it is.
    template <typename Value> void Add(const Value& value)
    {
        if constexpr (std::is_floating_point_v<Value>)
            AddReal(value);
        else if constexpr (std::is_integral_v<Value> || std::is_enum_v<Value>)
            AddInt(static_cast<long long>(value));
        else if constexpr (std::is_same_v<Value, std::string>)
            AddText(value);
        else if constexpr (std::is_same_v<Value, COleDateTime>)
            AddTime(value);
        else if constexpr (std::is_same_v<Value, LatLong>)
            AddPosition(value);
        else if constexpr (kIsOptional<Value>) {
            AddInt(value.has_value());
            if (value)
                Add(*value);
        } else
            static_assert(kUnstamped<Value>, "a value the stamp has no form for");
    }
    // Each member of a Boost.Hana struct in order, but those named in skipped.
    template <typename Struct> void AddMembers(const Struct& values, std::span<const std::string_view> skipped = {})
    {
        boost::hana::for_each(boost::hana::accessors<Struct>(), [&](const auto& accessor) {
            const std::string_view name = boost::hana::to<const char*>(boost::hana::first(accessor));
            if (std::ranges::find(skipped, name) == skipped.end())
                Add(boost::hana::second(accessor)(values));
        });
    }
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

// A turnpoint row's members that only label its point, which a copy or a rename of the task
// changes and verification does not read: the record's key (points are compared by key only to
// tell the two points of one row, which the roles decide) and the waypoint's names.
constexpr std::array<std::string_view, 3> kRowLabels = {"key", "name", "description"};

void AddTaskTo(StampHash& hash, const VerifyTaskFields& task)
{
    hash.AddText("task");
    hash.AddMembers(task);
}

// The turnpoint rows as verification is handed them, and the event's airspace.
void AddCourseTo(StampHash& hash, const std::vector<TaskRow>& rows, Database& database, int eventKey)
{
    for (const TaskRow& row : rows) {
        hash.AddText("turnpoint");
        hash.AddMembers(row, kRowLabels);
    }

    // The event's airspace, which flags infringements: its shapes and heights, not its names.
    // Each value is taken as a number, as the shapes are read.
    auto airspace = database.Query(
        "select a.aspType, a.aspLower, a.aspUpper, s.assIndex, s.assType, s.assRadius, s.assLat, s.assLon, "
        "s.assLat1, s.assLon1, s.assLat2, s.assLon2, s.assAngle1, s.assAngle2, s.assClockwise from tblAirspace a "
        "left join tblAirspaceSeg s on s.aspPk=a.aspPk where a.evtPk=? order by a.aspPk, s.assIndex, s.assPk",
        {eventKey});
    std::array<DBValueRef, 15> values;
    while (airspace->Next()) {
        airspace->GetRefs(0, values);
        hash.AddText("airspace");
        for (const DBValueRef& value : values)
            hash.AddReal(value.AsDouble());
    }
}

}  // namespace

std::unique_ptr<Task> CDBTask::MakeVerifyTask(bool store)
{
    const VerifyTaskFields fields = ReadVerifyTask();
    if (fields.taskType == Task::kHeaded)
        return nullptr;
    const VerifySettings settings = ReadVerifySettings(&m_defaults);
    const COleDateTimeSpan offset = LocalOffsetOf(settings);

    auto task = std::make_unique<Task>();
    task->m_Date = fields.date;
    task->m_Type = static_cast<Task::Type>(fields.taskType);
    task->m_WindowOpen = fields.windowOpen - offset;
    task->m_WindowClose = fields.windowClose - offset;
    task->m_StartOpen = fields.startOpen - offset;
    task->m_StartLast = fields.lastStart - offset;
    task->m_StartClose = fields.startClose - offset;
    task->m_ESClose = fields.esClose - offset;
    task->m_TaskClose = fields.landBy - offset;
    task->m_Stopped = fields.stopped.has_value();
    if (fields.stopped)
        task->m_StoppedTime = *fields.stopped - offset;
    task->m_NewStopRule = settings.newStopRule;
    task->m_StartClock = fields.startClock;
    task->m_Ceiling = fields.ceiling;
    task->m_LocalOffset = offset;
    task->m_PerimeterDistances = settings.perimeterDistances;
    task->m_LiveGlide = settings.liveGlide;
    task->m_LiveSpeed = settings.liveSpeed;
    task->m_LiveMaxGap = settings.liveMaxGap;

    // The task's own grid: tasks of other events prepared meanwhile on other threads keep theirs.
    task->SetGrid(SetLocalGrid());
    const Errors accuracy(settings.absoluteAccuracy, settings.relativeAccuracy, settings.correlation,
                          settings.degradation, settings.waypointDecimals);
    task = TaskBuilder::Build(std::move(task), ReadVerifyRows(settings.waypointDecimals), accuracy, false);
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

VerifySettings CDBTask::ReadVerifySettings(VerifyDefaults* defaults) const
{
    Database& database = *GetDatabase();
    VerifySettings settings{};
    CDBComp comp(&database);
    comp.Open();
    if (!comp.IsEOF()) {
        settings.absoluteAccuracy = comp.m_comAbsAcc;
        settings.relativeAccuracy = comp.m_comRelAcc;
        settings.correlation = comp.m_comCorrel;
        settings.degradation = comp.m_comDegrad;
        settings.waypointDecimals = comp.m_comWptAcc;
        settings.newStopRule = comp.m_comFormula > 10;
        settings.earthModel = static_cast<int>(comp.GetEarthModel());
    }
    comp.Close();

    VerifyDefaults read;
    CDBEvent event(&database);
    event.OpenOne(m_evtPk);
    if (!event.IsEOF()) {
        settings.localMinutes = event.m_evtLocTime;
        settings.perimeterDistances = event.m_evtPerimDist;
        settings.bestPosition = event.m_evtBestPos;
        settings.declaredLanding = event.m_evtLandDecl;
        settings.altitudeSource = event.m_evtAltType;
        settings.defaultZone = event.m_evtDefZone;
        settings.maxJumpKm = event.m_evtFltAbsDist;
        settings.maxSpeedKmh = event.m_evtFltHSpeed;
        settings.maxClimb = event.m_evtFltVSpeed;
        settings.liveGlide = event.m_evtLiveGlide;
        settings.liveSpeed = event.m_evtLiveSpeed;
        settings.liveMaxGap = event.m_evtLiveMaxGap;
        read.defaultZone = event.m_evtDefZone;
        read.defaultType = event.m_evtDefType;
        read.defaultRadius = event.m_evtDefRadius;
        read.eventParams = event.m_gapPk;
        read.eventAttribute = event.m_avaPk;
        read.eventFinished = event.m_evtFinished;
    }
    event.Close();

    const VerifyParams params = ReadVerifyParams(database, m_gapPk, read.eventParams);
    settings.minimumDistance = params.minimumDistance;
    settings.fixedLeadOut = (params.quirks & kFixedLeadOutQuirk) != 0;
    settings.earlyLeadOut = params.earlyLeadOut;
    settings.stopGlide = params.stopGlide;
    read.minimumDistance = params.minimumDistance;
    read.esOnly = params.esOnly;
    if (defaults != nullptr)
        *defaults = read;
    return settings;
}

VerifyTaskFields CDBTask::ReadVerifyTask() const
{
    VerifyTaskFields fields{};
    fields.taskType = m_tasTaskType;
    fields.date = GetDateTime();
    fields.windowOpen = GetWindowOpenTime(true);
    fields.windowClose = GetWindowCloseTime(true);
    fields.startOpen = GetStartOpenTime(true);
    fields.lastStart = GetLastStartTime(true);
    fields.startClose = GetStartCloseTime(true);
    fields.esClose = GetESCloseTime(true);
    fields.landBy = GetLandByTime(true);
    if ((m_tasTimes & kStopped) != 0)
        fields.stopped = GetStoppedTime(true);
    fields.startClock = m_tasSSClock;
    fields.ceiling = m_tasCeiling;
    return fields;
}

std::vector<TaskRow> CDBTask::ReadVerifyRows(int waypointDecimals) const
{
    std::vector<TaskRow> rows;
    CDBTaskWp turnpoints(GetDatabase());
    for (turnpoints.OpenForTask(m_tasPk); !turnpoints.IsEOF(); turnpoints.MoveNext())
        rows.push_back(turnpoints.MakeTaskRow(waypointDecimals));
    turnpoints.Close();
    return rows;
}

COleDateTimeSpan CDBTask::LocalOffsetOf(const VerifySettings& settings)
{
    return COleDateTimeSpan(settings.localMinutes / 1440.0);
}

std::string CDBTask::DefinitionStamp() const
{
    StampHash hash;
    const VerifySettings settings = ReadVerifySettings(nullptr);
    hash.AddText("settings");
    hash.AddMembers(settings);
    AddTaskTo(hash, ReadVerifyTask());
    AddCourseTo(hash, ReadVerifyRows(settings.waypointDecimals), *GetDatabase(), m_evtPk);
    return hash.HexDigest();
}

std::string CDBTask::EarlierDefinitionStamp() const
{
    Database& database = *GetDatabase();
    StampHash hash;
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

    AddTaskTo(hash, ReadVerifyTask());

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

    AddCourseTo(hash, ReadVerifyRows(waypointDecimals), database, m_evtPk);
    return hash.HexDigest();
}

void CDBTask::RestampEarlierForm(Database& database)
{
    std::vector<int> keys;
    for (auto rows = database.Query("select tasPk from tblTask order by tasPk"); rows->Next();)
        keys.push_back(static_cast<int>(rows->Get(0).AsInt()));
    Transaction transaction(database);
    CDBTask task(&database);
    for (const int key : keys) {
        task.OpenOne(key);
        if (task.IsEOF())
            continue;
        const std::string stamp = task.DefinitionStamp();
        // Only a task with a stamp of another form is worth the earlier computation.
        if (database.QueryValue("select 1 from tblResult where tasPk=? and resVerified<>? union all "
                                "select 1 from tblTask where tasPk=? and tasVerified<>? limit 1",
                                {key, stamp, key, stamp})) {
            const std::string earlier = task.EarlierDefinitionStamp();
            database.Execute("update tblResult set resVerified=? where tasPk=? and resVerified=?",
                             {stamp, key, earlier});
            database.Execute("update tblTask set tasVerified=? where tasPk=? and tasVerified=?", {stamp, key, earlier});
        }
        task.Close();
    }
    transaction.Commit();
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
    const VerifySettings settings = ReadVerifySettings(&m_defaults);
    const COleDateTimeSpan offset = LocalOffsetOf(settings);

    if (task != nullptr) {
        task->m_LocalOffset = offset;
        // The event's airspace replaces what an earlier preparation gave, never doubles it.
        task->m_Airspace =
            m_jobAirspace != nullptr ? m_jobAirspace->Get(*this, task->grid()) : LoadAirspace(task->grid());
        task->m_EdgeQuirk = settings.fixedLeadOut;
    }

    if (flight != nullptr) {
        flight->m_LocalOffset = offset;
        flight->m_BestPositionMode = settings.bestPosition;
        flight->m_Variant = settings.perimeterDistances ? 1 : 0;
        flight->m_UseDeclaredLanding = settings.declaredLanding;
        flight->m_AltSelector = static_cast<AltitudeSource>(settings.altitudeSource);
        flight->m_LeadExponent = settings.earlyLeadOut / 100.0 + 1.0;
        flight->m_StopGlide = settings.stopGlide;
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
}
