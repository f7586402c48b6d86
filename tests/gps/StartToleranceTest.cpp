// Real tracks validated with the zones' tolerance and without it: the tolerance is a margin
// given to the pilot, so that no pilot fares worse with it. The tracks are the Dalmatian open's,
// against its own tasks, and the IGC corpus's, against tasks laid around a moment where each
// pilot circles: a big start cylinder whose edge, and whose gate, meet him there.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file/Log.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "support/IgcCorpus.h"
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

// What the scores are made of.
struct Standing {
    bool started = false, es = false, goal = false;
    double distance = 0.0, stopDistance = 0.0;
    std::string text;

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
    return {flight.m_Started,  flight.m_ReachedES,    flight.m_ReachedGoal,
            flight.m_Distance, flight.m_StopDistance, flight.m_ResultText};
}

// Validates the flight against each plan without a tolerance and with each one, counting per
// tolerance the plans under which the pilot fares worse with it.
class WorseOff {
public:
    void Compare(const std::string& track, Flight& flight, const std::vector<TaskPlan>& plans)
    {
        for (const TaskPlan& plan : plans) {
            const Standing without = Flown(plan, 0, flight);
            for (const int degradation : kDegradations) {
                const Standing with = Flown(plan, degradation, flight);
                if (!with.WorseThan(without))
                    continue;
                ++m_count[degradation];
                m_cases += text::Format("\n%s, %s, %0.1f %%:\n  without: %s\n  with:    %s", track, plan.what,
                                        degradation / 1000.0, without.text, with.text);
            }
        }
    }
    // One line per tolerance, then the cases.
    void ExpectNone() const
    {
        std::string counts;
        for (const int degradation : kDegradations)
            counts += text::Format(" %0.1f %%: %d;", degradation / 1000.0,
                                   m_count.contains(degradation) ? m_count.at(degradation) : 0);
        EXPECT_TRUE(m_count.empty()) << "worse off with the tolerance:" << counts << m_cases;
    }

private:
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
    return plans;
}

class ToleranceOnRealTracks : public ::testing::Test {
protected:
    TempDir logs;
    programlog::FolderScope log{logs.Path()};
};
// Two suites, run side by side.
using DalmatianTolerance = ToleranceOnRealTracks;
using CorpusTolerance = ToleranceOnRealTracks;

TEST_F(DalmatianTolerance, NoPilotFaresWorseWithItInTheOpensTasksOrCirclingAtAGate)
{
    FS_DATA_OR_SKIP(fs);
    WorseOff worse;
    for (const FsTask& task : ReadFsTasks(fs / "dalmatian-2019")) {
        ASSERT_EQ(task.tracks.size(), 8u) << task.plan.what;
        for (const std::filesystem::path& track : task.tracks) {
            const std::unique_ptr<Flight> flight = LoadTrack(track);
            ASSERT_NE(flight, nullptr) << track;
            std::vector<TaskPlan> plans = CirclingPlans(*flight);
            plans.push_back(task.plan);
            worse.Compare(task.plan.what + ", " + track.filename().string(), *flight, plans);
        }
    }
    worse.ExpectNone();
}

TEST_F(CorpusTolerance, NoPilotCirclingAtAGateFaresWorseWithIt)
{
    IGC_CORPUS_OR_SKIP(corpus);
    WorseOff worse;
    for (const std::filesystem::path& track : IgcCorpusFiles(corpus)) {
        const std::unique_ptr<Flight> flight = LoadTrack(track);
        ASSERT_NE(flight, nullptr) << track;
        if (FixesOf(*flight).size() < 100)
            continue;
        worse.Compare(track.filename().string(), *flight, CirclingPlans(*flight));
    }
    worse.ExpectNone();
}

}  // namespace
