#pragma once
// Places as the tests write them: longitude and latitude in degrees.
#include <cmath>
#include <numbers>

#include "geodesy/Angles.h"
#include "geodesy/LatLong.h"

inline LatLong Deg(double lon, double lat)
{
    return LatLong::FromDegrees(lon, lat);
}

// An angle in degrees as the tables and instruments store it, in semicircles.
inline long long DegreesToSemicircles(double degrees)
{
    return std::llround(degrees * kSemicirclesPerDegree);
}

// An angle in degrees as the instrument drivers take it, in radians.
inline double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}
