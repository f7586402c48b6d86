/*
 * Replays the flights of a task on a map, driven by a track animator that uses this form as its
 * view. Attach prepares the task and frames it; OnStart creates the animator, and LoadTask reads
 * the tracks on a worker. ShowLoaded then fills the animator's schedule on the window's thread and
 * reports TracksLoaded. Steps run through ArmStep and the single-shot timer, while the slider
 * seeks in the same schedule. A generation number, raised whenever reading stops, keeps late
 * results out. Painting and mouse handling share one plotter, which needs a mapping between
 * paints.
 */
#include "aerotally/ui/flight/FlightAnim.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSlider>
#include <QVBoxLayout>
#include <atomic>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/explorer/NodeSelection.h"
#include "aerotally/ui/flight/PainterCanvas.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "geodesy/LocalGrid.h"
#include "platform/Prompt.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"
#include "verify/Task.h"

namespace {

// The margin around the framed extent, as in the flight plot.
constexpr int kAnimationMargin = 100;

}  // namespace

// The map under the controls: paints through the form, zooms by a dragged rectangle and
// returns to the full extent on a double-click.
class CFlightAnim::Map : public QWidget {
public:
    explicit Map(CFlightAnim& form)
        : QWidget(&form), m_form(form), m_rubberBand(new QRubberBand(QRubberBand::Rectangle, this))
    {
        setObjectName("Map");
        // Qt then does not erase the background, so paintEvent has to fill the whole rectangle
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(100, 100);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // The mapping of the last paint, which the mouse handlers use.
    void RestoreMapping(Plotter& plotter) const
    {
        // Before the first paint there is no mapping, and the plotter is left as it is.
        if (m_mapping != nullptr)
            plotter.BeginPaint(m_mapping, MapMode::Isotropic);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect client = rect();
        QPainter painter(this);
        painter.fillRect(client, Qt::white);
        m_form.PaintMap(std::make_shared<PainterCanvas>(painter, client));
        // The painter's canvas is good just for this event, so a canvas with the same bounds takes
        // its place for the mouse handlers. QRect's right and bottom are inclusive: a width of 400
        // from 0 has right 399, hence the + 1.
        m_mapping = std::make_shared<MappingCanvas>(
            CanvasRect{client.left(), client.top(), client.right() + 1, client.bottom() + 1});
        RestoreMapping(m_form.m_plotter);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Without a canvas the plotter could not convert the dragged points, so no drag begins.
        if (event->button() == Qt::LeftButton && m_form.m_plotter.HasCanvas()) {
            m_dragStart = event->position().toPoint();
            m_rubberBand->setGeometry(QRect(*m_dragStart, QSize(1, 1)));
            m_rubberBand->show();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragStart && (event->buttons() & Qt::LeftButton) != 0)
            m_rubberBand->setGeometry(QRect(*m_dragStart, event->position().toPoint()).normalized());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release after a double-click ends here, because Qt sends the second press as a
        // double-click and no drag was started.
        if (event->button() != Qt::LeftButton || !m_dragStart)
            return;
        m_rubberBand->hide();
        const QPoint start = *m_dragStart;
        m_dragStart.reset();
        // A drag that yields no rectangle leaves the view alone. Passing false shows the zoom
        // exactly and does not make it the full extent.
        if (const std::optional<GridRect> zoom = ZoomRectangle(m_form.m_plotter, start, event->position().toPoint()))
            m_form.SetView(*zoom, false);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_form.SetView(m_form.m_plotter.GetWorldRect(), true);
    }

private:
    CFlightAnim& m_form;
    QRubberBand* m_rubberBand;
    std::optional<QPoint> m_dragStart;
    std::shared_ptr<Canvas> m_mapping;
};

// The map is created before later members such as the plotter exist, so its constructor may store
// the form reference but not use those members.
CFlightAnim::CFlightAnim(QWidget* parent)
    : CProcessForm(parent), m_live(new QCheckBox("Live:")), m_time(new CCtrlEdit),
      m_slider(new QSlider(Qt::Horizontal)), m_map(new Map(*this))
{
    setObjectName("CFlightAnim");
    m_live->setObjectName("Live");
    m_time->setObjectName("Time");
    m_time->setReadOnly(true);
    m_slider->setObjectName("Replay");
    auto* row = new QHBoxLayout;
    row->addWidget(m_time);
    row->addWidget(m_live);
    row->addWidget(m_slider, 1);
    Layout().addLayout(row);
    Layout().addWidget(m_map, 1);

    // One shot per step: the replay goes on only if ArmStep is called again.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        if (const auto animator = Animator())
            animator->TimerStep();
    });
    // Fires for setValue in code as well, so ShowTime and ShowLoaded block the slider's signals to
    // avoid an unwanted seek.
    connect(m_slider, &QSlider::valueChanged, this, [this](int seconds) { SeekTo(seconds); });
}

CFlightAnim::~CFlightAnim()
{
    // The worker's function holds a pointer to this form, so reading is stopped while the members
    // still exist.
    StopReader();
}

// Looked up on each use instead of being kept, so callers must expect null once the process is
// gone. The returned pointer keeps the animator alive during the call.
std::shared_ptr<CAnimator> CFlightAnim::Animator() const
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    return doc != nullptr ? std::dynamic_pointer_cast<CAnimator>(ProcessFactories::Find(WorkerKind::Animator, *doc))
                          : nullptr;
}

bool CFlightAnim::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    const WaitCursor wait;
    CProcessForm::Attach(explorer, item, key, extra);
    // Comes before the task is replaced, so that tracks of the previous node cannot arrive for the
    // new one.
    StopReader();
    m_taskKey = key;
    // Extra 0x3000002A gives pilot 42; 0 in the low bits means all pilots.
    m_pilotKey = FlightViewOwn(extra);
    m_task.reset();
    m_label.clear();
    if (Database* database = GetDatabase()) {
        CDBTask task(database);
        task.OpenOne(m_taskKey);
        if (!task.IsEOF()) {
            m_grid = task.SetLocalGrid();
            const GridScope scope(m_grid);
            // Called without a task before MakeVerifyTask, and again below with the task just
            // made; framing comes after both.
            task.PrepareVerify(nullptr, nullptr, true);
            m_task = task.MakeVerifyTask(true);
            if (m_task != nullptr) {
                task.PrepareVerify(m_task.get(), nullptr, true);
                SetView(m_task->GetBoundingRect(Framing::kExitStartByCentre), true);
            }
            SetKeys(task.m_evtPk, m_taskKey);
        }
    }
    SetInterval(kDefaultRate);
    AttachProcess(nullptr, {});
    SetState(ProcessState::Idle);
    // The choice of live tracks is read when loading begins, so the box is offered until the
    // tracks are in and the slider takes over.
    m_slider->hide();
    m_live->show();
    InitProgress(0, 1);
    m_map->update();
    return true;
}

bool CFlightAnim::Detach()
{
    // The replay stops before the form is left; its schedule goes with it.
    m_stepTimer.stop();
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        doc->StopAnimator();
    // Raises the generation, so a result already queued finds itself outdated before the task is
    // released.
    StopReader();
    m_task.reset();
    return CProcessForm::Detach();
}

void CFlightAnim::OnStart()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr)
        return;
    // The rate of a run is taken when it starts or continues, never while it plays.
    const int rate = TypedInterval();
    // Refused before SetInterval, so a bad entry neither changes the rate nor starts or continues
    // a run.
    if (rate < 1) {
        ShowMessage(kRateRefused, PromptIcon::Error);
        return;
    }
    SetInterval(rate);
    StartOwnProcess(WorkerKind::Animator, [this, doc] { return std::make_shared<CAnimator>(*doc, *this, Observer()); });
}

void CFlightAnim::OnFinish()
{
    // Stopped first, so that no pending step reaches an animator that is being finished.
    m_stepTimer.stop();
    FinishDocumentProcess(WorkerKind::Animator);
    SetState(ProcessState::Idle);
}

void CFlightAnim::LoadTask(Schedule& schedule)
{
    StopReader();
    schedule.RemoveAll();
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    // With nothing to read, the animator is still told that loading has ended, with an empty
    // schedule.
    if (m_task == nullptr || doc == nullptr || database == nullptr) {
        m_slider->show();
        if (const auto animator = Animator())
            animator->TracksLoaded();
        return;
    }
    setCursor(Qt::WaitCursor);
    // StopReader has already raised the number once. From 4 it goes to 5 there and to 6 here; a
    // later stop makes it 7, and a result carrying 6 is dropped.
    const int generation = ++m_generation;
    // The controls and members are read here, on the window's thread, and go to the worker as a
    // copy.
    const AnimationTracks::Request request{m_taskKey, m_pilotKey, m_live->isChecked()};
    // The files are read where a download of row 0 or a server cycle may keep us waiting: on a
    // worker, so that the window goes on handling events.
    const bool started = m_reader.Start(
        doc->Jobs(), [this, generation, request, database, doc, grid = m_grid](const ReaderJob::Cancelled& cancelled) {
            const GridScope scope(grid);
            const auto progress = [this](int rows, int done) {
                // Widgets belong to the window's thread, so progress is queued to it. A call with
                // done 0 sets the range: (12, 0) gives 0 to 12, then (12, 5) shows 5.
                QMetaObject::invokeMethod(
                    this,
                    [this, rows, done] {
                        if (done == 0)
                            InitProgress(0, rows);
                        else
                            SetProgress(done);
                    },
                    Qt::QueuedConnection);
            };
            // Held by a shared pointer so that the queued call can carry the tracks across threads
            // without copying them.
            auto tracks = std::make_shared<AnimationTracks>(
                AnimationTracks::Read(*database, doc->Tracks(), doc->Locks().dnl[0], request, progress, cancelled));
            QMetaObject::invokeMethod(
                this, [this, generation, tracks] { ShowLoaded(generation, tracks); }, Qt::QueuedConnection);
        });
    // None while the file is being left: nothing to show.
    if (!started) {
        unsetCursor();
        if (const auto animator = Animator())
            animator->TracksLoaded();
    }
}

void CFlightAnim::ShowLoaded(int generation, std::shared_ptr<AnimationTracks> tracks)
{
    // Returns before touching the reader or the cursor, which may belong to a newer load by now.
    if (generation != m_generation)
        return;
    m_reader.Finish();
    unsetCursor();
    const auto animator = Animator();
    // The run may have ended during the reading; the tracks are then dropped.
    if (animator == nullptr)
        return;
    Schedule& schedule = animator->GetSchedule();
    {
        // Slots are instants of the event's local time.
        const GridScope scope(m_grid);
        const LocalTimeScope times(m_task != nullptr ? m_task->m_LocalOffset : COleDateTimeSpan());
        for (AnimationTracks::Track& track : tracks->tracks)
            schedule.AddFlight(*track.flight, track.row, track.pilotKey);
    }
    schedule.SetPilotCount(tracks->rows);
    if (!tracks->message.empty())
        m_label = tracks->message;
    // The task is present here: LoadTask starts no reading without one, and Attach and Detach
    // raise the generation before releasing it.
    SetView(!tracks->frame.IsEmpty() ? tracks->frame : m_task->GetBoundingRect(Framing::kExitStartByCentre), true);
    if (const TimeSlot* first = schedule.GetFirst()) {
        m_replayStart = first->GetTime();
        // Slider positions are seconds from the first slot. Setting the range or value may change
        // the position, which would otherwise cause a seek.
        const QSignalBlocker blocker(m_slider);
        m_slider->setRange(0, static_cast<int>((schedule.GetLast()->GetTime() - m_replayStart).GetTotalSeconds()));
        m_slider->setValue(0);
    }
    m_slider->show();
    m_live->hide();
    // Comes last, because the replay needs the filled schedule, the start time and the slider
    // range.
    animator->TracksLoaded();
}

void CFlightAnim::StopReader()
{
    // Raised as well as stopping the worker, because a finished result may already wait in the
    // event queue.
    ++m_generation;
    m_reader.Stop();
    unsetCursor();
}

void CFlightAnim::ShowTime(const COleDateTime& time, bool moveSlider)
{
    if (moveSlider) {
        const QSignalBlocker blocker(m_slider);
        // Times are fractions of a day, so 90 seconds may come out as 89.9999; rounding gives 90
        // where a plain cast would give 89.
        m_slider->setValue(static_cast<int>(std::lround((time - m_replayStart).GetTotalSeconds())));
    }
    m_time->SetText(time.Format("%H:%M"));
}

void CFlightAnim::SeekTo(int seconds)
{
    // COleDateTimeSpan counts in days: 21600 seconds is 0.25. The slider is the source of this
    // change, so ShowTime is told not to move it.
    const COleDateTime time = m_replayStart + COleDateTimeSpan(seconds / 86400.0);
    ShowTime(time, false);
    if (const auto animator = Animator())
        animator->GetSchedule().Seek(time, &m_plotter);
}

void CFlightAnim::ArmStep(long long delay)
{
    // QTimer takes an int of milliseconds. A step that is late, say -40, becomes 0 and runs as
    // soon as events are handled; a new start replaces a pending one.
    m_stepTimer.start(static_cast<int>(std::clamp<long long>(delay, 0, std::numeric_limits<int>::max())));
}

void CFlightAnim::Repaint()
{
    m_map->update();
}

void CFlightAnim::SetView(const GridRect& rect, bool keep)
{
    m_plotter.SetView(rect, kAnimationMargin, 0, keep);
    // Applies the new view to the mapping at once, so a mouse event before the next paint converts
    // with what was just set.
    m_map->RestoreMapping(m_plotter);
    m_map->update();
}

void CFlightAnim::PaintMap(const std::shared_ptr<Canvas>& canvas)
{
    m_plotter.BeginPaint(canvas, MapMode::Isotropic);
    if (m_plotter.HasCanvas() && m_task != nullptr) {
        const GridScope scope(m_grid);
        const auto animator = Animator();
        // Set before the task is drawn, so that drawing uses the replay's current time.
        if (animator != nullptr && animator->GetSchedule().GetCurrent() != nullptr)
            m_plotter.SetStartTime(animator->GetSchedule().GetCurrent()->GetTime());
        m_task->Draw(&m_plotter);
        // Drawn after the task, so the markers lie on top of it.
        if (animator != nullptr)
            animator->GetSchedule().PaintMarkers(m_plotter);
        // The label is placed by device position, 2 pixels from the corner, so zooming does not
        // move it.
        m_plotter.TextAtPoint(m_plotter.DeviceToLogical(CanvasPoint{2, 2}), m_label, true);
    }
    // Ends use of the painter's canvas; paintEvent restores a mapping straight afterwards.
    m_plotter.EndPaint();
}
