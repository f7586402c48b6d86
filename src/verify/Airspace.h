#pragma once
// Airspace: volumes pilots must not enter (a horizontal zone between a floor and a ceiling),
// the list of them a task carries, and the competition's accuracy settings the airspace
// loader receives.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "verify/BasicList.h"
#include "verify/Plotter.h"
#include "verify/Sector.h"

class Stream;
class TrackPoint;

// The competition's accuracy settings, as whole numbers from the competition record.
struct Errors {
    Errors(int absolute, int relative, int correlation, int degradation, int waypointAccuracy);

    double m_Absolute;
    double m_Relative;
    double m_Correlation;
    double m_Degradation;    // per metre: the setting / 100000
    int m_WaypointAccuracy;  // decimals of minutes loaded coordinates round to; 10 or more: none
};

class Airspace : public BasicItem {
public:
    static constexpr int kSurface = 0;
    static constexpr int kUnlimited = 99999;

    // floor and ceiling in metres above sea level. The shape is an exit cylinder with the
    // clear-leg rule (a circle) or a polygon: both count as reached by a fix clear of them.
    // Without a shape nothing lies in the airspace.
    Airspace(std::string name, int airClass, int floor, int ceiling, std::unique_ptr<Sector> shape);

    Airspace* GetNext() const { return static_cast<Airspace*>(BasicItem::GetNext()); }
    const std::string& GetName() const { return m_Name; }
    int GetClass() const { return m_Class; }
    int GetFloor() const { return m_Floor; }
    int GetCeiling() const { return m_Ceiling; }
    bool IsClear() const { return m_Clear; }
    const GridRect& GetRect() const { return m_Rect; }
    const Sector* GetShape() const { return m_Shape.get(); }
    // The OpenAir class text of a class index ("-" for unknown indexes).
    static const char* ClassText(int airClass);

    // Whether the fix is inside the airspace above its floor and below its ceiling (altitude
    // by the flight's selector); an infringement marks the airspace. A fix of altitude 0, a
    // fix verification ignores and a fix without a grid place never infringe.
    bool IsInfringedBy(const TrackPoint& fix, AltitudeSource altSelector);
    // Clear again, for the next flight's validation.
    void ResetInfringement() { m_Clear = true; }
    // The airspace's OpenAir block.
    void WriteOpenAir(Stream& stream) const;
    // Green while clear, red once infringed.
    void Draw(Plotter* plotter) override;

private:
    friend class AirspList;
    // IsInfringedBy for a fix that counts, at its whole-metre grid place.
    bool IsInfringedAt(const TrackPoint& fix, std::int64_t x, std::int64_t y, AltitudeSource altSelector);

    std::string m_Name;
    int m_Class;
    int m_Floor;
    int m_Ceiling;
    bool m_Clear = true;
    GridRect m_Rect;
    std::unique_ptr<Sector> m_Shape;
};

// Airspaces by the cells of a grid laid over an area: a place meets only those whose rectangle
// reaches its cell, in the order given, so that a fix costs what the airspaces around it cost
// rather than what all of them do. Places beyond the area belong to its edge cells, which hold
// every airspace reaching out there: no airspace whose rectangle holds a place is left out.
class AirspaceCells {
public:
    AirspaceCells() = default;
    AirspaceCells(std::span<Airspace* const> airspaces, const GridRect& area);

    bool IsEmpty() const { return m_members.empty(); }
    std::span<Airspace* const> At(std::int64_t x, std::int64_t y) const
    {
        const std::size_t cell = static_cast<std::size_t>(Row(y)) * m_columns + Column(x);
        return std::span<Airspace* const>(m_members).subspan(m_start[cell], m_start[cell + 1] - m_start[cell]);
    }

private:
    // A place's column and row; never decreasing with x and y, which keeps a rectangle's
    // places within the cells of its corners.
    std::int64_t Column(std::int64_t x) const { return Cell(x - m_area.left, m_columnsPerMetre, m_columns); }
    std::int64_t Row(std::int64_t y) const { return Cell(y - m_area.top, m_rowsPerMetre, m_rows); }
    static std::int64_t Cell(std::int64_t offset, double cellsPerMetre, std::int64_t cells)
    {
        const double cell = static_cast<double>(offset) * cellsPerMetre;
        return cell < 0.0 ? 0 : std::min(static_cast<std::int64_t>(cell), cells - 1);
    }
    void Layout(std::int64_t columns, std::int64_t rows);
    // The cells of the current layout that the airspace's rectangle reaches, row by row.
    template <typename Visit> void ForEachCell(const Airspace& airspace, Visit visit) const;

    GridRect m_area;
    std::int64_t m_columns = 1, m_rows = 1;
    double m_columnsPerMetre = 0.0, m_rowsPerMetre = 0.0;
    // Where each cell's run in m_members begins, and after the last the end.
    std::vector<std::size_t> m_start{0, 0};
    std::vector<Airspace*> m_members;
};

class AirspList : public BasicList {
public:
    AirspList() = default;

    Airspace* GetHead() const { return static_cast<Airspace*>(BasicList::GetHead()); }
    // Tests every airspace (while restricted, those near the area), marking each one
    // infringed; true when any was.
    bool CheckFix(const TrackPoint& fix, AltitudeSource altSelector);
    void ResetInfringements();
    // The whole OpenAir file text.
    void WriteOpenAir(Stream& stream) const;

    // For its life, CheckFix leaves out the airspaces whose rectangle misses the area: no fix
    // inside the area can infringe them. An empty area restricts nothing. The list must not
    // change meanwhile.
    class Restriction {
    public:
        Restriction(AirspList& list, const GridRect& area);
        ~Restriction();
        Restriction(const Restriction&) = delete;
        Restriction& operator=(const Restriction&) = delete;

    private:
        AirspList& m_list;
    };

private:
    AirspaceCells m_near;
    bool m_restricted = false;
};
