#pragma once
// What the flight plot tells about the place under the pointer: the fix or track segment
// nearest to it, the texts of the hover box, the data chart's cursor line and the position
// texts of the status bar. Plain logic over the track, tested without a window; grid positions
// are in the calling thread's current grid (GridScope).
#include <span>
#include <string>
#include <string_view>

#include "geodesy/Metric.h"
#include "verify/TrackPoint.h"

class Flight;
class Profile;

// What the pointer rests on: a fix, or the segment that ends at it (placed at its middle).
struct HoverItem {
    TrackPoint* fix = nullptr;
    MetricGrid position;
    bool segment = false;
};

// The fix or segment middle nearest to the pointer, closer than radius metres; without one
// the current item stays. A segment runs from the usable fix before a usable fix to it;
// segments are left out when withSegments is clear (a comparison flight is shown).
HoverItem FindHoverItem(const Flight& flight, const Position& pointer, double radius, bool withSegments,
                        const HoverItem& current);

// The parts of a position text, from the "Plot" settings.
struct PositionFormat {
    static constexpr std::string_view kSection = "Plot";

    int geo = 1;  // 0 none, 1 "dmmss.ss", 2 "dmm.mmmm", 3 "d.dddddd"
    bool utm = true;
    bool localGrid = true;
    bool osGrid = true;

    static PositionFormat Read(Profile& profile);
};

// "GEO: ..", "UTM: ..", "TM: .." and, inside Great Britain's window, "OS: .." (after the
// separator once more), joined by the separator; with a measure origin the distance and
// bearing from the position to it.
std::string FormatPosition(const Position& grid, std::string_view separator, const PositionFormat& format,
                           const TrackPoint* measureOrigin = nullptr);

// The step from the previous fix to this one.
std::string SegmentText(const TrackPoint& fix);
// The fix beside a comparison flight.
std::string ComparisonText(const TrackPoint& fix);
// The fix's place, the altitudes that annotate chooses (bits 1 true, 2 GPS, 4 barometric),
// ground and wind where recorded, the distances left and its time, then the later fixes at
// the same place.
std::string FixText(const Flight& flight, const TrackPoint& fix, const PositionFormat& format, int annotate);
// The later fixes within 0.1 m of the fix, as runs: "-last" closes a run of several
// consecutive fixes, a run after a gap starts on a new line.
std::string CoincidentRuns(const TrackPoint& fix);

// The first fix not before the time; null after the last fix.
const TrackPoint* FirstFixFrom(const Flight& flight, const COleDateTime& time);

// The data chart's cursor text at a time (UTC): "Time: " and a line per row with the value of
// the first fix from then on; "ERROR" beyond the last fix.
std::string ChartCursorText(const Flight& flight, const COleDateTime& time, std::span<const ChartRow> rows,
                            const COleDateTime& reference);
