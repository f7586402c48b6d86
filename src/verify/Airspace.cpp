/*
 * Tests track fixes against airspaces and writes or draws those airspaces. CheckFix walks the
 * whole list or, while a Restriction lives, only the airspaces that AirspaceCells holds for the
 * fix's cell. Either way IsInfringedAt decides, going from the cheap rectangle and altitude tests
 * to the shape. Infringed airspaces are remembered by address in the check, so the shared list
 * stays unchanged.
 */
#include "verify/Airspace.h"

#include <array>
#include <cmath>

#include "file/Stream.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "verify/TrackPoint.h"

namespace {

// A class number is an index into this table, so the order must stay; entry 0 also serves numbers
// out of range.
constexpr std::array<const char*, 11> kClasses = {"-", "A", "B", "C", "D", "P", "Q", "R", "GP", "CTR", "W"};
constexpr double kMetresPerFoot = 0.3048;

// The grid of near airspaces: about this many cells per airspace, square where the area lets
// them be, and so many on a side at most; coarser while the airspaces would fill more cells than
// the most, as large ones over a fine grid would.
constexpr double kCellsPerAirspace = 4.0;
constexpr std::int64_t kMostCellsOnASide = 256;
constexpr std::size_t kMostMembers = std::size_t{1} << 20;

std::string LevelText(int metres, int special, const char* specialText)
{
    // Only an exact match gives the special text. Otherwise 300 metres become 984.25 feet and are
    // written as "984 FT".
    return metres == special ? std::string(specialText) : text::Format("%0.0f FT", metres / kMetresPerFoot);
}

}  // namespace

Errors::Errors(int absolute, int relative, int correlation, int degradation, int waypointAccuracy)
    : m_Absolute(absolute), m_Relative(relative), m_Correlation(correlation), m_Degradation(degradation / 100000.0),
      m_WaypointAccuracy(waypointAccuracy)
{
}

Airspace::Airspace(std::string name, int airClass, int floor, int ceiling, std::unique_ptr<Sector> shape)
    : m_Name(std::move(name)), m_Class(airClass), m_Floor(floor), m_Ceiling(ceiling), m_Shape(std::move(shape))
{
    // The rectangle is taken once and must enclose the shape: both the quick test in IsInfringedAt
    // and the grid cells rely on it.
    if (m_Shape)
        m_Shape->GetBoundingRect(m_Rect);
}

const char* Airspace::ClassText(int airClass)
{
    return airClass >= 0 && airClass < static_cast<int>(kClasses.size()) ? kClasses[airClass] : kClasses[0];
}

bool Airspace::IsInfringedBy(const TrackPoint& fix, AltitudeSource altSelector) const
{
    if (fix.IsIgnored() || !fix.HasGrid())
        return false;
    // CheckFix makes the same two checks itself and calls IsInfringedAt directly, so they run once
    // per fix rather than once per airspace.
    return IsInfringedAt(fix, fix.GetGridX(), fix.GetGridY(), altSelector);
}

bool Airspace::IsInfringedAt(const TrackPoint& fix, std::int64_t x, std::int64_t y, AltitudeSource altSelector) const
{
    if (!m_Shape)
        return false;
    // Places on the edge of the rectangle go on to the shape test.
    if (x < m_Rect.left || x > m_Rect.right || y < m_Rect.top || y > m_Rect.bottom)
        return false;
    // The altitude first: it is cheap beside the shape, which it often spares.
    const int altitude = fix.GetAltitude(altSelector);
    // Both limits lie outside: with floor 300 and ceiling 1000, altitudes 301 to 999 can infringe.
    if (altitude == 0 || altitude <= m_Floor || altitude >= m_Ceiling)
        return false;
    // Reached is clear of the shape and of its leg.
    return !m_Shape->IsReachedBy(&fix);
}

void Airspace::WriteOpenAir(Stream& stream) const
{
    // Names come from the database: no line breaks may end up in the file.
    stream.WriteFormat("\r\nAC %s\r\n", ClassText(m_Class));
    stream.WriteFormat("AN %s\r\n", text::StripControl(m_Name));
    stream.WriteFormat("AL %s\r\n", LevelText(m_Floor, kSurface, "SFC"));
    stream.WriteFormat("AH %s\r\n", LevelText(m_Ceiling, kUnlimited, "UNLIM"));
    if (m_Shape)
        m_Shape->GetOpenAirText(stream);
}

void Airspace::Draw(Plotter* plotter, bool infringed) const
{
    if (!m_Shape || plotter == nullptr)
        return;
    Canvas* canvas = plotter->GetCanvas();
    if (canvas == nullptr)
        return;
    const Colour colour = infringed ? MakeColour(255, 50, 50) : MakeColour(50, 255, 50);
    ScopedBrush brush(*canvas, Brush::Solid(colour));
    ScopedPen pen(*canvas, Pen::Solid(colour, 1));
    m_Shape->Draw(*plotter);
}

AirspaceCells::AirspaceCells(std::span<const Airspace* const> airspaces, const GridRect& area) : m_area(area)
{
    const double width = static_cast<double>(std::max<std::int64_t>(area.Width(), 1));
    const double height = static_cast<double>(std::max<std::int64_t>(area.Height(), 1));
    // The side of a square cell. For 10 airspaces over 20000 by 5000 metres it is the root of
    // 100000000 / 40, about 1581, which gives 13 columns and 4 rows. The lower bounds of 1 avoid
    // dividing by zero for a flat area or an empty list.
    const double side = std::sqrt(width * height / std::max(1.0, kCellsPerAirspace * airspaces.size()));
    const auto cells = [&](double length) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(length / side)), 1, kMostCellsOnASide);
    };
    // The layout must be set before members runs, because ForEachCell numbers cells by it.
    Layout(cells(width), cells(height));
    const auto members = [&] {
        std::size_t count = 0;
        for (const Airspace* a : airspaces)
            ForEachCell(*a, [&count](std::size_t) { ++count; });
        return count;
    };
    // Each pass halves both sides, rounding up, so 13 goes to 7, 4, 2 and 1. It ends at the latest
    // with a single cell, where no airspace is entered more than once.
    while (members() > kMostMembers && (m_columns > 1 || m_rows > 1))
        Layout((m_columns + 1) / 2, (m_rows + 1) / 2);

    // Each cell's run, in the airspaces' order: counted, summed into starts, then filled.
    const std::size_t cellCount = static_cast<std::size_t>(m_columns * m_rows);
    // Holds the count of each cell first, and later the next free place in its run.
    std::vector<std::size_t> next(cellCount, 0);
    for (const Airspace* a : airspaces)
        ForEachCell(*a, [&next](std::size_t cell) { ++next[cell]; });
    m_start.assign(cellCount + 1, 0);
    // Counts of 2, 0 and 1 give the starts 0, 2, 2 and 3; the last is the total.
    for (std::size_t cell = 0; cell < cellCount; ++cell)
        m_start[cell + 1] = m_start[cell] + next[cell];
    // The filling below advances next, so m_start keeps the beginnings that At needs.
    std::copy(m_start.begin(), m_start.end() - 1, next.begin());
    m_members.resize(m_start.back());
    for (const Airspace* a : airspaces)
        ForEachCell(*a, [&](std::size_t cell) { m_members[next[cell]++] = a; });
}

void AirspaceCells::Layout(std::int64_t columns, std::int64_t rows)
{
    m_columns = columns;
    m_rows = rows;
    m_columnsPerMetre = static_cast<double>(columns) / static_cast<double>(std::max<std::int64_t>(m_area.Width(), 1));
    m_rowsPerMetre = static_cast<double>(rows) / static_cast<double>(std::max<std::int64_t>(m_area.Height(), 1));
}

template <typename Visit> void AirspaceCells::ForEachCell(const Airspace& airspace, Visit visit) const
{
    const GridRect& r = airspace.GetRect();
    const std::int64_t lastColumn = Column(r.right);
    const std::int64_t lastRow = Row(r.bottom);
    // Corners beyond the area are clamped to edge cells by Row and Column. The cell number must be
    // formed as At forms it, or lookups would read another cell's run.
    for (std::int64_t row = Row(r.top); row <= lastRow; ++row)
        for (std::int64_t column = Column(r.left); column <= lastColumn; ++column)
            visit(static_cast<std::size_t>(row * m_columns + column));
}

void AirspList::WriteOpenAir(Stream& stream) const
{
    stream.WriteString("* Exported by Aerotally\r\n", "Write");
    for (const Airspace* a = GetHead(); a != nullptr; a = a->GetNext())
        a->WriteOpenAir(stream);
}

bool AirspaceCheck::CheckFix(const AirspList& list, const TrackPoint& fix, AltitudeSource altSelector)
{
    if (fix.IsIgnored() || !fix.HasGrid())
        return false;
    const std::int64_t x = fix.GetGridX();
    const std::int64_t y = fix.GetGridY();
    bool infringed = false;
    // Every airspace is tested, not only up to the first infringed: each one is noted.
    const auto test = [&](const Airspace& a) {
        if (!a.IsInfringedAt(fix, x, y, altSelector))
            return;
        infringed = true;
        // Each airspace is noted once, in the order of first infringement.
        if (!IsInfringed(a))
            m_infringed.push_back(&a);
    };
    // While restricted, the list passed in is not consulted: the cells decide, so the restriction
    // must have been built from the same list.
    if (m_restricted) {
        // With nothing near, no fix can infringe, and the lookup is spared.
        if (m_near.IsEmpty())
            return false;
        for (const Airspace* a : m_near.At(x, y))
            test(*a);
        return infringed;
    }
    for (const Airspace* a = list.GetHead(); a != nullptr; a = a->GetNext())
        test(*a);
    return infringed;
}

bool AirspaceCheck::IsInfringed(const Airspace& airspace) const
{
    // From the latest: a pilot inside an airspace meets it again fix after fix.
    return std::find(m_infringed.rbegin(), m_infringed.rend(), &airspace) != m_infringed.rend();
}

AirspaceCheck::Restriction::Restriction(AirspaceCheck& check, const AirspList& list, const GridRect& area)
    : m_check(check)
{
    // The old cells go first, so that an empty area leaves none behind when it returns early.
    m_check.m_near = AirspaceCells();
    m_check.m_restricted = !area.IsEmpty();
    if (!m_check.m_restricted)
        return;
    std::vector<const Airspace*> near;
    for (const Airspace* a = list.GetHead(); a != nullptr; a = a->GetNext()) {
        const GridRect& r = a->GetRect();
        // Touching edges count as near, matching the inclusive rectangle test in IsInfringedAt: an
        // airspace starting at 1000 stays for an area ending at 1000.
        if (r.right >= area.left && r.left <= area.right && r.bottom >= area.top && r.top <= area.bottom)
            near.push_back(a);
    }
    m_check.m_near = AirspaceCells(near, area);
}

AirspaceCheck::Restriction::~Restriction()
{
    // This lifts any restriction instead of bringing back an earlier one, so only one may live per
    // check at a time. The infringements found stay until Reset.
    m_check.m_restricted = false;
    m_check.m_near = AirspaceCells();
}
