#pragma once
// The grid settings positions are converted with: the local transverse-Mercator grid (central
// meridian, scale, earth model), the local plane grid (origin and radians per metre), the UTM
// zone and the azimuthal-equidistant centre.
//
// A LocalGrid is an immutable value: a task builds one and shares it
// (std::shared_ptr<const LocalGrid>). Each thread converts with its own current grid, set
// with a GridScope, so setting the grid on one thread changes no other:
//
//     GridScope scope(LocalGrid::ForTask(firstTurnpoint, faiSphere));
//     TMGridRef g(position);  // in the task's grid
//
// The static set-up operations of the grid classes (TMGridRef::SetCentralMeridian, ...)
// replace the calling thread's current grid by a changed copy.
#include <memory>

#include "geodesy/LatLong.h"
#include "geodesy/Projection.h"
#include "geodesy/TMSeries.h"

class LocalGrid {
public:
    static constexpr double kTaskScale = 0.99998;
    static constexpr double kTaskPlaneExtent = 50000.0;

    // Central meridian 0, scale 1, WGS84; plane origin 0 N 0 E with factors 1; UTM zone 30;
    // azimuthal-equidistant centre 0 N 0 E.
    LocalGrid();

    // The grid of a task: everything centred on its first turnpoint, TM scale 0.99998, plane
    // grid measured over 50000 m, the FAI sphere or WGS84 as the competition chooses.
    static LocalGrid ForTask(const LatLong& firstTurnpoint, bool faiSphere);

    double CentralMeridian() const { return m_centralMeridian; }  // radians
    double Scale() const { return m_scale; }
    double OneMinusScale() const { return 1.0 - m_scale; }
    bool FaiSphere() const { return m_faiSphere; }
    const LatLong& Origin() const { return m_origin; }
    double EastFactor() const { return m_eastFactor; }    // radians per metre
    double NorthFactor() const { return m_northFactor; }  // radians per metre
    int UtmZone() const { return m_utmZone; }
    const LatLong& AzEqCentre() const { return m_azEqCentre; }

    const Projection& TMProjection() const { return m_tm; }
    // The same projection by its series, near the central meridian.
    const TMSeries& TMSeriesForward() const { return m_tmSeries; }
    const Projection& UTMProjection() const { return m_utm; }
    const Projection& AzEqProjection() const { return m_azEq; }

    // Changed copies.
    LocalGrid WithCentralMeridian(double longitude) const;
    LocalGrid WithScale(double k) const;
    // k = 1 - (1.21 x + 97 + 5 x^0.5 - 50 x^(1/3)) / 1e6 with x = r / 2000 (r in metres).
    LocalGrid WithScaleForExtent(double r) const;
    LocalGrid WithFaiSphere(bool fai) const;
    LocalGrid WithOrigin(const LatLong& origin) const;
    // Plane-grid factors measured with the WGS84 geodesic over r metres around the origin.
    LocalGrid WithPlaneScale(double r) const;
    LocalGrid WithUtmZone(int zone) const;
    LocalGrid WithAzEqCentre(const LatLong& centre) const;

    bool operator==(const LocalGrid& other) const;

    // The calling thread's current grid (the defaults until one is set).
    static std::shared_ptr<const LocalGrid> Current();
    static const LocalGrid& CurrentRef();
    // Makes the grid current for the calling thread (null: the defaults).
    static void SetCurrent(std::shared_ptr<const LocalGrid> grid);
    // Makes a changed copy current when it differs from the current grid.
    static void ChangeCurrent(const LocalGrid& changed);

private:
    // A copy changed by the function, with its projections made again.
    template <typename Change> LocalGrid Changed(Change change) const
    {
        LocalGrid g = *this;
        change(g);
        g.MakeProjections();
        return g;
    }
    void MakeProjections();

    double m_centralMeridian = 0.0;
    double m_scale = 1.0;
    bool m_faiSphere = false;
    LatLong m_origin{0.0, 0.0};
    double m_eastFactor = 1.0;
    double m_northFactor = 1.0;
    int m_utmZone = 30;
    LatLong m_azEqCentre{0.0, 0.0};
    Projection m_tm = Projection::Geographic();
    TMSeries m_tmSeries;
    Projection m_utm = Projection::Geographic();
    Projection m_azEq = Projection::Geographic();
};

// Makes a grid current for the calling thread for the life of the scope, then restores the
// thread's previous grid.
class GridScope {
public:
    explicit GridScope(std::shared_ptr<const LocalGrid> grid);
    explicit GridScope(const LocalGrid& grid);
    ~GridScope();
    GridScope(const GridScope&) = delete;
    GridScope& operator=(const GridScope&) = delete;

private:
    std::shared_ptr<const LocalGrid> m_previous;
};
