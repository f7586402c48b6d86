// Tracks validated with the zones' tolerance and without it: the tolerance is a margin given to
// the pilot, so that no pilot fares worse with it, and it credits a start only where the track
// passes within it of the start's edge as the task sets it, never at a gate after that moment.
// The tracks are the Dalmatian open's, against its own tasks, and the IGC corpus's, against tasks
// laid around a moment where each pilot circles: a big start cylinder or a start line whose edge,
// and whose gate, meet him there; and synthetic flights with decimal seconds past each kind of
// start.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file/Log.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "support/IgcCorpus.h"
#include "support/TaskRows.h"
#include "support/TempDir.h"
#include "verify/TaskBuilder.h"

namespace {

// The tolerances tried, per 100 km of radius: 0.1 %, 0.5 % (a new competition's), 1 % and 2 %.
constexpr int kDegradations[] = {100, 500, 1000, 2000};

// A task short of its tolerance.
struct TaskPlan {
    std::string what;
    Task::Type type = Task::kRace;
    std::vector<TaskRow> rows;
    COleDateTime startOpen, startLast, startClose, close;
    std::string clock;
    std::optional<COleDateTime> stopped;

    std::unique_ptr<Task> Build(int degradation) const
    {
        auto task = std::make_unique<Task>();
        task->m_Type = type;
        task->m_Date = COleDateTime(startOpen.GetYear(), startOpen.GetMonth(), startOpen.GetDay(), 0, 0, 0);
        task->m_WindowOpen = task->m_Date;
        task->m_WindowClose = task->m_ESClose = task->m_TaskClose = close;
        task->m_StartOpen = startOpen;
        task->m_StartLast = startLast;
        task->m_StartClose = startClose;
        task->m_StartClock = clock;
        if (stopped) {
            task->m_Stopped = true;
            task->m_StoppedTime = *stopped;
        }
        return TaskBuilder::Build(std::move(task), rows, Errors(0, 0, 0, degradation, 10), false);
    }
};

// The track around the time: the fixes from the last one at or before it to the first one at or
// after it, with every fix that shares their times (tracks may hold several fixes a second).
std::vector<MetricGrid> TrackAround(const Flight& flight, const COleDateTime& time)
{
    std::vector<const TrackPoint*> fixes;
    for (const TrackPoint* f = flight.FirstTrackFix(); f != nullptr; f = f->GetNext())
        if (!f->IsIgnored())
            fixes.push_back(f);
    const auto after =
        std::find_if(fixes.begin(), fixes.end(), [&](const TrackPoint* f) { return f->GetTime() >= time; });
    if (after == fixes.end() || (after == fixes.begin() && (*after)->GetTime() > time))
        return {};
    const COleDateTime to = (*after)->GetTime();
    const COleDateTime from = to == time ? to : (*std::prev(after))->GetTime();
    std::vector<MetricGrid> around;
    for (const TrackPoint* f : fixes)
        if (f->GetTime() >= from && f->GetTime() <= to)
            around.emplace_back(f->GetGridRef());
    if (around.size() == 1)
        around.push_back(around.front());
    return around;
}

double PointToSegment(const MetricGrid& p, const MetricGrid& a, const MetricGrid& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double share = length2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - share * dx, p.y - a.y - share * dy);
}

// How near the leg a -> b passes the start's edge as the task sets it: a cylinder's circle, or
// the line across the way to the next point.
double LegFromNominalEdge(const CtrlPoint& start, const MetricGrid& a, const MetricGrid& b)
{
    const MetricGrid centre = start.GetCentre();
    const double r = start.m_Radius;
    if (start.GetZoneKind() != ZoneKind::kLine) {
        const double nearest = PointToSegment(centre, a, b);
        const double farthest =
            std::max(std::hypot(a.x - centre.x, a.y - centre.y), std::hypot(b.x - centre.x, b.y - centre.y));
        return nearest <= r && r <= farthest ? 0.0 : std::min(std::fabs(nearest - r), std::fabs(farthest - r));
    }
    const MetricGrid next = start.GetNext()->GetCentre();
    const double way = std::hypot(next.x - centre.x, next.y - centre.y);
    const double acrossX = -(next.y - centre.y) / way * r, acrossY = (next.x - centre.x) / way * r;
    const MetricGrid p(centre.x - acrossX, centre.y - acrossY), q(centre.x + acrossX, centre.y + acrossY);
    const auto side = [](const MetricGrid& o, const MetricGrid& e, const MetricGrid& x) {
        return (e.x - o.x) * (x.y - o.y) - (e.y - o.y) * (x.x - o.x);
    };
    if (side(a, b, p) * side(a, b, q) <= 0.0 && side(p, q, a) * side(p, q, b) <= 0.0)
        return 0.0;
    return std::min(
        {PointToSegment(a, p, q), PointToSegment(b, p, q), PointToSegment(p, a, b), PointToSegment(q, a, b)});
}

// What a start credits that the pilot did not fly: a start where the track around its moment
// passes farther from the start's edge than its tolerance, or a gate after that moment.
// Empty when none.
std::string UnearnedStart(const Task& task, const Flight& flight)
{
    constexpr double kMargin = 0.5;  // metres: rounding of the places compared
    const CtrlPoint* start = task.GetStartPoint();
    if (!flight.m_Started || start == nullptr || start->IsLaunch())
        return {};
    const COleDateTime moment = start->m_Check.m_LaterTime;
    const std::vector<MetricGrid> around = TrackAround(flight, moment);
    if (around.size() < 2)
        return "started outside the track at " + moment.Format("%H:%M:%S");
    double off = HUGE_VAL;
    for (std::size_t i = 1; i < around.size(); ++i)
        off = std::min(off, LegFromNominalEdge(*start, around[i - 1], around[i]));
    std::string fault;
    if (off > start->m_Tolerance + kMargin)
        fault += text::Format("started at %s %0.1f m from the start's edge, tolerance %0.1f m; ",
                              moment.Format("%H:%M:%S"), off, start->m_Tolerance);
    if (task.m_Type == Task::kRace && moment < task.GetSSTime())
        fault += text::Format("gate %s after the start at %s; ", task.GetSSTime().Format("%H:%M:%S"),
                              moment.Format("%H:%M:%S"));
    return fault;
}

// What the scores are made of.
struct Standing {
    bool started = false, es = false, goal = false;
    double distance = 0.0, stopDistance = 0.0;
    std::string text;
    std::string unearned;  // UnearnedStart

    // Worse than the other beyond a metre of distance, or short of a start, ES or goal it has.
    bool WorseThan(const Standing& o) const
    {
        return (o.started && !started) || (o.es && !es) || (o.goal && !goal) || distance < o.distance - 1.0 ||
               stopDistance < o.stopDistance - 1.0;
    }
};

Standing Flown(const TaskPlan& plan, int degradation, Flight& flight)
{
    const std::unique_ptr<Task> task = plan.Build(degradation);
    if (task == nullptr) {
        ADD_FAILURE() << plan.what << ": no task";
        return {};
    }
    const GridScope scope(task->grid());
    task->Validate(flight);
    return {flight.m_Started,      flight.m_ReachedES,  flight.m_ReachedGoal,        flight.m_Distance,
            flight.m_StopDistance, flight.m_ResultText, UnearnedStart(*task, flight)};
}

// Validates the flight against each plan without a tolerance and with each one, counting per
// tolerance the plans under which the pilot fares worse with it, or is credited a start he did
// not fly.
class WorseOff {
public:
    void Compare(const std::string& track, Flight& flight, const std::vector<TaskPlan>& plans)
    {
        for (const TaskPlan& plan : plans) {
            const Standing without = Flown(plan, 0, flight);
            Note(track, plan, 0, without.unearned.empty(), without, without);
            for (const int degradation : kDegradations) {
                const Standing with = Flown(plan, degradation, flight);
                Note(track, plan, degradation, !with.WorseThan(without) && with.unearned.empty(), without, with);
            }
        }
    }
    // Another's counts and cases, after this one's.
    void Add(const WorseOff& other)
    {
        for (const auto& [degradation, count] : other.m_count)
            m_count[degradation] += count;
        m_cases += other.m_cases;
    }
    // One line per tolerance, then the cases.
    void ExpectNone() const
    {
        std::string counts;
        for (const int degradation : kDegradations)
            counts += text::Format(" %0.1f %%: %d;", degradation / 1000.0,
                                   m_count.contains(degradation) ? m_count.at(degradation) : 0);
        EXPECT_TRUE(m_count.empty()) << "worse off with the tolerance, or started unflown:" << counts << m_cases;
    }

private:
    void Note(const std::string& track, const TaskPlan& plan, int degradation, bool fair, const Standing& without,
              const Standing& with)
    {
        if (fair)
            return;
        ++m_count[degradation];
        m_cases += text::Format("\n%s, %s, %0.1f %%: %s\n  without: %s\n  with:    %s", track, plan.what,
                                degradation / 1000.0, with.unearned, without.text, with.text);
    }

    std::map<int, int> m_count;
    std::string m_cases;
};

std::unique_ptr<Flight> LoadTrack(const std::filesystem::path& file)
{
    IGCFile igc(file.string());
    EXPECT_TRUE(igc.Load()) << file;
    return igc.TakeFlight();
}

TaskRow PlanRow(const char* name, const LatLong& at, double radius, int type = 1)
{
    TaskRow r;
    r.name = name;
    r.position = at;
    r.radius = radius;
    r.type = type;
    return r;
}

// Keys in task order, as the task records number them.
void NumberRows(std::vector<TaskRow>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].key = static_cast<int>(i) + 1;
}

// --- The Dalmatian open's tasks, as FS set them ------------------------------------------------

COleDateTime FsUtc(const char* isoLocal, int utcOffsetHours)
{
    // "2019-07-11T14:30:00+02:00"
    const std::string t(isoLocal);
    const COleDateTime local(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)), std::stoi(t.substr(8, 2)),
                             std::stoi(t.substr(11, 2)), std::stoi(t.substr(14, 2)), std::stoi(t.substr(17, 2)));
    return local - COleDateTimeSpan(0, utcOffsetHours, 0, 0);
}

// A race from the start (an exit cylinder round the take-off) through the turnpoints to the
// last one, ES and goal; its tracks.
struct FsTask {
    TaskPlan plan;
    std::vector<std::filesystem::path> tracks;
};

std::vector<FsTask> ReadFsTasks(const std::filesystem::path& competition)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile((competition / "dalmatian-2019.fsdb").string().c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* fs = doc.FirstChildElement("Fs")->FirstChildElement("FsCompetition");
    const int offset = fs->IntAttribute("utc_offset");
    std::vector<FsTask> tasks;
    for (const tinyxml2::XMLElement* t = fs->FirstChildElement("FsTasks")->FirstChildElement("FsTask"); t != nullptr;
         t = t->NextSiblingElement("FsTask")) {
        FsTask task;
        TaskPlan& plan = task.plan;
        plan.what = t->Attribute("name");
        std::vector<const tinyxml2::XMLElement*> points;
        const tinyxml2::XMLElement* definition = t->FirstChildElement("FsTaskDefinition");
        for (const auto* p = definition->FirstChildElement("FsTurnpoint"); p != nullptr;
             p = p->NextSiblingElement("FsTurnpoint"))
            points.push_back(p);
        const auto at = [](const tinyxml2::XMLElement* p) {
            return LatLong::FromDegrees(p->DoubleAttribute("lon"), p->DoubleAttribute("lat"));
        };
        plan.rows.push_back(PlanRow("LAU", at(points.front()), 400));
        plan.rows.back().takeOff = true;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::string id = points[i]->Attribute("id");
            plan.rows.push_back(PlanRow(id.substr(0, 6).c_str(), at(points[i]), points[i]->DoubleAttribute("radius")));
        }
        plan.rows[1].start = true;
        plan.rows[1].type = 2;  // the exit start, as the task form stores it
        plan.rows.back().es = plan.rows.back().goal = true;
        NumberRows(plan.rows);
        plan.startOpen = FsUtc(definition->FirstChildElement("FsStartGate")->Attribute("open"), offset);
        plan.startLast = plan.startClose = FsUtc(points.front()->Attribute("close"), offset);
        plan.close = FsUtc(points.back()->Attribute("close"), offset);
        for (const auto& entry : std::filesystem::directory_iterator(competition / t->Attribute("tracklog_folder")))
            task.tracks.push_back(entry.path());
        std::sort(task.tracks.begin(), task.tracks.end());
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// --- Tasks laid around a moment a pilot circles ------------------------------------------------

// The fixes of a track in order (events left out).
std::vector<const TrackPoint*> FixesOf(const Flight& flight)
{
    std::vector<const TrackPoint*> fixes;
    for (const TrackPoint* p = flight.FirstTrackFix(); p != nullptr; p = p->GetNext())
        if (!p->m_Event)
            fixes.push_back(p);
    return fixes;
}

// A fix with its place on the current grid and its time in seconds from the track's start.
struct TrackSample {
    const TrackPoint* fix;
    double seconds, x, y;
};

// The fixes two seconds or more apart.
std::vector<TrackSample> Sampled(const std::vector<const TrackPoint*>& fixes)
{
    std::vector<TrackSample> samples;
    for (const TrackPoint* f : fixes) {
        const double seconds = (f->GetTime() - fixes.front()->GetTime()).GetTotalSeconds();
        if (!samples.empty() && seconds < samples.back().seconds + 2.0)
            continue;
        const TMGridRef g(f->GetPosition());
        samples.push_back({f, seconds, g.x, g.y});
    }
    return samples;
}

// The first fix, in the first two thirds of the track, round which the pilot circles: within
// a minute either side he flies more than 400 m but stays within 250 m of it. Else the fix a
// third of the way.
const TrackPoint& CirclingFix(const std::vector<TrackSample>& samples)
{
    const auto apart = [&](std::size_t i, std::size_t j) {
        return std::hypot(samples[j].x - samples[i].x, samples[j].y - samples[i].y);
    };
    std::size_t from = 0;
    for (std::size_t i = 0; i < samples.size() * 2 / 3; ++i) {
        while (samples[i].seconds - samples[from].seconds > 60.0)
            ++from;
        std::size_t to = i;
        double flown = 0.0, widest = 0.0;
        for (std::size_t j = from + 1; j < samples.size() && samples[j].seconds - samples[i].seconds <= 60.0;
             to = j++) {
            flown += apart(j - 1, j);
            widest = std::max(widest, apart(i, j));
        }
        for (std::size_t j = from; j < i; ++j)
            widest = std::max(widest, apart(i, j));
        if (samples[to].seconds - samples[from].seconds >= 100.0 && flown > 400.0 && widest < 250.0)
            return *samples[i].fix;
    }
    return *samples[samples.size() / 3].fix;
}

// The first fix at or after the time; the last fix when none.
const TrackPoint* FixAtOrAfter(const std::vector<const TrackPoint*>& fixes, const COleDateTime& time)
{
    for (const TrackPoint* f : fixes)
        if (f->GetTime() >= time)
            return f;
    return fixes.back();
}

// Plans whose 20 km start meets the pilot, circling, at its gate: exit and entry starts, one
// gate and several, race, elapsed time and a stopped race; beyond it turnpoints, ES and goal
// a few minutes on along the track, their edges on it (entry and exit cylinders, a goal line).
std::vector<TaskPlan> CirclingPlans(const Flight& flight)
{
    const std::vector<const TrackPoint*> fixes = FixesOf(flight);
    const LatLong launch = fixes.front()->GetPosition();
    const GridScope scope(LocalGrid::ForTask(launch, false));
    const TrackPoint& hover = CirclingFix(Sampled(fixes));
    const COleDateTime gate = hover.GetTime();
    const auto minutes = [&](int m) { return gate + COleDateTimeSpan(0, 0, m, 0); };
    const TMGridRef h(hover.GetPosition());
    const TMGridRef onward(FixAtOrAfter(fixes, minutes(6))->GetPosition());
    // The start's centre lies 20 km behind him on the way he goes on (an exit start) or ahead
    // (an entry start); that way is north when he stays where he circles.
    double ux = onward.x - h.x, uy = onward.y - h.y;
    const double norm = std::hypot(ux, uy);
    ux = norm > 100.0 ? ux / norm : 0.0, uy = norm > 100.0 ? uy / norm : 1.0;
    const auto place = [&](double x, double y) { return LatLong(TMGridRef(x, y)); };
    const auto alongTrack = [&](const char* name, int minute, double radius, int type) {
        const TMGridRef g(FixAtOrAfter(fixes, minutes(minute))->GetPosition());
        return PlanRow(name, place(g.x, g.y + radius), radius, type);
    };
    constexpr double kStart = 20000.0;
    const auto plan = [&](std::string what, bool exitStart, int tpType, int goalType) {
        TaskPlan p;
        p.what = std::move(what);
        const double side = exitStart ? -kStart : kStart;
        p.rows = {PlanRow("LAU", launch, 400),
                  PlanRow("SSS", place(h.x + side * ux, h.y + side * uy), kStart, exitStart ? 2 : 1),
                  alongTrack("TP1", 6, 1000, tpType), alongTrack("ESS", 12, 1000, 1),
                  alongTrack("GOA", 15, 400, goalType)};
        p.rows[0].takeOff = true;
        p.rows[1].start = true;
        p.rows[3].es = true;
        p.rows[4].goal = true;
        NumberRows(p.rows);
        p.startOpen = gate;
        p.startLast = p.startClose = minutes(30);
        p.close = gate + COleDateTimeSpan(0, 8, 0, 0);
        return p;
    };
    std::vector<TaskPlan> plans;
    plans.push_back(plan("race, exit start", true, 1, 1));
    plans.push_back(plan("elapsed time, exit start", true, 1, 1));
    plans.back().type = Task::kElapsed;
    plans.push_back(plan("race, gates every 5 minutes, goal line", true, 1, 6));
    plans.back().startOpen = minutes(-10);
    plans.back().clock = "@0 +5*";
    plans.push_back(plan("race, entry start, exit turnpoint", false, 2, 1));
    plans.push_back(plan("stopped race", true, 1, 1));
    plans.back().stopped = minutes(10);
    // A 10 km start line across his way on, through where he circles or ending there.
    const auto linePlan = [&](std::string what, double endwards) {
        constexpr double kHalf = 5000.0;
        TaskPlan p = plan(std::move(what), true, 1, 1);
        p.rows[1] = PlanRow("SSS", place(h.x - uy * kHalf * endwards, h.y + ux * kHalf * endwards), kHalf, 5);
        p.rows[1].start = true;
        NumberRows(p.rows);
        return p;
    };
    plans.push_back(linePlan("race, gates every 5 minutes, start line", 0.0));
    plans.back().startOpen = minutes(-10);
    plans.back().clock = "@0 +5*";
    plans.push_back(linePlan("elapsed time, start line ending where he circles", 1.0));
    plans.back().type = Task::kElapsed;
    return plans;
}

// --- Synthetic flights past each kind of start -----------------------------------------------

// The starts the task form offers that have a tolerance. Each has its edge 10 km east of the
// take-off, the pilot starting from its west side: an exit cylinder round the take-off, an
// entry cylinder beyond, a 20 km line across the way east.
enum class StartKind { kExit, kEntry, kLine };

TaskPlan SyntheticPlan(StartKind kind, Task::Type type, std::string clock)
{
    static const char* const kKinds[] = {"exit start", "entry start", "start line"};
    TaskPlan plan;
    plan.what = text::Format("%s, %s%s", kKinds[static_cast<int>(kind)], type == Task::kRace ? "race" : "elapsed time",
                             clock.empty() ? "" : ", gates " + clock);
    plan.type = type;
    plan.clock = std::move(clock);
    const int startType = kind == StartKind::kExit ? 2 : kind == StartKind::kEntry ? 1 : 5;
    const double centre = kind == StartKind::kExit ? 0.0 : kind == StartKind::kEntry ? 20000.0 : 10000.0;
    plan.rows = {PlanRow("LAU", TaskRows::Place(0, 0), 400),
                 PlanRow("SSS", TaskRows::Place(centre, 0), 10000, startType),
                 PlanRow("TP1", TaskRows::Place(35000, 0), 1000), PlanRow("ESS", TaskRows::Place(35000, 10000), 1000),
                 PlanRow("GOA", TaskRows::Place(35000, 11000), 400)};
    plan.rows[0].takeOff = true;
    plan.rows[1].start = true;
    plan.rows[3].es = true;
    plan.rows[4].goal = true;
    NumberRows(plan.rows);
    plan.startOpen = TaskRows::At(12, 0);
    plan.startLast = plan.startClose = TaskRows::At(13, 0);
    plan.close = TaskRows::At(18, 0);
    return plan;
}

// Metres east and north of the take-off, seconds after 11:00.
struct Way {
    double east, north, seconds;
};

// A fix every ten seconds at 9.6 s past on the straight legs between the ways, then on at
// 10 m/s through TP1, ES and goal unless the pilot lands.
std::unique_ptr<Flight> FlySynthetic(std::vector<Way> ways, bool onToGoal)
{
    if (onToGoal)
        for (const auto& [east, north] : {std::pair{35000.0, 0.0}, {35000.0, 10000.0}, {35000.0, 11000.0}}) {
            const Way& last = ways.back();
            ways.push_back({east, north, last.seconds + std::hypot(east - last.east, north - last.north) / 10.0});
        }
    auto flight = std::make_unique<Flight>();
    flight->m_AltSelector = AltitudeSource::kGps;
    std::size_t leg = 1;
    for (int k = 0;; ++k) {
        const double t = ways.front().seconds + 9.6 + 10.0 * k;
        while (leg < ways.size() && ways[leg].seconds < t)
            ++leg;
        if (leg == ways.size())
            break;
        const Way& a = ways[leg - 1];
        const Way& b = ways[leg];
        const double f = (t - a.seconds) / (b.seconds - a.seconds);
        flight->Append(std::make_unique<TrackPoint>(
            TaskRows::Place(a.east + f * (b.east - a.east), a.north + f * (b.north - a.north)), 1500, 1500,
            TaskRows::At(11, 0) + COleDateTimeSpan(t / 86400.0)));
    }
    return flight;
}

// Runs job(0) .. job(count - 1) on a few threads: the tracks are validated independently, each
// thread in its own grid, and each validation is single-threaded.
void OnFewThreads(std::size_t count, const std::function<void(std::size_t)>& job)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;)
                job(i);
        });
}

class ToleranceOnRealTracks : public ::testing::Test {
protected:
    TempDir logs;
    programlog::FolderScope log{logs.Path()};
};
// Two suites, run side by side.
using DalmatianTolerance = ToleranceOnRealTracks;
using CorpusTolerance = ToleranceOnRealTracks;
using SyntheticTolerance = ToleranceOnRealTracks;

TEST_F(DalmatianTolerance, NoPilotFaresWorseWithItInTheOpensTasksOrCirclingAtAGate)
{
    FS_DATA_OR_SKIP(fs);
    const std::vector<FsTask> tasks = ReadFsTasks(fs / "dalmatian-2019");
    std::vector<std::pair<const FsTask*, std::filesystem::path>> tracks;
    for (const FsTask& task : tasks) {
        ASSERT_EQ(task.tracks.size(), 8u) << task.plan.what;
        for (const std::filesystem::path& track : task.tracks)
            tracks.emplace_back(&task, track);
    }
    std::vector<WorseOff> perTrack(tracks.size());
    OnFewThreads(tracks.size(), [&](std::size_t i) {
        const auto& [task, track] = tracks[i];
        const std::unique_ptr<Flight> flight = LoadTrack(track);
        if (flight == nullptr) {
            ADD_FAILURE() << track;
            return;
        }
        std::vector<TaskPlan> plans = CirclingPlans(*flight);
        plans.push_back(task->plan);
        perTrack[i].Compare(task->plan.what + ", " + track.filename().string(), *flight, plans);
    });
    WorseOff worse;
    for (const WorseOff& track : perTrack)
        worse.Add(track);
    worse.ExpectNone();
}

TEST_F(SyntheticTolerance, NoPilotFaresWorseWithItOrStartsWhereHeDidNotFly)
{
    // Each flight against each kind of start, race and elapsed time, one gate and several.
    struct Case {
        const char* what;
        std::vector<Way> ways;
        bool onToGoal = true;
    };
    const Case cases[] = {
        {"crosses after the opening", {{0, 0, 1800}, {9000, 0, 3700}}},
        {"waits in the band short of the edge through gates", {{0, 0, 1800}, {9970, 0, 3000}, {9970, 0, 4320}}},
        {"waits in the band past the edge, crossed before the opening",
         {{0, 0, 1800}, {10030, 0, 3000}, {10030, 0, 4320}}},
        {"waits beyond the band, crossed before the opening", {{0, 0, 1800}, {10300, 0, 3000}, {10300, 0, 4320}}},
        {"into the band and back, landed", {{0, 0, 1800}, {9980, 0, 3900}, {0, 0, 4900}}, false},
        {"1 km short of the edge, round the line's north end",
         {{0, 0, 1800}, {9000, 0, 3000}, {9000, 0, 3900}, {9000, 11000, 5000}, {11000, 11000, 5200}}},
        {"along the edge in the band", {{0, 0, 1800}, {9990, -5000, 3000}, {9990, 5000, 4000}}},
        {"past the line's end within its tolerance", {{0, 0, 1800}, {9000, 10020, 3900}, {11000, 10020, 4100}}},
        {"across, back and across again", {{0, 0, 1800}, {11000, 0, 3900}, {9000, 0, 4500}, {11000, 0, 4700}}},
    };
    std::vector<TaskPlan> plans;
    for (const StartKind kind : {StartKind::kExit, StartKind::kEntry, StartKind::kLine}) {
        plans.push_back(SyntheticPlan(kind, Task::kRace, ""));
        plans.push_back(SyntheticPlan(kind, Task::kRace, "@0 +10*"));
        plans.push_back(SyntheticPlan(kind, Task::kElapsed, ""));
    }
    WorseOff worse;
    for (const Case& c : cases) {
        const std::unique_ptr<Flight> flight = FlySynthetic(c.ways, c.onToGoal);
        worse.Compare(c.what, *flight, plans);
    }
    worse.ExpectNone();
}

TEST_F(CorpusTolerance, NoPilotCirclingAtAGateFaresWorseWithIt)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto tracks = IgcCorpusFiles(corpus);
    std::vector<WorseOff> perTrack(tracks.size());
    OnFewThreads(tracks.size(), [&](std::size_t i) {
        const std::unique_ptr<Flight> flight = LoadTrack(tracks[i]);
        if (flight == nullptr) {
            ADD_FAILURE() << tracks[i];
            return;
        }
        if (FixesOf(*flight).size() >= 100)
            perTrack[i].Compare(tracks[i].filename().string(), *flight, CirclingPlans(*flight));
    });
    WorseOff worse;
    for (const WorseOff& track : perTrack)
        worse.Add(track);
    worse.ExpectNone();
}

}  // namespace
