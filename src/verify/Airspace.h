#pragma once
// Airspace: volumes pilots must not enter (a horizontal zone between a floor and a ceiling),
// the list of them a task carries, what one flight's validation finds in that list, and the
// competition's accuracy settings the airspace loader receives.
//
// An airspace and its list never change once built: the tasks of a job's workers share one
// list read-only, and each task keeps its own flight's findings (AirspaceCheck).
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
    const GridRect& GetRect() const { return m_Rect; }
    const Sector* GetShape() const { return m_Shape.get(); }
    // The OpenAir class text of a class index ("-" for unknown indexes).
    static const char* ClassText(int airClass);

    // Whether the fix is inside the airspace above its floor and below its ceiling (altitude
    // by the flight's selector). A fix of altitude 0, a fix verification ignores and a fix
    // without a grid place never infringe.
    bool IsInfringedBy(const TrackPoint& fix, AltitudeSource altSelector) const;
    // The airspace's OpenAir block.
    void WriteOpenAir(Stream& stream) const;
    // Green while clear, red once the validated flight infringed it.
    void Draw(Plotter* plotter, bool infringed) const;
    // Drawn clear: the airspace alone knows of no flight.
    void Draw(Plotter* plotter) override { Draw(plotter, false); }

private:
    friend class AirspaceCheck;
    // IsInfringedBy for a fix that counts, at its whole-metre grid place.
    bool IsInfringedAt(const TrackPoint& fix, std::int64_t x, std::int64_t y, AltitudeSource altSelector) const;

    std::string m_Name;
    int m_Class;
    int m_Floor;
    int m_Ceiling;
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
    AirspaceCells(std::span<const Airspace* const> airspaces, const GridRect& area);

    bool IsEmpty() const { return m_members.empty(); }
    std::span<const Airspace* const> At(std::int64_t x, std::int64_t y) const
    {
        const std::size_t cell = static_cast<std::size_t>(Row(y)) * m_columns + Column(x);
        return std::span<const Airspace* const>(m_members).subspan(m_start[cell], m_start[cell + 1] - m_start[cell]);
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
    std::vector<const Airspace*> m_members;
};

class AirspList : public BasicList {
public:
    AirspList() = default;

    Airspace* GetHead() const { return static_cast<Airspace*>(BasicList::GetHead()); }
    // The whole OpenAir file text.
    void WriteOpenAir(Stream& stream) const;
};

// One flight's test of its fixes against an airspace list, which it only reads: which of the
// list's airspaces the flight has infringed and, while restricted, the airspaces near the
// flight by cell. The list must outlive the check's use of it and not change meanwhile.
class AirspaceCheck {
public:
    // Tests every airspace of the list (while restricted, those near the area), noting each
    // one infringed; true when any was.
    bool CheckFix(const AirspList& list, const TrackPoint& fix, AltitudeSource altSelector);
    bool IsInfringed(const Airspace& airspace) const;
    // Forgets the infringements, for the next flight's validation.
    void Reset() { m_infringed.clear(); }

    // For its life, CheckFix leaves out the airspaces of the list whose rectangle misses the
    // area: no fix inside the area can infringe them. An empty area restricts nothing.
    class Restriction {
    public:
        Restriction(AirspaceCheck& check, const AirspList& list, const GridRect& area);
        ~Restriction();
        Restriction(const Restriction&) = delete;
        Restriction& operator=(const Restriction&) = delete;

    private:
        AirspaceCheck& m_check;
    };

private:
    // Few of a flight's airspaces are infringed: a short list serves.
    std::vector<const Airspace*> m_infringed;
    AirspaceCells m_near;
    bool m_restricted = false;
};
