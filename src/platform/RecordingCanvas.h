#pragma once
// A canvas that draws nothing and records every drawing call with the state it was drawn in,
// for tests. Its font metrics are fixed: a character is half the font height wide and a line
// is one font height high, so text layouts can be checked exactly.
#include <string>
#include <vector>

#include "platform/Canvas.h"

struct CanvasOp {
    enum class Kind { Line, Polyline, Polygon, Rectangle, Ellipse, Arc, Pie, Text };

    Kind kind;
    // Line: from, to. Polyline, Polygon: the points. Rectangle, Ellipse: (left, top),
    // (right, bottom). Arc, Pie: (left, top), (right, bottom), start, end. Text: the point.
    std::vector<CanvasPoint> points;
    std::string text;
    Pen pen;
    Brush brush;
    Colour textColour;
    BackgroundMode backgroundMode;
    ArcDirection arcDirection;
    int fontHeight;
};

class RecordingCanvas : public Canvas {
public:
    static constexpr int kDefaultFontHeight = 16;

    explicit RecordingCanvas(CanvasRect client = {0, 0, 800, 600}) : m_client(client) {}

    CanvasRect GetClientRect() const override { return m_client; }
    void Polyline(std::span<const CanvasPoint> points) override;
    void Polygon(std::span<const CanvasPoint> points) override;
    void Rectangle(const CanvasRect& rect) override;
    void Ellipse(const CanvasRect& box) override;
    void Arc(const CanvasRect& box, CanvasPoint start, CanvasPoint end) override;
    void Pie(const CanvasRect& box, CanvasPoint start, CanvasPoint end) override;
    void TextOut(CanvasPoint p, std::string_view line) override;
    CanvasSize GetTextExtent(std::string_view line) const override;

    const std::vector<CanvasOp>& Ops() const { return m_ops; }
    std::vector<CanvasOp> OpsOf(CanvasOp::Kind kind) const;
    void Clear() { m_ops.clear(); }
    // Makes font selection fail from now on, as a canvas without fonts would.
    void FailFonts(bool fail) { m_failFonts = fail; }

protected:
    void DrawLine(CanvasPoint from, CanvasPoint to) override;
    bool MakeFont(int) override { return !m_failFonts; }
    int DefaultFontHeight() const override { return kDefaultFontHeight; }

private:
    void Record(CanvasOp::Kind kind, std::vector<CanvasPoint> points, std::string text = {});

    CanvasRect m_client;
    std::vector<CanvasOp> m_ops;
    bool m_failFonts = false;
};
