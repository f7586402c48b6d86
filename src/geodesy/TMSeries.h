#pragma once
// The forward transverse-Mercator projection of the local grid by the classic series (Evenden
// and Snyder; on a sphere the closed form), for places within 3 degrees of the central
// meridian: there the grid's PROJ definition uses the same series, so both give the same grid
// numbers. Every fix of every track read is projected, and through PROJ the call costs three
// times the arithmetic; places farther out are left to PROJ and its exact algorithm.
class TMSeries {
public:
    // How far from the central meridian the series is used, in radians.
    static constexpr double kReach = 3.0 / 57.29577951308232;
    // Places projected side by side by the batch Forward.
    static constexpr int kBatch = 8;

    // Longitudes and latitudes in radians in, grid x and y out for the places projected. The
    // outputs are written for the first count lanes alone, and left uninitialised: a reader
    // projects a batch every few fixes.
    struct Batch {
        double longitude[kBatch] = {};
        double latitude[kBatch] = {};
        double x[kBatch];
        double y[kBatch];
        bool projected[kBatch];
        int count = 0;
    };

    // Not set up: every place is left to PROJ.
    TMSeries() = default;
    // An ellipsoid of the semi-major axis and squared eccentricity (0: a sphere of that radius),
    // the central meridian in radians, the scale on it and the false easting in metres.
    TMSeries(double semiMajorAxis, double eccentricitySquared, double centralMeridian, double scale,
             double falseEasting);

    // Grid x and y of a longitude and latitude in radians; false, leaving x and y alone, for a
    // place beyond the reach or a number that is no place.
    bool Forward(double longitude, double latitude, double& x, double& y) const;
    // Forward for the first count places of the batch, to the same numbers: the operations of
    // neighbouring places run side by side, where one place waits on its own long chain of
    // results. Places it leaves out (projected false: beyond the reach, near a pole, on a
    // sphere) are for the single Forward.
    void Forward(Batch& batch) const;

private:
    // 1 - e^2 sin^2 of the latitude, whose square root the series takes.
    double RootArgument(double sine) const;
    // The series on the ellipsoid for a longitude from the central meridian and a latitude
    // with its sine, cosine and root, where the cosine is no tiny number.
    void Series(double lambda, double latitude, double sine, double cosine, double root, double& x, double& y) const;
    // The terms of the series once the squared tangent and the scaled longitude are known.
    void Terms(double lambda, double latitude, double sine, double cosine, double t, double al, double& x,
               double& y) const;
    // The meridian arc from the equator to the latitude, in units of the semi-major axis.
    double MeridianArc(double latitude, double sine, double cosine) const;

    bool m_set = false;
    double m_a = 0.0;
    double m_es = 0.0;
    double m_esp = 0.0;  // second eccentricity squared
    double m_centralMeridian = 0.0;
    double m_scale = 1.0;
    double m_falseEasting = 0.0;
    double m_arc[5] = {};  // meridian-arc series coefficients
};
