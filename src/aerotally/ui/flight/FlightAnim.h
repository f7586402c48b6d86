#pragma once
// The flight animation view: replays the flights of a task (or of one pilot in it) on a map of
// the task. It is the process form of the track animator: Start (Pause, Continue), Finish and
// the replay rate come from the process form; it adds "Live:" (live tracks instead of final
// ones), the replay time, a slider over the replay and the map, which paints the task, the
// pilots' markers and the last reading message. The replay steps on this form's timer.
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "aerotally/doc/ReaderJob.h"
#include "aerotally/live/CAnimator.h"
#include "aerotally/ui/live/ProcessForm.h"
#include "verify/Plotter.h"

class CAnimator;
class CCtrlEdit;
class LocalGrid;
class QCheckBox;
class QRubberBand;
class QSlider;
class Task;

class CFlightAnim : public CProcessForm, public AnimationView {
    Q_OBJECT
public:
    // The replay rate shown at attach: fifty times real time.
    static constexpr int kDefaultRate = 50;
    static constexpr std::string_view kRateRefused = "The replay rate must be at least 1.";

    explicit CFlightAnim(QWidget* parent = nullptr);
    ~CFlightAnim() override;

    std::string_view ClassName() const override { return "CFlightAnim"; }
    // key: the task; the low 24 bits of extra: one pilot, or 0 for all.
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    // Stops the replay first.
    bool Detach() override;
    void LoadControls() override {}
    void OnStart() override;
    void OnFinish() override;

    // AnimationView
    void LoadTask(Schedule& schedule) override;
    void ShowTime(const COleDateTime& time, bool moveSlider) override;
    void ArmStep(long long delay) override;
    void Repaint() override;

    // keep: the rectangle is the full extent (with a margin); else it is shown exactly.
    void SetView(const GridRect& rect, bool keep);
    // The slider moved to a replay second: the replay goes on from there.
    void SeekTo(int seconds);
    // Draws the task, the markers and the label on the canvas.
    void PaintMap(const std::shared_ptr<Canvas>& canvas);

    const Plotter& GetPlotter() const { return m_plotter; }
    const std::string& Label() const { return m_label; }
    bool IsReadingTracks() const { return m_reader.Reading(); }
    bool IsStepArmed() const { return m_stepTimer.isActive(); }
    int StepDelay() const { return m_stepTimer.interval(); }

private:
    class Map;
    // The reader's flights arrive: into the schedule, then the replay starts.
    void ShowLoaded(int generation, std::shared_ptr<AnimationTracks> tracks);
    void StopReader();
    std::shared_ptr<CAnimator> Animator() const;

    QCheckBox* m_live;
    CCtrlEdit* m_time;
    QSlider* m_slider;
    Map* m_map;
    QTimer m_stepTimer;
    Plotter m_plotter;
    std::shared_ptr<const LocalGrid> m_grid;
    std::unique_ptr<Task> m_task;
    int m_taskKey = 0;
    int m_pilotKey = 0;
    std::string m_label;
    COleDateTime m_replayStart;
    ReaderJob m_reader{"Animation"};
    int m_generation = 0;
};
