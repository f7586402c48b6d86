/*
 * Keeps the mapping and drawing state that Canvas implementations share, and builds multi-line
 * text on their single-line calls. A point is mapped by removing one origin, scaling by the ratio
 * of the extents and adding the other origin; sizes use the magnitude of the ratio alone. Both
 * directions divide by an extent, so SetExtent and KeepIsotropic never store a zero.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Casting NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the rest is
// clamped first.
int ToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(std::round(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int MapOne(int v, int fromOrg, int fromExt, int toExt, int toOrg)
{
    // The subtraction runs in 64 bits because two int coordinates can differ by more than an int
    // holds. With origin 100, extents 1000 to 500 and target origin 20, v = 300 gives 200 * 500 /
    // 1000 + 20 = 120.
    return ToInt(static_cast<double>(v - static_cast<long long>(fromOrg)) * toExt / fromExt + toOrg);
}

int ScaleOne(int v, int fromExt, int toExt)
{
    return ToInt(static_cast<double>(v) * std::abs(toExt) / std::abs(fromExt));
}

// Calls f for every piece of text between "\r\n" breaks; last is true for the final piece.
template <typename F> void ForEachLine(std::string_view text, F&& f)
{
    // An empty text still yields one call, with last true. "A\r\n" yields "A" and then an empty
    // final piece.
    for (;;) {
        const size_t brk = text.find("\r\n");
        if (brk == std::string_view::npos) {
            f(text, true);
            return;
        }
        f(text.substr(0, brk), false);
        text.remove_prefix(brk + 2);
    }
}

}  // namespace

MapMode Canvas::SetMapMode(MapMode mode)
{
    const MapMode old = m_mapMode;
    m_mapMode = mode;
    // Text mode discards the extents, while a change to anisotropic keeps the present ones, even
    // if shrunk. The origins stay in every mode.
    if (mode == MapMode::Text) {
        m_windowExt = {1, 1};
        m_viewportExt = {1, 1};
    } else if (mode == MapMode::Isotropic) {
        KeepIsotropic();
    }
    return old;
}

CanvasPoint Canvas::SetWindowOrg(int x, int y)
{
    const CanvasPoint old = m_windowOrg;
    m_windowOrg = {x, y};
    return old;
}

CanvasPoint Canvas::SetViewportOrg(int x, int y)
{
    const CanvasPoint old = m_viewportOrg;
    m_viewportOrg = {x, y};
    return old;
}

bool Canvas::SetWindowExt(int cx, int cy)
{
    return SetExtent(m_windowExt, cx, cy);
}

bool Canvas::SetViewportExt(int cx, int cy)
{
    return SetExtent(m_viewportExt, cx, cy);
}

bool Canvas::SetExtent(CanvasSize& extent, int cx, int cy)
{
    // Tested before the zero check, so in text mode even a zero extent returns true and is
    // ignored.
    if (m_mapMode == MapMode::Text)
        return true;
    if (cx == 0 || cy == 0)
        return false;
    extent = {cx, cy};
    // This only ever shrinks the viewport, so in isotropic mode set the window extent first. A
    // viewport set earlier has already been cut to fit the old window and does not grow back.
    if (m_mapMode == MapMode::Isotropic)
        KeepIsotropic();
    return true;
}

// Shrinks the viewport extent of the axis with the larger scale, so that one logical unit is
// equally long in both directions; the signs of the extents stay.
void Canvas::KeepIsotropic()
{
    const double sx = std::abs(static_cast<double>(m_viewportExt.cx) / m_windowExt.cx);
    const double sy = std::abs(static_cast<double>(m_viewportExt.cy) / m_windowExt.cy);
    // A window of 1000 x 1000 in a viewport of 800 x 600 has scales 0.8 and 0.6, so the width
    // becomes 800 * 0.75 = 600.
    if (sx > sy) {
        const int cx = ToInt(m_viewportExt.cx * (sy / sx));
        // An extreme ratio can round to 0, which DeviceToLogical would divide by; one pixel with
        // the old sign is kept instead.
        m_viewportExt.cx = cx != 0 ? cx : (m_viewportExt.cx > 0 ? 1 : -1);
    } else if (sy > sx) {
        const int cy = ToInt(m_viewportExt.cy * (sx / sy));
        m_viewportExt.cy = cy != 0 ? cy : (m_viewportExt.cy > 0 ? 1 : -1);
    }
}

CanvasPoint Canvas::LogicalToDevice(CanvasPoint p) const
{
    return {MapOne(p.x, m_windowOrg.x, m_windowExt.cx, m_viewportExt.cx, m_viewportOrg.x),
            MapOne(p.y, m_windowOrg.y, m_windowExt.cy, m_viewportExt.cy, m_viewportOrg.y)};
}

CanvasPoint Canvas::DeviceToLogical(CanvasPoint p) const
{
    return {MapOne(p.x, m_viewportOrg.x, m_viewportExt.cx, m_windowExt.cx, m_windowOrg.x),
            MapOne(p.y, m_viewportOrg.y, m_viewportExt.cy, m_windowExt.cy, m_windowOrg.y)};
}

CanvasSize Canvas::LogicalToDevice(CanvasSize s) const
{
    return {ScaleOne(s.cx, m_windowExt.cx, m_viewportExt.cx), ScaleOne(s.cy, m_windowExt.cy, m_viewportExt.cy)};
}

CanvasSize Canvas::DeviceToLogical(CanvasSize s) const
{
    return {ScaleOne(s.cx, m_viewportExt.cx, m_windowExt.cx), ScaleOne(s.cy, m_viewportExt.cy, m_windowExt.cy)};
}

bool Canvas::IsYUp() const
{
    // Device y grows downwards, so logical y grows upwards just when the two extents differ in
    // sign.
    return (m_windowExt.cy < 0) != (m_viewportExt.cy < 0);
}

Pen Canvas::SelectPen(const Pen& pen)
{
    return std::exchange(m_pen, pen);
}

Brush Canvas::SelectBrush(const Brush& brush)
{
    return std::exchange(m_brush, brush);
}

Colour Canvas::SetTextColour(Colour colour)
{
    return std::exchange(m_textColour, colour);
}

Colour Canvas::SetBackgroundColour(Colour colour)
{
    return std::exchange(m_backgroundColour, colour);
}

BackgroundMode Canvas::SetBackgroundMode(BackgroundMode mode)
{
    return std::exchange(m_backgroundMode, mode);
}

ArcDirection Canvas::SetArcDirection(ArcDirection direction)
{
    return std::exchange(m_arcDirection, direction);
}

bool Canvas::SelectFont(int logicalHeight)
{
    // The height is stored only once the font is made, so a failure leaves GetFontHeight
    // unchanged.
    if (logicalHeight <= 0 || !MakeFont(logicalHeight))
        return false;
    m_fontHeight = logicalHeight;
    return true;
}

int Canvas::GetFontHeight() const
{
    return m_fontHeight ? *m_fontHeight : DefaultFontHeight();
}

CanvasPoint Canvas::MoveTo(CanvasPoint p)
{
    return std::exchange(m_position, p);
}

void Canvas::LineTo(CanvasPoint p)
{
    DrawLine(m_position, p);
    m_position = p;
}

void Canvas::TextLines(CanvasPoint p, std::string_view text)
{
    // With a font height of 20 and y upwards, lines from y = 100 go to 100, 80 and 60.
    const int step = IsYUp() ? -GetFontHeight() : GetFontHeight();
    ForEachLine(text, [&](std::string_view line, bool) {
        TextOut(p, line);
        p.y += step;
    });
}

CanvasSize Canvas::GetTextLinesExtent(std::string_view text) const
{
    CanvasSize total;
    ForEachLine(text, [&](std::string_view line, bool last) {
        // An empty text measures no height, so a blank stands in for an inner empty line:
        // "A\r\n\r\nB" counts three heights, "A\r\n" one.
        const CanvasSize size = GetTextExtent(line.empty() && !last ? std::string_view(" ") : line);
        total.cx = std::max(total.cx, size.cx);
        total.cy += size.cy;
    });
    return total;
}
