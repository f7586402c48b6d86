#pragma once
// The flight plot view of the main pane: a task's turnpoints, one pilot's flight with its task
// (final or live track, positions, a stored version, one turnpoint, the landing, the data
// chart) or every pilot's tracks of a task. Showing one flight verifies it again and writes
// the outcome into its result. The static plot is kept in an image; the hover marks, the
// chart cursor and the zoom rectangle are drawn over it.
#include <QImage>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aerotally/doc/ReaderJob.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/ui/explorer/ExplorerPopup.h"
#include "aerotally/ui/explorer/NodeSelection.h"
#include "aerotally/ui/flight/FlightHover.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"
#include "verify/LocalTime.h"
#include "verify/Plotter.h"

class Canvas;
class CtrlPoint;
class Flight;
class LocalGrid;
class QMenu;
class QRubberBand;
class Task;

class CFlightPlot : public CBasicForm {
    Q_OBJECT
public:
    // What the explorer asks for: the top four bits of the attach's extra value.
    using Mode = FlightViewMode;

    static constexpr std::string_view kSection = "Plot";
    // Nearest fix or segment within this many pixels of the pointer.
    static constexpr int kHoverPixels = 20;

    explicit CFlightPlot(QWidget* parent = nullptr);
    ~CFlightPlot() override;

    std::string_view ClassName() const override { return "CFlightPlot"; }
    std::string ProfileSection() const override { return std::string(kSection); }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    bool Detach() override;
    void LoadControls() override {}
    void StoreControls() override {}

    // One flight, or a task alone (key 0, own = task key); own is a turnpoint key in the
    // flight mode and the view number of a data chart.
    void LoadFlight(int key, int own, Mode mode);
    // Every flown pilot's track: the files are read on a worker holding port row 0's download
    // lock and shown when they arrive.
    void LoadAllTracks(int taskKey, TrackFolder folder);
    // keep: the rectangle is the full extent (with a margin); else it is shown exactly.
    void SetView(const GridRect& rect, bool keep);
    void FreeTracks();

    // Draws the static plot on the canvas: chart or tracks, the task or control point, the
    // info text at the top left.
    void PaintOn(const std::shared_ptr<Canvas>& canvas);

    // ---- What is shown (tests and the menus read it)
    const std::string& InfoText() const { return m_info; }
    int FlightCount() const { return static_cast<int>(m_flights.size()); }
    Flight* GetFlight(int index) const { return m_flights.at(static_cast<std::size_t>(index)).get(); }
    const Flight* ComparisonFlight() const { return m_comparison.get(); }
    const Task* VerifyTask() const { return m_task.get(); }
    const CtrlPoint* SelectedPoint() const { return m_selected; }
    const Plotter& GetPlotter() const { return m_plotter; }
    bool IsReadingTracks() const { return m_reader.Reading(); }
    const HoverItem& Hover() const { return m_hover; }
    const TrackPoint* ComparisonFix() const { return m_comparisonFix; }
    const std::string& HoverText() const { return m_hoverText; }
    std::optional<int> ChartCursor() const { return m_chartCursor; }
    // A measure or a move waits for the next button-up.
    bool IsEditPending() const { return m_measureOrigin != nullptr || m_moving != nullptr; }

    // ---- Commands of the right-click menus
    // The menu for what is hovered: the fix's edits, a segment's copy or the display options.
    std::unique_ptr<QMenu> MakeContextMenu();
    // "TrkColour" (1 time ... 7 altitude), drawn again at once.
    void SetTrackColour(int colouring);
    // A "Show..." part of the position text: chosen again with the same value it goes off.
    void SetShowOption(std::string_view entry, int value);
    // The altitudes in the fix texts, bits 1 true, 2 GPS, 4 barometric.
    void ToggleAnnotate(int mask);
    void OnCopyData();
    void OnStartedHere();
    void OnLandedHere();
    void OnDeletePoint();
    void OnMovePoint();
    void OnMeasure();
    void OnMeasureTo();
    // Completes a pending measure or move at the device point.
    void FinishEdit(QPoint device);
    void ShowMeasure(const LatLong& from, const TMGridRef& fromGrid, const LatLong& to, const TMGridRef& toGrid,
                     const CtrlPoint* point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TrackFile;
    using Flights = std::vector<std::unique_ptr<Flight>>;

    // The grid, the verification task and the info text of a task row.
    void DrawPlot();
    void DrawChart();
    void DrawOverlay(QPainter& painter);
    void DrawHoverMark(QPainter& painter);
    void DrawHoverBox(QPainter& painter);
    // The reader's flights arrive: verified again and shown.
    void ShowTracks(int generation, std::vector<TrackFile> files);
    void StopReader();
    // Rows of the data chart from its view's settings.
    std::vector<ChartRow> ChartRows() const;
    void HoverChart(QPoint device);
    void HoverMap(const MetricGrid& pointer);
    void ClearHover();
    void ShowStatus(const std::string& text);
    // The static plot must be drawn again.
    void Invalidate();
    // The point edits: the track is editable (not a locked live track, not a version).
    bool IsEditable() const;
    // Passes the admin gate with a fix hovered in a single flight.
    TrackPoint* EditableFix();
    void CancelPendingEdit();
    // Stores the edited flight as a new version of its track, then reads and verifies it again
    // into its result.
    void SaveEditedTrack();
    MapMode CurrentMapMode() const { return m_chart ? MapMode::Anisotropic : MapMode::Isotropic; }
    // Fix times are shown in the event's local time while the scope lives.
    LocalTimeScope EventTimes() const;

    Plotter m_plotter;
    std::shared_ptr<const LocalGrid> m_grid;
    std::unique_ptr<Task> m_task;
    Flights m_flights;
    std::unique_ptr<Flight> m_comparison;
    CtrlPoint* m_selected = nullptr;
    int m_resultKey = 0;
    explorer::TrackComparison m_compareWith;
    int m_taskKey = 0;
    bool m_chart = false;
    bool m_landing = false;
    TrackFolder m_folder = TrackFolder::Final;
    int m_versionKey = 0;
    int m_chartView = 0;
    Mode m_mode = Mode::Popup;
    int m_own = 0;
    std::string m_info;

    // The plot as last drawn, and the canvas that keeps its mapping for the mouse.
    QImage m_image;
    bool m_imageValid = false;
    std::shared_ptr<Canvas> m_mapping;

    // Hover and zoom.
    QRubberBand* m_rubberBand = nullptr;
    std::optional<QPoint> m_dragStart;
    HoverItem m_hover;
    const TrackPoint* m_comparisonFix = nullptr;
    std::string m_hoverText;
    COleDateTime m_chartStart;
    std::optional<int> m_chartCursor;  // device x of the chart's time cursor
    const TrackPoint* m_measureOrigin = nullptr;
    TrackPoint* m_moving = nullptr;

    // The all-tracks reader.
    ReaderJob m_reader{"Flight Plot"};
    int m_generation = 0;
};
