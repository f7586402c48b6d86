/*
 * Shows one flight, or all flights of a task, as a map, a landing close-up or a time chart, and
 * lets the operator inspect and edit fixes with the mouse. Loading fills the task and flights,
 * verifies them and sets the view. Painting draws the plot into a cached image and lays the hover
 * marks over it, so that pointer moves need no redraw of the tracks. Hover, selection and pending
 * edits are raw pointers into the loaded task and flights and must be cleared before those go. An
 * edit changes the flight in memory, stores the track and loads it again.
 */
#include "aerotally/ui/flight/FlightPlot.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <cmath>
#include <numbers>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/flight/FlightEdits.h"
#include "aerotally/ui/flight/FlightViewSettings.h"
#include "aerotally/ui/flight/PainterCanvas.h"
#include "aerotally/ui/window/MainFrame.h"
#include "file/FileException.h"
#include "gps/IGCFile.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/CtrlPoint.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// The margin around the full extent, metres (seconds in the chart).
constexpr int kPlotMargin = 100;
// Half the side of the square framing each landing, metres.
constexpr std::int64_t kLandingSquare = 250;
// A chart spans its flight (or the task's window) and this many seconds on each side.
constexpr std::int64_t kChartMargin = 300;
// The chart's value axis, from the bottom to the top of its bands.
constexpr std::int64_t kChartHeight = 10000;
// Seconds between the fixes of the all-tracks plot.
constexpr int kAllTracksInterval = 5;
// The scoring method whose points order the all-tracks plot.
constexpr int kDefaultScoring = 1;
// Hover marks: the marker's half size and the box's offset from the mark, in pixels.
constexpr int kMarkerPixels = 5;
constexpr int kBoxOffsetPixels = 9;
// How often the reader gives up its wait for the download lock to look for a cancel, ms.
constexpr long kLockPollMs = 100;

constexpr std::string_view kTrackExtension = ".igc";

// The square of kLandingSquare around a fix.
GridRect LandingSquare(const TrackPoint& fix)
{
    const std::int64_t x = fix.GetGridX();
    const std::int64_t y = fix.GetGridY();
    return {x - kLandingSquare, y - kLandingSquare, x + kLandingSquare, y + kLandingSquare};
}

// The landings of a flight framed: every landed or declared-landing fix, else the last fix.
GridRect LandingFrame(const Flight& flight)
{
    // Starts empty and grows by a square per landing, so two landings 1000 m apart along x give a
    // frame 1500 m wide. A flight without fixes leaves it empty.
    GridRect frame;
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        if (fix->m_Landing || fix->IsFinish())
            frame = frame.Union(LandingSquare(*fix));
    }
    if (frame.IsEmpty() && flight.GetTail() != nullptr)
        frame = LandingSquare(*flight.GetTail());
    return frame;
}

// The result state that verifying a track of the folder writes: the real state from a final
// track, the live state from a live track, the second live state from the raw positions.
FlightUpdateMode UpdateModeOf(TrackFolder folder)
{
    switch (folder) {
    case TrackFolder::Live: return FlightUpdateMode::Live;
    case TrackFolder::Positions: return FlightUpdateMode::SecondLive;
    case TrackFolder::Final: break;
    }
    return FlightUpdateMode::Real;
}

// The names of the types a result without a track can have.
std::string ManualTypeName(ResultType type)
{
    static constexpr std::string_view kNames[] = {"NOT YET PROCESSED", "ABSENT", "DID NOT FLY", "MINIMUM DISTANCE"};
    return type >= kNYP && type <= kMIN ? std::string(kNames[type]) : "ERROR";
}

// "Baro+GPS+True" from the altitudes the flight has.
std::string AltitudeSources(const Flight& flight)
{
    const Flight::TrueAltitudes& trueAltitudes = flight.GetTrueAltitudes();
    std::string sources;
    if (flight.m_HasBaro)
        sources += "Baro";
    if (flight.m_HasBaro && (flight.m_HasGPS || trueAltitudes.known))
        sources += "+";
    if (flight.m_HasGPS)
        sources += "GPS";
    if ((flight.m_HasBaro || flight.m_HasGPS) && trueAltitudes.known)
        sources += "+";
    if (trueAltitudes.known)
        sources += "True";
    if (trueAltitudes.model.IsFailed())
        sources += " (True Altitude FAILED)";
    return sources;
}

std::string LocalTimeText(const COleDateTime& utc)
{
    return Point::ToLocalTime(utc).Format("%H:%M:%S");
}

// The closing time of a control point: its own closing in the task, else the window's.
COleDateTime ClosingTime(const Task& task, const CtrlPoint& point)
{
    if (point.IsStart())
        return task.m_StartClose;
    if (point.IsES())
        return task.m_ESClose;
    return task.m_WindowClose;
}

// "name\r\nOpen: .., Closed: ..\r\nEntered: .. at .. m\r\nExited: .. at .. m".
std::string TurnpointText(const std::string& name, const Task& task, const CtrlPoint& point)
{
    const CtrlPoint::Check& check = point.m_Check;
    // For a crossing that was not recorded, the zero time text stands in place of the time.
    const auto crossing = [](bool recorded, const COleDateTime& time) {
        return recorded ? LocalTimeText(time) : Point::FormatZeroTime();
    };
    return text::Format("%s\r\nOpen: %s, Closed: %s\r\nEntered: %s at %d m\r\nExited: %s at %d m", name,
                        LocalTimeText(point.GetTime()), LocalTimeText(ClosingTime(task, point)),
                        crossing(check.m_EarlierRecorded, check.m_EarlierTime), check.m_EarlierAltitude,
                        crossing(check.m_LaterRecorded, check.m_LaterTime), check.m_LaterAltitude);
}

}  // namespace

// A track file as read: its flight and what the texts tell of the file and its pilot.
struct CFlightPlot::TrackFile {
    std::unique_ptr<Flight> flight;
    std::string recorder;
    int rejected = 0;
    std::string pilot;

    // Reads the owner's track and takes out what the plot needs. Without a file the result is
    // empty and the caller has only the error text. The flight is taken out of the file object,
    // which is not kept.
    static std::optional<TrackFile> Read(TrackStore& store, const TrackOwner& owner, std::string& error,
                                         int minInterval, TrackFolder folder, int version, bool original)
    {
        const auto file = store.LoadTrackFile(owner, error,
                                              {.minInterval = minInterval,
                                               .filter = true,
                                               .folder = folder,
                                               .extension = std::string(kTrackExtension),
                                               .version = version,
                                               .firstDownload = original});
        if (file == nullptr)
            return std::nullopt;
        TrackFile read;
        read.pilot = owner.pilot ? owner.pilot->shortName : std::string();
        read.recorder = file->m_FrType;
        read.rejected = file->Intake().m_RejectTotal;
        read.flight = file->TakeFlight();
        return read;
    }
};

CFlightPlot::CFlightPlot(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CFlightPlot");
    setMouseTracking(true);
    // Qt leaves the background alone; paintEvent covers the whole area with the cached image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
}

CFlightPlot::~CFlightPlot()
{
    // Stops the reader too, whose job holds a pointer to this widget.
    FreeTracks();
}

bool CFlightPlot::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    CBasicForm::Attach(explorer, item, key, extra);
    // The extra value carries both the view mode and a second key or number, whose meaning depends
    // on the mode: LoadFlight reads it as a control point, a chart view or, without a result key,
    // a task.
    const Mode mode = FlightViewModeOf(extra);
    const int own = FlightViewOwn(extra);
    if (mode == Mode::LiveTracks)
        LoadAllTracks(key, TrackFolder::Live);
    else if (mode == Mode::FinalTracks)
        LoadAllTracks(key, TrackFolder::Final);
    else
        LoadFlight(key, own, mode);
    return true;
}

bool CFlightPlot::Detach()
{
    CancelPendingEdit();
    return CBasicForm::Detach();
}

void CFlightPlot::SetView(const GridRect& rect, bool keep)
{
    m_plotter.SetView(rect, kPlotMargin, 0, keep);
    // The mouse maps by the new view until the next paint.
    if (m_mapping != nullptr)
        m_plotter.BeginPaint(m_mapping, CurrentMapMode());
    Invalidate();
}

// Lets go of everything loaded. The order matters: the reader is stopped first, and hover, pending
// edit and selection point into the flights and the task, so they are cleared before the owners
// let go.
void CFlightPlot::FreeTracks()
{
    StopReader();
    ClearHover();
    CancelPendingEdit();
    m_selected = nullptr;
    m_flights.clear();
    m_comparison.reset();
    m_task.reset();
}

void CFlightPlot::StopReader()
{
    // Raised first, whether or not a job runs: a job may have finished and queued its ShowTracks
    // call already, and that call is dropped because it carries the old number.
    ++m_generation;
    if (m_reader.Reading())
        unsetCursor();
    m_reader.Stop();
}

void CFlightPlot::ClearHover()
{
    m_hover = {};
    m_comparisonFix = nullptr;
    m_hoverText.clear();
}

void CFlightPlot::Invalidate()
{
    // Forces the plot to be drawn anew; a plain update() only lays the overlay over the cached
    // image again.
    m_imageValid = false;
    update();
}

// ---- Loading ------------------------------------------------------------------------------

void CFlightPlot::LoadFlight(int key, int own, Mode mode)
{
    // Loads and shows one flight in any of the single-flight modes. It opens the records, decides
    // whether the tracks in memory still fit, reads them if not, verifies the flight into its
    // result or version, and then chooses the view. The key names a result, or a stored version in
    // version mode; a key of 0 shows the task alone, with own as the task key. Moving between map,
    // landing and chart views of the same result keeps the loaded track.
    Database* database = GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;

    m_mode = mode;
    m_own = own;
    const TrackFolder folder = mode == Mode::LiveTrack   ? TrackFolder::Live
                               : mode == Mode::Positions ? TrackFolder::Positions
                                                         : TrackFolder::Final;
    const int versionKey = mode == Mode::Version ? key : 0;
    // Compared with the members before these are overwritten below, since it tells whether the
    // loaded track comes from another folder or version.
    const bool changed = folder != m_folder || versionKey != m_versionKey;
    m_chart = mode == Mode::Chart;
    m_landing = mode == Mode::Landing;
    m_folder = folder;
    m_versionKey = versionKey;
    // Here own is the number of the chart view, not a control point; it is cleared locally so that
    // no point is looked up by it, while m_own keeps it for a later reload.
    if (m_chart) {
        m_chartView = own;
        own = 0;
    }

    CDBVersion version(database);
    if (versionKey != 0) {
        version.OpenOne(versionKey);
        key = version.IsEOF() ? 0 : version.m_resPk;
    }
    CDBResult result(database);
    CDBPilot pilot(database);
    CDBTask task(database);
    if (key != 0) {
        result.OpenOne(key);
        if (!result.IsEOF()) {
            pilot.OpenOne(result.m_pilPk);
            task.OpenOne(result.m_tasPk);
        }
    } else {
        task.OpenOne(own);
    }
    // A record deleted meanwhile: nothing to show.
    if ((key != 0 && result.IsEOF()) || task.IsEOF()) {
        FreeTracks();
        m_resultKey = 0;
        m_info.clear();
        Invalidate();
        return;
    }
    m_taskKey = task.m_tasPk;

    // A comparison with a flight of another task means nothing here.
    CLeftView* explorer = Explorer();
    explorer::TrackComparison compare = explorer != nullptr ? explorer->Comparison() : explorer::TrackComparison();
    using With = explorer::TrackComparison::With;
    CDBResult other(database);
    CDBPilot otherPilot(database);
    if (compare.with == With::OtherResult) {
        other.OpenOne(compare.resultKey);
        if (other.IsEOF() || other.m_tasPk != task.m_tasPk) {
            compare = {};
            explorer->SetComparison(compare);
        } else {
            otherPilot.OpenOne(other.m_pilPk);
        }
    }

    // Another comparison means another flight beside this one.
    const bool compareChanged = compare != m_compareWith;
    m_compareWith = compare;

    // The scope covers the rest of the function, because reading, verifying and framing tracks all
    // work with positions in the task's grid.
    m_grid = task.SetLocalGrid();
    const GridScope scope(m_grid);
    task.PrepareVerify(nullptr, nullptr, true);
    ClearHover();
    m_chartCursor.reset();

    const bool versionMode = versionKey != 0 && !version.IsEOF();
    int rejected = 0;
    std::string recorder;
    // The expensive part runs only when the track shown would differ. A task alone is rebuilt each
    // time. SaveEditedTrack sets m_resultKey to 0 to get in here for a result that is already
    // loaded.
    if (key == 0 || key != m_resultKey || changed || compareChanged) {
        m_resultKey = key;
        // Must come before the new task is built, since it drops the old task along with the
        // flights.
        FreeTracks();
        m_task = task.MakeVerifyTask(true);
        if (m_task != nullptr)
            task.PrepareVerify(m_task.get(), nullptr, true);
        const auto type = static_cast<ResultType>(versionMode ? version.m_verType : result.m_resRealType);
        const int flags = versionMode ? version.m_verFlags : result.m_resFlags;
        if (m_task == nullptr) {
            m_info = text::Format("Task %s cannot be displayed as it is incomplete. ", task.m_tasName);
        } else if (key == 0) {
            m_info = text::Format("Task %s: Dist: %0.3f km (%0.3f gps), SS: %0.3f km (%0.3f gps). ", task.m_tasName,
                                  m_task->GetGoalDistance(true) / 1000, m_task->GetGoalDistance(false) / 1000,
                                  m_task->GetESDistance(true) / 1000, m_task->GetESDistance(false) / 1000);
        } else if ((flags & ResultFlag::kManualType) != 0 && folder == TrackFolder::Final) {
            // A type set by hand is shown instead of a final track; live tracks and positions are
            // read regardless of the flag.
            m_info = text::Format("%s,   %s", pilot.GetShortName(), ManualTypeName(type));
        } else {
            TrackStore& store = doc->Tracks();
            // The info text doubles as the error text: if no flight comes back, whatever the store
            // put there is what the plot shows.
            auto main = TrackFile::Read(store, task.MakeTrackOwner(pilot.GetTrackPilot()), m_info, 0, folder,
                                        versionMode ? version.m_verNumber : 0, versionMode && version.m_verOriginal);
            if (main) {
                m_flights.push_back(std::move(main->flight));
                rejected = main->rejected;
                recorder = main->recorder;
                if (compare.with != With::None) {
                    // Either way the comparison is a final track of this task: the same pilot's,
                    // or that of the other result's pilot. A failure to read it is ignored and the
                    // main flight is shown alone.
                    CDBPilot& whose = compare.with == With::OwnDownload ? pilot : otherPilot;
                    std::string ignored;
                    if (auto read = TrackFile::Read(store, task.MakeTrackOwner(whose.GetTrackPilot()), ignored, 0,
                                                    TrackFolder::Final, 0, false)) {
                        m_comparison = std::move(read->flight);
                        task.PrepareVerify(m_task.get(), m_comparison.get(), true);
                        m_task->Validate(*m_comparison);
                    }
                }
            }
        }
    }

    if (!m_flights.empty()) {
        // This also runs for a track kept from the last load, so the flight passes through
        // UpdateFromFlight again even if only the view has changed.
        Flight& flight = *m_flights.front();
        CDBTaskLink link(task);
        FlightUpdate update;
        update.mode = UpdateModeOf(folder);
        // Cleared for a stored version, whose type and flags go to the version's own record below.
        update.allowReal = !versionMode;
        update.pilotName = pilot.GetShortName();
        update.pilotNumber = pilot.GetCompIdText();
        result.UpdateFromFlight(link, *m_task, flight, update);
        m_info = update.report;
        if (versionMode) {
            if (!link.FreezesResults()) {
                version.Edit();
                version.m_verType = CDBResult::TypeFromFlight(flight, link.GetMinDistance());
                version.m_verFlags = version.GetFlightFlags(flight);
                version.Update();
            }
            if (explorer != nullptr)
                explorer->VersionChanged(version.m_verPk);
        } else if (explorer != nullptr) {
            if (folder == TrackFolder::Final)
                explorer->ResultImageChanged(result.m_resPk);
            else if (folder == TrackFolder::Live)
                explorer->LiveImageChanged(result.m_resPk);
        }
        if (rejected > 0)
            m_info += text::Format("   (%d bad points)", rejected);
        if (compare.with == With::OtherResult) {
            m_info += text::Format("   Compared with %s", otherPilot.GetShortName());
        } else if (compare.with == With::OwnDownload) {
            if (result.ReachedES(false))
                m_info +=
                    text::Format("   Actual: %s, %s", result.GetTypeName(), result.GetSpeedSpan().Format("%H:%M:%S"));
            else
                m_info += text::Format("   Actual: %s, %0.1f km", result.GetTypeName(), result.m_resDistance / 1000.0);
        }

        // Loading the tracks may have replaced the task, so the selected point is looked up again
        // by its key in the present task.
        m_selected = nullptr;
        if (own != 0) {
            for (CtrlPoint* point = m_task->GetFirst(); point != nullptr; point = point->GetNext()) {
                if (point->m_Key == own) {
                    m_selected = point;
                    break;
                }
            }
        }
        CDBTaskWp turnpoint(database);
        if (m_selected != nullptr)
            turnpoint.OpenOne(own);
        // The details of the point replace the report gathered so far, and the local time scope
        // must be open while its times are turned into text.
        if (m_selected != nullptr && !turnpoint.IsEOF()) {
            const LocalTimeScope times = EventTimes();
            m_info = TurnpointText(turnpoint.GetShortName(), *m_task, *m_selected);
            SetView(m_selected->GetBoundingRect(), true);
        } else if (m_chart) {
            // A chart without fixes spans the task's window.
            const COleDateTime start = flight.GetHead() != nullptr ? flight.GetHead()->GetTime() : m_task->m_WindowOpen;
            const COleDateTime end = flight.GetTail() != nullptr ? flight.GetTail()->GetTime() : m_task->m_WindowClose;
            m_chartStart = start;
            // A flight of one hour gives 3600 seconds and a view from -300 to 3900.
            const auto seconds = static_cast<std::int64_t>(std::llround((end - start).GetTotalSeconds()));
            SetView({-kChartMargin, 0, seconds + kChartMargin, kChartHeight}, true);
        } else if (m_landing) {
            SetView(LandingFrame(flight), true);
        } else {
            SetView(m_task->GetBoundingRect(Framing::kExitStartByCentre), true);
        }
        m_info += text::Format("\r\n%s.   Altitude: %s", recorder.empty() ? "NA" : recorder, AltitudeSources(flight));
    } else if (m_task != nullptr) {
        SetView(m_task->GetBoundingRect(Framing::kExitStartByCentre), true);
    } else {
        // Without a task there is nothing to frame, but the reason must show.
        SetView({-kPlotMargin, -kPlotMargin, kPlotMargin, kPlotMargin}, true);
    }
    Invalidate();
}

// Shows the task at once and has a worker read the tracks of its flown pilots, which ShowTracks
// then adds. The pilot and points records are read here, before the job starts, so that the job
// gets a finished list of owners. A missing or incomplete task ends the call before any job is
// started.
void CFlightPlot::LoadAllTracks(int taskKey, TrackFolder folder)
{
    Database* database = GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    CDBTask task(database);
    task.OpenOne(taskKey);
    // Also raises the generation, so a read still under way for the last task cannot deliver here.
    FreeTracks();
    m_chart = m_landing = false;
    m_folder = folder;
    m_versionKey = 0;
    // There is no single result now: with 0 here EditableFix refuses, and the next LoadFlight
    // reads its track anew.
    m_resultKey = 0;
    m_chartCursor.reset();
    m_info.clear();
    if (task.IsEOF()) {
        Invalidate();
        return;
    }
    m_taskKey = taskKey;
    m_grid = task.SetLocalGrid();
    const GridScope scope(m_grid);
    task.PrepareVerify(nullptr, nullptr, true);
    m_task = task.MakeVerifyTask(true);
    if (m_task == nullptr) {
        m_info = text::Format("Task %s cannot be displayed as it is incomplete. ", task.m_tasName);
        SetView({-kPlotMargin, -kPlotMargin, kPlotMargin, kPlotMargin}, true);
        return;
    }
    task.PrepareVerify(m_task.get(), nullptr, true);
    SetView(m_task->GetBoundingRect(Framing::kExitStartByCentre), true);

    const bool live = folder != TrackFolder::Final;
    // The points order the list below, so for final tracks the task is scored first; live tracks
    // go by the points as they stand.
    if (!live) {
        CDBScoring method(database);
        method.OpenOne(kDefaultScoring);
        if (!method.IsEOF())
            method.ScoreTask(taskKey, nullptr);
    }
    // Every flown pilot, lowest score first, so that the leaders are drawn last, on top.
    std::vector<TrackOwner> owners;
    CDQPoints points(database, false);
    points.SetSort("ptsScore");
    points.OpenForTask(taskKey, kDefaultScoring);
    CDBPilot pilot(database);
    for (; !points.IsEOF(); points.MoveNext()) {
        if (!points.HasFlown(live))
            continue;
        pilot.OpenOne(points.m_pilPk);
        if (!pilot.IsEOF())
            owners.push_back(task.MakeTrackOwner(pilot.GetTrackPilot()));
    }

    // The files are read where a download of row 0 or a server cycle may keep us waiting:
    // on a worker, so that the window goes on handling events.
    setCursor(Qt::WaitCursor);
    // Taken after FreeTracks has raised it, and handed through the job to ShowTracks, which
    // compares it with the value at that time.
    const int generation = m_generation;
    CMutex& lock = doc->Locks().dnl[0];
    TrackStore& store = doc->Tracks();
    const bool started = m_reader.Start(doc->Jobs(), [this, generation, owners = std::move(owners), grid = m_grid,
                                                      &lock, &store, folder](const ReaderJob::Cancelled& cancelled) {
        const GridScope readerScope(grid);
        CSingleLock held(&lock);
        Trace("CFlightPlot: Getting DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
              reinterpret_cast<std::uintptr_t>(&lock));
        // The lock object starts out unlocked. Waiting in slices of 100 ms means that a cancelled
        // job stops within about that time instead of blocking until the lock comes free.
        while (!held.Lock(kLockPollMs)) {
            if (cancelled())
                return;
        }
        Trace("CFlightPlot: Acquired DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
              reinterpret_cast<std::uintptr_t>(&lock));
        // A TrackFile owns its flight and cannot be copied; the shared pointer lets the queued
        // call carry the list without copying it.
        auto files = std::make_shared<std::vector<TrackFile>>();
        for (const TrackOwner& owner : owners) {
            // Asked before each file, so a cancel waits for one file at most. The early return
            // also frees the lock, as held goes out of scope.
            if (cancelled())
                return;
            // A pilot whose track does not read is left out.
            std::string error;
            if (auto read = TrackFile::Read(store, owner, error, kAllTracksInterval, folder, 0, false))
                files->push_back(std::move(*read));
        }
        Trace("CFlightPlot: Releasing DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
              reinterpret_cast<std::uintptr_t>(&lock));
        // Let go before the result is queued, so verifying and drawing do not hold up downloads.
        held.Unlock();
        // Queued so that ShowTracks runs on the thread of this widget and not on the worker; it
        // may therefore arrive after another load has begun.
        QMetaObject::invokeMethod(
            this, [this, generation, files] { ShowTracks(generation, std::move(*files)); }, Qt::QueuedConnection);
    });
    // None while the file is being left.
    if (!started)
        unsetCursor();
}

// Takes over the tracks that the worker has read. A call from an outdated load, or without a task,
// is dropped before it touches anything, including the cursor, which may by then belong to a newer
// load. Verification happens here and not in the job, as it works on the shared m_task.
void CFlightPlot::ShowTracks(int generation, std::vector<TrackFile> files)
{
    if (generation != m_generation || m_task == nullptr)
        return;
    m_reader.Finish();
    unsetCursor();
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    CDBTask task(database);
    task.OpenOne(m_taskKey);
    const GridScope scope(m_grid);
    const Task::Mode mode = m_folder == TrackFolder::Final ? Task::kComplete : Task::kLive;
    m_flights.clear();
    for (TrackFile& file : files) {
        task.PrepareVerify(m_task.get(), file.flight.get(), true);
        m_task->Validate(*file.flight, {.mode = mode});
        if (file.flight->GetTrueAltitudes().model.IsFailed())
            Trace("ERROR: True Altitude failed for pilot %s\r\n", file.pilot);
        m_flights.push_back(std::move(file.flight));
    }
    m_info = "All Flights";
    m_selected = nullptr;
    SetView(m_task->GetBoundingRect(Framing::kExitStartByCentre), true);
}

// ---- Painting ------------------------------------------------------------------------------

std::vector<ChartRow> CFlightPlot::ChartRows() const
{
    const FlightViewSettings settings(CurrentProfile(), m_chartView);
    std::vector<ChartRow> rows;
    // The first row opens group 0. With the second row an overlay and the third not, the groups
    // are 0, 0 and 1.
    int group = 0;
    for (int i = 0; i < settings.ActiveRows(); ++i) {
        // A row that shares the chart of the row before stays in its group.
        if (i > 0 && !settings.Overlay(i))
            ++group;
        const QColor colour = ColourOfIndex(settings.Colour(i), QColor(0, 0, 0, 0));
        rows.push_back({group, static_cast<ChartKind>(settings.Attribute(i)), settings.Averaging(i), settings.Style(i),
                        colour.alpha() == 0 ? 0u : MakeColour(colour.red(), colour.green(), colour.blue())});
    }
    return rows;
}

void CFlightPlot::PaintOn(const std::shared_ptr<Canvas>& canvas)
{
    // Draws the whole plot on a canvas, under the grid and time scopes that its coordinates and
    // labels need. Afterwards the plotter is turned back to the mapping canvas, or the mouse
    // handlers could not convert positions until the next paint.
    m_plotter.BeginPaint(canvas, CurrentMapMode());
    if (m_plotter.HasCanvas()) {
        const GridScope scope(m_grid != nullptr ? m_grid : LocalGrid::Current());
        const LocalTimeScope times = EventTimes();
        DrawPlot();
    }
    m_plotter.EndPaint();
    if (m_mapping != nullptr)
        m_plotter.BeginPaint(m_mapping, CurrentMapMode());
}

void CFlightPlot::DrawPlot()
{
    if (m_task != nullptr) {
        if (m_chart) {
            DrawChart();
        } else {
            const auto colouring = static_cast<TrackColour>(GetProfileInt("TrkColour", 2));
            const auto annotate = static_cast<EventLabels>(GetProfileInt("Annotate", 1));
            // One flight is drawn thicker and with its events; with several, the lines are thin
            // and carry no event labels.
            const int width = m_flights.size() == 1 ? 2 : 1;
            for (const auto& flight : m_flights) {
                flight->DrawColouredTrack(m_plotter, m_task->m_WindowOpen, colouring, width);
                if (m_flights.size() == 1)
                    flight->ListEvents(m_plotter, *m_task, m_selected, annotate);
            }
            if (m_comparison != nullptr)
                m_comparison->DrawColouredTrack(m_plotter, m_task->m_WindowOpen, colouring, 1);
            if (m_selected != nullptr)
                m_selected->Draw(&m_plotter);
            else
                m_task->Draw(&m_plotter);
        }
    }
    // Drawn last, so the text lies over the tracks; it is shown even without a task, as it may say
    // why there is none.
    m_plotter.TextAtPoint(m_plotter.DeviceToLogical(CanvasPoint{2, 2}), m_info, true);
}

void CFlightPlot::DrawChart()
{
    if (m_flights.size() != 1)
        return;
    const std::vector<ChartRow> rows = ChartRows();
    m_flights.front()->DrawDataChart(m_plotter, m_task->m_WindowOpen, rows);
}

void CFlightPlot::paintEvent(QPaintEvent*)
{
    const QRect client = rect();
    // Only a stale image or a new size costs a full redraw; other paints, such as those for the
    // hover mark, reuse it.
    if (!m_imageValid || m_image.size() != client.size()) {
        m_image = QImage(client.size(), QImage::Format_RGB32);
        m_image.fill(Qt::white);
        QPainter painter(&m_image);
        PaintOn(std::make_shared<PainterCanvas>(painter, client));
        m_imageValid = true;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
    // The mouse handlers map the pointer as the plot was drawn.
    m_mapping = std::make_shared<MappingCanvas>(
        CanvasRect{client.left(), client.top(), client.right() + 1, client.bottom() + 1});
    // QRect::right() is one less than left plus width, hence the +1 above: 800 pixels from 0 give
    // a right() of 799. The overlay converts its positions with this mapping, so it has to be in
    // place first.
    m_plotter.BeginPaint(m_mapping, CurrentMapMode());
    DrawOverlay(painter);
}

void CFlightPlot::DrawOverlay(QPainter& painter)
{
    if (m_chart) {
        if (m_chartCursor) {
            painter.setPen(QPen(Qt::black, 0));
            painter.drawLine(*m_chartCursor, 0, *m_chartCursor, height());
        }
        return;
    }
    if (m_hover.fix == nullptr)
        return;
    DrawHoverMark(painter);
    if (m_comparison == nullptr)
        DrawHoverBox(painter);
}

void CFlightPlot::DrawHoverMark(QPainter& painter)
{
    const auto device = [&](const Position& p) {
        const CanvasPoint d = m_plotter.GridToDevice(p);
        return QPointF(d.x, d.y);
    };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::blue, 0));
    const QPointF at = device(m_hover.position);
    if (m_hover.segment && m_hover.fix->GetUsablePrev() != nullptr) {
        // Two lines along the segment at the marker's distance, closed by half circles.
        const QPointF from = device(m_hover.fix->GetUsablePrev()->GetGridRef());
        const QPointF to = device(m_hover.fix->GetGridRef());
        const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        QPolygonF outline;
        constexpr int kSteps = 12;
        // Thirteen points in steps of 15 degrees go from 90 degrees on one side of the segment's
        // direction to 90 on the other, round its end. The second loop goes on from there round
        // its start, so the polygon closes along both sides without crossing itself.
        for (int i = 0; i <= kSteps; ++i) {
            const double a = angle - std::numbers::pi / 2 + std::numbers::pi * i / kSteps;
            outline << to + QPointF(std::cos(a), std::sin(a)) * kMarkerPixels;
        }
        for (int i = 0; i <= kSteps; ++i) {
            const double a = angle + std::numbers::pi / 2 + std::numbers::pi * i / kSteps;
            outline << from + QPointF(std::cos(a), std::sin(a)) * kMarkerPixels;
        }
        painter.drawPolygon(outline);
    } else {
        painter.drawEllipse(at, kMarkerPixels, kMarkerPixels);
    }
    if (m_comparisonFix != nullptr) {
        painter.setPen(QPen(Qt::red, 0));
        painter.drawEllipse(device(m_comparisonFix->GetGridRef()), kMarkerPixels, kMarkerPixels);
    }
}

void CFlightPlot::DrawHoverBox(QPainter& painter)
{
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QStringList lines = QString::fromStdString(m_hoverText).split("\r\n");
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The marker size serves as the inner margin on each side: a widest line of 100 pixels gives a
    // box 110 wide.
    const QSize size(width + 2 * kMarkerPixels, metrics.height() * static_cast<int>(lines.size()) + 2 * kMarkerPixels);
    const CanvasPoint at = m_plotter.GridToDevice(m_hover.position);
    // Above and right of the mark; below it for a segment rising to the right, which the box
    // would cover.
    QPoint corner(at.x + kBoxOffsetPixels, at.y - kBoxOffsetPixels - size.height());
    if (m_hover.segment && m_hover.fix->GetUsablePrev() != nullptr) {
        const CanvasPoint from = m_plotter.GridToDevice(m_hover.fix->GetUsablePrev()->GetGridRef());
        const CanvasPoint to = m_plotter.GridToDevice(m_hover.fix->GetGridRef());
        // Device y grows downwards, so a line rising to the right has differences of opposite
        // sign, in whichever direction it was flown: from (10, 50) to (40, 20) gives 30 * -30,
        // below zero.
        if ((to.x - from.x) * (to.y - from.y) < 0)
            corner.setY(at.y + kBoxOffsetPixels);
    }
    const QRect box(corner, size);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::blue, 0));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    int y = box.top() + kMarkerPixels + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(box.left() + kMarkerPixels, y, line);
        y += metrics.height();
    }
}

void CFlightPlot::resizeEvent(QResizeEvent* event)
{
    CBasicForm::resizeEvent(event);
    ClearHover();
    // The old pixel position means nothing at the new width; 0 keeps a cursor set, and OnCopyData
    // takes 0 as no cursor.
    if (m_chartCursor)
        m_chartCursor = 0;
    Invalidate();
}

// ---- Hover and zoom ------------------------------------------------------------------------

void CFlightPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_plotter.HasCanvas() && !IsEditPending()) {
        m_dragStart = event->position().toPoint();
        m_rubberBand->setGeometry(QRect(*m_dragStart, QSize(1, 1)));
        m_rubberBand->show();
    }
    CBasicForm::mousePressEvent(event);
}

void CFlightPlot::mouseReleaseEvent(QMouseEvent* event)
{
    // Asked before the zoom case, so while an edit is pending a release of either button ends that
    // edit.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && IsEditPending()) {
        FinishEdit(event->position().toPoint());
    } else if (event->button() == Qt::LeftButton && m_dragStart) {
        m_rubberBand->hide();
        const QPoint end = event->position().toPoint();
        const QPoint start = *m_dragStart;
        m_dragStart.reset();
        if (const std::optional<GridRect> zoom = ZoomRectangle(m_plotter, start, end)) {
            SetView(*zoom, false);
            ClearHover();
            if (m_chartCursor)
                m_chartCursor = 0;
        }
    }
    CBasicForm::mouseReleaseEvent(event);
}

void CFlightPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetView(m_plotter.GetWorldRect(), true);
        ClearHover();
        m_chartCursor.reset();
    }
    CBasicForm::mouseDoubleClickEvent(event);
}

LocalTimeScope CFlightPlot::EventTimes() const
{
    // Without a task the offset is zero, so times are not shifted from UTC.
    return LocalTimeScope(m_task != nullptr ? m_task->m_LocalOffset : COleDateTimeSpan());
}

void CFlightPlot::mouseMoveEvent(QMouseEvent* event)
{
    // Serves three uses in order: stretching the zoom frame, hovering over the chart, and hovering
    // over the map with the position in the status bar. Hovering needs exactly one loaded flight;
    // otherwise nothing is looked up.
    CBasicForm::mouseMoveEvent(event);
    if (!m_plotter.HasCanvas())
        return;
    const QPoint device = event->position().toPoint();
    if (m_dragStart && (event->buttons() & Qt::LeftButton) != 0) {
        m_rubberBand->setGeometry(QRect(*m_dragStart, device).normalized());
        return;
    }
    if (m_flights.size() != 1)
        return;
    const GridScope scope(m_grid != nullptr ? m_grid : LocalGrid::Current());
    const LocalTimeScope times = EventTimes();
    if (m_chart) {
        HoverChart(device);
        return;
    }
    const MetricGrid pointer = m_plotter.DeviceToGrid({device.x(), device.y()});
    // The fix a pending edit started from stays the hovered one.
    if (!IsEditPending())
        HoverMap(pointer);
    ShowStatus(FormatPosition(pointer, ",  ", PositionFormat::Read(CurrentProfile()), m_measureOrigin));
}

void CFlightPlot::HoverChart(QPoint device)
{
    // The chart spans the client area over the flight's time (see Flight::DrawDataChart).
    const Flight& flight = *m_flights.front();
    if (flight.GetHead() == nullptr || width() <= 0)
        return;
    const COleDateTime first = flight.GetHead()->GetTime();
    // At least one second, so a flight with a single fix does not give a zero span.
    const double seconds = std::max((flight.GetTail()->GetTime() - first).GetTotalSeconds(), 1.0);
    // With 3600 seconds over 900 pixels, x = 450 gives an offset of 1800 seconds; it is divided by
    // 86400 below because the span takes days.
    const double offset = std::round(seconds * device.x() / width());
    const COleDateTime cursor = first + COleDateTimeSpan(offset / 86400.0);
    m_hoverText = ChartCursorText(flight, cursor, ChartRows(), m_task->m_WindowOpen);
    m_chartCursor = device.x();
    update();
    ShowStatus(m_hoverText);
}

void CFlightPlot::HoverMap(const MetricGrid& pointer)
{
    const Flight& flight = *m_flights.front();
    // The reach is a fixed number of pixels, so in metres it shrinks as the view is zoomed in.
    const double radius = std::abs(m_plotter.DeviceToMetric(CanvasSize{kHoverPixels, 0}).x);
    const HoverItem found = FindHoverItem(flight, pointer, radius, m_comparison == nullptr, m_hover);
    // A tenth of a metre is the tolerance for the same place, so among several fixes at one spot
    // the one already hovered stays. Without this check each pointer move over a hovered item
    // would build its text again.
    const bool changed = found.fix == nullptr || m_hover.fix == nullptr ||
                         std::hypot(found.position.x - m_hover.position.x, found.position.y - m_hover.position.y) > 0.1;
    if (!changed)
        return;
    m_hover = found;
    m_comparisonFix = nullptr;
    if (m_hover.fix == nullptr) {
        m_hoverText.clear();
    } else if (m_hover.segment) {
        m_hoverText = SegmentText(*m_hover.fix);
    } else if (m_comparison != nullptr) {
        // The comparison fix is matched by time, not by place: the first at or after the hovered
        // time. Past the end of that flight it is null and no red mark is drawn.
        m_comparisonFix = FirstFixFrom(*m_comparison, m_hover.fix->GetTime());
        m_hoverText = ComparisonText(*m_hover.fix);
    } else {
        m_hoverText =
            FixText(flight, *m_hover.fix, PositionFormat::Read(CurrentProfile()), GetProfileInt("Annotate", 1));
    }
    update();
}

void CFlightPlot::ShowStatus(const std::string& text)
{
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->ShowStatusText(text);
}

// ---- Menus and point edits -----------------------------------------------------------------

std::unique_ptr<QMenu> CFlightPlot::MakeContextMenu()
{
    // The menu depends on the hover: a segment offers only copying, a fix also edits and
    // measuring, and without a hovered item come the display settings. The actions on a fix read
    // m_hover when they are triggered, not when the menu is built.
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [&](QMenu& into, const char* label, auto handler, bool checked = false, bool enabled = true) {
        QAction* action = into.addAction(QString::fromUtf8(label), this, handler);
        action->setCheckable(checked);
        action->setChecked(checked);
        action->setEnabled(enabled);
        return action;
    };
    if (m_hover.fix != nullptr && m_hover.segment) {
        add(*menu, "Copy Data", [this] { OnCopyData(); });
    } else if (m_hover.fix != nullptr) {
        const fixedit::MenuState state = fixedit::FixMenuState(*m_hover.fix, IsEditable());
        add(*menu, "Copy Data", [this] { OnCopyData(); });
        add(
            *menu, "Started Here", [this] { OnStartedHere(); }, state.launchChecked, state.launchEnabled);
        add(
            *menu, "Landed Here", [this] { OnLandedHere(); }, state.landingChecked, state.landingEnabled);
        add(
            *menu, "Delete Point", [this] { OnDeletePoint(); }, state.deleteChecked, state.deleteEnabled);
        add(
            *menu, "Move Point", [this] { OnMovePoint(); }, state.moveChecked, state.moveEnabled);
        add(*menu, "Measure", [this] { OnMeasure(); });
        add(*menu, "Measure To...", [this] { OnMeasureTo(); });
    } else {
        static constexpr const char* kColourings[] = {"Time",      "Speed",         "Avg Speed", "Progress",
                                                      "Lift/Sink", "Log Lift/Sink", "Altitude"};
        const int colouring = GetProfileInt("TrkColour", 2);
        QMenu* colours = menu->addMenu("Colour tracks by");
        // The setting counts from 1 while the list counts from 0, hence i + 1 both in the stored
        // value and in the check.
        for (int i = 0; i < 7; ++i)
            add(
                *colours, kColourings[i], [this, i] { SetTrackColour(i + 1); }, colouring == i + 1);
        static constexpr const char* kGeoFormats[] = {"d°mm'ss.ss\"", "d°mm.mmmm'", "d.dddddd°"};
        const int geo = GetProfileInt("ShowGEO", 1);
        QMenu* geoMenu = menu->addMenu("Show Lat/Long");
        for (int i = 0; i < 3; ++i)
            add(
                *geoMenu, kGeoFormats[i], [this, i] { SetShowOption("ShowGEO", i + 1); }, geo == i + 1);
        static constexpr std::pair<const char*, std::string_view> kGrids[] = {
            {"Show UTM", "ShowUTM"}, {"Show Local TM", "ShowLTM"}, {"Show OS Gridref", "ShowOSG"}};
        for (const auto& [label, entry] : kGrids)
            add(
                *menu, label, [this, entry] { SetShowOption(entry, 1); }, GetProfileInt(entry, 1) != 0);
        static constexpr std::pair<const char*, int> kAltitudes[] = {
            {"True Altitude", 1}, {"GPS Altitude", 2}, {"Baro Altitude", 4}};
        const int annotate = GetProfileInt("Annotate", 1);
        for (const auto& [label, mask] : kAltitudes)
            add(
                *menu, label, [this, mask] { ToggleAnnotate(mask); }, (annotate & mask) != 0);
    }
    return menu;
}

void CFlightPlot::contextMenuEvent(QContextMenuEvent* event)
{
    // exec returns when the menu is closed, and the temporary keeps the menu alive until then.
    MakeContextMenu()->exec(event->globalPos());
}

void CFlightPlot::SetTrackColour(int colouring)
{
    WriteProfileInt("TrkColour", colouring);
    m_imageValid = false;
    repaint();
}

void CFlightPlot::SetShowOption(std::string_view entry, int value)
{
    // Nothing is redrawn here: the position formats are read from the profile again with the next
    // pointer move.
    WriteProfileInt(entry, fixedit::NextShowOption(GetProfileInt(entry, 1), value));
}

void CFlightPlot::ToggleAnnotate(int mask)
{
    // Flips one bit and leaves the others: 5 with mask 4 becomes 1.
    WriteProfileInt("Annotate", GetProfileInt("Annotate", 1) ^ mask);
    Invalidate();
}

void CFlightPlot::OnCopyData()
{
    if (m_chartCursor.value_or(0) == 0 && m_hover.fix == nullptr)
        return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_hoverText));
}

bool CFlightPlot::IsEditable() const
{
    // A stored version is never editable. Outside the live folder other tracks are; within it,
    // editing is refused only while a tracker process is found and the result exists and is marked
    // as flying.
    if (m_versionKey != 0)
        return false;
    if (m_folder != TrackFolder::Live)
        return true;
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr || ProcessFactories::Find(WorkerKind::LiveTracker, *doc) == nullptr)
        return true;
    CDBResult result(GetDatabase());
    result.OpenOne(m_resultKey);
    return result.IsEOF() || (result.m_resFlags & ResultFlag::kLiveFlying) == 0;
}

TrackPoint* CFlightPlot::EditableFix()
{
    // The gate for each edit of a fix: it needs a hovered fix of a single loaded result. Whether
    // the track is editable is asked again here, as that may have changed since the menu was
    // built. The rights check comes last, so that it runs only when there is a fix to edit.
    if (m_hover.fix == nullptr || m_flights.size() != 1 || m_resultKey == 0 || !IsEditable())
        return nullptr;
    return GetApp().CheckAdmin() ? m_hover.fix : nullptr;
}

void CFlightPlot::OnStartedHere()
{
    if (TrackPoint* fix = EditableFix()) {
        fixedit::ToggleDeclaredLaunch(*m_flights.front(), *fix);
        SaveEditedTrack();
    }
}

void CFlightPlot::OnLandedHere()
{
    if (TrackPoint* fix = EditableFix()) {
        fixedit::ToggleDeclaredLanding(*m_flights.front(), *fix);
        SaveEditedTrack();
    }
}

void CFlightPlot::OnDeletePoint()
{
    if (TrackPoint* fix = EditableFix()) {
        fixedit::ToggleDeleted(*fix);
        SaveEditedTrack();
    }
}

void CFlightPlot::OnMovePoint()
{
    TrackPoint* fix = EditableFix();
    if (fix == nullptr)
        return;
    // Choosing the item on a fix already moved takes the move back at once; else the new place
    // comes with the next mouse release, in FinishEdit.
    if (fixedit::IsMovedAway(*fix)) {
        // The copy stays alive until the stored track has been verified again.
        const std::unique_ptr<TrackPoint> copy = fixedit::UndoMove(*m_flights.front(), *fix);
        SaveEditedTrack();
        return;
    }
    m_moving = fix;
    setCursor(Qt::CrossCursor);
}

void CFlightPlot::OnMeasure()
{
    if (m_hover.fix == nullptr)
        return;
    // From here the edit is pending: HoverMap is held off, the status bar adds the distance to
    // this fix, and the next release shows the measurement.
    m_measureOrigin = m_hover.fix;
    setCursor(Qt::CrossCursor);
}

void CFlightPlot::OnMeasureTo()
{
    const TrackPoint* fix = m_hover.fix;
    if (fix == nullptr || m_task == nullptr)
        return;
    Database* database = GetDatabase();
    const int chosen = CDBTaskWp::AskTurnpoint("Choose a waypoint from the list.", database, m_taskKey);
    if (chosen < 0)
        return;
    CDBTaskWp turnpoint(database);
    turnpoint.OpenOne(chosen);
    if (turnpoint.IsEOF())
        return;
    // The control point at the turnpoint's order; an order beyond the task measures nothing.
    CtrlPoint* point = m_task->GetFirst();
    // The order counts from 0: order 2 takes two steps and ends at the third point.
    for (int i = 0; i < turnpoint.m_ttpOrder && point != nullptr; ++i)
        point = point->GetNext();
    if (point == nullptr)
        return;
    // The target is projected by TMGridRef below, which needs the task's grid to be current.
    const GridScope scope(m_grid);
    const LatLong target = point->GetTargetLatLong();
    ShowMeasure(fix->GetPosition(), fix->GetGridRef(), target, TMGridRef(target), point);
}

void CFlightPlot::CancelPendingEdit()
{
    if (!IsEditPending())
        return;
    m_measureOrigin = nullptr;
    m_moving = nullptr;
    unsetCursor();
}

void CFlightPlot::FinishEdit(QPoint device)
{
    const GridScope scope(m_grid != nullptr ? m_grid : LocalGrid::Current());
    const MetricGrid at = m_plotter.DeviceToGrid({device.x(), device.y()});
    const TMGridRef grid = TMGridRef::FromGrid(at);
    const LatLong position(grid);
    // Copied before CancelPendingEdit clears the members. Cancelling first also means that the
    // message box or the reload below does not find an edit still pending.
    const TrackPoint* origin = m_measureOrigin;
    TrackPoint* moving = m_moving;
    CancelPendingEdit();
    if (origin != nullptr) {
        ShowMeasure(origin->GetPosition(), origin->GetGridRef(), position, grid, nullptr);
    } else if (moving != nullptr && m_flights.size() == 1) {
        // The hovered fix may be the one that MoveFix takes out of the flight. The replaced fix is
        // held until the save returns, as the earlier verification may still point at it.
        ClearHover();
        const std::unique_ptr<TrackPoint> replaced = fixedit::MoveFix(*m_flights.front(), *moving, position);
        SaveEditedTrack();
    }
}

void CFlightPlot::ShowMeasure(const LatLong& from, const TMGridRef& fromGrid, const LatLong& to,
                              const TMGridRef& toGrid, const CtrlPoint* point)
{
    ShowMessage(fixedit::MeasureText(from, fromGrid, to, toGrid, point), PromptIcon::Information);
}

// Writes the edited flight through the track store under its pilot and task, then loads it from
// there again, so that the plot shows what was stored and not the edited memory. The old flight is
// destroyed in that load, so callers must not use their fix pointers afterwards.
void CFlightPlot::SaveEditedTrack()
{
    Database* database = GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr || m_flights.size() != 1)
        return;
    CDBResult result(database);
    result.OpenOne(m_resultKey);
    if (result.IsEOF())
        return;
    CDBPilot pilot(database);
    pilot.OpenOne(result.m_pilPk);
    CDBTask task(database);
    task.OpenOne(result.m_tasPk);
    if (pilot.IsEOF() || task.IsEOF())
        return;
    const GridScope scope(m_grid);
    // Shared with the store; when it stands on a record after the save, that is the version
    // reported to the explorer.
    CDQVersion versions(database);
    TrackStore store(doc->Folder(), GetApp().GetVersion(), &versions);
    IGCFile file(std::string(), *m_flights.front());
    std::string message;
    bool saved = false;
    try {
        saved = store.SaveTrack(
            task.MakeTrackOwner(pilot.GetTrackPilot()), file, message,
            {.keepVersions = true, .version = result.GetRealState(), .live = m_folder != TrackFolder::Final});
    } catch (const FileException& e) {
        // An exception becomes the same kind of failure as a false return, and both end in the
        // message below.
        message = e.Message();
    }
    if (!saved) {
        ShowMessage(message, PromptIcon::Error);
        return;
    }
    if (CLeftView* explorer = Explorer(); explorer != nullptr && versions.IsOpen() && !versions.IsEOF())
        explorer->VersionAdded(versions.m_verPk, result.m_tasPk, result.m_resPk);
    // Read back what was stored and verify it into the result (which updates the node).
    const int key = m_resultKey;
    // A stored key equal to the requested one would make LoadFlight keep the track in memory, so
    // it is cleared and passed along as a copy.
    m_resultKey = 0;
    LoadFlight(key, m_own, m_mode);
}
