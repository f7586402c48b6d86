/*
 * Follows the pilots of one task live: asks a tracking server for new fixes, adds them to each
 * pilot's flight, verifies the flights and writes feeds for a web page. Start checks the task,
 * reads the settings and sets up one state per pilot; it must come before Cycle, which relies on
 * the queries, time window and states it leaves. A cycle loads stored tracks or builds a request,
 * reads the replies line by line, then runs the validation pass and writes the feeds. The pilot's
 * status letter links these stages: replies set it, and it decides who is queried, validated and
 * reported.
 */
#include "aerotally/live/CLiveTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/LiveLines.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/live/CDBLevelCall.h"
#include "aerotally/records/live/CDBTracker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "file/Colour.h"
#include "file/KmlDoc.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

constexpr std::string_view kReadWhat = "Position Data";
constexpr size_t kMaxLine = 2000;
// The folders of the stored live track sets.
constexpr std::string_view kSetFolders[] = {"ltr", "pos"};
// The feed text of a pilot with nothing to show; ValidationPass gives it to every pilot first, so
// those it skips still have an entry.
constexpr std::string_view kNoFeed = "[0,[]]";
// Letters a status line of the track reply may give a pilot.
constexpr std::string_view kStatusLineLetters = "ABDFGHLN";

// Rounds rather than truncates, because a date held as a fraction of a day can fall just short of
// a whole second: 99.9999996 gives 100, not 99.
long long UnixSeconds(const COleDateTime& time)
{
    return std::llround(time.ToUnixTime());
}

// Formats the time as given. Fix times are held without the local offset, so callers add
// m_localOffset first, except for the state's queryStart, firstFix and lastFix, which already
// include it.
std::string ClockText(const COleDateTime& time)
{
    return time.Format("%H:%M:%S");
}

// Relies on the order of the result types: those that count as flown must come after kDNF.
bool IsFlown(int liveType)
{
    return ResultTypeOf(liveType) > kDNF;
}

}  // namespace

// Feeds handed in are taken over; with null the tracker makes those of the document.
CLiveTracker::CLiveTracker(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer, LiveTrackStart start,
                           std::unique_ptr<LiveFeeds> feeds)
    : CServer(doc, WorkerKind::LiveTracker, std::move(observer)), m_start(start),
      m_feeds(feeds != nullptr ? std::move(feeds) : LiveFeeds::ForDocument(doc))
{
    SetInterval(60);
}

CLiveTracker::~CLiveTracker() = default;

// ---- Status letters

std::string CLiveTracker::GetStatusName(char letter)
{
    // Letters without a name, including the 0 of a pilot not yet queried, give "<error>".
    switch (letter) {
    case 'A': return "Absent";
    case 'B': return "At Take-off";
    case 'D': return "Did Not Fly";
    case 'F': return "Flying";
    case 'G': return "At Goal";
    case 'H': return "At HQ";
    case 'L': return "Landed Out";
    case 'N': return "No Data";
    case 'P': return "Pilot (no data)";
    case 'Q': return "End of Data";
    case 'R': return "Recovered";
    case 'S': return "SOS";
    case 'T': return "Live Tracked";
    case 'X': return "Unknown";
    default: return "<error>";
    }
}

// Without withAbsent this tells who keeps the run alive; with it, who is still worth asking about.
// Absent pilots and those with 'N' can therefore be queried, but do not stop the run from ending
// when nobody else is left.
bool CLiveTracker::IsTrackable(char letter, bool withAbsent)
{
    return letter == 0 || letter == 'B' || letter == kLiveTracked ||
           (withAbsent && (letter == kAbsent || letter == 'N'));
}

// Answers null for a pilot without a state and adds none. The pointer is into m_pilots, so it does
// not outlive the clear in Start.
const CLiveTracker::LivePilot* CLiveTracker::FindState(int pilotKey) const
{
    const auto found = m_pilots.find(pilotKey);
    return found != m_pilots.end() ? &found->second : nullptr;
}

COleDateTime CLiveTracker::Now() const
{
    return GetApp().GetNow();
}

// ---- Start

void CLiveTracker::Start()
{
    // Each refusal below calls SetAbort and returns before any stored data is touched. The reset
    // question comes after the other checks, so the user is not asked to give up data for a run
    // that cannot start.
    CServer::Start();
    Database* db = Document().GetDatabase();
    SetTaskKey(m_start.taskKey);
    CDBTask task(db);
    task.OpenOne(m_start.taskKey);
    if (task.IsEOF()) {
        ShowMessage("Cannot run live tracking without its task.", PromptIcon::Warning);
        SetAbort();
        return;
    }
    // The task's logs and files are those of its own event, whatever the form showed.
    SetEventKey(task.m_evtPk);
    task.SetLocalGrid();
    task.PrepareVerify(nullptr, nullptr, false);
    if (task.GetVerifyDefaults().eventFinished) {
        ShowMessage("Cannot run live tracking as the event is marked as finished.", PromptIcon::Warning);
        SetAbort();
        return;
    }
    // Pilot key 0 stands for every pilot. A reset for one pilot leaves the task's log and the
    // other pilots' positions alone, which is why the question names a different loss in each
    // case.
    const bool allPilots = m_start.pilotKey == 0;
    if (m_start.reset &&
        ShowMessage(text::Format("This will result in the loss of all tracking data %s.\r\nAre you sure you wish to "
                                 "proceed?",
                                 allPilots ? "and the log file" : "for this pilot"),
                    PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) != PromptAnswer::Ok) {
        SetAbort();
        return;
    }

    Report("Preparing live-tracking...", LogKind::Unchanged);
    if (m_start.reset && allPilots)
        ResetTask(m_start.taskKey);
    m_localOffset = task.GetLocalOffset();
    // The window is widened by an hour at both ends: with an opening at 10:00 and a land-by time
    // of 18:00, fixes after 09:00 and before 19:00 are taken. Both ends themselves are excluded by
    // the parsers.
    m_windowStart = task.GetWindowOpenTime(false) - COleDateTimeSpan(0, 1, 0, 0);
    m_windowEnd = task.GetLandByTime(false) + COleDateTimeSpan(0, 1, 0, 0);
    ReadSettings(task);
    // The task's feeds, and the stamp the web page compares feed updates with.
    m_startStamp = task.WriteLiveFeeds(*m_feeds, m_webRoot, false);
    m_boardHeld.clear();

    // States are built afresh, so a restarted run does not go on with the flights or statuses of
    // the one before.
    m_pilots.clear();
    m_pilotCount = 0;
    CDBPilot pilot(db);
    CDBResult result(db);
    for (pilot.OpenSortedByCompId(m_start.pilotKey); !pilot.IsEOF(); pilot.MoveNext()) {
        LivePilot& state = State(pilot.m_pilPk);
        // A non-zero answer leaves the status alone, and the first Cycle tries the stored track of
        // a pilot whose status is 0. A pilot with answer 0 is marked absent, so LoadTracklog is
        // not run, the track set gets no task, and Cycle passes over that pilot.
        if (result.DeleteLive(m_start.taskKey, pilot.m_pilPk, m_bySerial,
                              m_start.reset ? CDBResult::LiveStart::Reset : CDBResult::LiveStart::Resume) != 0) {
            if (m_start.reset)
                DeleteLiveFiles(task, pilot);
            // Numbers the pilots taking part from 0 upwards. The number is kept for the run, so a
            // pilot's colour on the map does not change from cycle to cycle.
            state.colour = m_pilotCount++;
        } else {
            state.status = kAbsent;
        }
    }
}

// Only this task's live positions and log go: other tasks may be tracked at the same time.
void CLiveTracker::ResetTask(int taskKey)
{
    // tblTracker rows carry no task key here, so they are found through the result rows of the
    // task.
    Document().GetDatabase()->Execute(
        "delete from tblTracker where resPk in (select resPk from tblResult where tasPk=?)", {taskKey});
    Document().Folder().DeleteFile(EventKey(), taskKey, kLogName);
}

// Removes the stored files of both sets; a folder added to kSetFolders is cleared here as well.
void CLiveTracker::DeleteLiveFiles(CDBTask& task, CDBPilot& pilot)
{
    const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
    for (std::string_view folder : kSetFolders)
        Document().Tracks().DeleteTrackIgc(owner, folder);
}

void CLiveTracker::ReadSettings(CDBTask& task)
{
    CDBComp comp(Document().GetDatabase());
    comp.Open();
    // Without a competition row the settings keep the values they had.
    if (comp.IsEOF())
        return;
    m_mapSample = comp.m_comMapSample;
    // The delay and the trail are stored as whole seconds; the four arguments are days, hours,
    // minutes and seconds.
    m_mapDelay = COleDateTimeSpan(0, 0, 0, comp.m_comMapDelay);
    m_mapTrail = COleDateTimeSpan(0, 0, 0, comp.m_comMapTrail);
    m_webRoot = comp.m_comWebRoot;
    m_server = comp.m_comTrkServer;
    m_bySerial = comp.m_comTrkSerial;
    m_trackQuery = AppendQuery(task, comp.m_comTrkScript, comp.m_comTrkIdKey);
    m_positionQuery = AppendQuery(task, comp.m_comPosScript, comp.m_comPosIdKey);
    m_simulationQuery = AppendQuery(task, comp.m_comSimScript, {});
}

// Builds the fixed part of a request: script "t.php" with key "id" gives "t.php?date=24-05-31&id="
// and the encoded live identifier. An empty script stays empty, which makes QueryServer skip that
// request. The date also supplies the '?', so later parameters can all be added with '&'.
std::string CLiveTracker::AppendQuery(const CDBTask& task, std::string query, const std::string& key) const
{
    if (query.empty())
        return query;
    query += text::Format("?date=%s", task.GetDateTime().Format("%y-%m-%d"));
    // The live identifier is typed by text command: it goes into the URL encoded.
    if (!key.empty())
        query += text::Format("&%s=%s", HTTPStream::Encode(key), HTTPStream::Encode(task.m_tasLiveId));
    return query;
}

// ---- Cycle

bool CLiveTracker::Cycle()
{
    Report("Commencing cycle...", LogKind::Working);
    Database* db = Document().GetDatabase();
    CDBTask task(db);
    task.OpenOne(TaskKey());
    // The scope is a named object so that it lasts to the end of the cycle; a temporary would be
    // gone after this statement, before the validation that needs the grid.
    const GridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    std::string request = m_trackQuery;
    int active = 0, queried = 0, loaded = 0;
    {
        // The block closes the pilot recordset before the network requests, which may take long.
        CDBPilot pilot(db);
        for (pilot.OpenSortedByCompId(m_start.pilotKey); !pilot.IsEOF(); pilot.MoveNext()) {
            LivePilot& state = State(pilot.m_pilPk);
            // A pilot whose stored track loads is not queried in this cycle: the pass below
            // validates the stored fixes first, and the next cycle asks for what follows the last
            // of them. When nothing loads, the pilot goes on to be queried at once.
            if (state.status == 0 && LoadTracklog(pilot, task)) {
                ++loaded;
                continue;
            }
            if (state.sets[kTrackSet].task == nullptr)
                continue;
            if (IsTrackable(state.status, false))
                ++active;
            if (AddPilotQuery(pilot, request))
                ++queried;
        }
    }
    // Half the range is for reading replies and half for validation. With 3 loaded and 12 queried
    // the range is 30, and SetProgress puts it at 15 before the pass, however many pilots the
    // server answered for.
    InitProgress(0, 2 * (loaded + queried));
    // Loaded pilots count too, or a resumed run whose pilots all had stored tracks would end
    // before validating them.
    if (active == 0 && loaded == 0) {
        Report("No pilots left to track.", LogKind::Neutral);
        EndRun(true);
        return false;
    }

    // Comes before the clock is read, since the reply sets the application's simulation clock. Its
    // answer is not used: a failed simulation request does not end the cycle.
    QueryServer(m_simulationQuery, "Getting Sim Data...", COleDateTime(0.0), Reply::Simulation);
    CycleTimes times;
    times.now = Now();
    // The map runs behind by the delay so that late fixes can still arrive. At 12:00:00 with a
    // delay of 60 s and a trail of 600 s, the limit is 11:59:00 and the trail starts at 11:49:00.
    times.limit = times.now - m_mapDelay;
    times.trailStart = times.limit - m_mapTrail;
    if (queried != 0) {
        if (!QueryServer(request, "Querying server...", times.limit, Reply::Track))
            return false;
        if (!QueryServer(m_positionQuery, "Getting positions...", times.limit, Reply::Positions))
            return false;
    }

    SetProgress(loaded + queried);
    Log("Performing validation...", LogKind::Unchanged);
    KmlDoc kml;
    kml.AddPilotStyles(task.GetShortName());
    PilotTrackTexts texts;
    const PassResult pass = ValidationPass(task, times, kml, texts);
    FillProgress();
    Log("Writing to server...", LogKind::Unchanged);
    UpdateForm(pass.latestFix, pass.validated);
    const Board board = WriteFeeds(kml, texts);
    const char* boardText = board == Board::Written      ? " (written to server)"
                            : board == Board::NotWritten ? " (not written to server)"
                                                         : "";
    Log(text::Format("Updated %d pilots successfully%s.", loaded + queried, boardText), LogKind::Idle);
    return true;
}

// Adds one parameter to the request, asking for fixes since the last one held, or since the
// window's start for an empty flight: "&S17=1700000000" by tracker serial, "&P12=1700000000" by
// competition number. Answers false, leaving the request as it was, when the pilot has no live
// result or a status that ends tracking.
bool CLiveTracker::AddPilotQuery(CDBPilot& pilot, std::string& request)
{
    CDBResult result(Document().GetDatabase());
    result.OpenLive(TaskKey(), pilot.m_pilPk, {.trackerOnly = m_bySerial, .includeEnded = true});
    LivePilot& state = State(pilot.m_pilPk);
    if (result.IsEOF() || !IsTrackable(state.status, true))
        return false;
    const TrackPoint* last = state.sets[kTrackSet].flight.GetTail();
    const COleDateTime since = last != nullptr ? last->GetTime() : m_windowStart;
    if (m_bySerial)
        request += text::Format("&S%d=%d", result.m_resTracker, UnixSeconds(since));
    else
        request += text::Format("&P%s=%d", HTTPStream::Encode(pilot.GetCompIdText()), UnixSeconds(since));
    state.queryStart = since + m_localOffset;
    // The count covers one cycle's reply: ParseTrackFix sets firstFix when it is 0, and
    // ValidationPass takes 0 to mean nothing new arrived.
    state.fixCount = 0;
    state.status = kQueried;
    return true;
}

// ---- Requests and their replies

bool CLiveTracker::QueryServer(const std::string& query, const std::string& caption, const COleDateTime& limit,
                               Reply reply)
{
    // A request that is not configured counts as done, not as failed.
    if (query.empty())
        return true;
    Log(caption, LogKind::Working);
    HTTPStream http(m_server, m_limits);
    // The time is appended with '&', so the query must already hold its '?', as those from
    // AppendQuery do.
    if (!http.Get(text::Format("%s&ts=%d", query, UnixSeconds(Now())))) {
        Trace("CLiveTracker: %s\r\n", http.LastError());
        Report("ERROR: Request failed.", LogKind::Failure);
        return false;
    }
    Log("Reading response...", LogKind::Unchanged);
    bool dataReceived = false;
    try {
        if (!ReadReply(http, limit, reply, dataReceived))
            return false;
    } catch (const std::exception& error) {
        HandleException(error, false);
        return false;
    }
    // A reply that was read to its end but brought nothing usable counts as a failure, like a
    // request that failed.
    if (!dataReceived) {
        Report("No response from server.", LogKind::Failure);
        return false;
    }
    return true;
}

// Reads the reply line by line. In a track reply a 'P' or 'S' line names the pilot, and the lines
// after it belong to that pilot until the next such line. Answers false for an 'E' line;
// dataReceived is set apart from that, so the caller can tell an error from an empty reply.
bool CLiveTracker::ReadReply(Stream& reply, const COleDateTime& limit, Reply kind, bool& dataReceived)
{
    int current = 0;
    std::string line;
    for (bool more = true; more;) {
        // The loop tests more after the body, so a last line without a line break is still
        // handled.
        more = reply.GetUntil(line, "\n", kReadWhat, true, kMaxLine + 1);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const char letter = line[0];
        // Simulation lines are taken out first in every kind of reply, but act only in a
        // simulation reply.
        if (letter == 'R') {
            if (kind == Reply::Simulation && UpdateSimulation(line))
                dataReceived = true;
            continue;
        }
        if (kind == Reply::Positions) {
            if (ParsePosition(line, limit) != 0)
                dataReceived = true;
            continue;
        }
        // Ends the reply: anything after this line is not read, and what came before it stands.
        if (letter == 'Q')
            break;
        if (letter == 'E') {
            Log(text::Format("Error: '%s'.", line), LogKind::Failure);
            return false;
        }
        if (letter == 'P' || letter == 'S') {
            if (current != 0) {
                if (const TrackPoint* last = State(current).sets[kTrackSet].flight.GetTail())
                    Trace("Track: %d = %s\r\n", current, ClockText(last->GetTime() + m_localOffset));
            }
            const std::optional<long long> identifier = live::ParsePilotLine(line);
            current =
                identifier ? FindPilot(std::to_string(*identifier), {.bySerial = m_bySerial, .announce = true}) : 0;
            // Set before the pilot's own lines are read. If none follow, the status stays and
            // ValidationPass skips the pilot; otherwise ApplyLine replaces it, the last accepted
            // line winning.
            if (current != 0)
                State(current).status = kPilotNoData;
            dataReceived = current != 0;
            continue;
        }
        // Also reached after a pilot line that matched nobody, so that pilot's fixes are reported
        // and dropped instead of being added to the previous pilot.
        if (current == 0) {
            Report(text::Format("'%s' before 'P'", line), LogKind::Unchanged);
            continue;
        }
        ApplyLine(line, current, limit);
    }
    return true;
}

void CLiveTracker::ApplyLine(const std::string& line, int currentPilot, const COleDateTime& limit)
{
    const char letter = line[0];
    if (letter == kLiveTracked) {
        // A fix left out for its time still counts as valid here, so the pilot becomes live
        // tracked while fixCount may remain 0.
        if (ParseTrackFix(line, currentPilot, limit))
            State(currentPilot).status = kLiveTracked;
        else
            Report(text::Format("Invalid fix: '%s'", line), LogKind::Unchanged);
    } else if (kStatusLineLetters.find(letter) != std::string_view::npos) {
        State(currentPilot).status = letter;
    } else {
        Report(text::Format("Unknown line: '%s'", line), LogKind::Unchanged);
    }
}

// Turns an identifier into a pilot key, with 0 for none. Announcing also moves the progress on by
// one, so it is asked for in the track reply, where each pilot has a share of the range, and not
// for positions.
int CLiveTracker::FindPilot(std::string_view identifier, PilotSearch search)
{
    const std::optional<long long> number = text::ParseInt(identifier);
    // The range is tested before the cast to int: 3000000000 would not fit, and so finds nobody.
    if (!number || *number <= 0 || *number > INT32_MAX)
        return 0;
    CDBPilot pilot(Document().GetDatabase());
    pilot.OpenByTracker(TaskKey(), static_cast<int>(*number), search.bySerial);
    if (pilot.IsEOF())
        return 0;
    if (search.announce) {
        Log(text::Format("Reading data for %s...", pilot.GetShortName()), LogKind::Unchanged);
        StepProgress(1);
    }
    return pilot.m_pilPk;
}

// Adds a position to the pilot's second flight, found by serial whatever m_bySerial says.
// Positions past the limit are kept, as ValidationPass interpolates at the limit and can use a
// later neighbour. A known pilot's key is returned even when the position's time rules it out, so
// the reply still counts as data.
int CLiveTracker::ParsePosition(const std::string& line, const COleDateTime& /*limit*/)
{
    const std::optional<live::PositionLine> position = live::ParsePositionLine(line);
    if (!position) {
        Report(text::Format("Invalid position: '%s'", line), LogKind::Unchanged);
        return 0;
    }
    const int pilotKey = FindPilot(std::to_string(position->serial), {.bySerial = true});
    if (pilotKey == 0)
        return 0;
    Flight& flight = State(pilotKey).sets[kPositionSet].flight;
    const TrackPoint* last = flight.GetTail();
    const COleDateTime reference = last != nullptr ? last->GetTime() : m_windowStart;
    // Strictly later than the last one held: this keeps the flight in time order and drops
    // repeats.
    if (position->fix.time > reference && position->fix.time < m_windowEnd) {
        Trace("Position: %d = %s\r\n", pilotKey, ClockText(position->fix.time + m_localOffset));
        flight.Append(TrackPoint::Create(position->fix));
    }
    return pilotKey;
}

bool CLiveTracker::ParseTrackFix(const std::string& line, int pilotKey, const COleDateTime& limit)
{
    const std::optional<LiveFix> fix = live::ParseTrackLine(line);
    if (!fix)
        return false;
    LivePilot& state = State(pilotKey);
    Flight& flight = state.sets[kTrackSet].flight;
    // Fixes after the limit are asked for again next cycle; earlier ones than those held, and
    // those outside the task's window, are no part of this flight.
    const TrackPoint* last = flight.GetTail();
    const COleDateTime after = last != nullptr ? last->GetTime() : m_windowStart;
    // With a last fix at 10:00:00 and a limit of 10:05:00, a fix at 10:00:00 is dropped, one at
    // 10:05:00 is kept and one at 10:05:01 is left for later. All three answer true, since false
    // means the line could not be read.
    if (fix->time > limit || fix->time <= after || fix->time >= m_windowEnd)
        return true;
    std::unique_ptr<TrackPoint> point = TrackPoint::Create(*fix);
    if (fix->event != 0)
        AddLevelCall(pilotKey, *point);
    // The time is taken before the point is moved into the flight, after which point is null.
    const COleDateTime local = point->GetTime() + m_localOffset;
    flight.Append(std::move(point));
    if (state.fixCount == 0)
        state.firstFix = local;
    state.lastFix = local;
    ++state.fixCount;
    return true;
}

void CLiveTracker::AddLevelCall(int pilotKey, const TrackPoint& fix)
{
    CDBResult result(Document().GetDatabase());
    result.OpenForTaskPilot(TaskKey(), pilotKey);
    if (result.IsEOF())
        return;
    CDBLevelCall(Document().GetDatabase()).SetFromTrackPoint(fix, result.m_resPk);
}

bool CLiveTracker::UpdateSimulation(const std::string& line)
{
    const std::optional<live::SimulationLine> simulation = live::ParseSimulationLine(line);
    if (!simulation) {
        Report(text::Format("Invalid simulation: '%s'", line), LogKind::Unchanged);
        return false;
    }
    const auto traceTimes = [&](std::string_view head) {
        Trace("%s: Sim Real = %s, Sim Time = %s, App Real = %s, App Time = %s\r\n", head,
              ClockText(COleDateTime::FromUnixTime(std::round(simulation->realTime))),
              ClockText(COleDateTime::FromUnixTime(std::round(simulation->time))),
              ClockText(COleDateTime::FromUnixTime(GetTimeNow())), ClockText(Now()));
    };
    traceTimes("Update Simulation");
    // A time of 0 leaves the last simulation time in place; the clock is set either way.
    if (simulation->time != 0.0)
        m_simulationTime = COleDateTime::FromUnixTime(std::round(simulation->time));
    GetApp().SetSimClock(simulation->base, simulation->start, simulation->factor);
    traceTimes("Simulation Updated");
    return true;
}

// ---- Stored tracks

bool CLiveTracker::LoadTracklog(CDBPilot& pilot, CDBTask& task)
{
    LivePilot& state = State(pilot.m_pilPk);
    for (LiveSet& set : state.sets) {
        set.task = task.MakeVerifyTask(false);
        set.validated = nullptr;
        if (set.task != nullptr)
            task.PrepareVerify(set.task.get(), &set.flight, true);
    }
    // A reset run starts from empty flights, so the stored files are not read.
    if (m_start.reset) {
        ReportPilot(pilot, nullptr, "No tracklog", LogKind::Unchanged);
        return false;
    }
    const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
    std::string error;
    // Missing positions are no failure: the track alone decides the answer.
    if (auto positions = Document().Tracks().LoadTrackFile(owner, error, {.folder = TrackFolder::Positions})) {
        if (auto flight = positions->TakeFlight())
            state.sets[kPositionSet].flight.CopyFrom(*flight);
    }
    auto track = Document().Tracks().LoadTrackFile(owner, error, {.folder = TrackFolder::Live});
    std::unique_ptr<Flight> flight = track != nullptr ? track->TakeFlight() : nullptr;
    if (flight == nullptr || flight->GetHead() == nullptr) {
        ReportPilot(pilot, nullptr, "No tracklog", LogKind::Unchanged);
        return false;
    }
    state.firstFix = state.queryStart = flight->GetHead()->GetTime() + m_localOffset;
    state.lastFix = flight->GetTail()->GetTime() + m_localOffset;
    state.fixCount = static_cast<int>(flight->GetCount());
    Flight& positionFlight = state.sets[kPositionSet].flight;
    // Without stored positions the second flight is started from the track, so that it is not
    // empty when the first new position arrives.
    if (positionFlight.GetHead() == nullptr)
        positionFlight.AddTrack(*flight, 100);
    state.sets[kTrackSet].flight.CopyFrom(*flight);
    ReportPilot(pilot, &state.sets[kTrackSet].flight, "Loaded tracklog", LogKind::Unchanged);
    state.status = kLiveTracked;
    return true;
}

// ---- Validation

CLiveTracker::PassResult CLiveTracker::ValidationPass(CDBTask& task, const CycleTimes& times, KmlDoc& kml,
                                                      PilotTrackTexts& texts)
{
    PassResult result;
    // The earliest value here, so that the first tracked pilot's time replaces it; it goes to the
    // form unchanged when nobody was tracked.
    result.latestFix = COleDateTime::FromUnixTime(0.0);
    CDBPilot pilot(Document().GetDatabase());
    for (pilot.OpenSortedByCompId(m_start.pilotKey); !pilot.IsEOF(); pilot.MoveNext()) {
        const double began = GetTimeNow();
        std::string& text = texts[pilot.m_pilPk];
        text = kNoFeed;
        LivePilot& state = State(pilot.m_pilPk);
        // Keeps the status from before validation. ValidatePilot may move the pilot to goal or
        // landed out, and the test for a report below must still see the earlier letter, or the
        // row about the landing could be lost.
        const char letter = state.status;
        if (state.sets[kTrackSet].task == nullptr || letter == kPilotNoData)
            continue;
        bool tracked = letter == kLiveTracked && state.fixCount != 0;
        std::string statusText = GetStatusName(letter);
        std::string positionText;
        std::string line;
        Flight& track = state.sets[kTrackSet].flight;
        if (TrackPoint* last = track.GetTail()) {
            const TrackPoint* trailFix = track.FindFixAt(times.trailStart, last);
            std::unique_ptr<TrackPoint> position = state.sets[kPositionSet].flight.InterpolateAt(times.limit);
            line = text::Format("Now=%s, Sim=%s, Limit=%s, Last=%s, Pos=%s", ClockText(times.now + m_localOffset),
                                ClockText(m_simulationTime + m_localOffset), ClockText(times.limit + m_localOffset),
                                ClockText(last->GetTime() + m_localOffset),
                                position != nullptr ? ClockText(position->GetTime() + m_localOffset) : "X");
            const std::uint32_t colour = RainbowColour(state.colour, m_pilotCount + 30);
            // The position stands in for the track only when it is clearly newer and no landing
            // was found. With a sample of 5 s, a last fix at 11:58:40 and a position at 11:59:00
            // are 20 s apart, more than 10, so the position is used; at 11:58:50 it would be
            // dropped.
            const bool ahead = position != nullptr && track.GetLandingFix() == nullptr &&
                               (position->GetTime() - last->GetTime()).GetTotalSeconds() > 2.0 * m_mapSample;
            if (ahead) {
                // A pilot without new track fixes is validated after all when the position feed
                // has moved on.
                state.status = kLiveTracked;
                tracked = true;
            } else {
                position.reset();
            }
            const TrackPoint& current = position != nullptr ? *position : *last;
            if (tracked) {
                ValidatePilot(pilot, task, position.get(), statusText, positionText);
                result.latestFix = std::max(result.latestFix, current.GetTime() + m_localOffset);
            }
            // Seconds by which the newest point lies before the trail's start. With a start at
            // 11:49:00, a point at 11:45:00 gives 240 and one at 11:59:00 gives -600, so a
            // negative age means it is within the trail.
            const int age = static_cast<int>(std::llround((times.trailStart - current.GetTime()).GetTotalSeconds()));
            track.WriteKml(kml, text, CDBObject::AnsiToUtf8(pilot.GetShortName()), colour, age, trailFix,
                           track.GetTail(), position.get(), m_mapSample);
        }
        if (NeedsReport(letter)) {
            ReportRow(pilot, tracked ? &track : nullptr,
                      text::Format("%s    %s    %s :: %0.3fs", line, statusText, positionText, GetTimeNow() - began));
            if (tracked)
                ++result.validated;
            StepProgress(1);
        }
    }
    return result;
}

// Updates the pilot's result from the track and, when a position is given, from the position
// flight too, then sets the status from the stored outcome. Answers the result key, or 0 without a
// result.
int CLiveTracker::ValidatePilot(CDBPilot& pilot, CDBTask& task, const TrackPoint* position, std::string& trackText,
                                std::string& positionText)
{
    CDBResult result(Document().GetDatabase());
    result.OpenForTaskPilot(TaskKey(), pilot.m_pilPk);
    if (result.IsEOF())
        return 0;
    const int resultKey = result.m_resPk;
    // Read once before either update, so that both sets work from the same answer even if the
    // first one changes the row.
    const bool realAllowed = result.m_resRealType == 0;
    result.Close();
    UpdateLiveResult(task, pilot, resultKey, realAllowed, trackText, kTrackSet);
    if (position != nullptr)
        UpdateLiveResult(task, pilot, resultKey, realAllowed, positionText, kPositionSet);
    if (ExplorerLink* explorer = Document().GetExplorer())
        explorer->FlightChanged(resultKey, true);

    // Opened again because the updates wrote through a recordset of their own; the row read
    // earlier is out of date.
    result.OpenOne(resultKey);
    LivePilot& state = State(pilot.m_pilPk);
    // Both are needed: a flown type alone may belong to a pilot still in the air, and a landing
    // fix alone says nothing of the outcome.
    if (!result.IsEOF() && IsFlown(result.m_resLiveType) && state.sets[kTrackSet].flight.GetLandingFix() != nullptr)
        state.status = ResultTypeOf(result.m_resLiveType) == kGOAL ? kGoal : kLandedOut;
    return resultKey;
}

// Works only on fixes added since the last successful pass, which live.validated marks. If that
// was fix 120 of 125, the update starts at 121; null means the whole flight is new. Answers false
// and leaves text alone when nothing was added.
bool CLiveTracker::UpdateLiveResult(CDBTask& task, CDBPilot& pilot, int resultKey, bool realAllowed, std::string& text,
                                    Set set)
{
    LiveSet& live = State(pilot.m_pilPk).sets[set];
    Flight& flight = live.flight;
    if (live.validated != nullptr && live.validated->GetNext() == nullptr)
        return false;
    try {
        TrackPoint* firstNew =
            live.validated != nullptr ? static_cast<TrackPoint*>(live.validated->GetNext()) : nullptr;
        const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
        // The set's value is the index into kSetFolders, so the folders must stay in the order of
        // Set.
        const std::string path = Document().Folder().GetTrackPath(owner.eventKey, owner.taskKey, owner.pilot->number,
                                                                  true, kSetFolders[set]);
        Document().Tracks().AppendTrackIgc(path, owner, flight, firstNew == nullptr, firstNew);
        // A landing is looked for in the track set alone, and not until the first control point is
        // achieved, so that standing still before take-off is not taken for one. It comes before
        // the result update, which then sees the landing.
        if (set == kTrackSet) {
            const CtrlPoint* takeOff = live.task->GetFirst();
            if (takeOff != nullptr && takeOff->m_Check.m_Achieved)
                flight.DetectLanding(*live.task, nullptr, true);
        }
        CDBResult result(Document().GetDatabase());
        result.OpenOne(resultKey);
        CDBTaskLink link(task);
        FlightUpdate update;
        update.mode = set == kTrackSet ? FlightUpdateMode::Live : FlightUpdateMode::SecondLive;
        update.allowReal = realAllowed;
        update.from = firstNew;
        update.pilotName = pilot.GetShortName();
        update.pilotNumber = pilot.GetCompIdText();
        result.UpdateFromFlight(link, *live.task, flight, update);
        text = update.text;
        CDBTracker tracker(Document().GetDatabase());
        tracker.SetFromFlight(&flight, resultKey, text);
    } catch (const std::exception& error) {
        // The error takes the place of the result text, so it reaches the pilot's log row and the
        // other pilots are still handled.
        text = text::Format("Exception: '%s'.", error.what());
        return false;
    }
    // Moved on only after everything succeeded; after an exception the next pass begins at the
    // same fix.
    live.validated = flight.GetTail();
    return true;
}

// ---- Feeds and reports

CLiveTracker::Board CLiveTracker::WriteFeeds(const KmlDoc& kml, const PilotTrackTexts& texts)
{
    // The leader board keeps its last form while the task's downloaded results are out of date;
    // the pilots' positions go on.
    const ResultsGate::Answer<PassedTask> gate = ResultsGate::Task(*Document().GetDatabase(), TaskKey());
    ReportBoardHold(gate);
    Board board = Board::Held;
    if (gate.passed) {
        const int trailSeconds = static_cast<int>(std::llround(m_mapTrail.GetTotalSeconds()));
        board = m_feeds->WriteLiveFeed(*gate.passed, texts, trailSeconds) ? Board::Written : Board::NotWritten;
    }
    // The map and the update stamp are written even while the board is held. The stamp goes last,
    // after the feeds whose change it tells the page about.
    m_feeds->WriteLiveKml(kml, KmlDoc::GetFeedLiveName(false));
    m_feeds->WriteAscii(text::Format("[%d,%d]\r\n", m_startStamp, UnixSeconds(Now())), LiveFeeds::kUpdateFeed);
    return board;
}

// m_boardHeld keeps the text last reported, empty when the board is not held. A first hold is
// reported, the same hold in the next cycle is not, a hold with different changes is, and its end
// gives the message that the board is written again.
void CLiveTracker::ReportBoardHold(const ResultsGate::Answer<PassedTask>& gate)
{
    // Said when the hold begins or changes, and when it ends, not at every cycle: the log would
    // fill with the same row.
    const std::string held =
        gate.passed ? std::string()
                    : "Leader board kept as it was: " + ResultsGate::Changed(gate.changed) + " (Reverify Tracks)";
    if (held == m_boardHeld)
        return;
    if (held.empty())
        Report("Leader board written again: the task's flights were verified.", LogKind::Idle);
    else
        Report(held, LogKind::Failure);
    m_boardHeld = held;
}

// Sends the text to the process log and also to the stored log as a row with only the text column
// filled.
void CLiveTracker::Report(const std::string& text, LogKind kind)
{
    Log(text, kind);
    std::vector<std::string> columns(kLogColumns);
    columns[8] = text;
    LogRow(std::move(columns));
}

void CLiveTracker::ReportPilot(CDBPilot& pilot, const Flight* flight, const std::string& text, LogKind kind)
{
    Log(text::Format("%s: %s", pilot.GetShortName(), text), kind);
    ReportRow(pilot, flight, text);
}

// Columns 1 to 4 hold the query start, first fix, last fix and fix count, 5 and 6 the pilot, 7 the
// height and 8 the text. Without a flight, columns 1 to 4 and 7 stay empty, as there are no times
// to show.
void CLiveTracker::ReportRow(CDBPilot& pilot, const Flight* flight, const std::string& text)
{
    std::vector<std::string> columns(kLogColumns);
    columns[5] = pilot.GetCompIdText();
    columns[6] = pilot.GetName();
    columns[8] = text;
    if (flight != nullptr) {
        const LivePilot& state = State(pilot.m_pilPk);
        columns[1] = ClockText(state.queryStart);
        columns[2] = ClockText(state.firstFix);
        columns[3] = ClockText(state.lastFix);
        columns[4] = std::to_string(state.fixCount);
        if (const TrackPoint* last = flight->GetTail()) {
            // The height and its label name the same reference.
            const bool aboveGround = flight->m_HasGround;
            columns[7] = text::Format("%d m %s",
                                      aboveGround ? last->GetHeightAbove(AltitudeSource::kGpsOrBarometric)
                                                  : last->GetAltitude(AltitudeSource::kGpsOrBarometric),
                                      aboveGround ? "AGL" : "AMSL");
        }
    }
    LogRow(std::move(columns));
}

// Every row goes to kLogName, the same log that ResetTask deletes.
void CLiveTracker::LogRow(std::vector<std::string> columns)
{
    LogToDocument(std::move(columns), kLogName);
}

void CLiveTracker::UpdateForm(const COleDateTime& latestFix, int validated)
{
    if (const auto observer = Observer())
        observer->ShowLastUpdate(latestFix, validated);
}

std::shared_ptr<CProcess> MakeLiveTracker(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer)
{
    // The settings must be read before the observer is moved into the tracker, which leaves this
    // pointer null. Without an observer the default settings apply.
    const ProcessSettings settings = observer != nullptr ? observer->Settings() : ProcessSettings{};
    return std::make_shared<CLiveTracker>(doc, std::move(observer),
                                          LiveTrackStart{settings.taskKey, settings.pilotKey, settings.reset});
}
