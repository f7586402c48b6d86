#pragma once
// The drawing surface of tracks, tasks, zones and airspace: maps metres of the task's
// transverse-Mercator grid onto logical units of a Canvas (north up, centred in the window)
// and offers the primitives their Draw operations use.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "geodesy/Metric.h"
#include "platform/Canvas.h"
#include "platform/Mutex.h"
#include "platform/OleDateTime.h"

// A rectangle of grid metres: top is the smaller northing (as the bounding rectangles of
// points are built), bottom the larger. 64-bit, so that wild extents cannot overflow.
struct GridRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    std::int64_t Width() const { return right - left; }
    std::int64_t Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    // The smallest rectangle holding both; an empty rectangle adds nothing.
    GridRect Union(const GridRect& other) const;
    bool operator==(const GridRect&) const = default;
};

class Plotter {
public:
    // The logical extent the margined view must fit into, in both directions.
    static constexpr std::int64_t kLogicalLimit = 32767;

    Plotter() = default;
    Plotter(const Plotter&) = delete;
    Plotter& operator=(const Plotter&) = delete;

    // Guards the canvas and the drawing state: BeginPaint takes it itself; whoever draws
    // outside painting holds it with a CSingleLock.
    CMutex& GetLock() { return m_lock; }

    // --- Set-up ----------------------------------------------------------------------------
    // Chooses the power-of-two scale that fits the world rectangle with margins (a all round,
    // b more at the south) within kLogicalLimit logical units. With store clear the margins
    // count as 0 and the rectangle is not kept for Rescale.
    void SetView(const GridRect& world, int marginA, int marginB, bool store);
    void Rescale(int marginA, int marginB);
    // Takes the canvas for the following drawing, north up and centred in its client area,
    // with a 13-pixel font. Does nothing before a view is set (empty device rectangle).
    void BeginPaint(std::shared_ptr<Canvas> canvas, MapMode mode);
    // Lets go of the canvas (drawing afterwards does nothing).
    void EndPaint();
    Canvas* GetCanvas() const { return m_canvas.get(); }
    bool HasCanvas() const { return m_canvas != nullptr; }

    const CanvasRect& GetDeviceRect() const { return m_deviceRect; }
    const GridRect& GetWorldRect() const { return m_worldRect; }
    std::int64_t GetNumerator() const { return m_numerator; }
    std::int64_t GetDenominator() const { return m_denominator; }
    std::int64_t GetOriginX() const { return m_originX; }
    std::int64_t GetOriginY() const { return m_originY; }

    // The replay time from which markers are on the screen.
    COleDateTime GetStartTime() const { return m_startTime; }
    void SetStartTime(const COleDateTime& time) { m_startTime = time; }

    // --- Conversions -----------------------------------------------------------------------
    // Grid metres to logical units, truncated toward zero; values beyond the integer range
    // (a wild fix) are clamped, non-finite ones give 0.
    int GridToLogicalX(double x) const;
    int GridToLogicalY(double y) const;
    CanvasPoint GridToLogical(double x, double y) const { return {GridToLogicalX(x), GridToLogicalY(y)}; }
    // Logical units back to grid metres, and lengths both ways.
    double LogicalToGridX(int x) const;
    double LogicalToGridY(int y) const;
    double LogicalToMetres(int length) const;
    int MetresToLogical(double metres) const;
    // Device pixels (mouse positions, sizes) through the canvas's mapping; without a canvas
    // the logical values are taken as they are.
    CanvasPoint DeviceToLogical(CanvasPoint device) const;
    CanvasSize DeviceToLogical(CanvasSize device) const;
    CanvasPoint LogicalToDevice(CanvasPoint logical) const;
    CanvasSize LogicalToDevice(CanvasSize logical) const;
    // The same for grid positions and vectors in metres.
    CanvasPoint GridToLogical(const Position& p) const { return GridToLogical(p.x, p.y); }
    MetricGrid LogicalToGrid(CanvasPoint p) const { return {LogicalToGridX(p.x), LogicalToGridY(p.y)}; }
    Vector LogicalToVector(CanvasSize s) const { return {LogicalToMetres(s.cx), LogicalToMetres(s.cy)}; }
    CanvasSize VectorToLogical(const Vector& v) const { return {MetresToLogical(v.x), MetresToLogical(v.y)}; }
    MetricGrid DeviceToGrid(CanvasPoint device) const { return LogicalToGrid(DeviceToLogical(device)); }
    Vector DeviceToMetric(CanvasSize device) const { return LogicalToVector(DeviceToLogical(device)); }
    CanvasPoint GridToDevice(const Position& p) const { return LogicalToDevice(GridToLogical(p)); }
    CanvasSize VectorToDevice(const Vector& v) const { return LogicalToDevice(VectorToLogical(v)); }

    // --- Primitives (grid positions in metres, logical points in logical units) ------------
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void MoveTo(const Position& p) { MoveTo(p.x, p.y); }
    void LineTo(const Position& p) { LineTo(p.x, p.y); }
    void Cross(double x, double y, double a, double b);
    void Cross(const Position& p, double a, double b) { Cross(p.x, p.y, a, b); }
    void CrossAt(CanvasPoint p, int a, int b);
    void Rectangle(double x1, double y1, double x2, double y2, bool filled);
    void Rectangle(const Position& p1, const Position& p2, bool filled) { Rectangle(p1.x, p1.y, p2.x, p2.y, filled); }
    void RectangleAt(CanvasPoint p1, CanvasPoint p2, bool filled);
    void Ellipse(double x, double y, double rx, double ry, bool filled);
    void Ellipse(const Position& centre, double rx, double ry, bool filled)
    {
        Ellipse(centre.x, centre.y, rx, ry, filled);
    }
    void EllipseAt(CanvasPoint centre, int rx, int ry, bool filled);
    // An arc of the ellipse around the centre from the ray through start to the ray through
    // end, in the direction: its outline or a filled pie.
    enum class ArcShape { Outline, Pie };
    void Arc(double x, double y, double rx, double ry, double startX, double startY, double endX, double endY,
             ArcDirection direction, ArcShape shape = ArcShape::Outline);
    void Arc(const Position& centre, double rx, double ry, const Position& start, const Position& end,
             ArcDirection direction, ArcShape shape = ArcShape::Outline)
    {
        Arc(centre.x, centre.y, rx, ry, start.x, start.y, end.x, end.y, direction, shape);
    }
    void ArcAt(const CanvasRect& box, CanvasPoint start, CanvasPoint end, ArcDirection direction,
               ArcShape shape = ArcShape::Outline);
    // The outline of an arc as line segments, more of them the larger the radius on screen.
    void ArcPolyline(const CanvasRect& box, CanvasPoint start, CanvasPoint end, ArcDirection direction);
    void Polyline(std::span<const CanvasPoint> points, bool closed);
    void TextAt(double x, double y, std::string_view text, bool opaque);
    void TextAt(const Position& p, std::string_view text, bool opaque) { TextAt(p.x, p.y, text, opaque); }
    // Lines of the text separated by "\r\n", each one font height lower.
    void TextAtPoint(CanvasPoint p, std::string_view text, bool opaque);
    // Width of the widest line and sum of the line heights, in logical units.
    CanvasSize TextExtent(std::string_view text) const;
    Vector TextExtentVector(std::string_view text) const { return LogicalToVector(TextExtent(text)); }

private:
    CanvasRect GridBox(double x, double y, double rx, double ry) const;

    CMutex m_lock;
    std::shared_ptr<Canvas> m_canvas;
    CanvasRect m_deviceRect;
    GridRect m_worldRect;
    std::int64_t m_numerator = 1;
    std::int64_t m_denominator = 1;
    std::int64_t m_originX = 0;
    std::int64_t m_originY = 0;
    COleDateTime m_startTime;
};
