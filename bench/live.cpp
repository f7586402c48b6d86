// One live-tracking cycle of 150 pilots three hours into the task, each with 10 new fixes in
// the tracking service's reply (a local test server): the cost should follow the new fixes,
// not the length of the tracks.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CLiveTracker.h"
#include "geodesy/LatLong.h"
#include "platform/Clock.h"
#include "platform/Service.h"
#include "platform/Text.h"
#include "support/TaskRows.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

constexpr int kPilots = 150;
constexpr int kNewFixes = 10;
constexpr int kFixSeconds = 20;

class NoFeeds : public LiveFeeds {
public:
    bool WriteLiveFeed(const PassedTask&, const PilotTrackTexts&, int) override { return true; }
    bool WriteLiveKml(const KmlDoc&, std::string_view) override { return true; }
    bool WriteAscii(std::string_view, std::string_view) override { return true; }
};

class BenchTracker : public CLiveTracker {
public:
    using CLiveTracker::CLiveTracker;
    using CLiveTracker::Cycle;
};

COleDateTime At(int hour, int minute)
{
    return COleDateTime(2026, 7, 14, hour, minute, 0);
}

// A race from a launch over a 2 km start and a turnpoint 30 km north to goal 60 km north; every
// pilot flies north at 5 m/s from 09:00, each 10 m east of the one before.
class LiveDay {
public:
    LiveDay()
    {
        CreateCompetitionFile(m_dir / "live.aer");
        m_doc.OnOpenDocument((m_dir / "live.aer").string());
        Database& db = *m_doc.GetDatabase();
        db.ExecuteScript(text::Format(
            "update tblCompetition set comTrkServer='%s', comTrkScript='/track', comPosScript='', comSimScript='', "
            "comMapDelay=0, comMapTrail=600, comMapSample=10, comTrkSerial=0;"
            "insert into tblParams (gapPk) values (1);"
            "insert into tblEvent (evtPk, gapPk, evtLocTime) values (1, 1, 0);"
            "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasWOpen, tasWClose, "
            "tasSSOpen, tasLandBy) values (1, 1, 1, 'Day', %f, 1, %f, %f, %f, %f)",
            m_server.Address(), COleDateTime(2026, 7, 14, 0, 0, 0).GetValue(), At(8, 30).GetValue(),
            At(10, 0).GetValue(), At(9, 0).GetValue(), At(18, 0).GetValue()));
        const double norths[] = {0, 0, 30000, 60000};
        const int flags[] = {1, 2, 0, 12};
        const int types[] = {1, 2, 1, 1};  // the start is left: it holds the launch
        const int radii[] = {400, 2000, 400, 400};
        for (int i = 0; i < 4; ++i) {
            const Semicircles at = TaskRows::Place(0, norths[i]).ToSemicircles();
            db.Execute("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) "
                       "values (?, 1, ?, ?, ?, 500)",
                       {i + 1, text::Format("P%d", i), at.lat, at.lon});
            db.Execute("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) "
                       "values (?, 1, ?, ?, ?, ?, ?)",
                       {i + 1, i + 1, i, flags[i], types[i], radii[i]});
        }
        for (int p = 1; p <= kPilots; ++p) {
            db.Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (?, ?, 'A', 'B')",
                       {p, p});
            db.Execute("insert into tblResult (resPk, pilPk, tasPk) values (?, ?, 1)", {p, p});
        }
        m_tracker =
            std::make_shared<BenchTracker>(m_doc, nullptr, LiveTrackStart{1, 0, false}, std::make_unique<NoFeeds>());
        m_tracker->Start();
    }

    // The reply of the fixes up to the time, from the fix after the last one sent.
    void Serve(const COleDateTime& until)
    {
        std::string reply;
        const long long end = std::llround(until.ToUnixTime());
        const long long start = std::llround(At(9, 0).ToUnixTime());
        for (int p = 1; p <= kPilots; ++p) {
            reply += text::Format("P%d\n", p);
            for (long long t = m_sent + kFixSeconds; t <= end; t += kFixSeconds) {
                const LonLat<double> at = TaskRows::Place(10.0 * p, 5.0 * static_cast<double>(t - start)).ToDegrees();
                reply += text::Format("T%d,%.6f,%.6f,1500,1500,0,0,0,400\n", t, at.lat, at.lon);
            }
        }
        m_sent = end;
        WriteFile(reply);
    }
    // The pilots whose live result has a distance.
    long long FlownPilots()
    {
        auto rows = m_doc.GetDatabase()->Query("select count(*) from tblResult where resDistance>0");
        return rows->Next() ? rows->Get(0).AsInt() : 0;
    }
    bool Cycle(const COleDateTime& now)
    {
        m_clock.Set(now.ToUnixTime());
        return m_tracker->Cycle();
    }

private:
    void WriteFile(const std::string& reply)
    {
        std::FILE* file = std::fopen((m_replies / "track").c_str(), "wb");
        std::fwrite(reply.data(), 1, reply.size(), file);
        std::fclose(file);
    }

    TempDir m_dir;
    TempDir m_replies;
    TestServer m_server{"http_server.py", {m_replies.Path().string()}};
    TestClock m_clock{At(9, 0).ToUnixTime()};
    ServiceScope<Clock> m_clockScope{m_clock};
    CAerotallyApp m_app;
    ServiceScope<CAerotallyApp> m_appScope{m_app};
    CAerotallyDoc m_doc{m_app};
    std::shared_ptr<BenchTracker> m_tracker;
    long long m_sent = std::llround(At(9, 0).ToUnixTime()) - kFixSeconds;
};

void BM_LiveCycle(benchmark::State& state)
{
    LiveDay day;
    // Hours into the task: the cycle's cost should not grow with them.
    COleDateTime now = At(9 + static_cast<int>(state.range(0)), 0);
    day.Serve(now);
    if (!day.Cycle(now) || day.FlownPilots() != kPilots) {
        state.SkipWithError("the first cycle did not validate every pilot");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        now = now + COleDateTimeSpan(0, 0, 0, kNewFixes * kFixSeconds);
        day.Serve(now);
        state.ResumeTiming();
        if (!day.Cycle(now)) {
            state.SkipWithError("a cycle failed");
            break;
        }
    }
}
BENCHMARK(BM_LiveCycle)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
