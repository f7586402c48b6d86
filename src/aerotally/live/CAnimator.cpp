/*
 * Reads the tracks for an animation and plays them step by step on the window's timer. Start has
 * the view load the schedule, and TracksLoaded rewinds it and arms the first step. TimerStep then
 * runs a cycle and arms the next step with the interval that Cycle has set. m_loading holds back
 * the first step until the tracks are there, and m_armed marks the pending step.
 */
#include "aerotally/live/CAnimator.h"

#include <algorithm>
#include <limits>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "platform/Trace.h"
#include "verify/Flight.h"

namespace {
// How often a wait for the download lock looks for a cancel, ms.
constexpr long kLockPollMs = 100;
}  // namespace

AnimationTracks AnimationTracks::Read(Database& database, TrackStore& store, CMutex& lock, Request request,
                                      const std::function<void(int rows, int done)>& progress,
                                      const std::function<bool()>& cancelled)
{
    AnimationTracks read;
    CDBTask task(&database);
    task.OpenOne(request.taskKey);
    if (task.IsEOF())
        return read;

    struct Row {
        int pilotKey;
        bool flown;
    };
    // The rows are collected and the query closed before the wait for the lock, so no result query
    // stays open during a long wait or the track reading.
    std::vector<Row> rows;
    CDBResult results(&database);
    if (request.pilotKey != 0)
        results.SetFilter("tasPk=? and pilPk=?", {request.taskKey, request.pilotKey});
    else
        results.SetFilter("tasPk=?", {request.taskKey});
    for (results.Open(); !results.IsEOF(); results.MoveNext())
        rows.push_back({results.m_pilPk, results.HasFlown(request.live)});
    results.Close();
    read.rows = static_cast<int>(rows.size());
    progress(read.rows, 0);

    CSingleLock held(&lock);
    Trace("CFlightAnim: Getting DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
          reinterpret_cast<std::uintptr_t>(&lock));
    // The lock is tried in short waits so that a cancel is noticed while another holder keeps it.
    // A cancel here returns the row count without tracks; one during the loop below keeps the
    // tracks read so far.
    while (!held.Lock(kLockPollMs)) {
        if (cancelled())
            return read;
    }
    Trace("CFlightAnim: Acquired DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
          reinterpret_cast<std::uintptr_t>(&lock));
    CDBPilot pilot(&database);
    for (size_t index = 0; index < rows.size() && !cancelled(); ++index) {
        if (rows[index].flown) {
            pilot.OpenOne(rows[index].pilotKey);
            std::string message;
            std::unique_ptr<IGCFile> file =
                pilot.IsEOF() ? nullptr
                              : store.LoadTrackFile(task.MakeTrackOwner(pilot.GetTrackPilot()), message,
                                                    {.minInterval = kMinInterval,
                                                     .filter = true,
                                                     .folder = request.live ? TrackFolder::Live : TrackFolder::Final});
            if (file != nullptr) {
                std::unique_ptr<Flight> flight = file->TakeFlight();
                // Only the leading fixes count towards the frame, up to but not including the
                // first that has a usable predecessor. Each widens the frame by a square reaching
                // kFrameMetres to either side.
                for (const TrackPoint* fix = flight->GetHead(); fix != nullptr && fix->GetUsablePrev() == nullptr;
                     fix = fix->GetNext()) {
                    const TMGridRef& at = fix->GetGridRef();
                    const auto whole = [](double v) { return static_cast<std::int64_t>(v); };
                    read.frame = read.frame.Union({whole(at.x) - kFrameMetres, whole(at.y) - kFrameMetres,
                                                   whole(at.x) + kFrameMetres, whole(at.y) + kFrameMetres});
                }
                // The index is the row's position among all results, flown or not, so with rows 0
                // and 2 loaded the tracks carry 0 and 2.
                read.tracks.push_back({std::move(flight), static_cast<int>(index), rows[index].pilotKey});
            } else {
                read.message = message;
            }
        }
        // Unflown and unreadable rows count as done too, so an uncancelled read ends with done
        // equal to rows.
        progress(read.rows, static_cast<int>(index) + 1);
    }
    Trace("CFlightAnim: Releasing DNL Lock {%x,%x}\r\n", reinterpret_cast<std::uintptr_t>(&held),
          reinterpret_cast<std::uintptr_t>(&lock));
    return read;
}

CAnimator::CAnimator(CAerotallyDoc& doc, AnimationView& view, std::shared_ptr<ProcessObserver> observer)
    : CProcess(doc, WorkerKind::Animator, std::move(observer)), m_view(view)
{
}

void CAnimator::Start()
{
    CProcess::Start();
    m_loading = true;
    m_view.LoadTask(m_schedule);
}

// A run paused during loading is not armed here; RunOnNewThread arms it on continuing, now that
// m_loading is false.
void CAnimator::TracksLoaded()
{
    m_loading = false;
    m_schedule.Rewind();
    if (KeepRunning())
        Arm(0);
}

bool CAnimator::RunOnNewThread()
{
    // The rate is read when Start or Continue is pressed and kept for the run: an edit changed
    // while paused takes effect on Continue.
    if (const auto observer = Observer())
        m_rate = std::max(observer->Settings().interval, 1);
    SetRunning();
    SetState(ProcessState::Running);
    if (!m_loading)
        Arm(0);
    // It steps on the window's timer: no thread of it holds the document.
    return false;
}

bool CAnimator::Stop()
{
    CProcess::Stop();
    // A timer message that still arrives finds no armed step, and TimerStep ignores it.
    m_armed = false;
    return false;
}

void CAnimator::Arm(long long delay)
{
    // A step already armed stays the one step: pausing and continuing before it fires must not
    // double the pace.
    if (m_armed)
        return;
    m_armed = true;
    m_view.ArmStep(delay);
}

void CAnimator::TimerStep()
{
    if (!m_armed)
        return;
    // Cleared before the cycle, or the Arm after it would return without setting the timer.
    m_armed = false;
    if (!KeepRunning()) {
        // Pause and stop both end KeepRunning, so the state tells them apart: a stopped run must
        // not turn into a paused one.
        if (State() != ProcessState::Stopped)
            SetState(ProcessState::Paused);
        return;
    }
    GuardedCycle();
    if (KeepRunning()) {
        Arm(Interval());
    } else if (State() != ProcessState::Stopped) {
        SetState(ProcessState::Paused);
    }
}

bool CAnimator::Cycle()
{
    const bool shown = m_schedule.Step();
    m_view.Repaint();
    if (!shown) {
        EndRun(false);
        return false;
    }
    const TimeSlot* next = m_schedule.GetCurrent();
    // After the step the current slot is the one to come, so the time shown is that of its
    // predecessor, or of the last slot once none is left.
    m_view.ShowTime((next != nullptr ? next->GetPrev() : m_schedule.GetLast())->GetTime(), true);
    if (next == nullptr) {
        EndRun(false);
        return false;
    }
    const long long delay = m_schedule.GetDelayToNext(StepFactor(m_rate));
    // The delay is a long long but the interval an int: 3000000000 is capped at 2147483647 rather
    // than wrapping.
    SetInterval(static_cast<int>(std::min<long long>(delay, std::numeric_limits<int>::max())));
    return true;
}
