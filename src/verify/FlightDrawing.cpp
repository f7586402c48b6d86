/*
 * Draws a flight in three forms: a map track coloured by a chosen value, a chart of values against
 * time, and text labels for events. Track and chart both call PrepareAverages, then walk the fixes
 * from head to tail and let each fix draw its own part, joined to an earlier one. Chart values run
 * on a scale of 0 to 10000, which ChartFrame turns into canvas positions and ColourRamp into
 * colours. ListEvents passes one rectangle through its label calls, so earlier labels keep their
 * place and later ones that would cover them move below.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Text.h"
#include "verify/ColourRamp.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

constexpr Colour kInfringedColour = 255;
constexpr Colour kGreyColour = 13816530;
constexpr Colour kIgnoredColour = 10526975;
constexpr Colour kAfterFinishColour = 16752800;
// Passed to ColourRamp with each chart value. ChartFrame::Y divides by the same 10000 as a
// literal, so the two have to change together.
constexpr int kRamp = 10000;

// The value kind, window and range that colour a track.
struct TrackColouring {
    ChartKind kind;
    int window;
    double low;
    double high;
};

// Both vario colourings prefer the barometric value and use the GPS one when the flight has no
// barometer. A colouring without a case of its own gets track speed with window 0.
TrackColouring ColouringFor(const Flight& flight, TrackColour colouring)
{
    switch (colouring) {
    case TrackColour::kElapsedTime: return {ChartKind::kElapsedTime, 0, 0, 3600};
    case TrackColour::kAveragedSpeed: return {ChartKind::kTrackSpeed, 3, 0, 60};
    case TrackColour::kGroundProgress: return {ChartKind::kGroundProgress, 5, 0, 60};
    case TrackColour::kVario: return {flight.m_HasBaro ? ChartKind::kBaroVario : ChartKind::kGpsVario, 3, -10, 10};
    case TrackColour::kLogVario:
        return {flight.m_HasBaro ? ChartKind::kLogBaroVario : ChartKind::kLogGpsVario, 3, -10, 10};
    case TrackColour::kAltitude:
        // Altitude takes its range from the flight itself, so the ramp spans this flight's own
        // minimum and maximum. True altitude comes first, then GPS, then barometric.
        if (const Flight::TrueAltitudes& t = flight.GetTrueAltitudes(); t.known)
            return {ChartKind::kTrueAltitude, 0, static_cast<double>(t.min), static_cast<double>(t.max)};
        if (flight.m_HasGPS)
            return {ChartKind::kGpsAltitude, 0, static_cast<double>(flight.m_GPSMin),
                    static_cast<double>(flight.m_GPSMax)};
        return {ChartKind::kBaroAltitude, 0, static_cast<double>(flight.m_BaroMin),
                static_cast<double>(flight.m_BaroMax)};
    default: return {ChartKind::kTrackSpeed, 0, 0, 60};
    }
}

// A vertical line across every band at x.
void MarkColumn(Canvas& canvas, const ChartFrame& frame, int x, const Pen& pen)
{
    ScopedPen scoped(canvas, pen);
    // Bands lie edge to edge, so the strokes from 0 to 10000 in each band join into one line over
    // the full height.
    for (int band = 0; band < frame.bands; ++band) {
        canvas.MoveTo({x, frame.Y(band, 0)});
        canvas.LineTo({x, frame.Y(band, 10000)});
    }
}

}  // namespace

// Maps time linearly onto the frame's width: 900 s into a 3600 s flight with width 800 gives left
// + 200. The caller must keep seconds above zero; DrawDataChart sets it to at least 1.
int ChartFrame::X(const COleDateTime& time) const
{
    const double elapsed = (time - firstTime).GetTotalSeconds();
    return left + static_cast<int>(std::lround(elapsed / seconds * width));
}

// Bands are counted from the top and values rise from each band's bottom edge. With top 0, height
// 300 and 3 bands, band 1 has its bottom at 200, and 2500 lands at 175. A negative height works
// too: top 300 and height -300 put the bottom at 100 and the same value at 125. Values outside 0
// to 10000 stick to the band's edge.
int ChartFrame::Y(int band, double value) const
{
    const double bandHeight = static_cast<double>(height) / std::max(bands, 1);
    const double bottom = top + bandHeight * (band + 1);
    return static_cast<int>(std::lround(bottom - std::clamp(value, 0.0, 10000.0) / 10000 * bandHeight));
}

// Draws the line from the previous usable fix to this one, or a cross with no line if this fix is
// ignored.
void TrackPoint::DrawSegment(Plotter& plotter, const COleDateTime& reference, double low, double high, bool grey,
                             ChartKind kind, int window, int size) const
{
    Canvas* canvas = plotter.GetCanvas();
    const TrackPoint* previous = GetUsablePrev();
    // An ignored fix needs no usable predecessor because its cross stands alone. Any other fix
    // does, and this test is what allows previous to be dereferenced further down. The very first
    // fix draws nothing.
    if (canvas == nullptr || GetPrev() == nullptr || (previous == nullptr && !IsIgnored()))
        return;
    const bool dotted = m_Retimed || (previous != nullptr && previous->m_Retimed);
    Colour colour;
    // The order sets the priority: an infringement beats grey, and grey beats the ignored colour.
    // An infringing fix that is also ignored falls through to one of the later colours, and its
    // dot below takes that colour too.
    if (m_Infringement && !IsIgnored())
        colour = kInfringedColour;
    else if (grey)
        colour = kGreyColour;
    else if (IsIgnored())
        colour = kIgnoredColour;
    else
        colour = ColourRamp(std::llround(ChartValue(kind, window, reference, low, high, true)), kRamp);

    // The size applies to solid lines only; a segment with a retimed fix at either end is dotted.
    ScopedPen pen(*canvas, dotted ? Pen::Dotted(colour) : Pen::Solid(colour, size));
    const CanvasPoint at = plotter.GridToLogical(m_Grid);
    if (IsIgnored()) {
        // Sizes given in device units keep the cross and the dot equally large at any map scale.
        // The converted values can be negative where an axis is flipped, hence the absolute
        // values.
        const CanvasSize arm = plotter.DeviceToLogical(CanvasSize{4, 4});
        plotter.CrossAt(at, std::abs(arm.cx), std::abs(arm.cy));
    } else {
        plotter.MoveTo(previous->m_Grid);
        plotter.LineTo(m_Grid);
    }
    if (m_Infringement) {
        ScopedBrush brush(*canvas, Brush::Solid(colour));
        const CanvasSize radius = plotter.DeviceToLogical(CanvasSize{2, 2});
        plotter.EllipseAt(at, std::abs(radius.cx), std::abs(radius.cy), true);
    }
    if (m_PilotEvent != 0)
        plotter.TextAt(m_Grid, text::Format("Level %d", m_PilotEvent), false);
}

void Flight::DrawColouredTrack(Plotter& plotter, const COleDateTime& reference, TrackColour colouring, int size) const
{
    PrepareAverages();
    const TrackColouring c = ColouringFor(*this, colouring);
    // With a begin fix, the track starts out grey and stays so until that fix is passed. Without
    // one, it is coloured from the head.
    bool grey = m_BeginFix != nullptr;
    for (const TrackPoint* fix = GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->DrawSegment(plotter, reference, c.low, c.high, grey, c.kind, c.window, size);
        // The flag changes only after the segment is drawn, so the segment arriving at the begin
        // fix is still grey and the one arriving at the finish or landing is still coloured. The
        // finish test comes second and wins if one fix is both.
        if (fix->m_Begin)
            grey = false;
        if (fix->IsFinish() || fix->m_Landing)
            grey = true;
    }
}

// Draws one fix's column for every row. The previous span holds one value per row from the column
// before, NaN at the start, and is overwritten here for the next column, so the fixes have to be
// drawn in order.
void TrackPoint::DrawChartColumn(Canvas& canvas, const ChartFrame& frame, std::span<const ChartRow> rows,
                                 std::span<double> previous, int previousX, ChartColumnPlace place) const
{
    const int x = frame.X(m_Time);
    if (m_Landing)
        MarkColumn(canvas, frame, x, Pen::Dotted(150));
    if (m_Begin)
        MarkColumn(canvas, frame, x, Pen::Solid(64000));
    if (m_Finish)
        MarkColumn(canvas, frame, x, Pen::Solid(250));

    // ChartLabel receives the kinds and windows of all rows plus an index, not just the row being
    // labelled.
    std::vector<ChartKind> kinds;
    std::vector<int> windows;
    for (const ChartRow& row : rows) {
        kinds.push_back(row.kind);
        windows.push_back(row.window);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ChartRow& row = rows[i];
        // A negative group is drawn in the top band.
        const int band = std::max(row.group, 0);
        const double value = ChartValue(row.kind, row.window, frame.reference, frame.low, frame.high, true);
        // The folded value sets the height within the band, while the ramp colour below comes from
        // the unfolded one. A row colour of 0 selects the ramp.
        const double folded = BandOffset(row.kind, value);
        Colour colour = row.colour != 0 ? row.colour : ColourRamp(std::llround(value), kRamp);
        if (place.afterFinish)
            colour = kAfterFinishColour;
        const CanvasPoint here{x, frame.Y(band, folded)};
        // The old value must be read before it is replaced, since areas and lines start from it.
        const double before = previous[i];
        previous[i] = folded;
        ScopedPen pen(canvas, Pen::Solid(colour));
        ScopedBrush brush(canvas, Brush::Solid(colour));
        if (place.first) {
            // The legend's colour is its own: the text drawn after the chart keeps the canvas's.
            const Colour textColour = canvas.SetTextColour(colour);
            const std::string label = ChartLabel(static_cast<int>(i), kinds, windows);
            // Labels step down the screen, so the step is negative where logical y grows upwards.
            // The step count is the row's index over all bands: row 2 sits two lines below the top
            // of its band even if it is alone there.
            const int lineStep = canvas.IsYUp() ? -canvas.GetFontHeight() : canvas.GetFontHeight();
            canvas.TextOut({frame.left, frame.Y(band, 10000) + static_cast<int>(i) * lineStep}, label);
            canvas.SetTextColour(textColour);
        }
        switch (row.style) {
        case ChartStyle::kArea:
            // In the first column there is no earlier value, so areas and lines wait for the
            // second. Bars need only the current value and are drawn from the start.
            if (!std::isnan(before)) {
                const CanvasPoint area[] = {
                    {previousX, frame.Y(band, 0)}, {previousX, frame.Y(band, before)}, here, {x, frame.Y(band, 0)}};
                canvas.Polygon(area);
            }
            break;
        case ChartStyle::kBar:
            canvas.MoveTo({x, frame.Y(band, BandBase(row.kind, value))});
            canvas.LineTo(here);
            break;
        case ChartStyle::kLine:
            if (!std::isnan(before)) {
                canvas.MoveTo({previousX, frame.Y(band, before)});
                canvas.LineTo(here);
            }
            break;
        default: break;
        }
    }
}

// Sets up the frame and the state carried between columns, then draws one column per fix. Manual
// flights, empty flights and empty row lists give no chart.
void Flight::DrawDataChart(Plotter& plotter, const COleDateTime& reference, std::span<const ChartRow> rows) const
{
    Canvas* canvas = plotter.GetCanvas();
    if (canvas == nullptr || m_Manual || GetHead() == nullptr || rows.empty())
        return;
    PrepareAverages();
    ChartFrame frame;
    const CanvasRect client = canvas->GetClientRect();
    const CanvasPoint topLeft = canvas->DeviceToLogical(CanvasPoint{client.left, client.top});
    const CanvasPoint bottomRight = canvas->DeviceToLogical(CanvasPoint{client.right, client.bottom});
    // The frame runs from the client's top edge down to its bottom one: the height is negative
    // where logical y grows upwards, so the first band stays on top and values rise on screen.
    frame.left = std::min(topLeft.x, bottomRight.x);
    frame.top = topLeft.y;
    frame.width = std::abs(bottomRight.x - topLeft.x);
    frame.height = bottomRight.y - topLeft.y;
    frame.reference = reference;
    frame.firstTime = GetHead()->GetTime();
    // At least one second, so that a flight with a single fix does not make ChartFrame::X divide
    // by zero.
    frame.seconds = std::max((GetTail()->GetTime() - frame.firstTime).GetTotalSeconds(), 1.0);
    const TrueAltitudes& trueAltitudes = GetTrueAltitudes();
    // One altitude range covers all three sources, so their curves can be compared. The margin of
    // 1 on each side keeps it from being empty: a constant 500 gives 499 to 501.
    frame.low = std::min({m_BaroMin, m_GPSMin, trueAltitudes.min}) - 1;
    frame.high = std::max({m_BaroMax, m_GPSMax, trueAltitudes.max}) + 1;
    int groups = 0;
    // The highest group fixes the number of bands, so groups 0 and 2 make three bands with the
    // middle one empty.
    for (const ChartRow& row : rows)
        groups = std::max(groups, row.group);
    frame.bands = groups + 1;

    std::vector<double> previous(rows.size(), std::numeric_limits<double>::quiet_NaN());
    int previousX = frame.left;
    bool afterFinish = false;
    for (const TrackPoint* fix = GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->DrawChartColumn(*canvas, frame, rows, previous, previousX,
                             {.afterFinish = afterFinish, .first = fix == GetHead()});
        previousX = frame.X(fix->GetTime());
        // Updated after drawing, so the finish column keeps its normal colours and the change
        // starts with the next fix.
        afterFinish = afterFinish || fix->IsFinish();
    }
}

// --- Event labels -------------------------------------------------------------------------

namespace {

constexpr Colour kLabelColour = 16711680;
constexpr Colour kOpeningColour = 40960;
constexpr Colour kClosingColour = 160;
constexpr Colour kTaskEndColour = 255;
constexpr Colour kESCrossingColour = 65280;

// Rectangles that only share an edge do not overlap, and an empty one overlaps nothing, so the
// first label is never moved.
bool Overlaps(const CanvasRect& a, const CanvasRect& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The first fix with the altitude.
const TrackPoint* FixWithAltitude(const Flight& flight, int (*altitude)(const TrackPoint&), int value)
{
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
        if (altitude(*fix) == value)
            return fix;
    return nullptr;
}

}  // namespace

// Works in device coordinates, where y grows downwards, and converts back only to draw. The labels
// rectangle bounds everything placed so far, and the caller must pass the same one for every label
// that should stay clear of the others.
void Flight::DrawLabel(Plotter& plotter, const Position& anchor, CanvasRect& labels, const std::string& text,
                       Colour colour)
{
    Canvas* canvas = plotter.GetCanvas();
    if (canvas == nullptr)
        return;
    const CanvasPoint at = plotter.GridToDevice(anchor);
    const CanvasSize extent = plotter.LogicalToDevice(canvas->GetTextLinesExtent(text));
    CanvasRect box{at.x + 4, at.y, at.x + 4 + std::abs(extent.cx), at.y + std::abs(extent.cy)};
    const bool moved = Overlaps(box, labels);
    if (moved) {
        // Moves the box to 2 pixels below all earlier labels. With labels ending at 140 and a box
        // from 120 to 140, down is 22 and the box becomes 142 to 162. A line then ties the moved
        // text to its anchor.
        const int down = labels.bottom + 2 - box.top;
        box.top += down;
        box.bottom += down;
    }
    ScopedPen pen(*canvas, Pen::Solid(colour));
    const Colour previousColour = canvas->SetTextColour(colour);
    if (moved) {
        canvas->MoveTo(canvas->DeviceToLogical(at));
        canvas->LineTo(canvas->DeviceToLogical(CanvasPoint{box.left, box.top}));
    }
    canvas->TextLines(canvas->DeviceToLogical(CanvasPoint{box.left, box.top}), text);
    canvas->SetTextColour(previousColour);
    // Grows by union, so the gaps between labels count as occupied as well.
    labels = labels.IsEmpty() ? box
                              : CanvasRect{std::min(labels.left, box.left), std::min(labels.top, box.top),
                                           std::max(labels.right, box.right), std::max(labels.bottom, box.bottom)};
}

void Flight::DrawTimeLabel(Plotter& plotter, const COleDateTime& time, CanvasRect& labels, const std::string& text,
                           Colour colour) const
{
    // A time value of zero counts as not set. Times outside the flight have no position to label;
    // those equal to the first or last fix are kept.
    if (GetHead() == nullptr || time.GetValue() == 0.0 || time < GetHead()->GetTime() || time > GetTail()->GetTime())
        return;
    if (const TrackPoint* fix = FindAtOrBefore(time))
        DrawLabel(plotter, fix->GetGridRef(), labels, text, colour);
}

// The order of the blocks decides which labels stay at their anchors, since only later ones move.
void Flight::ListEvents(Plotter& plotter, const Task& task, const CtrlPoint* progress, EventLabels shown) const
{
    if (plotter.GetCanvas() == nullptr)
        return;
    CanvasRect labels{};
    if (progress != nullptr) {
        if (progress->m_Check.m_EarlierCrossing)
            DrawLabel(plotter, *progress->m_Check.m_EarlierCrossing, labels, "Entered", kLabelColour);
        if (progress->m_Check.m_LaterCrossing)
            DrawLabel(plotter, *progress->m_Check.m_LaterCrossing, labels, "Exited", kLabelColour);
    }
    const struct {
        bool TrackPoint::*mark;
        const char* text;
        Colour colour;
    } marks[] = {{&TrackPoint::m_Reserve, "Reserve", kClosingColour},
                 {&TrackPoint::m_Landing, "Landed", kLabelColour},
                 {&TrackPoint::m_Begin, "Launch Decl", kLabelColour},
                 {&TrackPoint::m_Finish, "Landing Decl", kLabelColour}};
    for (const auto& m : marks)
        for (const TrackPoint* fix = GetHead(); fix != nullptr; fix = fix->GetNext())
            if (fix->*m.mark)
                DrawLabel(plotter, fix->GetGridRef(), labels, m.text, m.colour);
    // A limit of zero or less turns gap labels off. The label sits at the fix before the gap, and
    // a gap equal to the limit is not reported: with a limit of 60, 61 seconds is the first to
    // show.
    if (shown == EventLabels::kEventsAndGaps && task.m_LiveMaxGap > 0)
        for (const TrackPoint* fix = GetHead(); fix != nullptr && fix->GetNext() != nullptr; fix = fix->GetNext()) {
            const long long gap = fix->GetNext()->GetSecondsTo(*fix);
            if (gap > task.m_LiveMaxGap)
                DrawLabel(plotter, fix->GetGridRef(), labels, text::Format("Gap of %d secs", static_cast<int>(gap)),
                          kLabelColour);
        }
    if (!m_ReachedGoal) {
        if (m_BestFix != nullptr)
            DrawLabel(plotter, m_BestFix->GetGridRef(), labels, "Best Position", kLabelColour);
        if (m_EstimateFix != nullptr)
            DrawLabel(plotter, m_EstimateFix->GetGridRef(), labels, "Best Speed", kLabelColour);
    }
    const struct {
        const COleDateTime* time;
        const char* text;
        Colour colour;
    } times[] = {
        {&task.m_WindowOpen, "Window Open", kOpeningColour},  {&task.m_WindowClose, "Window Closed", kClosingColour},
        {&task.m_StartOpen, "Start Open", kOpeningColour},    {&task.m_StartLast, "Last Start", kClosingColour},
        {&task.m_StartClose, "Start Closed", kClosingColour}, {&task.m_ESClose, "Goal Closed", kClosingColour},
        {&task.m_TaskClose, "Task Finished", kTaskEndColour}};
    // Times that are unset or outside the flight are dropped by DrawTimeLabel, so the table needs
    // no checks of its own.
    for (const auto& t : times)
        DrawTimeLabel(plotter, *t.time, labels, t.text, t.colour);
    if (task.m_Stopped)
        DrawTimeLabel(plotter, task.m_StoppedTime, labels, "Task Stopped", kTaskEndColour);
    if (m_Started)
        DrawTimeLabel(plotter, m_SSTime, labels, "Started", kTaskEndColour);

    const TrueAltitudes& trueAltitudes = GetTrueAltitudes();
    const struct {
        bool has;
        int max;
        int (*altitude)(const TrackPoint&);
        const char* format;
    } maxima[] = {{trueAltitudes.known, trueAltitudes.max, [](const TrackPoint& f) { return f.m_TrueAltitude; },
                   "Max True Alt: %d"},
                  {m_HasGPS, m_GPSMax, [](const TrackPoint& f) { return f.GetGPSAltitude(); }, "Max GPS Alt: %d"},
                  {m_HasBaro, m_BaroMax, [](const TrackPoint& f) { return f.m_BaroAltitude; }, "Max Baro Alt: %d"}};
    // The label goes to the first fix whose altitude equals the maximum, and is left out if none
    // matches.
    for (const auto& m : maxima)
        if (m.has)
            if (const TrackPoint* fix = FixWithAltitude(*this, m.altitude, m.max))
                DrawLabel(plotter, fix->GetGridRef(), labels, text::Format(m.format, m.max), kLabelColour);

    if (task.m_Stopped && m_StopDistance != m_Distance && m_BestFix != nullptr && progress != nullptr) {
        // Beyond the best position toward the rest of the route, by the bonus distance.
        const MetricGrid best(m_BestFix->GetGridRef());
        Vector toward = progress->m_Touch[PilGoal].Difference(best);
        // A zero vector has no direction to stretch. Otherwise its length becomes the bonus: a
        // distance of 40000 and a stop distance of 41500 put the label 1500 from the best
        // position.
        if (toward.Distance() > 0) {
            toward.SetDistance(m_StopDistance - m_Distance);
            DrawLabel(plotter, best.Offset(toward), labels, "Altitude Bonus", kLabelColour);
        }
    }

    const CtrlPoint* es = task.GetESPoint();
    // Joins the centre of the ES point to the place where it was crossed.
    if (m_ReachedES && es != nullptr && es->m_Check.m_EarlierCrossing) {
        ScopedPen pen(*plotter.GetCanvas(), Pen::Solid(kESCrossingColour, 2));
        plotter.MoveTo(es->GetCentre());
        plotter.LineTo(*es->m_Check.m_EarlierCrossing);
    }
}
