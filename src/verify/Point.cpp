/*
 * Builds located points from coordinates or from a text line, writes them back as text, and
 * measures distances, headings and turns between them. The geographic place is held in radians
 * with longitude in x and latitude in y, and the grid place is projected from it, at once or later
 * in a batch. The measurements read the grid place alone, so a queued point must be flushed before
 * they mean anything.
 */
#include "verify/Point.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "geodesy/Angles.h"
#include "platform/Text.h"
#include "verify/LocalTime.h"

namespace {

// The arguments are swapped from the usual atan2(y, x), so zero is north and angles grow
// clockwise: dx = 1, dy = 0 (due east) gives pi/2.
double Azimuth(double dx, double dy)
{
    return std::atan2(dx, dy);
}

// Brings an angle into [-pi, pi) by whole turns.
double Fold(double angle)
{
    constexpr double pi = std::numbers::pi;
    while (angle >= pi)
        angle -= 2 * pi;
    while (angle < -pi)
        angle += 2 * pi;
    return angle;
}

}  // namespace

Point::Point() : m_Position(0.0, 0.0), m_Grid(0.0, 0.0), m_Time(0.0) {}

Point::Point(const Position& position, int altitude, const COleDateTime& time, GridQueue* grids)
    : m_Position(position.x, position.y), m_Grid(grids != nullptr ? TMGridRef() : TMGridRef(m_Position)),
      m_Alt(altitude), m_Time(time)
{
    // Add keeps the addresses of this point's members, so the point must stay where it is until
    // the flush. If this point fills the batch, its grid place is written before the constructor
    // returns.
    if (grids != nullptr)
        grids->Add(*this);
}

Point::Point(const LatLong& position, const TMGridRef& grid, int altitude, const COleDateTime& time)
    : m_Position(position.x, position.y), m_Grid(grid.x, grid.y), m_Alt(altitude), m_Time(time)
{
}

Point::Point(pointfile::LineReader& line) : Point()
{
    const double latitude = line.NextDouble("latitude");
    const double longitude = line.NextDouble("longitude");
    // The negated test also rejects NaN, which would pass a plain "greater than 90" check.
    if (!(std::abs(latitude) <= 90.0))
        throw pointfile::Error(text::Format("Bad latitude %g", latitude));
    if (!(std::abs(longitude) <= 180.0))
        throw pointfile::Error(text::Format("Bad longitude %g", longitude));
    m_Alt = line.NextInt("altitude");
    m_Time = line.NextTime("time");
    m_Position = LatLong(longitude / kDegreesPerRadian, latitude / kDegreesPerRadian);
    m_Grid = TMGridRef(m_Position);
}

std::string Point::Write() const
{
    return text::Format("%c,%.9f,%.9f,%d,%s%s\n", GetTypeChar(), m_Position.y * kDegreesPerRadian,
                        m_Position.x * kDegreesPerRadian, m_Alt, pointfile::FormatTime(m_Time), GetExtraText());
}

GridRect Point::GetBoundingRect(Framing) const
{
    if (!HasGrid())
        return {};
    const std::int64_t x = GetGridX();
    const std::int64_t y = GetGridY();
    return {x - 1, y - 1, x + 1, y + 1};
}

std::string Point::GetGridText() const
{
    return m_Grid.Format();
}

double Point::DistanceToPosition(const Position& position) const
{
    // Grid places are metres well inside double range: no scaling as hypot does.
    const double dx = DeltaX(position);
    const double dy = DeltaY(position);
    return std::sqrt(dx * dx + dy * dy);
}

double Point::DistanceTo(const Point* point) const
{
    const Point* from = point != nullptr ? point : GetPrev();
    return from != nullptr ? DistanceToPosition(from->m_Grid) : 0.0;
}

double Point::AzimuthFromPosition(const Position& position) const
{
    return Azimuth(DeltaX(position), DeltaY(position));
}

double Point::AzimuthFrom(const Point* point) const
{
    const Point* from = point != nullptr ? point : GetPrev();
    return from != nullptr ? AzimuthFromPosition(from->m_Grid) : 0.0;
}

double Point::TurnAngle(const Point* point) const
{
    const Point* from = point != nullptr ? point : GetPrev();
    if (from == nullptr || from->GetPrev() == nullptr || GetPrev() == nullptr)
        return 0.0;
    // Both azimuths lie within half a turn of north, so their difference can leave that range:
    // turning from 170 to -170 degrees gives -340, which folds to a right turn of 20.
    return Fold(AzimuthFrom(from) - GetPrev()->AzimuthFrom(from->GetPrev()));
}

Vector Point::VectorFromPrevious() const
{
    const Point* prev = GetPrev();
    return prev != nullptr ? Vector(DeltaX(prev->m_Grid), DeltaY(prev->m_Grid)) : Vector(0.0, 0.0);
}

Line Point::LineFromPrevious() const
{
    const Point* prev = GetPrev();
    // Without a previous point the line starts and ends at this point's own place.
    return Line(prev != nullptr ? prev->m_Grid : m_Grid, m_Grid);
}

COleDateTime Point::GetDate() const
{
    return COleDateTime(m_Time.GetYear(), m_Time.GetMonth(), m_Time.GetDay(), 0, 0, 0);
}

COleDateTime Point::ToLocalTime(const COleDateTime& time)
{
    return time + GetLocalTimeOffset();
}

std::string Point::FormatLocalTime() const
{
    return GetLocalTime().Format("%H:%M:%S");
}

std::string Point::FormatZeroTime()
{
    return COleDateTime(0.0).Format("%H:%M:%S");
}

void GridQueue::Flush()
{
    TMGridRef::Project(std::span(m_places.data(), m_count), std::span(m_grids.data(), m_count));
    // Restarting at the first slot lets Add overwrite the old pointers, so points already
    // projected may go away afterwards.
    m_count = 0;
}
