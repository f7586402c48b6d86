#pragma once
// A drawing surface without any toolkit: pens, brushes, text, shapes and a logical-to-device
// mapping. The window paints through a QPainter implementation; tests record the calls.
//
// Every drawing call takes logical coordinates; the mapping turns them into device pixels.
// Pens, brushes, colours and the font are state of the canvas, selected before drawing and
// restored afterwards (Select... returns what was selected before).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A colour value with red in the low byte, green in the second and blue in the third.
using Colour = std::uint32_t;

constexpr Colour MakeColour(int red, int green, int blue)
{
    return static_cast<Colour>(red & 0xFF) | (static_cast<Colour>(green & 0xFF) << 8) |
           (static_cast<Colour>(blue & 0xFF) << 16);
}
constexpr int RedOf(Colour c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(Colour c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Colour c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

struct CanvasPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

struct CanvasSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CanvasSize&) const = default;
};

struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return left == right || top == bottom; }
    bool operator==(const CanvasRect&) const = default;
};

enum class PenStyle { Solid, Dot, Null };
// A width in logical units scales with the mapping; in device units it stays in pixels.
enum class PenUnits { Logical, Device };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;  // 0 draws one device pixel wide, whatever the units
    PenUnits units = PenUnits::Device;
    Colour colour = 0;

    static Pen Solid(Colour colour, int width = 1, PenUnits units = PenUnits::Device)
    {
        return Pen{PenStyle::Solid, width, units, colour};
    }
    static Pen Dotted(Colour colour) { return Pen{PenStyle::Dot, 1, PenUnits::Device, colour}; }
    static Pen None() { return Pen{PenStyle::Null, 0, PenUnits::Device, 0}; }
    bool operator==(const Pen&) const = default;
};

struct Brush {
    bool hollow = false;  // a hollow brush leaves shapes unfilled
    Colour colour = MakeColour(255, 255, 255);

    static Brush Solid(Colour colour) { return Brush{false, colour}; }
    static Brush Hollow() { return Brush{true, 0}; }
    bool operator==(const Brush&) const = default;
};

enum class BackgroundMode { Transparent, Opaque };
// Text: one logical unit is one pixel, y grows downwards, extents are fixed.
// Isotropic: one scale for both axes, the viewport shrunk to keep the aspect of the window.
// Anisotropic: window and viewport extents as given.
enum class MapMode { Text = 1, Isotropic = 7, Anisotropic = 8 };
// Directions of arcs and pies as seen on the device.
enum class ArcDirection { CounterClockwise, Clockwise };

class Canvas {
public:
    Canvas() = default;
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The drawable area in device pixels.
    virtual CanvasRect GetClientRect() const = 0;

    // --- Mapping -------------------------------------------------------------------------
    MapMode SetMapMode(MapMode mode);
    MapMode GetMapMode() const { return m_mapMode; }
    CanvasPoint SetWindowOrg(int x, int y);
    CanvasPoint SetViewportOrg(int x, int y);
    // Zero extents are refused (false). In text mode the extents stay 1:1.
    bool SetWindowExt(int cx, int cy);
    bool SetViewportExt(int cx, int cy);
    CanvasPoint GetWindowOrg() const { return m_windowOrg; }
    CanvasPoint GetViewportOrg() const { return m_viewportOrg; }
    CanvasSize GetWindowExt() const { return m_windowExt; }
    CanvasSize GetViewportExt() const { return m_viewportExt; }

    CanvasPoint LogicalToDevice(CanvasPoint p) const;
    CanvasPoint DeviceToLogical(CanvasPoint p) const;
    // Sizes convert by the magnitude of the scale, so their signs are kept.
    CanvasSize LogicalToDevice(CanvasSize s) const;
    CanvasSize DeviceToLogical(CanvasSize s) const;
    // True when logical y grows upwards on the device.
    bool IsYUp() const;

    // --- Drawing state -------------------------------------------------------------------
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    const Pen& GetPen() const { return m_pen; }
    const Brush& GetBrush() const { return m_brush; }
    Colour SetTextColour(Colour colour);
    Colour GetTextColour() const { return m_textColour; }
    Colour SetBackgroundColour(Colour colour);
    Colour GetBackgroundColour() const { return m_backgroundColour; }
    BackgroundMode SetBackgroundMode(BackgroundMode mode);
    BackgroundMode GetBackgroundMode() const { return m_backgroundMode; }
    ArcDirection SetArcDirection(ArcDirection direction);
    ArcDirection GetArcDirection() const { return m_arcDirection; }
    // Selects a font of the given height in logical units; false (and the previous font kept)
    // when it cannot be made.
    bool SelectFont(int logicalHeight);
    // The height of the selected font in logical units.
    int GetFontHeight() const;
    // Drawing outside the rectangle (logical units) is clipped; nullopt clips to the client.
    void SetClip(std::optional<CanvasRect> logical) { m_clip = logical; }
    const std::optional<CanvasRect>& GetClip() const { return m_clip; }

    // --- Drawing -------------------------------------------------------------------------
    CanvasPoint MoveTo(CanvasPoint p);  // returns the previous position
    void LineTo(CanvasPoint p);         // draws with the pen and moves there
    CanvasPoint GetCurrentPosition() const { return m_position; }

    virtual void Polyline(std::span<const CanvasPoint> points) = 0;
    virtual void Polygon(std::span<const CanvasPoint> points) = 0;  // closed and filled
    virtual void Rectangle(const CanvasRect& rect) = 0;             // outlined and filled
    virtual void Ellipse(const CanvasRect& box) = 0;
    // An arc (outline only) and a pie (outline and fill) of the ellipse in the box, from the
    // ray through start to the ray through end in the selected arc direction.
    virtual void Arc(const CanvasRect& box, CanvasPoint start, CanvasPoint end) = 0;
    virtual void Pie(const CanvasRect& box, CanvasPoint start, CanvasPoint end) = 0;
    // One line of text with its cell's top-left corner (as seen on the device) at the point,
    // in the text colour, on the background colour when the background mode is opaque.
    virtual void TextOut(CanvasPoint p, std::string_view line) = 0;
    // Width and height of one line in logical units; an empty text measures (0, 0).
    virtual CanvasSize GetTextExtent(std::string_view line) const = 0;

    // Text with "\r\n" line breaks, each line one font height lower on the device.
    void TextLines(CanvasPoint p, std::string_view text);
    // Widest line and the sum of the line heights; an empty line between breaks counts as a
    // blank, an empty text after the last break does not count.
    CanvasSize GetTextLinesExtent(std::string_view text) const;

protected:
    // Implementations draw one segment with the current pen.
    virtual void DrawLine(CanvasPoint from, CanvasPoint to) = 0;
    // Implementations make the font; false when it cannot be made.
    virtual bool MakeFont(int logicalHeight) = 0;
    // The font height used before any font was selected, in logical units.
    virtual int DefaultFontHeight() const = 0;

private:
    bool SetExtent(CanvasSize& extent, int cx, int cy);
    void KeepIsotropic();

    MapMode m_mapMode = MapMode::Text;
    CanvasPoint m_windowOrg;
    CanvasPoint m_viewportOrg;
    CanvasSize m_windowExt{1, 1};
    CanvasSize m_viewportExt{1, 1};

    Pen m_pen;
    Brush m_brush;
    Colour m_textColour = 0;
    Colour m_backgroundColour = MakeColour(255, 255, 255);
    BackgroundMode m_backgroundMode = BackgroundMode::Opaque;
    ArcDirection m_arcDirection = ArcDirection::CounterClockwise;
    std::optional<int> m_fontHeight;
    std::optional<CanvasRect> m_clip;
    CanvasPoint m_position;
};

// Selects a pen or brush for the lifetime of the scope, then restores the previous one.
template <typename T, T (Canvas::*Select)(const T&)> class ScopedSelection {
public:
    ScopedSelection(Canvas& canvas, const T& value) : m_canvas(canvas), m_previous((canvas.*Select)(value)) {}
    ~ScopedSelection() { (m_canvas.*Select)(m_previous); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    Canvas& m_canvas;
    T m_previous;
};

using ScopedPen = ScopedSelection<Pen, &Canvas::SelectPen>;
using ScopedBrush = ScopedSelection<Brush, &Canvas::SelectBrush>;
