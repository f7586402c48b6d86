/*
 * Holds what a flight adds to its list of fixes: the marked fixes and running results of
 * validation, the reading of manual and track files, and the merging of two tracks. Most marks are
 * plain pointers into the list, so they must be forgotten before the fixes they point to go. The
 * finish of a manual flight is the exception: the flight owns it outside the list. Reading a file
 * fills the list or the manual result and sets the valid flag only once the file has been
 * accepted.
 */
#include "verify/Flight.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "file/FileLimits.h"
#include "file/Stream.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/OSGridRef.h"
#include "geodesy/UTMGridRef.h"
#include "platform/Text.h"

namespace {

// A flight's time for messages: "%H:%M:%S" UTC.
std::string TimeOfDay(const COleDateTime& time)
{
    return time.Format(kTimeOfDayFormat);
}

// The whole of a track or manual-flight file; empty when it does not open. Throws
// FileException for what is no regular file or larger than the format holds, before reading.
std::string ReadFlightFile(const std::string& path, std::int64_t maxBytes, std::string_view what)
{
    Stream file;
    return file.ReadWholeFile(path, maxBytes, what);
}

// Converts the grid positions of the files in a UTM zone of their own, leaving the thread's
// grid as it was.
GridScope UtmZoneScope(int zone)
{
    return GridScope(LocalGrid::CurrentRef().WithUtmZone(zone));
}

// Tokens of a manual-flight file: each blank or line end ends one, so that two in a row make
// an empty token.
std::vector<std::string_view> ManualTokens(std::string_view bytes)
{
    std::vector<std::string_view> tokens;
    std::size_t begin = 0;
    // The index runs one past the last byte so that the end closes the final token. Even empty
    // input gives one token, which lets the caller use front() unchecked. "LO 5  300" with two
    // blanks gives "LO", "5", "" and "300". The views point into the caller's bytes, which must
    // outlive them.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t') {
            tokens.push_back(bytes.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return tokens;
}

// An integer token; an empty or missing token is 0.
std::optional<long long> ManualNumber(const std::vector<std::string_view>& tokens, std::size_t index)
{
    // Only text that is present but no integer fails; a short file reads as zeros.
    if (index >= tokens.size() || tokens[index].empty())
        return 0;
    return text::ParseInt(tokens[index]);
}

// "dd/mm/yy hh:mm:ss" with any single separators; invalid when the pattern does not match.
COleDateTime ParseTrackTime(std::string_view s)
{
    COleDateTime time;
    // Set first, so that each early return below hands back an invalid time.
    time.SetStatus(COleDateTime::invalid);
    if (s.size() != 17)
        return time;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        // Field i starts at 3 * i, so the sixth one ends at index 16, the last of the 17
        // characters. The separators between are not looked at.
        const char hi = s[3 * i];
        const char lo = s[3 * i + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
            return time;
        v[i] = (hi - '0') * 10 + (lo - '0');
    }
    // Two-digit years turn at 80: 79 gives 2079 and 80 gives 1980.
    const int year = v[2] < 80 ? 2000 + v[2] : 1900 + v[2];
    time.SetDateTime(year, v[1], v[0], v[3], v[4], v[5]);
    return time;
}

struct TrackRecord {
    double easting = 0.0;
    double northing = 0.0;
    int altitude = 0;
    int breakNumber = 0;
};

// Runs of blanks count as one separator here, unlike in ManualTokens, and exactly four fields must
// remain. The altitude is bounded before it is narrowed to int, and any non-zero break number
// becomes 1.
std::optional<TrackRecord> ParseTrackFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        const std::size_t begin = i;
        while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        if (i > begin)
            fields.push_back(line.substr(begin, i - begin));
    }
    if (fields.size() != 4)
        return std::nullopt;
    const auto easting = text::ParseDouble(fields[0]);
    const auto northing = text::ParseDouble(fields[1]);
    const auto altitude = text::ParseInt(fields[2]);
    const auto breakNumber = text::ParseInt(fields[3]);
    if (!easting || !northing || !altitude || !breakNumber || std::abs(*altitude) > 100000)
        return std::nullopt;
    return TrackRecord{*easting, *northing, static_cast<int>(*altitude), *breakNumber != 0 ? 1 : 0};
}

}  // namespace

Flight::Flight()
{
    ResetStatistics();
}

Flight::Flight(ItemRun run) : Trackpts(std::move(run))
{
    ResetStatistics();
}

Flight::~Flight() = default;

void Flight::ForgetFixes()
{
    m_LandingFix = m_BeginFix = m_FinishFix = m_ReserveFix = nullptr;
    m_LeadFix = m_BestFix = m_EstimateFix = m_LastFix = m_Cursor = m_AnalysisStart = nullptr;
    for (Window& w : m_Windows)
        w = Window{};
    m_ManualFinish.reset();
    m_AnalysisMemo.reset();
    m_AveragesReady = false;
    ForgetTrueAltitudes();
}

// The begin and finish marks move with the fixes and are cleared in the other flight, whose list
// no longer backs them. A manual finish lies outside the list, so it is duplicated and the other
// flight keeps its own. The remaining marks stay forgotten.
void Flight::CopyFrom(Flight& other)
{
    ForgetFixes();
    TakeOver(other);
    m_BeginFix = other.m_BeginFix;
    if (other.m_ManualFinish != nullptr) {
        m_ManualFinish = other.m_ManualFinish->Copy();
        m_FinishFix = m_ManualFinish.get();
    } else {
        m_FinishFix = other.m_FinishFix;
        other.m_FinishFix = nullptr;
    }
    other.m_BeginFix = nullptr;
}

// --- End and landing ---------------------------------------------------------------------

TrackPoint* Flight::GetLandingFix() const
{
    // A manual flight answers with its finish even when that is null, as after a file that
    // declares goal.
    if (m_Manual || (m_UseDeclaredLanding && m_FinishFix != nullptr))
        return m_FinishFix;
    return m_LandingFix;
}

bool Flight::IsLandingUnknown(bool checkGaps, int limitSeconds) const
{
    if (m_LandingFix == nullptr && m_FinishFix == nullptr)
        return true;
    return checkGaps && m_MaxGap > limitSeconds;
}

TrackPoint* Flight::FirstTrackFix() const
{
    TrackPoint* fix = GetHead();
    while (fix != nullptr && fix->m_Event)
        fix = fix->GetNext();
    return fix;
}

TrackPoint* Flight::LastTrackFix() const
{
    TrackPoint* fix = GetTail();
    while (fix != nullptr && fix->m_Event)
        fix = fix->GetPrev();
    return fix;
}

// A non-zero reference altitude wins; otherwise the point's altitude serves, if there is a point.
// The end is the finish, else the landing, else the last fix. With a reference of 450 and an end
// fix at 430 GPS and 460 barometric, the raises are 20 and -10. A manual flight, or one without
// fixes, ends at the reference and gets raises of 0.
void Flight::SetEndAltitudes(const Point* point, int referenceAltitude, bool adjust)
{
    const int reference = referenceAltitude != 0 || point == nullptr ? referenceAltitude : point->GetAlt();
    m_EndGPSAltitude = m_EndBaroAltitude = reference;
    if (!m_Manual) {
        const TrackPoint* end = m_FinishFix != nullptr    ? m_FinishFix
                                : m_LandingFix != nullptr ? m_LandingFix
                                                          : GetTail();
        if (end != nullptr) {
            m_EndGPSAltitude = end->GetGPSAltitude();
            m_EndBaroAltitude = end->m_BaroAltitude;
        }
    }
    m_GPSRaise = adjust ? reference - m_EndGPSAltitude : 0;
    m_BaroRaise = adjust ? reference - m_EndBaroAltitude : 0;
}

Flight::RaisedAltitudes::RaisedAltitudes(Flight& flight) : m_flight(flight)
{
    Shift(1);
}

Flight::RaisedAltitudes::~RaisedAltitudes()
{
    Shift(-1);
}

// The raises are read from the flight again on the way back. They and the list of fixes must
// therefore stay unchanged while the object lives, or the destructor would not restore the
// altitudes it found.
void Flight::RaisedAltitudes::Shift(int sign)
{
    const int gps = sign * m_flight.m_GPSRaise;
    const int baro = sign * m_flight.m_BaroRaise;
    if (gps == 0 && baro == 0)
        return;
    for (TrackPoint* fix = m_flight.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->SetGPSAltitude(fix->GetGPSAltitude() + gps);
        fix->m_BaroAltitude += baro;
    }
}

// --- Validation helpers ------------------------------------------------------------------

TrackPoint* Flight::NextFixWithGap(const TrackPoint* fix)
{
    TrackPoint* next = fix->GetNext();
    if (next != nullptr)
        m_MaxGap = std::max(m_MaxGap, static_cast<int>(next->GetSecondsTo(*fix)));
    return next;
}

// The best fix changes only on a strictly greater distance, so the first of equals stays. The last
// fix and the stop altitude follow each call, whether or not the distance improved.
void Flight::RecordOpenDistance(TrackPoint* fix, double distance)
{
    if (distance > m_BestOpenDistance) {
        m_BestOpenDistance = distance;
        m_BestFix = fix;
    }
    m_LastFix = fix;
    m_StopAltitude = fix->GetAltitude(m_AltSelector);
    m_LastGoalRemain = m_GoalRemain;
}

void Flight::ResetRace()
{
    m_LeadOut = -1.0;
    // Lies above any distance on the ground, so a minimum taken against it gives way to the first
    // real value.
    m_BestESRemain = m_BestGoalRemain = 1e99;
}

void Flight::KeepDistancesFor(const PointList& task)
{
    // Allows two targets for each control point, its centre and the route's touch: a task of 6
    // points keeps 12.
    m_FixDistances.KeepTargets(2 * static_cast<std::size_t>(task.GetCount()));
}

int Flight::GetStopHeight(const PointList& task) const
{
    const Point* launch = task.GetFirstPoint();
    // Without a launch the height counts from 0. A stop below launch gives 0, never a negative
    // height that would turn the bonus into a loss.
    const int height = m_StopAltitude - (launch != nullptr ? launch->GetAlt() : 0);
    return height > 0 ? height : 0;
}

double Flight::GetAltitudeBonus(const PointList& task) const
{
    const int height = GetStopHeight(task);
    return height > 0 ? height * m_StopGlide : 0.0;
}

void Flight::ResetStatistics()
{
    m_HasBaro = m_HasGPS = m_HasGround = m_HasWind = false;
    // Minimum and maximum start crossed over, so the first sample within the limits replaces both.
    m_BaroMin = m_GPSMin = m_GroundMin = m_WindMin = kStatisticsNone;
    m_BaroMax = m_GPSMax = m_GroundMax = m_WindMax = -kStatisticsNone;
    ForgetTrueAltitudes();
}

void Flight::ForgetTrueAltitudes()
{
    m_TrueFrom = m_TrueFitted = nullptr;
    m_TrueFit = TrueAltitudes();
}

void Flight::SetLeadOutSteps(std::vector<int> steps)
{
    m_LeadOutSteps = std::move(steps);
    // The count comes from the member because the parameter has been moved from. The cursor starts
    // one past the last step.
    m_LeadOutCursor = static_cast<int>(m_LeadOutSteps.size());
}

// --- Files -------------------------------------------------------------------------------

bool Flight::ReadManualFile(const std::string& path, int utmZone)
{
    std::string bytes = ReadFlightFile(path, file_limits::kManualFlight, "Manual flight read");
    // Only the first 100 bytes count; the min keeps a shorter file from being padded with zero
    // bytes.
    bytes.resize(std::min<std::size_t>(bytes.size(), 100));
    const std::vector<std::string_view> tokens = ManualTokens(bytes);
    if (tokens.front() == "LO") {
        const auto reached = ManualNumber(tokens, 1);
        const auto easting = ManualNumber(tokens, 2);
        const auto northing = ManualNumber(tokens, 3);
        // The bound also makes the later narrowing to int lossless.
        if (!reached || !easting || !northing || std::abs(*reached) > kManualGoal)
            return false;
        LatLong place;
        {
            // The scope ends with this block, so the file's zone applies to the conversion alone.
            const GridScope zone = UtmZoneScope(utmZone);
            place = LatLong(UTMGridRef(static_cast<double>(*easting), static_cast<double>(*northing)));
        }
        if (!place.IsFinite())
            return false;
        // Members are set only after all tests have passed: a rejected file leaves the flight as
        // it was.
        m_ManualReached = static_cast<int>(*reached);
        m_ManualFinish = std::make_unique<TrackPoint>(place, 0, 0, COleDateTime(2000, 1, 1, 0, 0, 0), 0,
                                                      FixMarks{.breakMark = true});
        m_FinishFix = m_ManualFinish.get();
    } else if (tokens.front() == "GOAL") {
        COleDateTime ss;
        COleDateTime es;
        if (tokens.size() < 3 || !ss.ParseDateTime(tokens[1]) || !es.ParseDateTime(tokens[2]))
            return false;
        m_ManualReached = kManualGoal;
        m_ManualSSTime = ss;
        m_ManualESTime = es;
    } else {
        return false;
    }
    m_Manual = true;
    m_GValid = true;
    return true;
}

// Each record is a type character, a separator, 17 characters of time, another separator and the
// fields up to a line end. Broken framing ends the read with false, while a record with unusable
// values is merely skipped. Success needs a record of type E; without it, fixes already appended
// stay in the track but the flight is not marked valid by this read.
bool Flight::ReadTrackFile(const std::string& path, const COleDateTime& earliest, int utmZone)
{
    constexpr std::size_t kLineLimit = 99;
    constexpr double kMaxJump = 200000.0;
    constexpr double kMaxSpeed = 100.0;

    const std::string content = ReadFlightFile(path, file_limits::kTrack, "Track read");
    const GridScope zone = UtmZoneScope(utmZone);
    std::string_view rest = content;
    std::optional<MetricGrid> previous;
    for (;;) {
        if (rest.empty())
            return false;
        const char type = rest.front();
        if (type == 'E') {
            m_GValid = true;
            return true;
        }
        if (rest.size() < 2 + 18)
            return false;
        const COleDateTime time = ParseTrackTime(rest.substr(2, 17));
        rest.remove_prefix(2 + 18);
        const std::size_t end = rest.find('\n');
        // The limit includes the line end and covers only the part after the time. A last line
        // without a line end fails too.
        if (end == std::string_view::npos || end + 1 > kLineLimit)
            return false;
        const std::optional<TrackRecord> record = ParseTrackFields(rest.substr(0, end));
        rest.remove_prefix(end + 1);

        if (!record)
            continue;
        const TrackRecord& r = *record;
        if (r.easting == 1.0 && r.northing == 0.0 && r.altitude == 0 && r.breakNumber == 0)
            continue;
        if (r.easting < 0.0 || r.easting > 1000000.0 || r.northing < -10000000.0 || r.northing > 10000000.0)
            continue;
        if (!time.IsValid() || time < earliest)
            continue;
        const MetricGrid grid(r.easting, r.northing);
        if (!IsEmpty()) {
            // Before the first usable position of this read there is nothing to measure from, so a
            // flight that already holds fixes tests only the time.
            const double jump = previous ? std::hypot(grid.x - previous->x, grid.y - previous->y) : 0.0;
            // The position moves on even when the fix is then rejected, while time runs from the
            // last fix kept. A fix 1500 m away after 10 s makes 150 m/s and is dropped; the next,
            // 10 s later and 100 m from the dropped one, makes 100 / 20 = 5 m/s and is kept. One
            // real displacement thus does not reject the rest of the track.
            previous = grid;
            const double seconds = (time - GetTail()->GetTime()).GetTotalSeconds();
            // A fix at or before the last one cannot give a speed: it counts as a jump.
            if (jump > kMaxJump || seconds <= 0.0 || jump / seconds > kMaxSpeed)
                continue;
        } else {
            previous = grid;
        }
        const LatLong place = type == 'O' ? LatLong(OSGridRef(grid.x, grid.y)) : LatLong(UTMGridRef(grid.x, grid.y));
        if (!place.IsFinite())
            continue;
        // These records become event fixes, which FirstTrackFix and LastTrackFix pass over.
        const bool event = type == 'L' || type == 'M' || type == 'D';
        const FixMarks marks{
            .breakMark = r.breakNumber != 0, .event = event, .finish = type == 'L', .deleted = type == 'D'};
        auto fix = std::make_unique<TrackPoint>(place, 0, r.altitude, time, 0, marks);
        TrackPoint* added = static_cast<TrackPoint*>(Append(std::move(fix)));
        if (added->FollowsFinish())
            m_FinishFix = added;
    }
}

// --- Merging -----------------------------------------------------------------------------

bool Flight::Merge(Flight& other, bool force, std::string& message)
{
    // Both comparisons are strict: a track ending at 11:00 and one starting at 11:00 may be
    // joined, but 10:00 to 11:00 and 10:30 to 12:00 may not unless forced.
    if (!force && !IsEmpty() && !other.IsEmpty() && GetHead()->GetTime() < other.GetTail()->GetTime() &&
        other.GetHead()->GetTime() < GetTail()->GetTime()) {
        message = "The two tracks to be joined are overlapping.";
        return false;
    }
    message = "The two tracks were successfully merged:\r\n";

    // Prepend the other's run before this flight's first fix, when it is long enough.
    const COleDateTime first = IsEmpty() ? COleDateTime(2100, 1, 1, 0, 0, 0) : GetHead()->GetTime();
    TrackPoint* runFirst = other.GetHead();
    TrackPoint* runLast = nullptr;
    // An empty flight has a first time in the year 2100, so the other's whole run of earlier fixes
    // qualifies here.
    for (TrackPoint* s = runFirst; s != nullptr && s->GetTime() < first; s = s->GetNext())
        runLast = s;
    // The run is measured from its own first to its last fix; a shorter one stays with the other
    // flight.
    if (runLast != nullptr && runLast->SecondsAfter(*runFirst) >= kMergeGap) {
        message += text::Format("\r\nPrepended %s - %s before %s", TimeOfDay(runFirst->GetTime()),
                                TimeOfDay(runLast->GetTime()), TimeOfDay(first));
        LinkRun(other.CutRun(runFirst, runLast), nullptr);
    }

    // Asked for again because the cut above may have removed the old head.
    TrackPoint* source = other.GetHead();
    // Each round takes one gap of this track, between l and n, and moves into it the other's fixes
    // that lie strictly within. With own fixes from 10:00 to 10:20 and from 10:40 to 11:00, a
    // forced merge of 10:10 to 10:50 takes only those between 10:20 and 10:40, if that gap is long
    // enough. After the last own fix n is null and all later ones are appended.
    for (TrackPoint* l = GetHead(); l != nullptr && source != nullptr;) {
        while (l->GetNext() != nullptr && l->GetNext()->GetTimeBack(0.1) < kMergeGap)
            l = l->GetNext();
        TrackPoint* const n = l->GetNext();
        // Fixes no later than l would duplicate time already covered; they are passed over and
        // remain in the other flight.
        while (source != nullptr && source->GetTime() <= l->GetTime())
            source = source->GetNext();
        if (source == nullptr)
            break;
        TrackPoint* last = nullptr;
        for (TrackPoint* s = source; s != nullptr && (n == nullptr || s->GetTime() < n->GetTime()); s = s->GetNext())
            last = s;
        if (last != nullptr) {
            TrackPoint* const moveFirst = source;
            // Must be read before the run is cut out, while its last fix is still linked to its
            // successor.
            source = last->GetNext();
            if (n != nullptr)
                message += text::Format("\r\nInserted %s - %s between %s - %s", TimeOfDay(moveFirst->GetTime()),
                                        TimeOfDay(last->GetTime()), TimeOfDay(l->GetTime()), TimeOfDay(n->GetTime()));
            else
                message += text::Format("\r\nAppended %s - %s after %s", TimeOfDay(moveFirst->GetTime()),
                                        TimeOfDay(last->GetTime()), TimeOfDay(l->GetTime()));
            LinkRun(other.CutRun(moveFirst, last), l);
        }
        // Goes on from the fix found before the insertion, so the fixes just moved in are not
        // searched for gaps.
        l = n;
    }
    return true;
}
