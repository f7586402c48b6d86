// Real IGC tracks validated against a task laid along each track.
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "file/Log.h"
#include "geodesy/Geodesic.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/TempDir.h"
#include "verify/TaskBuilder.h"

namespace {

// Launch at the first fix, an exit start of 2 km around it, turnpoints at a third and two
// thirds of the track, ES and goal at the last fix; the window spans the track's day.
std::unique_ptr<Task> TaskAlong(const Flight& flight)
{
    std::vector<const TrackPoint*> fixes;
    for (const TrackPoint* p = flight.FirstTrackFix(); p != nullptr; p = p->GetNext())
        fixes.push_back(p);
    const auto row = [&](const char* name, double share, double radius) {
        TaskRow r;
        r.name = name;
        r.position = fixes[static_cast<std::size_t>(share * static_cast<double>(fixes.size() - 1))]->GetPosition();
        r.radius = radius;
        return r;
    };
    std::vector<TaskRow> rows{row("LAU", 0, 400),        row("SSS", 0, 2000), row("TP1", 1.0 / 3, 1000),
                              row("TP2", 2.0 / 3, 1000), row("ESS", 1, 1000), row("GOA", 1, 400)};
    rows[0].takeOff = true;
    rows[1].start = true;
    rows[1].type = 2;  // an exit start, as the task form stores it
    rows[4].es = true;
    rows[5].goal = true;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].key = static_cast<int>(i) + 1;

    auto task = std::make_unique<Task>();
    task->m_Type = Task::kRace;
    const COleDateTime day = fixes.front()->GetDate();
    task->m_Date = day;
    task->m_WindowOpen = task->m_StartOpen = day;
    task->m_WindowClose = task->m_StartLast = task->m_StartClose = day + COleDateTimeSpan(0, 23, 0, 0);
    task->m_ESClose = task->m_TaskClose = day + COleDateTimeSpan(1, 23, 0, 0);
    return TaskBuilder::Build(std::move(task), rows, Errors(0, 0, 0, 0, 10), false);
}

// The file's flight on the task's grid (the reader placed the fixes on its own grid).
struct TrackOnTask {
    std::unique_ptr<Task> task;
    Flight track;
};

TrackOnTask Load(const std::filesystem::path& file)
{
    IGCFile igc(file.string());
    EXPECT_TRUE(igc.Load()) << file;
    std::unique_ptr<Flight> flight = igc.TakeFlight();
    TrackOnTask out;
    if (flight == nullptr)
        return out;
    out.task = TaskAlong(*flight);
    if (out.task == nullptr)
        return out;
    const GridScope scope(out.task->grid());
    for (const TrackPoint* p = flight->GetHead(); p != nullptr; p = p->GetNext())
        out.track.Append(std::make_unique<TrackPoint>(
            p->GetPosition(), p->m_BaroAltitude, p->GetGPSAltitude(), p->GetTime(), p->m_Nanoseconds,
            FixMarks{.breakMark = p->m_Break, .event = p->m_Event, .finish = p->m_Finish, .deleted = p->m_Deleted}));
    out.track.m_AltSelector = AltitudeSource::kGpsOrBarometric;
    return out;
}

// What the task along the track should give, worked out here from the points and fixes alone:
// the distance through the centres on the WGS84 ellipsoid, the start where the last leg out of
// the start cylinder before TP1 is first reached leaves it, ES where the leg enters its
// cylinder.
struct Expected {
    double distance = 0.0;
    COleDateTime start;
    COleDateTime es;
};

// When the straight leg a -> b meets the point's circle: first going in, else going out.
COleDateTime LegMeetsCircle(const CtrlPoint& p, const TrackPoint& a, const TrackPoint& b, bool entering)
{
    const MetricGrid c = p.GetCentre(), pa(a.GetGridRef()), pb(b.GetGridRef());
    const double dx = pb.x - pa.x, dy = pb.y - pa.y, ex = pa.x - c.x, ey = pa.y - c.y;
    const double qa = dx * dx + dy * dy, qb = 2 * (ex * dx + ey * dy), qc = ex * ex + ey * ey - p.m_Radius * p.m_Radius;
    const double root = std::sqrt(qb * qb - 4 * qa * qc);
    const double t = (-qb + (entering ? -root : root)) / (2 * qa);
    return a.GetTime() + COleDateTimeSpan((b.GetTime() - a.GetTime()).GetTotalDays() * t);
}

Expected Independently(const Task& task, const Flight& track)
{
    std::vector<const CtrlPoint*> points;
    for (const CtrlPoint* p = task.GetFirst(); p != nullptr; p = p->GetNext())
        points.push_back(p);
    Expected e;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const LatLong a = points[i - 1]->GetPosition(), b = points[i]->GetPosition();
        e.distance += GeodInverse(a.Lat(), a.Lon(), b.Lat(), b.Lon()).distance;
    }
    const auto within = [](const CtrlPoint* p, const TrackPoint* f) { return p->DistanceTo(f) <= p->m_Radius; };
    const CtrlPoint* start = points[1];
    const CtrlPoint* tp1 = points[2];
    const CtrlPoint* tp2 = points[3];
    const CtrlPoint* es = points[4];
    const TrackPoint* f = track.FirstTrackFix();
    for (; f != nullptr && !within(tp1, f); f = f->GetNext())
        if (f->GetPrev() != nullptr && within(start, f->GetPrev()) && !within(start, f))
            e.start = LegMeetsCircle(*start, *f->GetPrev(), *f, false);
    while (f != nullptr && !within(tp2, f))
        f = f->GetNext();
    while (f != nullptr && !within(es, f))
        f = f->GetNext();
    if (f == nullptr || f->GetPrev() == nullptr)
        return e;
    e.es = LegMeetsCircle(*es, *f->GetPrev(), *f, true);
    return e;
}

TEST(IgcValidation, TracksInGoalOfATaskAlongThem)
{
    IGC_CORPUS_OR_SKIP(corpus);
    TempDir logs;
    programlog::FolderScope log(logs.Path());
    // 2003-05-31-0261-0 records a fix every 20 s and thermals slowly into the wind: a landing
    // was once confirmed at 09:03 from a pause no fix was looked at in.
    for (const char* name : {"2003-05-31-0261-0.igc", "1G_77fv6m71.igc", "Kz9PYR1v.igc", "2006-06-10-XXX-3XI-01.IGC",
                             "2008-07-28-XPG-KVE-02.igc"}) {
        TrackOnTask t = Load(corpus / name);
        ASSERT_NE(t.task, nullptr) << name;
        t.task->m_Type = Task::kElapsed;
        const GridScope scope(t.task->grid());
        EXPECT_TRUE(t.task->Validate(t.track)) << name << ": " << t.track.m_ResultText;
        const Expected e = Independently(*t.task, t.track);
        EXPECT_EQ(t.track.m_Reached, 6) << name;
        EXPECT_NEAR(t.track.m_Distance, e.distance, 1.0) << name;
        EXPECT_NEAR((t.track.m_SSTime - e.start).GetTotalSeconds(), 0.0, 1.0) << name;
        EXPECT_NEAR((t.track.m_ESTime - e.es).GetTotalSeconds(), 0.0, 1.0) << name;
    }
}

TEST(IgcValidation, EveryCorpusTrackHasATakeOff)
{
    IGC_CORPUS_OR_SKIP(corpus);
    TempDir logs;
    programlog::FolderScope log(logs.Path());
    for (const std::filesystem::path& path : IgcCorpusFiles(corpus)) {
        const std::string name = path.filename().string();
        TrackOnTask t = Load(path);
        ASSERT_NE(t.task, nullptr) << name;
        const GridScope scope(t.task->grid());
        t.task->Validate(t.track);
        EXPECT_TRUE(t.task->GetFirst()->m_Check.m_Achieved) << name << ": " << t.track.m_ResultText;
        EXPECT_GE(t.track.m_Distance, 0.0) << name;
    }
}

}  // namespace
