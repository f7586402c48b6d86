#pragma once
// Plane positions and displacements in metres (easting x, northing y).
#include <string>

#include "geodesy/Position.h"

class Vector;

// A plain plane position or displacement; it has no projection.
class Metric : public Position {
public:
    Metric() = default;
    Metric(double x_, double y_) : Position(x_, y_) {}

    // The displacement this - other.
    Vector Difference(const Position& other) const;
};

// A plane displacement that keeps (dx, dy) and its polar form (distance, azimuth in radians
// clockwise from grid north, in (-pi, pi]) in step. dx and dy are x and y: after writing x or y
// directly, call RecomputePolar().
class Vector : public Metric {
public:
    Vector() = default;
    Vector(double dx, double dy);
    // The displacement held in a plane position's x and y.
    explicit Vector(const Metric& m);
    static Vector Polar(double distance, double azimuth);

    double DX() const { return x; }
    double DY() const { return y; }
    double Distance() const { return m_distance; }
    double Azimuth() const { return m_azimuth; }
    double AzimuthDegrees() const;

    void SetDX(double dx);
    void SetDY(double dy);
    void SetDistance(double distance);
    void SetAzimuth(double azimuth);
    void RecomputeXY();
    void RecomputePolar();

    // New vectors; this one is unchanged.
    Vector Scale(double factor) const;
    Vector Divide(double number) const;
    Vector Add(const Vector& other) const;
    Vector Subtract(const Vector& other) const;

    // In place, keeping the polar form in step.
    void Rotate(double angle);
    void FlipX();
    void FlipY();
    void Negate();

    // |this - other| azimuth folded into [0, pi].
    double AngleTo(const Vector& other) const;
    // The azimuth halfway between the two on the shorter side, in [-pi, pi).
    double MeanAzimuth(const Vector& other) const;
    // The azimuth difference this - other, brought into [-pi, pi), is above 0.
    bool IsClockwiseOf(const Vector& other) const;
    // The azimuth lies inside the clockwise sweep from first to second (from second to first
    // when clockwise is false).
    bool IsBetween(const Vector& first, const Vector& second, bool clockwise) const;

private:
    double m_distance = 0.0;
    double m_azimuth = 0.0;
};

// A point on a metric grid.
class MetricGrid : public Metric {
public:
    MetricGrid() = default;
    MetricGrid(double x_, double y_) : Metric(x_, y_) {}
    // Takes x and y of any position as they are (no projection).
    explicit MetricGrid(const Position& p) : Metric(p.x, p.y) {}

    MetricGrid Offset(const Vector& v) const;
    MetricGrid OffsetBack(const Vector& v) const;

    // The texts of the point read as a point of the local transverse-Mercator grid.
    std::string NmeaText() const override;
    std::string OpenAirText() const override;

    // Digits after the point of the metric texts.
    static constexpr int kDisplayPrecision = 3;

protected:
    // "x y" with kDisplayPrecision decimals.
    std::string MetresText() const;
};
