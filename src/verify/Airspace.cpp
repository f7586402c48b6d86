#include "verify/Airspace.h"

#include <array>

#include "file/Stream.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "verify/TrackPoint.h"

namespace {

constexpr std::array<const char*, 11> kClasses = {"-", "A", "B", "C", "D", "P", "Q", "R", "GP", "CTR", "W"};
constexpr double kMetresPerFoot = 0.3048;

std::string LevelText(int metres, int special, const char* specialText)
{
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
    if (m_Shape)
        m_Shape->GetBoundingRect(m_Rect);
}

const char* Airspace::ClassText(int airClass)
{
    return airClass >= 0 && airClass < static_cast<int>(kClasses.size()) ? kClasses[airClass] : kClasses[0];
}

bool Airspace::IsInfringedBy(const TrackPoint& fix, AltitudeSource altSelector)
{
    if (fix.IsIgnored() || !fix.HasGrid())
        return false;
    return IsInfringedAt(fix, fix.GetGridX(), fix.GetGridY(), altSelector);
}

bool Airspace::IsInfringedAt(const TrackPoint& fix, std::int64_t x, std::int64_t y, AltitudeSource altSelector)
{
    if (!m_Shape)
        return false;
    if (x < m_Rect.left || x > m_Rect.right || y < m_Rect.top || y > m_Rect.bottom)
        return false;
    if (m_Shape->IsReachedBy(&fix))
        return false;  // clear of the shape and of its leg
    const int altitude = fix.GetAltitude(altSelector);
    if (altitude == 0 || altitude <= m_Floor || altitude >= m_Ceiling)
        return false;
    m_Clear = false;
    return true;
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

void Airspace::Draw(Plotter* plotter)
{
    if (!m_Shape || plotter == nullptr)
        return;
    Canvas* canvas = plotter->GetCanvas();
    if (canvas == nullptr)
        return;
    const Colour colour = m_Clear ? MakeColour(50, 255, 50) : MakeColour(255, 50, 50);
    ScopedBrush brush(*canvas, Brush::Solid(colour));
    ScopedPen pen(*canvas, Pen::Solid(colour, 1));
    m_Shape->Draw(*plotter);
}

bool AirspList::CheckFix(const TrackPoint& fix, AltitudeSource altSelector)
{
    if (fix.IsIgnored() || !fix.HasGrid())
        return false;
    const std::int64_t x = fix.GetGridX();
    const std::int64_t y = fix.GetGridY();
    bool infringed = false;
    if (m_restricted) {
        for (Airspace* a : m_near)
            infringed = a->IsInfringedAt(fix, x, y, altSelector) || infringed;
        return infringed;
    }
    for (Airspace* a = GetHead(); a != nullptr; a = a->GetNext())
        infringed = a->IsInfringedAt(fix, x, y, altSelector) || infringed;
    return infringed;
}

AirspList::Restriction::Restriction(AirspList& list, const GridRect& area) : m_list(list)
{
    m_list.m_near.clear();
    m_list.m_restricted = !area.IsEmpty();
    if (!m_list.m_restricted)
        return;
    for (Airspace* a = m_list.GetHead(); a != nullptr; a = a->GetNext()) {
        const GridRect& r = a->GetRect();
        if (r.right >= area.left && r.left <= area.right && r.bottom >= area.top && r.top <= area.bottom)
            m_list.m_near.push_back(a);
    }
}

AirspList::Restriction::~Restriction()
{
    m_list.m_restricted = false;
    m_list.m_near.clear();
}

void AirspList::WriteOpenAir(Stream& stream) const
{
    stream.WriteString("* Exported by Aerotally\r\n", "Write");
    for (const Airspace* a = GetHead(); a != nullptr; a = a->GetNext())
        a->WriteOpenAir(stream);
}

void AirspList::ResetInfringements()
{
    for (Airspace* a = GetHead(); a != nullptr; a = a->GetNext())
        a->ResetInfringement();
}
