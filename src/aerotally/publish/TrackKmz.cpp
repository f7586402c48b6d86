/*
 * Draws the flown tracks of one task into a Google Earth file, one placemark per pilot, coloured
 * by the chosen mode. Prepare scores the task where it has points, copies the results into rows
 * and makes an empty placemark for each row at the same index. The workers then load the track
 * files and fill or drop the placemarks of their own rows, and FinishWork adds the route, saves
 * and hands the document over to be freed. Rows and colour ranges are only read once workers run;
 * the document and the highest altitude change under m_docMutex until FinishWork, which takes no
 * lock and so needs every worker done.
 */
#include "aerotally/publish/TrackKmz.h"

#include <cmath>

#include "aerotally/db/Database.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBTotals.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/FormulaInputs.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "file/HtmlStream.h"
#include "file/KmlDoc.h"
#include "gps/IGCFile.h"
#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/ColourRamp.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// Stands for pilots who did not reach the end of the speed section when colouring by time, as they
// have no time to place on the ramp.
constexpr std::uint32_t kWhite = 0xFFFFFF;
// GPS altitude, else pressure altitude.

// Best score first; among equals the longer distance, then (live) the faster ES, then the
// better type.
constexpr const char* kScoreOrder = "ptsScore desc, resDistance desc, "
                                    "case when resLiveType=9 then resESTime-resSSTime else 0 end, resRealType desc";

// Puts the value in as it stands, so that tags around a time survive; free text therefore has to
// go through HtmlEscape at the call.
std::string Row(std::string_view label, const std::string& value)
{
    return text::Format("<tr><td align=right><b>%s</b></td><td>%s</td></tr>", label, value);
}

// The pilot's result as the placemark's HTML description.
std::string Describe(Database& database, CDQPoints& row, std::uint32_t usage, bool stopped, int rank)
{
    std::string html = "<table>";
    html += Row("Nation", HtmlEscape(row.m_natCode));
    html += Row("Glider", HtmlEscape(row.m_gliString));
    // A result that is neither flown nor an average gets no points rows, just nation, glider, any
    // adjustment and the rank.
    if (row.HasFlownNotAverage(false)) {
        html += Row("Distance", text::Format("%0.2f km", row.GetScoredDistanceKm()));
        if (stopped) {
            html += Row("Stop Altitude", text::Format("%d m", row.m_resAltStop));
            html += Row("Adj Distance", text::Format("%0.1f km", row.GetScoredAdjDistanceKm()));
        }
        if (row.m_resLeadOut > 0)
            html += Row("SS Time", row.GetSSTime().Format(kTimeOfDayFormat));
        if (row.ReachedES(false)) {
            // Reaching the end of the speed section without goal counts for nothing.
            const bool goal = row.InGoal(false);
            const char* open = goal ? "" : "<del>";
            const char* close = goal ? "" : "</del>";
            html += Row("ES Time", text::Format("%s%s%s", open, row.GetESTime().Format(kTimeOfDayFormat), close));
            html += Row("Time", text::Format("%s%s%s", open, row.GetSpeedSpan().Format(kTimeOfDayFormat), close));
            html += Row("Speed", text::Format("%s%0.2f kph%s", open, row.GetSpeed(), close));
        }
        // One row serves both kinds of departure points: any departure bit shows it, and the
        // lead-out bit picks its label.
        if ((usage & PointsUsage::kAnyDeparture) != 0)
            html += Row((usage & PointsUsage::kLeadOut) != 0 ? "Lead Pts" : "Dep Pts",
                        text::Format("%0.1f", row.GetDeparturePoints()));
        html += Row("Dist Pts", text::Format("%0.1f", row.GetDistancePoints()));
        if ((usage & PointsUsage::kAnyArrival) != 0)
            html += Row("Arr Pts", text::Format("%0.1f", row.GetArrivalPoints()));
        html += Row("Speed Pts", text::Format("%0.1f", row.GetTimePoints()));
        html += Row("Score", row.FormatAdjustments());
    } else if (row.IsAverage()) {
        html += Row("Landed to Assist", text::Format("%s pts", row.FormatAdjustments()));
    }
    // The adjustment is looked up for flagged results only, which spares the others a query.
    if ((row.m_resFlags & ResultFlag::kAdjusted) != 0) {
        CDBAdjust adjustment(&database);
        adjustment.OpenForResult(row.m_resPk);
        html += Row(adjustment.FormatByType("Adjustment", "Penalty", 0), HtmlEscape(adjustment.GetText()));
        html += Row("Reason", HtmlEscape(adjustment.IsEOF() ? std::string() : adjustment.m_adjComment));
        adjustment.Close();
    }
    return html + text::Format("<tr><td align=right><b>Rank</b></td><td>%d</td></tr></table>", rank);
}

}  // namespace

// Of the task only the key is kept; Prepare and FinishWork each open the task again by it.
TrackKmz::TrackKmz(Database& database, DocLocks& locks, const CompetitionFolder& folder, TrackStore& tracks,
                   const PassedTask& task, KmzOptions options, bool taskScoresNoPoints)
    : m_database(database), m_locks(locks), m_folder(folder), m_tracks(tracks), m_taskKey(task.Key()),
      m_options(options), m_noPoints(taskScoresNoPoints), m_doc(std::make_unique<KmlDoc>())
{
}

// Defined here because destroying the unique_ptr to KmlDoc needs the complete type.
TrackKmz::~TrackKmz() = default;

// Has to finish before any worker starts, since it fills the rows and placemarks they index
// without a lock. An early return leaves both empty, so a job started after it has no track to
// load.
TrackKmz::Setup TrackKmz::Prepare()
{
    // A live map is still drawn for a task that scores no points; the later branch on m_noPoints
    // then loads the formula without scoring.
    if (m_noPoints && !m_options.live)
        return Setup::NoPoints;

    CDBTotals totals(&m_database);
    totals.OpenTask(m_taskKey);
    // With nobody at the end of the speed section there are no times to span a ramp.
    if (m_options.colour == KmzColour::Time && totals.m_sumES == 0)
        return Setup::NobodyAtEs;
    // A negative minimum counts as 0, and the range is taken from the clamped value so that offset
    // and range agree: a minimum of -5 and a maximum of 80000 give 0 and 80000.
    m_ranges.minDistance = std::max(totals.m_minDist, 0);
    m_ranges.distanceRange = totals.m_maxDist - m_ranges.minDistance;
    m_ranges.minSeconds = totals.m_minSecs;
    m_ranges.secondsRange = totals.m_maxSecs - totals.m_minSecs;
    // Copied out before the totals close, because the descriptions built further down need it.
    const bool stopped = totals.m_tasStopped;
    totals.Close();

    CDBTask task(&m_database);
    task.OpenOne(m_taskKey);
    if (task.IsEOF())
        return Setup::NoTurnpoints;
    // Set ahead of the turnpoint check, as OutputKmz runs the job for NoTurnpoints too and
    // FinishWork then needs the path.
    m_outputPath = m_folder.GetTrackMapPath(task.m_evtPk, m_taskKey, m_options.FileName(), m_options.Extension());
    m_taskName = task.GetShortName();
    // Compared with the fix times as recorded, before SelectFixes adds the local offset.
    m_landByUtc = task.GetLandByTime(false);
    if (task.SetLocalGrid() == nullptr)
        return Setup::NoTurnpoints;
    task.PrepareVerify(nullptr, nullptr, true);

    CDQScoring method(&m_database);
    // Ordering by key makes "the first method" below the one with the lowest key, not whichever
    // the database returns first.
    method.SetSort("scrPk");
    method.OpenForAttributeValue(task.GetVerifyDefaults().eventAttribute);
    // Without a scoring method there are no rows, yet the job goes on and can still write the
    // route.
    if (method.IsEOF())
        return Setup::Ready;
    // The first method's points are made current: they order and describe the placemarks.
    if (!m_noPoints) {
        method.ScoreTask(m_taskKey, &m_locks.scoring);
        method.ScoreTeams(m_taskKey, &m_locks.scoring);
    } else {
        // The usage flags asked of the method below come from its formula, so it is loaded even
        // though nothing is scored.
        method.LoadTaskFormula(m_taskKey);
    }
    // The points as the scoring left them, and the pilots, in one snapshot.
    const ReadTransaction snapshot(m_database);

    m_doc->InitTask(m_taskName);
    XmlNode tracklogs = m_doc->DocumentNode().AddChild("Folder");
    tracklogs.AddChild("name", "Tracklogs");
    XmlNode reachedEs = tracklogs.AddChild("Folder");
    reachedEs.AddChild("name", "Reached ES");
    XmlNode landedOut = tracklogs.AddChild("Folder");
    landedOut.AddChild("name", "Landed Out");

    const std::uint32_t usage = method.GetFormulaUsage();
    CDQPoints row(&m_database, false);
    // Ranks, positions on the rank ramp and the score range, read from the first and last row, all
    // rest on the score order; colouring by pilot needs none of these ranges and lists by
    // competition number.
    row.SetSort(m_options.colour == KmzColour::Pilot ? "pilCompId" : kScoreOrder);
    row.OpenFlown(m_taskKey, method.m_scrPk, m_options.live);
    CDBPilot pilot(&m_database);
    int previousScore = 0;
    for (int position = 1; !row.IsEOF(); row.MoveNext(), ++position) {
        // In score order, 900, 850, 850 and 800 get ranks 1, 2, 2 and 4: the third row copies the
        // rank before it, the fourth takes its own position.
        PilotRow entry;
        // Equal scores share the rank of the first of them.
        entry.rank = position == 1 || row.m_ptsScore != previousScore ? position : m_rows.back().rank;
        previousScore = row.m_ptsScore;
        entry.pilotKey = row.m_pilPk;
        entry.compId = row.m_pilCompId;
        entry.score = row.m_ptsScore;
        entry.distance = row.m_resDistance;
        entry.reachedEs = row.ReachedES(false);
        // The 0 is a filler for pilots without a time; RowColour tests reachedEs before it uses
        // the seconds.
        entry.speedSeconds = entry.reachedEs ? static_cast<int>(std::lround(row.GetSpeedSeconds())) : 0;
        entry.description = Describe(m_database, row, usage, stopped, entry.rank);
        pilot.OpenOne(row.m_pilPk);
        entry.name = pilot.GetShortName();
        entry.pilotColour = pilot.GetColour();
        entry.owner = task.MakeTrackOwner(pilot.GetTrackPilot());
        // The entry is moved from here, so the code after it reads m_rows.back() instead.
        m_rows.push_back(std::move(entry));
        // The placemarks stand in the order of the rows, in their folders, before any worker
        // fills one.
        XmlNode placemark = (m_rows.back().reachedEs ? reachedEs : landedOut).AddChild("Placemark");
        // Pushed once per row, which keeps m_placemarks[i] the placemark of m_rows[i]; the workers
        // depend on that.
        m_placemarks.push_back(placemark);
    }
    pilot.Close();
    row.Close();
    method.Close();

    // Guards front() and back(), which are undefined on an empty vector.
    if (!m_rows.empty()) {
        m_ranges.lowestScore = m_rows.back().score;
        m_ranges.scoreRange = m_rows.front().score - m_ranges.lowestScore;
        // Five rows whose last two share the lowest score give 6 - 2 = 4, so position 4 already
        // stands at 4 of 4. A live map keeps the 6, and its last pilot stands at 5 of 6.
        int divisor = static_cast<int>(m_rows.size()) + 1;
        // The pilots who share the lowest score share the last colour.
        if (!m_options.live)
            for (auto it = m_rows.rbegin(); it != m_rows.rend() && it->score == m_ranges.lowestScore; ++it)
                --divisor;
        m_ranges.rankDivisor = std::max(divisor, 1);
    }
    return Setup::Ready;
}

// Position counts from 1, the other ramp values from 0 at the lowest. The directions differ: the
// best rank and the fastest time lie at the low end, the best score and the longest distance at
// the high end. With scores from 400 to 1000, a 700 is placed at 300 of 600.
std::uint32_t TrackKmz::RowColour(KmzColour mode, const PilotRow& row, int position, const KmzRanges& ranges)
{
    switch (mode) {
    case KmzColour::Pilot: return row.pilotColour;
    case KmzColour::Rank: return ColourRamp(position, ranges.rankDivisor);
    case KmzColour::Score: return ColourRamp(row.score - ranges.lowestScore, ranges.scoreRange);
    case KmzColour::Distance: return ColourRamp(row.distance - ranges.minDistance, ranges.distanceRange);
    case KmzColour::Time:
        return row.reachedEs ? ColourRamp(row.speedSeconds - ranges.minSeconds, ranges.secondsRange) : kWhite;
    }
    return kWhite;
}

// Copies what the drawing needs, so that the flight can be freed before the placemark is filled.
// An empty result makes the worker drop the placemark.
std::vector<TrackKmz::Fix> TrackKmz::SelectFixes(const Flight& flight) const
{
    std::vector<Fix> fixes;
    const TrackPoint* fix = flight.GetHead();
    if (fix == nullptr)
        return fixes;
    // One offset, the first row's, serves the whole map, so that all tracks share one clock.
    const COleDateTimeSpan offset = m_rows.empty() ? COleDateTimeSpan() : m_rows.front().owner.localOffset;
    const auto add = [&](const TrackPoint& point) {
        const LonLat<double> degrees = point.GetPosition().ToDegrees();
        fixes.push_back(
            {degrees.lon, degrees.lat, point.GetAltitude(AltitudeSource::kGpsOrBarometric), point.GetTime() + offset});
    };
    // A still map takes every fix, including those after the land-by time.
    if (!m_options.animated) {
        for (; fix != nullptr; fix = fix->GetNext())
            add(*fix);
        return fixes;
    }
    // The first fix only sets the pace; the animation ends at the land-by time.
    COleDateTime lastWritten = fix->GetTime();
    // Stops at the first fix past the land-by time. As the first fix is never added, an animated
    // track of a single fix yields nothing.
    for (fix = fix->GetNext(); fix != nullptr && fix->GetTime() <= m_landByUtc; fix = fix->GetNext()) {
        // The half second of tolerance absorbs small errors in times held as fractions of a day.
        // Were the pace 10 seconds, a gap of 9.99 would be written and one of 9 skipped.
        if ((fix->GetTime() - lastWritten).GetTotalSeconds() < kAnimationSeconds - 0.5)
            continue;
        add(*fix);
        // The next gap counts from the fix just written, not from a fixed grid, so a hole in the
        // recording does not cause a burst of fixes after it.
        lastWritten = fix->GetTime();
    }
    return fixes;
}

void TrackKmz::FillPlacemark(XmlNode placemark, const PilotRow& row, int position, const std::vector<Fix>& fixes)
{
    // The long coordinate text is built before the lock is taken, so that workers format side by
    // side and hold the document only to add nodes.
    std::string coordinates;
    if (!m_options.animated)
        for (const Fix& fix : fixes)
            coordinates += text::Format("%f,%f,%d ", fix.lon, fix.lat, fix.altitude);
    // Starting at 0 means that altitudes below zero never count; a total of 0 makes FinishWork use
    // the default route altitude.
    int highest = 0;
    for (const Fix& fix : fixes)
        highest = std::max(highest, fix.altitude);

    // All placemarks belong to one XML document, whose nodes share its memory pools, so even
    // workers on different placemarks must not add nodes at the same time.
    const std::lock_guard lock(m_docMutex);
    m_maxAltitude = std::max(m_maxAltitude, highest);
    placemark.AddChild("name", row.name);
    placemark.AddChild("description", row.description);
    placemark.AddChild("Snippet");
    placemark.AddTrackStyle(RowColour(m_options.colour, row, position, m_ranges), 255,
                            {.withIcon = m_options.animated});
    if (m_options.animated) {
        XmlNode track = placemark.AddChild("gx:Track");
        track.AddChild("altitudeMode", "absolute");
        for (const Fix& fix : fixes) {
            // A gx:Track pairs its times and coordinates by their order, so each fix has to write
            // exactly one of both.
            track.AddChild("when", fix.localTime.Format("%Y-%m-%dT%H:%M:%SZ"));
            track.AddChild("gx:coord", text::Format("%f %f %d", fix.lon, fix.lat, fix.altitude));
        }
    } else {
        XmlNode line = placemark.AddChild("LineString");
        line.AddChild("altitudeMode", "absolute");
        line.AddChild("coordinates", coordinates);
    }
}

// Deletes the element itself, which leaves the handle in m_placemarks dangling; nothing may use
// that index afterwards. The lock is needed because siblings hang on the same parent.
void TrackKmz::DropPlacemark(XmlNode placemark)
{
    const std::lock_guard lock(m_docMutex);
    tinyxml2::XMLElement* element = placemark.Element();
    element->Parent()->DeleteChild(element);
}

// Runs on several threads at once, one per slot. A stop request is looked at between rows, so a
// track already begun is finished first.
void TrackKmz::RunWorker(ResultJob& job, WorkerSlot slot)
{
    // Taken before the wait for the download lock, so the time reported at the end includes that
    // wait.
    const double workerStart = GetTimeNow();
    // No download row of this index writes track files while they are read; a server cycle
    // holds every download lock.
    job.SetStatus(slot, "Waiting for Live tracking...");
    Trace("CDBTotalsForm: Getting DNL Lock (%d)\r\n", slot.index);
    // Blocks until the lock is free and holds it until the function returns, over all the tracks
    // this worker reads.
    CSingleLock download(&m_locks.dnl[static_cast<size_t>(slot.index)], true);
    Trace("CDBTotalsForm: Acquired DNL Lock (%d)\r\n", slot.index);
    job.SetStatus(slot, "");

    const TrackFolder folder = m_options.live ? TrackFolder::Live : TrackFolder::Final;
    for (size_t index = 0; index < m_rows.size() && !job.StopRequested(); ++index) {
        // Counted from 1, as Prepare numbered the rows; both the slot's share and the rank colour
        // use it.
        const int position = static_cast<int>(index) + 1;
        if (!slot.Handles(position))
            continue;
        const PilotRow& row = m_rows[index];
        const std::string number = text::Format("%04d", row.compId);
        job.SetStatus(slot, text::Format("Processing: %s", number));
        std::string message;
        std::unique_ptr<IGCFile> track;
        // A file that cannot be read costs this pilot his placemark, not the whole job: the track
        // stays null and the fixes stay empty.
        try {
            track = m_tracks.LoadTrackFile(row.owner, message, {.minInterval = 1, .filter = true, .folder = folder});
        } catch (const FileException& e) {
            message = e.Message();
        }
        job.SetStatus(slot, text::Format("Read IGC for: %s", number));
        std::vector<Fix> fixes;
        if (track != nullptr) {
            const std::unique_ptr<Flight> flight = track->TakeFlight();
            if (flight != nullptr)
                fixes = SelectFixes(*flight);
        }
        // A pilot without a track, or with nothing to draw, gets no placemark; nor does one
        // deleted since the rows were read, whose track is no longer anybody's.
        const bool gone = !fixes.empty() && !CDBPilot(&m_database).ExistsPk(row.pilotKey);
        // Only a deleted pilot is reported; one without a track drops out silently, and the
        // short-circuit above spares him the query.
        if (gone)
            job.PassedOver(row.name);
        if (fixes.empty() || gone)
            DropPlacemark(m_placemarks[index]);
        else
            FillPlacemark(m_placemarks[index], row, position, fixes);
        job.SetStatus(slot, text::Format("Processed: %s", number));
        // Counted for dropped placemarks as well, so that progress advances for each row handled.
        job.Step();
    }
    job.SetStatus(slot, text::Format("Finished in %0.3f secs", GetTimeNow() - workerStart));
    Trace("CDBTotalsForm: Releasing DNL Lock (%d)\r\n", slot.index);
}

void TrackKmz::FinishWork(ResultJob& job)
{
    CDBTask task(&m_database);
    task.OpenOne(m_taskKey);
    if (!task.IsEOF()) {
        // Written after the tracks because its height comes from them: a highest fix of 3200 puts
        // it at 3200. Without a route the file is saved with the tracks alone.
        std::unique_ptr<Task> route = task.MakeVerifyTask(true);
        if (route != nullptr)
            route->WriteKml(*m_doc, m_maxAltitude > 0 ? m_maxAltitude : kDefaultRouteAltitude);
    }
    task.Close();

    job.Log(text::Format("Saving Google Earth file %s ...\r\n", m_outputPath));
    const double start = GetTimeNow();
    // A failed save is logged with its reason and raised as a warning, and the file is listed as
    // produced only once Save has returned. The document is released either way.
    try {
        m_doc->Save(m_outputPath, m_options.kmlOnly);
        job.Log(text::Format("File saved in %0.0f secs\r\n", GetTimeNow() - start));
        job.AddProducedFile(m_outputPath);
    } catch (const FileException& e) {
        job.Log(text::Format("Couldn't save Google Earth file %s: %s\r\n", m_outputPath, e.Message()));
        job.Warn(text::Format("Couldn't save Google Earth file %s", m_outputPath));
    }
    // The handles point into the document, so they go before it is given away. After the move
    // m_doc is empty, and this object can write no second file.
    m_placemarks.clear();
    FreeKmlData(job, std::move(m_doc));
}

// Returns false when no job was started, after a message if Prepare refused. A task without
// turnpoints is not refused.
bool OutputKmz(ResultJob& job, std::unique_ptr<TrackKmz> kmz, int workers)
{
    switch (kmz->Prepare()) {
    case TrackKmz::Setup::NoPoints: ShowMessage(TrackKmz::kNoPoints, PromptIcon::Error); return false;
    case TrackKmz::Setup::NobodyAtEs: ShowMessage(TrackKmz::kNobodyAtEs, PromptIcon::Error); return false;
    case TrackKmz::Setup::NoTurnpoints:
    case TrackKmz::Setup::Ready: break;
    }
    // Read into a variable first: the order in which arguments are evaluated is not fixed, and kmz
    // could already be moved from when Steps is called.
    const int steps = kmz->Steps();
    if (!job.Start(steps, workers, std::move(kmz)))
        return false;
    job.Log("Compiling KML data...\r\n");
    return true;
}

void FreeKmlData(ResultJob& job, std::unique_ptr<KmlDoc> doc)
{
    // A lambda that held a unique_ptr could not be copied; the shared pointer keeps it copyable,
    // and mutable lets it reset its own copy.
    std::shared_ptr<KmlDoc> shared(std::move(doc));
    job.ReleaseInBackground([shared]() mutable {
        // Looked up on each use: the window may close meanwhile, leaving the silent fallback.
        const auto window = []() -> MainWindowLink& { return MainWindowLinkService::Get(); };
        // Paired with the call passing false at the end, which has to follow on every path so that
        // the window does not go on showing the release.
        window().PostFreeingMemory(true);
        window().PostStatusText("Freeing KML data...\r\n");
        const double start = GetTimeNow();
        shared.reset();
        window().PostStatusText(text::Format("KML data freed in %0.0f secs.\r\n", GetTimeNow() - start));
        window().PostFreeingMemory(false);
    });
}
