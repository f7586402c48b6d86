#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/Trace.h"
#include "verify/Flight.h"

namespace {

// The averaging windows in nanoseconds, compared with fix time differences as they are.
constexpr double kWindowNanoseconds[TrackPoint::kWindows] = {1e9, 3e9, 5e9, 10e9, 30e9, 60e9};
// Windows the landing detection reads.
constexpr int kWindow1s = 0;
constexpr int kWindow3s = 1;
constexpr int kWindow5s = 2;
constexpr int kWindow30s = 4;
constexpr int kLandingWindows[] = {kWindow1s, kWindow3s, kWindow5s, kWindow30s};
// A take-off at or above 3000 m would make the height scale zero or negative and no fix
// could ever count as still; the scale never drops below this.
constexpr double kMinHeightScale = 1000.0;

// The 1 s ground progress the landing placement follows.
double Progress(const TrackPoint* fix)
{
    return fix != nullptr ? fix->m_LandingValues.progress1s : 0.0;
}

// The 5 s descent rate the reserve search follows.
double Descent(const TrackPoint* fix)
{
    return fix->m_LandingValues.vario5s;
}

// Centres the window on the cursor: the lead fix moves up to half the width after it, the
// start fix to the width before the lead; the path between them follows when asked.
void Centre(Flight::Window& win, const TrackPoint& cursor, double width, bool withPath)
{
    while (win.lead->GetNext() != nullptr && win.lead->GetNext()->NanosecondsAfter(cursor) <= width / 2) {
        win.lead = win.lead->GetNext();
        if (withPath)
            win.startPath += win.lead->DistanceTo();
    }
    while (win.start != win.lead && win.lead->NanosecondsAfter(*win.start->GetNext()) >= width) {
        win.start = win.start->GetNext();
        if (withPath)
            win.startPath -= win.start->DistanceTo();
    }
}

// The window's ground progress, and its barometric-or-GPS vario as the cursor picks it
// (barometric when the cursor's barometric altitude is usable, else GPS): apart, so that the
// landing detection works out only the values it reads.
double ProgressOf(const Flight::Window& win)
{
    return win.lead->SpeedFrom(*win.start, win.lead->SecondsAfter(*win.start));
}

double VarioOf(const Flight::Window& win, const TrackPoint& cursor)
{
    const bool baro = cursor.m_BaroAltitude != 0 && cursor.m_BaroAltitude < 10000;
    return win.lead->RateFrom(*win.start, baro ? AltitudeSource::kBarometric : AltitudeSource::kGps,
                              win.lead->SecondsAfter(*win.start));
}

void Widen(int value, int& low, int& high, bool& has)
{
    if (value == 0)
        return;
    low = std::min(low, value);
    high = std::max(high, value);
    has = low != high;
}

}  // namespace

void Flight::AddFixStatistics(TrackPoint& fix)
{
    if (m_HasBaro && m_HasGPS && m_TrueFrom == nullptr)
        m_TrueFrom = &fix;
    Widen(fix.m_BaroAltitude, m_BaroMin, m_BaroMax, m_HasBaro);
    Widen(fix.GetGPSAltitude(), m_GPSMin, m_GPSMax, m_HasGPS);
    Widen(fix.m_GroundAltitude, m_GroundMin, m_GroundMax, m_HasGround);
    Widen(fix.m_WindSpeed, m_WindMin, m_WindMax, m_HasWind);
}

const Flight::TrueAltitudes& Flight::GetTrueAltitudes() const
{
    if (m_TrueFrom == nullptr || m_Cursor == nullptr || m_TrueFitted == m_Cursor)
        return m_TrueFit;
    // The fixes in walking order, through the analysis cursor.
    for (TrackPoint* fix = m_TrueFitted != nullptr ? m_TrueFitted->GetNext() : m_TrueFrom; fix != nullptr;
         fix = fix->GetNext()) {
        fix->ComputeTrueAltitude(m_TrueFit.model);
        Widen(fix->m_TrueAltitude, m_TrueFit.min, m_TrueFit.max, m_TrueFit.known);
        m_TrueFitted = fix;
        if (fix == m_Cursor)
            break;
    }
    if (m_TrueFit.model.IsFailed())
        m_TrueFit.known = false;
    return m_TrueFit;
}

template <typename To, typename From> void Flight::CopyAnalysis(To& to, const From& from)
{
    to.m_BaroMin = from.m_BaroMin, to.m_BaroMax = from.m_BaroMax;
    to.m_GPSMin = from.m_GPSMin, to.m_GPSMax = from.m_GPSMax;
    to.m_GroundMin = from.m_GroundMin, to.m_GroundMax = from.m_GroundMax;
    to.m_WindMin = from.m_WindMin, to.m_WindMax = from.m_WindMax;
    to.m_HasBaro = from.m_HasBaro, to.m_HasGPS = from.m_HasGPS;
    to.m_HasGround = from.m_HasGround, to.m_HasWind = from.m_HasWind;
    to.m_NotLanded = from.m_NotLanded, to.m_Flying = from.m_Flying, to.m_TrackEnded = from.m_TrackEnded;
    to.m_MaxLift = from.m_MaxLift, to.m_MaxSink = from.m_MaxSink;
    to.m_LandingFix = from.m_LandingFix, to.m_ReserveFix = from.m_ReserveFix;
    to.m_Cursor = from.m_Cursor, to.m_AnalysisStart = from.m_AnalysisStart;
    std::copy(std::begin(from.m_Windows), std::end(from.m_Windows), std::begin(to.m_Windows));
    to.m_TrueFrom = from.m_TrueFrom;
}

std::uint64_t Flight::FixesDigest() const
{
    // 64-bit FNV-1a over whole words, in four lanes: each lane's multiplications wait only on
    // its own, so a fix costs two in a row rather than eight. A changed fix changes the digest.
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::array<std::uint64_t, 4> lanes{0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0xcbf29ce4ULL, 0x84222325ULL};
    const auto mix = [](std::uint64_t& lane, std::uint64_t word) { lane = (lane ^ word) * kPrime; };
    const auto pair = [](int low, int high) {
        return static_cast<std::uint32_t>(low) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32;
    };
    for (const TrackPoint* fix = GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->PrefetchAfterNext();
        mix(lanes[0], reinterpret_cast<std::uintptr_t>(fix));
        mix(lanes[1], std::bit_cast<std::uint64_t>(fix->GetTime().GetValue()));
        mix(lanes[2], std::bit_cast<std::uint64_t>(fix->GetGridXD()));
        mix(lanes[3], std::bit_cast<std::uint64_t>(fix->GetGridYD()));
        mix(lanes[0], pair(fix->GetGPSAltitude(), fix->m_BaroAltitude));
        // Not the true altitude: fitted on demand, it is no input of the analysis.
        mix(lanes[1], pair(fix->m_GroundAltitude, fix->m_WindSpeed));
        mix(lanes[2], static_cast<std::uint32_t>(fix->m_Nanoseconds));
        const int marks = fix->m_Break | fix->m_Event << 1 | fix->m_Deleted << 2 | fix->m_Landing << 3 |
                          fix->m_Reserve << 4 | fix->m_Finish << 5 | fix->m_Source << 6;
        mix(lanes[3], static_cast<std::uint64_t>(marks));
    }
    std::uint64_t digest = lanes[0];
    for (std::size_t i = 1; i < lanes.size(); ++i)
        mix(digest, lanes[i]);
    return digest;
}

void Flight::DetectLanding(const PointList& task, TrackPoint* start, bool live)
{
    const Point* launch = task.GetFirstPoint();
    const int launchAltitude = launch != nullptr ? launch->GetAlt() : 0;
    if (start != nullptr && m_AnalysisMemo != nullptr) {
        const AnalysisMemo& memo = *m_AnalysisMemo;
        if (memo.start == start && memo.finish == m_FinishFix && memo.launchAltitude == launchAltitude &&
            memo.live == live && memo.digest == FixesDigest()) {
            CopyAnalysis(*this, memo);
            FitTrueAltitudesForValidation();
            return;
        }
    }
    // A walk changes the fixes' values: what was remembered no longer holds.
    m_AnalysisMemo.reset();
    m_AveragesReady = false;
    if (start != nullptr) {
        ++m_AnalysisWalks;
        // The true-altitude fit too: it learns from the fixes it is fed, afresh from the start.
        ResetStatistics();
        m_NotLanded = m_FinishFix == nullptr;
        m_Flying = false;
        m_TrackEnded = false;
        m_LandingFix = m_ReserveFix = nullptr;
        m_Cursor = m_AnalysisStart = start;
        for (Window& w : m_Windows)
            w = Window{start, start, 0.0};
        // The walk below begins after the start fix; its values still count.
        AddFixStatistics(*start);
    }
    if (m_Cursor == nullptr)
        return;

    const double heightScale = std::max((3000.0 - launchAltitude) * 1.5, kMinHeightScale);

    for (;;) {
        const bool again = m_TrackEnded;
        TrackPoint* next = again ? m_Cursor : m_Cursor->GetNext();
        if (next == nullptr)
            break;
        m_Cursor = next;
        if (again) {
            m_NotLanded = true;
            m_TrackEnded = false;
        }
        TrackPoint& cursor = *m_Cursor;
        AddFixStatistics(cursor);
        // The widest window's lead is the first to reach each fix.
        m_Windows[kWindow30s].lead->PrefetchAfterNext();

        // Only the windows the detection reads; charts get all of them later.
        for (const int w : kLandingWindows)
            Centre(m_Windows[w], cursor, kWindowNanoseconds[w], false);
        TrackPoint::LandingValues& values = cursor.m_LandingValues;
        values.progress1s = ProgressOf(m_Windows[kWindow1s]);
        values.progress3s = ProgressOf(m_Windows[kWindow3s]);
        values.progress30s = ProgressOf(m_Windows[kWindow30s]);
        values.vario5s = VarioOf(m_Windows[kWindow5s], cursor);
        values.vario30s = VarioOf(m_Windows[kWindow30s], cursor);

        // Nothing is detected in the first 30 seconds.
        if (m_Windows[kWindow30s].start == m_AnalysisStart)
            continue;
        const double p30 = values.progress30s;
        const double v30 = values.vario30s;
        const double p3 = values.progress3s;
        const double v5 = values.vario5s;
        const double altitude = cursor.GetAltitude(AltitudeSource::kGpsOrBarometric);
        m_MaxLift = std::max(m_MaxLift, v30);
        m_MaxSink = std::max(m_MaxSink, -v30);
        if (m_FinishFix != nullptr)
            continue;

        const bool landed = m_LandingFix != nullptr;
        const double t1 = landed ? 3 : 6;
        const double t2 = landed ? 6 : 12;
        if (p30 > t1 && 2 * std::fabs(v30) + p30 > t2) {
            if (landed) {
                const double since = cursor.SecondsAfter(*m_LandingFix);
                if (since > 30 && since < 600) {
                    Trace("More flying found at %s\r\n", cursor.FormatLocalTime());
                    m_NotLanded = true;
                }
            }
            m_Flying = true;
        }
        bool still;
        if (!m_HasBaro && !m_HasGPS)
            still = p3 < 0.3;
        else
            still = p3 < (1 - (altitude - launchAltitude) / heightScale) * 3 && std::fabs(v5) < 0.1;
        if (m_Flying && !landed && still) {
            Trace("Possible landing found at %s\r\n", cursor.FormatLocalTime());
            RefineLanding(&cursor, live);
            if (m_LandingFix != nullptr)
                m_NotLanded = false;
            if (m_TrackEnded)
                break;
        }
    }

    if (!m_NotLanded)
        FindReserve();
    FitTrueAltitudesForValidation();
    if (start != nullptr) {
        m_AnalysisMemo = std::make_unique<AnalysisMemo>();
        AnalysisMemo& memo = *m_AnalysisMemo;
        memo.start = start;
        memo.finish = m_FinishFix;
        memo.launchAltitude = launchAltitude;
        memo.live = live;
        memo.digest = FixesDigest();
        CopyAnalysis(memo, *this);
    }
}

void Flight::RefineLanding(TrackPoint* candidate, bool live)
{
    const char* mode = live ? "l" : "";
    Trace("LD%s @ %s: REFINING\r\n", mode, candidate->FormatLocalTime());
    m_TrackEnded = false;
    const double confirm = live ? 30 : 10;
    const double speedLimit = live ? 1.0 : 3.0;
    const double varioLimit = live ? 0.1 : 0.2;

    // Every fix up to the first one at or past the confirmation time is looked at: fixes
    // recorded further apart than that time would otherwise confirm any pause.
    bool confirmed = false;
    for (const TrackPoint* y = candidate->GetNext(); y != nullptr && !confirmed; y = y->GetNext()) {
        const double secs = y->SecondsAfter(*candidate);
        confirmed = secs >= confirm;
        const double speed = y->SpeedFrom(*candidate);
        const double vario = y->RateFrom(*candidate, AltitudeSource::kBarometricOrGps);
        Trace("LD%s @ %s: secs=%0.0f spd=%0.3f avspd=%0.3f var=%0.3f avvar=%0.3f\r\n", mode, y->FormatLocalTime(), secs,
              y->m_LandingValues.progress3s, speed, y->m_LandingValues.vario5s, vario);
        if (secs >= confirm - 5 &&
            (y->m_LandingValues.progress3s > 3 || speed > speedLimit || std::fabs(vario) > varioLimit))
            return;
    }
    if (!confirmed) {
        m_TrackEnded = true;
        if (live)
            return;
    }

    // Forward while the 1 s progress keeps falling, down to 2 m/s.
    TrackPoint* f = candidate->GetPrev() != nullptr ? candidate->GetPrev() : candidate;
    double m = Progress(f->GetPrev());
    while (m > Progress(f)) {
        m = Progress(f);
        if (m < 2)
            break;
        if (f->GetNext() == nullptr) {
            m_TrackEnded = true;
            break;
        }
        f = f->GetNext();
    }
    // Back to the last fix still moving at 5 m/s.
    while (f->GetPrev() != nullptr && Progress(f) < 5)
        f = f->GetPrev();
    // Forward to where the slowdown eases off.
    double largest = 0;
    while (f->GetPrev() != nullptr) {
        const double slowdown = Progress(f->GetPrev()) - Progress(f);
        if (slowdown > 0 && slowdown < largest)
            break;
        if (f->GetNext() == nullptr) {
            m_TrackEnded = true;
            break;
        }
        largest = std::max(largest, slowdown);
        f = f->GetNext();
    }
    m_LandingFix = f->GetPrev() != nullptr ? f->GetPrev() : f;
    m_LandingFix->m_Landing = true;
}

void Flight::FindReserve()
{
    TrackPoint* const landing = m_FinishFix != nullptr ? m_FinishFix : m_LandingFix;
    if (landing == nullptr)
        return;
    TrackPoint* p = landing;
    while (Descent(p) >= -2) {
        Trace("RD %s: find desc=%0.1f\r\n", p->FormatLocalTime(), Descent(p));
        p = p->GetPrev();
        if (p == nullptr)
            return;
    }
    Trace("RD %s: found desc=%0.1f\r\n", p->FormatLocalTime(), Descent(p));
    TrackPoint* q = p;
    while (Descent(q) < -2) {
        Trace("RD %s: begin desc=%0.1f\r\n", q->FormatLocalTime(), Descent(q));
        q = q->GetPrev();
        if (q == nullptr)
            return;
    }
    Trace("RD %s: done desc=%0.1f\r\n", q->FormatLocalTime(), Descent(q));
    const double time = p->SecondsAfter(*q);
    const double desc = p->RateFrom(*q, AltitudeSource::kBarometricOrGps);
    const double heightAbove =
        p->GetAltitude(AltitudeSource::kBarometricOrGps) - landing->GetAltitude(AltitudeSource::kBarometricOrGps);
    Trace("RD: time=%0.0f desc=%0.1f altd=%0.0f\r\n", time, desc, heightAbove);
    if ((time > 20 && desc < -3 && heightAbove < 10) || (time > 5 && desc < -4 && heightAbove < 5)) {
        m_ReserveFix = q;
        q->m_Reserve = true;
    }
}

void Flight::FitTrueAltitudesForValidation()
{
    if (ReadsTrueAltitude(m_AltSelector))
        GetTrueAltitudes();
}

void Flight::PrepareAverages() const
{
    if (m_AveragesReady || m_AnalysisStart == nullptr || m_Cursor == nullptr)
        return;
    // The true varios read the true altitudes.
    GetTrueAltitudes();
    // The walk again over the same fixes, every window and every value this time.
    Window windows[TrackPoint::kWindows];
    for (Window& w : windows)
        w = Window{m_AnalysisStart, m_AnalysisStart, 0.0};
    for (TrackPoint* cursor = m_AnalysisStart; cursor != m_Cursor;) {
        cursor = cursor->GetNext();
        if (cursor == nullptr)
            break;
        if (cursor->m_Averages == nullptr)
            cursor->m_Averages = std::make_unique<TrackPoint::Averages>();
        TrackPoint::Averages& a = *cursor->m_Averages;
        for (int w = 0; w < TrackPoint::kWindows; ++w) {
            Window& win = windows[w];
            Centre(win, *cursor, kWindowNanoseconds[w], true);
            const double dt = win.lead->SecondsAfter(*win.start);
            a.trackSpeed[w] = dt > 0 ? win.startPath / dt : 0.0;
            a.groundProgress[w] = win.lead->SpeedFrom(*win.start, dt);
            a.trueVario[w] = win.lead->RateFrom(*win.start, AltitudeSource::kTrue, dt);
            a.gpsVario[w] = win.lead->RateFrom(*win.start, AltitudeSource::kGps, dt);
            a.baroVario[w] = win.lead->RateFrom(*win.start, AltitudeSource::kBarometric, dt);
        }
    }
    m_AveragesReady = true;
}
