/*
 * Turns drawing calls into a list of CanvasOp records that a test can read back in call order. The
 * drawing overrides only arrange their coordinates into points, and Record appends them to m_ops
 * together with the canvas state. Text extents are computed from the font height alone, so no real
 * font is needed.
 */
#include "platform/RecordingCanvas.h"

#include <algorithm>

namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
int CharacterCount(std::string_view text)
{
    // The cast matters where char is signed. The two bytes C3 A9 count once: C3 masked with C0 is
    // C0, A9 masked is 80 and is skipped.
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void RecordingCanvas::Record(CanvasOp::Kind kind, std::vector<CanvasPoint> points, std::string text)
{
    // The state is read at the time of the call, so a pen or font chosen later does not alter ops
    // already recorded.
    m_ops.push_back(CanvasOp{kind, std::move(points), std::move(text), GetPen(), GetBrush(), GetTextColour(),
                             GetBackgroundMode(), GetArcDirection(), GetFontHeight()});
}

void RecordingCanvas::DrawLine(CanvasPoint from, CanvasPoint to)
{
    Record(CanvasOp::Kind::Line, {from, to});
}

void RecordingCanvas::Polyline(std::span<const CanvasPoint> points)
{
    Record(CanvasOp::Kind::Polyline, {points.begin(), points.end()});
}

void RecordingCanvas::Polygon(std::span<const CanvasPoint> points)
{
    Record(CanvasOp::Kind::Polygon, {points.begin(), points.end()});
}

void RecordingCanvas::Rectangle(const CanvasRect& rect)
{
    Record(CanvasOp::Kind::Rectangle, {{rect.left, rect.top}, {rect.right, rect.bottom}});
}

void RecordingCanvas::Ellipse(const CanvasRect& box)
{
    Record(CanvasOp::Kind::Ellipse, {{box.left, box.top}, {box.right, box.bottom}});
}

void RecordingCanvas::Arc(const CanvasRect& box, CanvasPoint start, CanvasPoint end)
{
    Record(CanvasOp::Kind::Arc, {{box.left, box.top}, {box.right, box.bottom}, start, end});
}

void RecordingCanvas::Pie(const CanvasRect& box, CanvasPoint start, CanvasPoint end)
{
    Record(CanvasOp::Kind::Pie, {{box.left, box.top}, {box.right, box.bottom}, start, end});
}

void RecordingCanvas::TextOut(CanvasPoint p, std::string_view line)
{
    Record(CanvasOp::Kind::Text, {p}, std::string(line));
}

CanvasSize RecordingCanvas::GetTextExtent(std::string_view line) const
{
    if (line.empty())
        return {0, 0};
    const int height = GetFontHeight();
    // Multiplying before halving keeps odd heights exact: 3 characters at height 15 give 45 / 2 =
    // 22, not 3 * 7 = 21.
    return {CharacterCount(line) * height / 2, height};
}

std::vector<CanvasOp> RecordingCanvas::OpsOf(CanvasOp::Kind kind) const
{
    // The result holds copies, so it stays usable after Clear.
    std::vector<CanvasOp> ops;
    std::copy_if(m_ops.begin(), m_ops.end(), std::back_inserter(ops),
                 [kind](const CanvasOp& op) { return op.kind == kind; });
    return ops;
}
