#pragma once
// The canvas of the window's views: draws with a QPainter in device pixels, mapping every
// logical coordinate through the canvas's own mapping.
#include <QFont>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <optional>

#include "platform/Canvas.h"

class Plotter;
class QPainter;
struct GridRect;

class PainterCanvas : public Canvas {
public:
    // Draws on the painter's device inside the client rectangle (device pixels).
    PainterCanvas(QPainter& painter, QRect client);

    CanvasRect GetClientRect() const override;
    void Polyline(std::span<const CanvasPoint> points) override;
    void Polygon(std::span<const CanvasPoint> points) override;
    void Rectangle(const CanvasRect& rect) override;
    void Ellipse(const CanvasRect& box) override;
    void Arc(const CanvasRect& box, CanvasPoint start, CanvasPoint end) override;
    void Pie(const CanvasRect& box, CanvasPoint start, CanvasPoint end) override;
    void TextOut(CanvasPoint p, std::string_view line) override;
    CanvasSize GetTextExtent(std::string_view line) const override;

protected:
    void DrawLine(CanvasPoint from, CanvasPoint to) override;
    bool MakeFont(int logicalHeight) override;
    int DefaultFontHeight() const override;

private:
    enum class Fill { None, Brush };
    // Sets pen, brush and clip for one shape.
    void Prepare(Fill fill);
    QPolygon DevicePoints(std::span<const CanvasPoint> points) const;
    QRect DeviceBox(const CanvasRect& logical) const;
    QRect ShapeBox(const QRect& device) const;
    // Start angle and span (sixteenths of a degree) of an arc from the ray through start to
    // the ray through end, in the selected direction.
    std::pair<int, int> ArcAngles(const QRect& box, CanvasPoint start, CanvasPoint end) const;

    QPainter& m_painter;
    QRect m_client;
    QFont m_font;
};

// A canvas that draws nothing: it keeps the mapping of the last paint for the mouse handlers.
class MappingCanvas : public Canvas {
public:
    explicit MappingCanvas(CanvasRect client) : m_client(client) {}
    CanvasRect GetClientRect() const override { return m_client; }
    void Polyline(std::span<const CanvasPoint>) override {}
    void Polygon(std::span<const CanvasPoint>) override {}
    void Rectangle(const CanvasRect&) override {}
    void Ellipse(const CanvasRect&) override {}
    void Arc(const CanvasRect&, CanvasPoint, CanvasPoint) override {}
    void Pie(const CanvasRect&, CanvasPoint, CanvasPoint) override {}
    void TextOut(CanvasPoint, std::string_view) override {}
    CanvasSize GetTextExtent(std::string_view) const override { return {}; }

protected:
    void DrawLine(CanvasPoint, CanvasPoint) override {}
    bool MakeFont(int) override { return true; }
    int DefaultFontHeight() const override { return 13; }

private:
    CanvasRect m_client;
};

// The view a drag from start to end (device pixels) zooms to: its corners' grid positions in
// whole metres, ordered; none unless the pointer moved in both directions.
std::optional<GridRect> ZoomRectangle(const Plotter& plotter, QPoint start, QPoint end);
