// The verification task of a task row and the settings of one validation.
#include <cmath>
#include <vector>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "geodesy/TMGridRef.h"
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
    if (task != nullptr && store && m_tasTaskType < Task::kOpen)
        StoreDistances(*task);
    return task;
}

bool CDBTask::HasTaskDistance() const
{
    return (m_tasTaskType != Task::kRace && m_tasTaskType != Task::kElapsed) || m_tasDistance > 0;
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

    double earlyLeadOut = 0.0, stopGlide = 0.0;
    int quirks = 0;
    m_defaults = VerifyDefaults{};
    // The task's parameter set, else the event's.
    for (const int params : {m_gapPk, haveEvent ? event.m_gapPk : 0}) {
        auto row = database->Query(
            "select gapMinDist, gapESOnly, gapEarlyLO, gapStopGlide, gapQuirks from tblParams where gapPk=?", {params});
        if (row->Next()) {
            m_defaults.minimumDistance = static_cast<int>(row->Get(0).AsInt());
            m_defaults.esOnly = row->Get(1).AsDouble() < 99.5;
            earlyLeadOut = row->Get(2).AsDouble();
            stopGlide = row->Get(3).AsDouble();
            quirks = static_cast<int>(row->Get(4).AsInt());
            break;
        }
    }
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
