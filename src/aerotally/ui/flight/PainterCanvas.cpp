/*
 * Draws the canvas's shapes with a QPainter. Each shape first has Prepare set the painter's pen,
 * brush and clip from the canvas's state, then maps its logical coordinates to device pixels and
 * draws there. This class sets no transform on the painter, so pen widths, font sizes and box
 * edges are worked out in pixels here. One font member serves both drawing and measuring, so text
 * extents match what is drawn. ZoomRectangle stands apart and turns a mouse drag into a grid
 * rectangle.
 */
#include "aerotally/ui/flight/PainterCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "aerotally/ui/forms/QtText.h"
#include "verify/Plotter.h"

namespace {

QColor ToQt(Colour colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// The device angle of the ray from the centre through the point, in degrees counter-clockwise
// from three o'clock as seen on the screen.
double DeviceAngle(QPointF centre, QPoint p)
{
    // Screen y grows downwards, so the y difference is taken the other way round: a point 10 right
    // of and 10 above the centre gives 45 degrees.
    return std::atan2(centre.y() - p.y(), p.x() - centre.x()) * 180.0 / std::numbers::pi;
}

}  // namespace

// Text uses the painter's font until MakeFont changes its size. The painter is held by reference
// and must outlive the canvas.
PainterCanvas::PainterCanvas(QPainter& painter, QRect client)
    : m_painter(painter), m_client(client), m_font(painter.font())
{
}

CanvasRect PainterCanvas::GetClientRect() const
{
    // Right and bottom lie one past the last pixel; QRect::right() would return one less.
    return {m_client.left(), m_client.top(), m_client.left() + m_client.width(), m_client.top() + m_client.height()};
}

// Called again for each shape, since the canvas's selections may have changed and TextOut replaces
// the painter's pen.
void PainterCanvas::Prepare(Fill fill)
{
    const Pen& pen = GetPen();
    if (pen.style == PenStyle::Null) {
        m_painter.setPen(Qt::NoPen);
    } else {
        int width = pen.width;
        // A logical width follows the mapping but stays at least one pixel, so a line does not
        // vanish at a small scale.
        if (pen.units == PenUnits::Logical && width > 0)
            width = std::max(1, LogicalToDevice(CanvasSize{width, 0}).cx);
        QPen qpen(ToQt(pen.colour), std::max(width, 1), pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
        // Qt's default square cap would lengthen a line by half its width at both ends.
        qpen.setCapStyle(Qt::FlatCap);
        m_painter.setPen(qpen);
    }
    const Brush& brush = GetBrush();
    if (fill == Fill::Brush && !brush.hollow)
        m_painter.setBrush(ToQt(brush.colour));
    else
        m_painter.setBrush(Qt::NoBrush);
    // The painter keeps its last clip, so without a selected one the client rectangle must be set
    // again.
    if (const auto& clip = GetClip())
        m_painter.setClipRect(DeviceBox(*clip));
    else
        m_painter.setClipRect(m_client);
}

QRect PainterCanvas::DeviceBox(const CanvasRect& logical) const
{
    const CanvasPoint a = LogicalToDevice(CanvasPoint{logical.left, logical.top});
    const CanvasPoint b = LogicalToDevice(CanvasPoint{logical.right, logical.bottom});
    // The right and bottom edges are outside the box, whichever way the axes run.
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Corners mapped to (10, 80) and (50, 20) give left 10, top 20, width 40 and height 60.
    return QRect(left, top, right - left, bottom - top);
}

// QPainter's one-pixel outline of a 40 wide rectangle covers 41 columns, so one is taken off to
// stay inside the box.
QRect PainterCanvas::ShapeBox(const QRect& device) const
{
    // An outline is drawn on the pixels inside the box; a fill alone covers the whole box.
    return GetPen().style == PenStyle::Null ? device : device.adjusted(0, 0, -1, -1);
}

void PainterCanvas::DrawLine(CanvasPoint from, CanvasPoint to)
{
    Prepare(Fill::None);
    const CanvasPoint a = LogicalToDevice(from);
    const CanvasPoint b = LogicalToDevice(to);
    m_painter.drawLine(a.x, a.y, b.x, b.y);
}

QPolygon PainterCanvas::DevicePoints(std::span<const CanvasPoint> points) const
{
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (CanvasPoint p : points) {
        const CanvasPoint d = LogicalToDevice(p);
        polygon << QPoint(d.x, d.y);
    }
    return polygon;
}

void PainterCanvas::Polyline(std::span<const CanvasPoint> points)
{
    Prepare(Fill::None);
    m_painter.drawPolyline(DevicePoints(points));
}

void PainterCanvas::Polygon(std::span<const CanvasPoint> points)
{
    // Qt closes the outline itself and fills by the odd-even rule.
    Prepare(Fill::Brush);
    m_painter.drawPolygon(DevicePoints(points));
}

void PainterCanvas::Rectangle(const CanvasRect& rect)
{
    Prepare(Fill::Brush);
    const QRect box = DeviceBox(rect);
    // Tested before ShapeBox takes its pixel off, so that a box one pixel wide is still drawn.
    if (!box.isEmpty())
        m_painter.drawRect(ShapeBox(box));
}

void PainterCanvas::Ellipse(const CanvasRect& box)
{
    Prepare(Fill::Brush);
    const QRect device = DeviceBox(box);
    if (!device.isEmpty())
        m_painter.drawEllipse(ShapeBox(device));
}

std::pair<int, int> PainterCanvas::ArcAngles(const QRect& box, CanvasPoint start, CanvasPoint end) const
{
    // QRect's own centre is rounded to whole pixels, which would tilt the rays of a small box.
    const QPointF centre = QRectF(box).center();
    const CanvasPoint s = LogicalToDevice(start);
    const CanvasPoint e = LogicalToDevice(end);
    const double from = DeviceAngle(centre, QPoint(s.x, s.y));
    const double to = DeviceAngle(centre, QPoint(e.x, e.y));
    // The span's sign gives Qt the direction, positive being counter-clockwise. From 90 to 0
    // degrees the difference is -90: clockwise it stays, counter-clockwise it becomes 270, passed
    // as 4320 sixteenths. Equal rays give a full turn either way.
    double span = to - from;
    if (GetArcDirection() == ArcDirection::CounterClockwise) {
        while (span <= 0)
            span += 360;
    } else {
        while (span >= 0)
            span -= 360;
    }
    return {static_cast<int>(std::lround(from * 16)), static_cast<int>(std::lround(span * 16))};
}

void PainterCanvas::Arc(const CanvasRect& box, CanvasPoint start, CanvasPoint end)
{
    Prepare(Fill::None);
    const QRect device = DeviceBox(box);
    if (device.isEmpty())
        return;
    const auto [from, span] = ArcAngles(device, start, end);
    m_painter.drawArc(ShapeBox(device), from, span);
}

void PainterCanvas::Pie(const CanvasRect& box, CanvasPoint start, CanvasPoint end)
{
    Prepare(Fill::Brush);
    const QRect device = DeviceBox(box);
    if (device.isEmpty())
        return;
    const auto [from, span] = ArcAngles(device, start, end);
    m_painter.drawPie(ShapeBox(device), from, span);
}

void PainterCanvas::TextOut(CanvasPoint p, std::string_view line)
{
    if (line.empty())
        return;
    // Needed here for the clip; the pen is replaced by the text colour below.
    Prepare(Fill::None);
    const CanvasPoint d = LogicalToDevice(p);
    const QString text = ToQString(line);
    m_painter.setFont(m_font);
    const QFontMetrics metrics(m_font);
    // The point is the top left corner of the text cell, not its baseline.
    const QRect cell(d.x, d.y, metrics.horizontalAdvance(text), metrics.height());
    if (GetBackgroundMode() == BackgroundMode::Opaque)
        m_painter.fillRect(cell, ToQt(GetBackgroundColour()));
    m_painter.setPen(ToQt(GetTextColour()));
    // TextDontClip keeps glyphs that reach beyond the measured cell whole.
    m_painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

CanvasSize PainterCanvas::GetTextExtent(std::string_view line) const
{
    if (line.empty())
        return {0, 0};
    const QFontMetrics metrics(m_font);
    return DeviceToLogical(CanvasSize{metrics.horizontalAdvance(ToQString(line)), metrics.height()});
}

bool PainterCanvas::MakeFont(int logicalHeight)
{
    const int pixels = LogicalToDevice(CanvasSize{0, logicalHeight}).cy;
    // Qt needs a positive pixel size; on failure the previous font stays in use.
    if (pixels <= 0)
        return false;
    m_font.setPixelSize(pixels);
    return true;
}

int PainterCanvas::DefaultFontHeight() const
{
    return DeviceToLogical(CanvasSize{0, QFontMetrics(m_font).height()}).cy;
}

std::optional<GridRect> ZoomRectangle(const Plotter& plotter, QPoint start, QPoint end)
{
    if (std::abs(end.x() - start.x()) < 1 || std::abs(end.y() - start.y()) < 1)
        return std::nullopt;
    const MetricGrid a = plotter.DeviceToGrid({start.x(), start.y()});
    const MetricGrid b = plotter.DeviceToGrid({end.x(), end.y()});
    // Truncation goes towards zero: 1204.9 becomes 1204 and -3.7 becomes -3. The corners are
    // ordered afterwards, because the drag may run in either direction.
    const auto whole = [](double v) { return static_cast<std::int64_t>(std::trunc(v)); };
    return GridRect{std::min(whole(a.x), whole(b.x)), std::min(whole(a.y), whole(b.y)),
                    std::max(whole(a.x), whole(b.x)), std::max(whole(a.y), whole(b.y))};
}
