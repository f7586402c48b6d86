#pragma once
// The track animator: replays the flights of a task on the animation view, one time slot of the
// schedule per step, waiting between steps for the flight time between the slots divided by the
// replay rate. Its steps run on the interface thread, driven by the view's single-shot timer
// armed with the delay each step answers, and the view paints the markers; no thread draws.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/live/CProcess.h"
#include "platform/OleDateTime.h"
#include "verify/Plotter.h"
#include "verify/Schedule.h"

class CMutex;
class Database;
class Flight;
class TrackStore;

// The flights of a task's results read for a replay: every result row of the task (or of one
// pilot) counts, and each flown pilot whose track reads brings its flight.
struct AnimationTracks {
    // The launch area framed around each track's first fixes.
    static constexpr int kFrameMetres = 250;
    // The replay's fixes are at least this far apart.
    static constexpr int kMinInterval = 5;

    struct Track {
        std::unique_ptr<Flight> flight;
        int row = 0;
        int pilotKey = 0;
    };
    struct Request {
        int taskKey = 0;
        int pilotKey = 0;  // 0: every pilot
        bool live = false;
    };

    std::vector<Track> tracks;
    int rows = 0;
    std::string message;  // of the last track that did not read
    GridRect frame;       // empty when no fix was framed

    // Reads in the calling thread's grid, holding lock (the download lock of port row 0) while
    // the files are read; progress answers the rows and then each row done. Gives up, with what
    // it read so far, once cancelled answers true.
    static AnimationTracks Read(Database& database, TrackStore& store, CMutex& lock, Request request,
                                const std::function<void(int rows, int done)>& progress,
                                const std::function<bool()>& cancelled);
};

// What the animator needs of the view that shows the replay. Called on the interface thread.
class AnimationView {
public:
    virtual ~AnimationView() = default;
    // Reads the task's tracks (without holding up the interface) into the schedule, then hands
    // the replay on with CAnimator::TracksLoaded.
    virtual void LoadTask(Schedule& schedule) = 0;
    // The time of the slot shown; moveSlider: the slider follows.
    virtual void ShowTime(const COleDateTime& time, bool moveSlider) = 0;
    // Calls CAnimator::TimerStep once, after delay milliseconds.
    virtual void ArmStep(long long delay) = 0;
    // The markers moved: the view paints them.
    virtual void Repaint() = 0;
};

class CAnimator : public CProcess {
public:
    // Without pauses above this rate: a second of flight takes 1000 / rate whole milliseconds.
    static constexpr int kMaxPausedRate = 1000;

    CAnimator(CAerotallyDoc& doc, AnimationView& view, std::shared_ptr<ProcessObserver> observer);

    std::string_view Title() const override { return "Animation"; }

    // State 1, then the view reads the tracks into the schedule.
    void Start() override;
    // Start or Continue: the rate then in the form is kept for the run; steps follow once the
    // tracks are read.
    bool RunOnNewThread() override;
    // Nothing runs between steps: a stopped animator is freed at once.
    bool Stop() override;

    // The view has filled the schedule: the replay starts at its first slot.
    void TracksLoaded();
    // One step, from the view's timer: pauses (state 2) when asked to, or at the end.
    void TimerStep();

    Schedule& GetSchedule() { return m_schedule; }
    bool IsLoading() const { return m_loading; }
    bool IsStepArmed() const { return m_armed; }
    int Rate() const { return m_rate; }
    // The milliseconds per second of flight at a rate of at least 1.
    static long long StepFactor(int rate) { return 1000 / std::max(rate, 1); }

protected:
    // Shows the current slot's markers and moves on; false past the last slot.
    bool Cycle() override;

private:
    void Arm(long long delay);

    AnimationView& m_view;
    Schedule m_schedule;
    int m_rate = 1;
    bool m_loading = false;
    bool m_armed = false;
};
