/*
 * Maps metre coordinates of a world rectangle to the integer logical units of a canvas and draws
 * lines, arcs and text there. SetView picks origin and scale, BeginPaint attaches a canvas and
 * centres the picture on it, and EndPaint lets it go. The view has to be set first, because
 * BeginPaint attaches nothing while it is empty. Without a canvas the drawing methods do nothing,
 * while the grid conversions still work.
 */
#include "verify/Plotter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "geodesy/Angles.h"

namespace {

// Logical values of far-off points are clamped to a range every canvas can still draw.
constexpr double kLogicalClamp = 1 << 27;

int ClampToLogical(double v)
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -kLogicalClamp, kLogicalClamp)));
}

}  // namespace

GridRect GridRect::Union(const GridRect& other) const
{
    if (other.IsEmpty())
        return *this;
    if (IsEmpty())
        return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

// Chooses a power of two as the scale, in logical units per metre, so that the rectangle fits with
// its margins. Without store the margins are dropped, and the rectangle that Rescale uses stays as
// it was.
void Plotter::SetView(const GridRect& world, int marginA, int marginB, bool store)
{
    std::int64_t a = marginA;
    std::int64_t b = marginB;
    if (store)
        m_worldRect = world;
    else
        a = b = 0;

    // Double arithmetic for the search: extents of thousands of kilometres times 4096 would
    // overflow 32-bit integers.
    m_numerator = 4096;
    m_denominator = 1;
    const double w = std::abs(static_cast<double>(world.Width() + 2 * a));
    const double h = std::abs(static_cast<double>(world.Height() + b + 2 * a));
    const auto tooLarge = [&](double extent) {
        return extent * static_cast<double>(m_numerator) / static_cast<double>(m_denominator) >
               static_cast<double>(kLogicalLimit);
    };
    // The scale is halved from 4096/1 down to 1/1, and from there the denominator doubles: 1/2,
    // 1/4 and so on. One of the two numbers is therefore always 1.
    while (tooLarge(w) || tooLarge(h)) {
        if (m_numerator == 1)
            m_denominator *= 2;
        else
            m_numerator /= 2;
    }

    m_originX = world.left + world.Width() / 2;
    m_originY = world.bottom - world.Height() / 2;
    const auto scaled = [&](std::int64_t v) { return static_cast<int>(v * m_numerator / m_denominator); };
    // The top holds the smaller y, which is the south edge, so marginB makes room only there. The
    // result is in logical units relative to the origin.
    m_deviceRect = {scaled(world.left - m_originX - a), scaled(world.top - m_originY - a - b),
                    scaled(world.right - m_originX + a), scaled(world.bottom - m_originY + a)};
}

void Plotter::Rescale(int marginA, int marginB)
{
    SetView(m_worldRect, marginA, marginB, true);
}

void Plotter::BeginPaint(std::shared_ptr<Canvas> canvas, MapMode mode)
{
    if (m_deviceRect.IsEmpty() || canvas == nullptr)
        return;
    CSingleLock lock(&m_lock, true);
    m_canvas = std::move(canvas);
    Canvas& dc = *m_canvas;
    const CanvasRect client = dc.GetClientRect();

    dc.SetMapMode(mode);
    // Logical y grows upwards, so north is up.
    dc.SetWindowOrg(m_deviceRect.left, m_deviceRect.bottom);
    dc.SetWindowExt(m_deviceRect.Width(), -m_deviceRect.Height());
    dc.SetViewportOrg(0, -50);
    dc.SetViewportExt(client.Width(), client.Height() - 50);
    // The corner opposite the window origin shows how much of the client area the mapping uses, so
    // it can be taken only after the extents are set. With a client width of 800 and the corner at
    // 600, the picture moves right by 100.
    const CanvasPoint p = dc.LogicalToDevice(CanvasPoint{m_deviceRect.right, m_deviceRect.top});
    dc.SetViewportOrg((client.right - p.x) / 2, (client.bottom - p.y) / 2);

    // A failed font leaves the canvas's own font selected.
    const CanvasSize font = dc.DeviceToLogical(CanvasSize{13, 13});
    // The upward y axis can turn the height negative, hence the absolute value.
    dc.SelectFont(std::abs(font.cy));
    dc.SetBackgroundMode(BackgroundMode::Transparent);
}

void Plotter::EndPaint()
{
    CSingleLock lock(&m_lock, true);
    m_canvas.reset();
}

int Plotter::GridToLogicalX(double x) const
{
    // At a scale of 1/4, a place 1000 m east of the origin becomes 250.
    return ClampToLogical((x - static_cast<double>(m_originX)) * static_cast<double>(m_numerator) /
                          static_cast<double>(m_denominator));
}

int Plotter::GridToLogicalY(double y) const
{
    return ClampToLogical((y - static_cast<double>(m_originY)) * static_cast<double>(m_numerator) /
                          static_cast<double>(m_denominator));
}

double Plotter::LogicalToGridX(int x) const
{
    return LogicalToMetres(x) + static_cast<double>(m_originX);
}

double Plotter::LogicalToGridY(int y) const
{
    return LogicalToMetres(y) + static_cast<double>(m_originY);
}

double Plotter::LogicalToMetres(int length) const
{
    // Undoes the scale but not the earlier truncation: at 1/4, 1003 m become 250 units and come
    // back as 1000 m.
    return static_cast<double>(length) * static_cast<double>(m_denominator) / static_cast<double>(m_numerator);
}

int Plotter::MetresToLogical(double metres) const
{
    return ClampToLogical(metres * static_cast<double>(m_numerator) / static_cast<double>(m_denominator));
}

CanvasPoint Plotter::DeviceToLogical(CanvasPoint device) const
{
    // Without a canvas there is no mapping to apply, and the point comes back unchanged.
    return m_canvas ? m_canvas->DeviceToLogical(device) : device;
}

CanvasSize Plotter::DeviceToLogical(CanvasSize device) const
{
    return m_canvas ? m_canvas->DeviceToLogical(device) : device;
}

CanvasPoint Plotter::LogicalToDevice(CanvasPoint logical) const
{
    return m_canvas ? m_canvas->LogicalToDevice(logical) : logical;
}

CanvasSize Plotter::LogicalToDevice(CanvasSize logical) const
{
    return m_canvas ? m_canvas->LogicalToDevice(logical) : logical;
}

void Plotter::MoveTo(double x, double y)
{
    if (m_canvas)
        m_canvas->MoveTo(GridToLogical(x, y));
}

void Plotter::LineTo(double x, double y)
{
    if (m_canvas)
        m_canvas->LineTo(GridToLogical(x, y));
}

void Plotter::Cross(double x, double y, double a, double b)
{
    if (!m_canvas)
        return;
    // The half sizes are metres here, so the cross scales with the map; in CrossAt they are
    // logical units and do not.
    const int x1 = GridToLogicalX(x - a);
    const int y1 = GridToLogicalY(y - b);
    const int x2 = GridToLogicalX(x + a);
    const int y2 = GridToLogicalY(y + b);
    m_canvas->MoveTo({x1, y1});
    m_canvas->LineTo({x2, y2});
    m_canvas->MoveTo({x1, y2});
    m_canvas->LineTo({x2, y1});
}

void Plotter::CrossAt(CanvasPoint p, int a, int b)
{
    if (!m_canvas)
        return;
    m_canvas->MoveTo({p.x - a, p.y - b});
    m_canvas->LineTo({p.x + a, p.y + b});
    m_canvas->MoveTo({p.x - a, p.y + b});
    m_canvas->LineTo({p.x + a, p.y - b});
}

void Plotter::Rectangle(double x1, double y1, double x2, double y2, bool filled)
{
    RectangleAt(GridToLogical(x1, y1), GridToLogical(x2, y2), filled);
}

void Plotter::RectangleAt(CanvasPoint p1, CanvasPoint p2, bool filled)
{
    if (!m_canvas)
        return;
    if (filled) {
        m_canvas->Rectangle({p1.x, p1.y, p2.x, p2.y});
        return;
    }
    // The outline is drawn as separate lines back to the first corner, so that nothing fills the
    // inside.
    m_canvas->MoveTo(p1);
    m_canvas->LineTo({p1.x, p2.y});
    m_canvas->LineTo(p2);
    m_canvas->LineTo({p2.x, p1.y});
    m_canvas->LineTo(p1);
}

CanvasRect Plotter::GridBox(double x, double y, double rx, double ry) const
{
    return {GridToLogicalX(x - rx), GridToLogicalY(y - ry), GridToLogicalX(x + rx), GridToLogicalY(y + ry)};
}

void Plotter::Ellipse(double x, double y, double rx, double ry, bool filled)
{
    if (!m_canvas)
        return;
    const CanvasRect box = GridBox(x, y, rx, ry);
    // For the outline, equal start and end points make ArcPolyline run a full turn.
    if (filled)
        m_canvas->Ellipse(box);
    else
        ArcPolyline(box, {box.left, box.top}, {box.left, box.top}, ArcDirection::Clockwise);
}

void Plotter::EllipseAt(CanvasPoint centre, int rx, int ry, bool filled)
{
    if (!m_canvas)
        return;
    const CanvasRect box{centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry};
    if (filled)
        m_canvas->Ellipse(box);
    else
        ArcPolyline(box, {box.left, box.top}, {box.left, box.top}, ArcDirection::Clockwise);
}

void Plotter::Arc(double x, double y, double rx, double ry, double startX, double startY, double endX, double endY,
                  ArcDirection direction, ArcShape shape)
{
    ArcAt(GridBox(x, y, rx, ry), GridToLogical(startX, startY), GridToLogical(endX, endY), direction, shape);
}

void Plotter::ArcAt(const CanvasRect& box, CanvasPoint start, CanvasPoint end, ArcDirection direction, ArcShape shape)
{
    if (!m_canvas)
        return;
    if (shape == ArcShape::Pie) {
        m_canvas->SetArcDirection(direction);
        m_canvas->Pie(box, start, end);
    } else {
        ArcPolyline(box, start, end, direction);
    }
}

void Plotter::ArcPolyline(const CanvasRect& box, CanvasPoint start, CanvasPoint end, ArcDirection direction)
{
    const bool clockwise = direction == ArcDirection::Clockwise;
    if (!m_canvas)
        return;
    // Start and end serve only as directions from this centre, so they need not lie on the
    // outline.
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    const int rx = box.right - cx;
    const int ry = box.bottom - cy;

    // Angles from logical north towards east; the outline runs with growing angle, which is
    // clockwise on the north-up screen.
    const double a1 = std::atan2(static_cast<double>(start.x - cx), static_cast<double>(start.y - cy));
    const double a2 = std::atan2(static_cast<double>(end.x - cx), static_cast<double>(end.y - cy));
    // A counterclockwise arc covers the same points as the clockwise one from its end to its
    // start, so the two angles are exchanged.
    const double from = clockwise ? a1 : a2;
    double to = clockwise ? a2 : a1;
    // Going from 90 to -90 degrees, the end becomes 270; equal angles become a full turn.
    if (from >= to)
        to += 2 * std::numbers::pi;

    // About 100 / sqrt(R) degrees a step for a radius of R pixels.
    const CanvasSize radius = m_canvas->LogicalToDevice(CanvasSize{rx, ry});
    const double r = std::max(std::abs(radius.cx), std::abs(radius.cy));
    // A radius of 100 pixels gives steps of 10 degrees and one of 400 gives 5, converted to
    // radians here. With no radius, a single step spans the arc instead of dividing by zero.
    const double step = r > 0 ? 100.0 / (std::sqrt(r) * kDegreesPerRadian) : to - from;

    const auto at = [&](double angle) {
        return CanvasPoint{cx + static_cast<int>(std::trunc(std::sin(angle) * rx + 0.5)),
                           cy + static_cast<int>(std::trunc(std::cos(angle) * ry + 0.5))};
    };
    m_canvas->MoveTo(at(from));
    for (double angle = from; angle < to; angle += step)
        m_canvas->LineTo(at(angle));
    // The steps rarely land on the end itself, so it is drawn explicitly.
    m_canvas->LineTo(at(to));
}

void Plotter::Polyline(std::span<const CanvasPoint> points, bool closed)
{
    if (!m_canvas)
        return;
    if (closed)
        m_canvas->Polygon(points);
    else
        m_canvas->Polyline(points);
}

void Plotter::TextAt(double x, double y, std::string_view text, bool opaque)
{
    TextAtPoint(GridToLogical(x, y), text, opaque);
}

void Plotter::TextAtPoint(CanvasPoint p, std::string_view text, bool opaque)
{
    if (!m_canvas)
        return;
    // When not opaque, the present mode is set again, which changes nothing but yields the value
    // to restore below.
    const BackgroundMode old =
        m_canvas->SetBackgroundMode(opaque ? BackgroundMode::Opaque : m_canvas->GetBackgroundMode());
    m_canvas->TextLines(p, text);
    m_canvas->SetBackgroundMode(old);
}

CanvasSize Plotter::TextExtent(std::string_view text) const
{
    return m_canvas ? m_canvas->GetTextLinesExtent(text) : CanvasSize{};
}
