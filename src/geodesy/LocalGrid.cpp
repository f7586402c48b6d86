/*
 * Builds immutable sets of conversion settings and keeps one of them current for each thread. A
 * With... call copies the grid, changes the settings and makes the projections again, so settings
 * and projections stay in step. The current grid is held twice per thread, as an owning pointer
 * and as a plain one for speed; SetThreadGrid is the one place that writes both. GridScope saves
 * the owning pointer and puts it back, so scopes on a thread must end in reverse order, on the
 * thread that opened them.
 */
#include "geodesy/LocalGrid.h"

#include <cmath>
#include <string>

#include "platform/Text.h"

namespace {

const std::shared_ptr<const LocalGrid>& DefaultGrid()
{
    static const std::shared_ptr<const LocalGrid> grid = std::make_shared<const LocalGrid>();
    return grid;
}

thread_local std::shared_ptr<const LocalGrid> t_current;
// The same grid for the hot path: a plain pointer, reached without the thread-local
// initialisation check of the shared pointer (every fix read is projected in it).
thread_local const LocalGrid* t_currentGrid = nullptr;

void SetThreadGrid(std::shared_ptr<const LocalGrid> grid)
{
    // Read before the move, which leaves grid empty. Both pointers must name the same grid, since
    // only t_current keeps it alive.
    t_currentGrid = grid.get();
    t_current = std::move(grid);
}

}  // namespace

LocalGrid::LocalGrid()
{
    MakeProjections();
}

LocalGrid LocalGrid::ForTask(const LatLong& firstTurnpoint, bool faiSphere)
{
    // The origin has to be in place before WithPlaneScale, which measures the plane factors around
    // it.
    return LocalGrid()
        .Changed([&](LocalGrid& g) {
            g.m_origin = firstTurnpoint;
            g.m_centralMeridian = firstTurnpoint.x;
            g.m_scale = kTaskScale;
            g.m_faiSphere = faiSphere;
        })
        .WithPlaneScale(kTaskPlaneExtent);
}

void LocalGrid::MakeProjections()
{
    // Parameters are written with "%f" as the grid's definition always was: equal settings
    // give the same grid numbers. The classic series within 3 degrees of the central meridian
    // (micrometres from the exact algorithm, a third of its cost: every fix is projected), the
    // exact algorithm beyond. The series of TMSeries takes the numbers of the definition.
    const std::string meridian = text::Format("%f", m_centralMeridian * LatLong::kDegreesPerRadian);
    // Six decimals are kept, so a scale of 0.9999804 becomes 0.999980. The series below parses
    // these same texts back; given the unrounded members it would differ slightly from m_tm.
    const std::string scale = text::Format("%f", m_scale);
    const char* earth = m_faiSphere ? "+a=6371000 +b=6371000" : "+ellps=WGS84";
    m_tm = Projection::FromDefinition(
        text::Format("+proj=tmerc +algo=auto %s +lon_0=%s +k=%s +x_0=500000", earth, meridian, scale));
    const double wgs84Flattening = 1.0 / 298.257223563;
    // The second argument is the squared eccentricity f(2 - f), which is 0 on the sphere. The
    // earth model affects only the transverse Mercator pair; the UTM and azimuthal projections
    // stay on WGS84.
    m_tmSeries =
        TMSeries(m_faiSphere ? 6371000.0 : 6378137.0, m_faiSphere ? 0.0 : wgs84Flattening * (2.0 - wgs84Flattening),
                 text::ParseDouble(meridian).value_or(0.0) / LatLong::kDegreesPerRadian,
                 text::ParseDouble(scale).value_or(1.0), 500000.0);
    m_utm = Projection::FromDefinition(text::Format("+proj=utm +ellps=WGS84 +zone=%d", m_utmZone));
    m_azEq = Projection::FromDefinition(text::Format("+proj=aeqd +ellps=WGS84 +lat_0=%f +lon_0=%f",
                                                     m_azEqCentre.y * LatLong::kDegreesPerRadian,
                                                     m_azEqCentre.x * LatLong::kDegreesPerRadian));
}

LocalGrid LocalGrid::WithCentralMeridian(double longitude) const
{
    return Changed([&](LocalGrid& g) { g.m_centralMeridian = longitude; });
}

LocalGrid LocalGrid::WithScale(double k) const
{
    return Changed([&](LocalGrid& g) { g.m_scale = k; });
}

LocalGrid LocalGrid::WithScaleForExtent(double r) const
{
    // For r = 50000, x is 25 and the sum is 30.25 + 97 + 25 - 146.2, about 6.05, so k is about
    // 0.99999395.
    const double x = r / 2000.0;
    return WithScale(1.0 - (1.21 * x + 97.0 + 5.0 * std::pow(x, 0.5) - 50.0 * std::pow(x, 0.3333333333)) / 1000000.0);
}

LocalGrid LocalGrid::WithFaiSphere(bool fai) const
{
    return Changed([&](LocalGrid& g) { g.m_faiSphere = fai; });
}

LocalGrid LocalGrid::WithOrigin(const LatLong& origin) const
{
    // The plane factors keep the values measured at the old origin; call WithPlaneScale afterwards
    // to measure them at the new one.
    return Changed([&](LocalGrid& g) { g.m_origin = origin; });
}

LocalGrid LocalGrid::WithPlaneScale(double r) const
{
    // The corners lie r east and r north of the origin, and the same to the south-west, so each
    // difference covers 2r metres: 100000 for r = 50000. r must not be zero.
    const Vector diagonal(r, r);
    const LatLong northEast = m_origin.Offset(diagonal);
    const LatLong southWest = m_origin.OffsetBack(diagonal);
    return Changed([&](LocalGrid& g) {
        g.m_eastFactor = (northEast.x - southWest.x) / (2.0 * r);
        g.m_northFactor = (northEast.y - southWest.y) / (2.0 * r);
    });
}

LocalGrid LocalGrid::WithUtmZone(int zone) const
{
    return Changed([&](LocalGrid& g) { g.m_utmZone = zone; });
}

LocalGrid LocalGrid::WithAzEqCentre(const LatLong& centre) const
{
    return Changed([&](LocalGrid& g) { g.m_azEqCentre = centre; });
}

bool LocalGrid::operator==(const LocalGrid& o) const
{
    // Compares the settings alone, because the projections follow from them. A new setting must be
    // added here too, or ChangeCurrent would ignore a change to it.
    return m_centralMeridian == o.m_centralMeridian && m_scale == o.m_scale && m_faiSphere == o.m_faiSphere &&
           m_origin.x == o.m_origin.x && m_origin.y == o.m_origin.y && m_eastFactor == o.m_eastFactor &&
           m_northFactor == o.m_northFactor && m_utmZone == o.m_utmZone && m_azEqCentre.x == o.m_azEqCentre.x &&
           m_azEqCentre.y == o.m_azEqCentre.y;
}

std::shared_ptr<const LocalGrid> LocalGrid::Current()
{
    return t_current ? t_current : DefaultGrid();
}

const LocalGrid& LocalGrid::CurrentRef()
{
    // The reference does not keep the grid alive: it may dangle once this thread's grid is
    // replaced. Use Current() to hold on to a grid.
    return t_currentGrid != nullptr ? *t_currentGrid : *DefaultGrid();
}

void LocalGrid::SetCurrent(std::shared_ptr<const LocalGrid> grid)
{
    SetThreadGrid(std::move(grid));
}

void LocalGrid::ChangeCurrent(const LocalGrid& changed)
{
    if (!(changed == CurrentRef()))
        SetThreadGrid(std::make_shared<const LocalGrid>(changed));
}

// A null m_previous means that the thread was on the defaults, and restoring it returns the thread
// to them.
GridScope::GridScope(std::shared_ptr<const LocalGrid> grid) : m_previous(t_current)
{
    LocalGrid::SetCurrent(std::move(grid));
}

GridScope::GridScope(const LocalGrid& grid) : GridScope(std::make_shared<const LocalGrid>(grid)) {}

GridScope::~GridScope()
{
    SetThreadGrid(std::move(m_previous));
}
