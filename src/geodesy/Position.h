#pragma once
// Every coordinate is a Position: two doubles and the projection that gives them meaning.
// For a LatLong x is the longitude and y the latitude in radians (east and north positive);
// for the metric types x is the easting and y the northing in metres.
//
// Copying a position copies x and y only: the kind is the declared type of the target.
#include <string>

#include "geodesy/Projection.h"

class Position {
public:
    double x = 0.0;
    double y = 0.0;

    Position() = default;
    Position(double x_, double y_) : x(x_), y(y_) {}
    Position(const Position&) = default;
    Position& operator=(const Position&) = default;
    virtual ~Position() = default;

    // This position's x and y converted from GetProjection() into the target projection
    // (height 0). When PROJ fails both outputs are +infinity and the answer is false.
    bool Transform(const Projection& target, double& outX, double& outY) const;

    // The position's text form; empty for plain positions.
    virtual std::string Format() const;
    // The projection x and y are expressed in; plain positions have none and throw
    // FormatException, so transforming them is an error.
    virtual Projection GetProjection() const;

    // "DDMM.mmm,N,DDDMM.mmm,E" and "DD:MM:SS N DDD:MM:SS E" of the position as a LatLong.
    virtual std::string NmeaText() const;
    virtual std::string OpenAirText() const;
};
