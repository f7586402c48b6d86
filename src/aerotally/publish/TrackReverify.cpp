#include "aerotally/publish/TrackReverify.h"

#include <cmath>

#include "aerotally/db/Database.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBTotals.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/Stream.h"
#include "gps/IGCFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

constexpr std::string_view kLeadingDataHeader =
    "targ,time,es_secs,tsk_done,tsk_todo,es_done,es_todo,bar_alt,gps_alt\r\n";
constexpr int kLiveCheckedFlags =
    ResultFlag::kExcluded | ResultFlag::kLiveFlying | ResultFlag::kLiveNotClean | ResultFlag::kIgnoreAnomalies;

// The task's results in the order every worker numbers them.
void OpenResults(CDBResult& results, int taskKey)
{
    results.SetSort("pilPk");
    results.OpenForTask(taskKey);
}

}  // namespace

LeadingWindow LeadingWindow::ForTask(Database& database, int taskKey)
{
    CDBTotals totals(&database);
    totals.OpenTaskScoring(taskKey, CDBScoring::kDefaultKey);
    LeadingWindow window;
    if (!totals.IsEOF()) {
        window = totals.m_gapFixedLO ? LeadingWindow{totals.GetStartOpen(), totals.GetESClose()}
                                     : LeadingWindow{totals.GetFirstLeadOut(), totals.GetLastLeadOut()};
    }
    totals.Close();
    return window;
}

int LeadingWindow::Seconds() const
{
    return static_cast<int>(std::lround((end - start).GetTotalSeconds()));
}

int LiveTrackFlags(int resultFlags)
{
    return resultFlags & kLiveCheckedFlags;
}

TrackReverify::TrackReverify(Database& database, CMutex& recordLock, const CompetitionFolder& folder,
                             TrackStore& tracks, ExplorerLink* explorer, int taskKey, ReverifyOptions options)
    : m_database(database), m_recordLock(recordLock), m_folder(folder), m_tracks(tracks), m_explorer(explorer),
      m_taskKey(taskKey), m_options(options)
{
}

TrackReverify::~TrackReverify() = default;

TrackReverify::Setup TrackReverify::Prepare()
{
    // A track whose row was committed but that is still staged (a kill, a failed placing) takes
    // its place first: the stored one is no longer the row's. One that cannot, its pilot is passed
    // over.
    CommittedSettle settle = SettleCommittedStagedTracks(m_database, m_folder);
    SayStagedTracksSettled(settle.said);
    m_waiting = std::move(settle.waiting);
    // Tracks are read by the pilot's number: a file under neither number is nobody's yet.
    SayTrackMovesFinished(SettleTrackMovesBefore(m_database, m_folder, kNothingReverified));
    // A trial verification task tells whether the task can be verified at all.
    CDBTask task(&m_database);
    task.OpenOne(m_taskKey);
    if (task.IsEOF() || task.SetLocalGrid() == nullptr)
        return Setup::NoTurnpoints;
    task.PrepareVerify(nullptr, nullptr, true);
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    if (verifyTask == nullptr)
        return Setup::NotVerifiable;
    m_definitionStamp = verifyTask->m_DefinitionStamp;
    task.Close();

    m_window = LeadingWindow::ForTask(m_database, m_taskKey);
    const ReadTransaction snapshot(m_database);
    CDBResult results(&m_database);
    OpenResults(results, m_taskKey);
    for (m_results = 0; !results.IsEOF(); results.MoveNext())
        ++m_results;
    results.Close();
    return Setup::Ready;
}

void TrackReverify::RunWorker(ResultJob& job, WorkerSlot slot)
{
    const double workerStart = GetTimeNow();
    // Each worker verifies with a task record of its own: preparing a verification caches the
    // event's settings on the record.
    CDBTask record(&m_database);
    record.OpenOne(m_taskKey);
    record.SetLocalGrid();
    record.ShareAirspace(&m_airspace);
    record.HoldDefinitionStamp(m_definitionStamp);

    // Each worker reads the results for itself: shared out by key, not by place in the list, so
    // that a result deleted between two workers' reads shifts nobody onto another's share. Its
    // share's keys are read in one snapshot; each result is read again as its turn comes.
    std::vector<int> share;
    {
        const ReadTransaction snapshot(m_database);
        CDBResult results(&m_database);
        OpenResults(results, m_taskKey);
        for (; !results.IsEOF(); results.MoveNext())
            if (slot.Handles(results.m_resPk))
                share.push_back(results.m_resPk);
    }
    CDBResult results(&m_database);
    CDBPilot pilot(&m_database);
    for (const int resultKey : share) {
        if (job.StopRequested())
            break;
        // A result deleted since the keys were read is no longer in the job.
        results.OpenOne(resultKey);
        if (results.IsEOF()) {
            job.Step();
            continue;
        }
        const bool skip = (m_options.scoreFromLive && results.m_resRealType != kNYP) ||
                          !results.HasFlownNotAverage(m_options.UseLiveTracks()) ||
                          (m_options.scoreFromLive && !IsUsableLiveTrack(results.m_resFlags));
        if (skip) {
            job.Step();
            continue;
        }

        // A pilot deleted since the results were read is no longer in the job.
        pilot.OpenOne(results.m_pilPk);
        if (pilot.IsEOF()) {
            job.Step();
            continue;
        }
        const std::string number4 = text::Format("%04d", pilot.m_pilCompId);
        job.SetStatus(slot, text::Format("Reverifying: %s", number4));
        const TrackOwner owner = record.MakeTrackOwner(pilot.GetTrackPilot());
        if (m_waiting.contains(m_tracks.PlaceOf(owner).track)) {
            job.PassedOver(pilot.GetShortName(), PilotPassedOver::TrackWaiting);
            job.Step();
            continue;
        }
        std::string report;
        const TrackFolder folder = m_options.UseLiveTracks() ? TrackFolder::Live : TrackFolder::Final;
        // The live track becomes the pilot's real track, whole; what is verified is the stored
        // track cut to the task's window.
        std::unique_ptr<IGCFile> track =
            m_tracks.LoadTrackFile(owner, report, {.filter = !m_options.scoreFromLive, .folder = folder});
        job.SetStatus(slot, text::Format("Read IGC for: %s", number4));
        if (track != nullptr) {
            const bool verified = m_options.scoreFromLive
                                      ? StoreLiveAndVerify(job, record, results, pilot, owner, *track, report)
                                      : VerifyTrack(job, record, results, pilot, *track, report);
            if (verified) {
                if (m_explorer != nullptr)
                    m_explorer->FlightChanged(results.m_resPk, m_options.LiveOnly());
                job.SetStatus(slot, text::Format("Verified: %s", number4));
            }
        } else {
            // A flown result whose track is not where the pilot's number says: never silently
            // kept. No verification of this task reached it: it keeps the task's stamp, not
            // the one of the verification it came from.
            if (!m_options.LiveOnly())
                CDBResult::ForgetVerification(m_database, results.m_resPk);
            job.PassedOver(pilot.GetShortName(), PilotPassedOver::NoTrack);
        }
        Trace("%s\r\n", report);
        job.Step();
    }
    results.Close();
    pilot.Close();
    job.SetStatus(slot, text::Format("Finished in %0.3f secs", GetTimeNow() - workerStart));
}

bool TrackReverify::VerifyTrack(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, IGCFile& track,
                                std::string& report)
{
    const std::unique_ptr<Flight> flight = track.TakeFlight();
    if (VerifyFlight(job, record, result, pilot, *flight, report))
        return true;
    job.PassedOver(pilot.GetShortName());
    return false;
}

bool TrackReverify::StoreLiveAndVerify(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot,
                                       const TrackOwner& owner, IGCFile& live, std::string& report)
{
    // The live track replaces the stored one only with the row read again under the record lock
    // still waiting for it: a download landing meanwhile keeps its track and its result.
    Trace("Storing the live track of %04d\r\n", owner.pilot->number);
    std::unique_ptr<IGCFile> stored;
    StagedTrack staged;
    bool verified = false;
    const auto fits = [](const CDBResult& row) {
        return row.m_resRealType == kNYP && IsUsableLiveTrack(row.m_resFlags);
    };
    TrackWithRowOutcome outcome = TrackWithRowOutcome::NotStored;
    try {
        outcome = StoreTrackWithRow(
            result, &m_recordLock,
            {.rowFits = fits,
             .store =
                 [&] {
                     stored = m_tracks.SaveAndReload(
                         owner, live, report,
                         {.keepVersions = true, .version = result.GetRealState(), .policy = OverwritePolicy::Overwrite},
                         staged);
                     return stored != nullptr;
                 },
             .write = [&] { verified = VerifyTrack(job, record, result, pilot, *stored, report); },
             .staged = &staged,
             .pilotNumber = owner.pilot->number,
             .place = m_tracks.PlaceOf(owner),
             .folder = &m_folder});
    } catch (const FileException& e) {
        report = e.Message();
    }
    switch (outcome) {
    case TrackWithRowOutcome::Written: return verified;
    case TrackWithRowOutcome::NotStored:
        job.Log(text::Format("Pilot %04d: %s\r\n", pilot.m_pilCompId, report));
        return false;
    case TrackWithRowOutcome::RowChanged:
    case TrackWithRowOutcome::Renumbered: job.PassedOver(pilot.GetShortName(), PilotPassedOver::Changed); return false;
    }
    return false;
}

bool TrackReverify::VerifyFlight(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, Flight& flight,
                                 std::string& report)
{
    try {
        VerifyInto(job, record, result, pilot, flight, report);
        return true;
    } catch (const DBException&) {
        // Deleted while the flight was verified: passed over, the job goes on.
        if (CDBPilot(&m_database).ExistsPk(pilot.m_pilPk) && CDBResult(&m_database).ExistsPk(result.m_resPk))
            throw;
        return false;
    }
}

void TrackReverify::VerifyInto(ResultJob& job, CDBTask& record, CDBResult& result, CDBPilot& pilot, Flight& flight,
                               std::string& report)
{
    record.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> task = record.MakeVerifyTask(false);
    if (task == nullptr)
        return;
    task->m_ReferenceTime = m_window.start;
    record.PrepareVerify(task.get(), &flight, true);

    CDBTaskLink link(record);
    FlightUpdate update;
    update.mode = m_options.LiveOnly() ? FlightUpdateMode::Live : FlightUpdateMode::Real;
    update.allowReal = true;
    update.editInside = true;
    update.recordLock = &m_recordLock;
    update.scoringLock = &job.FormMutex();
    update.pilotName = pilot.GetShortName();
    update.pilotNumber = text::Format("%04d", pilot.m_pilCompId);

    if (!m_options.leadingData) {
        result.UpdateFromFlight(link, *task, flight, update);
        report += update.report;
        return;
    }

    const std::string path = m_folder.GetTrackPath(record.m_evtPk, m_taskKey, pilot.m_pilCompId, true, "lod") + ".csv";
    Stream file;
    if (!file.OpenOutputFile(path)) {
        job.Log(text::Format("Couldn't create leading data file %s\r\n", path));
        update.analysis = nullptr;
        result.UpdateFromFlight(link, *task, flight, update);
        report += update.report;
        return;
    }
    file.WriteFormat("%s", kLeadingDataHeader);
    const Flight::RaceOutput analysis{&file, {}, {}};
    update.analysis = &analysis;
    result.UpdateFromFlight(link, *task, flight, update);
    report += update.report;
    if (flight.GetTrueAltitudes().model.IsFailed())
        Trace("ERROR: True Altitude failed for pilot %s\r\n", pilot.GetShortName());

    const double esDistance = task->GetESDistance(flight.m_Variant != 0);
    const std::string end = m_window.end.Format("%H:%M:%S");
    file.WriteFormat("%s,%0.3f,%d\r\n", end, (esDistance - flight.m_ESRemain) / 1000, m_window.Seconds());
    file.WriteFormat("%s,%0.3f,%d\r\n", end, esDistance / 1000, m_window.Seconds());
    file.Close();
}

void TrackReverify::FinishWork(ResultJob& /*job*/)
{
    // Every real result was verified again or forgotten and named: the task's own stamp, taken
    // before the first flight, stands for the results no verification reaches. "Score From LT: "
    // passes over the real results, so it vouches for none of them.
    if (m_options.liveData || m_options.scoreFromLive)
        return;
    CDBTask task(&m_database);
    task.OpenOne(m_taskKey);
    if (!task.IsEOF())
        task.StampResultsTaken(m_definitionStamp);
    task.Close();
}

void TrackReverify::CloseWork(ResultJob& job)
{
    if (!m_options.scoreFromLive)
        return;
    if (std::string warning = IgnoredLiveTracks(m_database, m_taskKey); !warning.empty())
        job.Warn(std::move(warning));
}

std::string TrackReverify::IgnoredLiveTracks(Database& database, int taskKey)
{
    int noLanding = 0;
    int gaps = 0;
    const ReadTransaction snapshot(database);
    CDBResult results(&database);
    results.OpenForTask(taskKey);
    for (; !results.IsEOF(); results.MoveNext()) {
        if (!results.HasFlownNotAverage(true) || results.m_resRealType != kNYP)
            continue;
        // A result still without a real one: its track was refused or could not be used.
        const int flags = LiveTrackFlags(results.m_resFlags);
        if (flags == ResultFlag::kLiveNotClean)
            ++gaps;
        else if (flags != ResultFlag::kIgnoreAnomalies)
            ++noLanding;
    }
    results.Close();
    if (noLanding == 0 && gaps == 0)
        return {};
    std::string warning = "Some live tracks were ignored:\r\n";
    if (noLanding > 0)
        warning += text::Format("\r\n- %d because no landing was detected", noLanding);
    if (gaps > 0)
        warning += text::Format("\r\n- %d because there were gaps in the track", gaps);
    return warning;
}

bool Reverify(ResultJob& job, std::unique_ptr<TrackReverify> reverify, int workers)
{
    TrackReverify::Setup setup = TrackReverify::Setup::NotVerifiable;
    try {
        setup = reverify->Prepare();
    } catch (const DBException& e) {
        ShowMessage(e.what(), PromptIcon::Error);
        return job.Start(0, 0, nullptr);
    }
    switch (setup) {
    case TrackReverify::Setup::NoTurnpoints: return job.Start(0, 0, nullptr);
    case TrackReverify::Setup::NotVerifiable:
        ShowMessage(TrackReverify::kNotVerifiable, PromptIcon::Error);
        return job.Start(0, 0, nullptr);
    case TrackReverify::Setup::Ready: break;
    }
    const int steps = reverify->Results();
    return job.Start(steps, workers, std::move(reverify));
}
