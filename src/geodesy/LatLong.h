#pragma once
// Geographic positions: x longitude, y latitude, radians on WGS84. Every other position kind
// converts through this one. Geodesics between two positions are solved on WGS84.
#include <cstdint>
#include <string>
#include <string_view>

#include "geodesy/Metric.h"
#include "geodesy/Position.h"

// One coordinate as a sign and degrees, minutes and seconds (any of them with decimals).
struct Dms {
    bool negative = false;
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
};
// The radians of one Dms group.
double DmsToRadians(const Dms& dms);

// Parts of the absolute value of one coordinate in degrees, with its sign.
struct DegParts {
    bool negative = false;
    double degrees = 0.0;
};
struct DegMinParts {
    bool negative = false;
    int degrees = 0;
    double minutes = 0.0;
};
struct DegMinSecParts {
    bool negative = false;
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
};
struct DegMinSecIntParts {
    bool negative = false;
    int degrees = 0;
    int minutes = 0;
    int seconds = 0;
};
struct DegMinSecFracParts {
    bool negative = false;
    int degrees = 0;
    int minutes = 0;
    int seconds = 0;
    double fraction = 0.0;  // of a second
};

template <typename T> struct LonLat {
    T lon{};
    T lat{};
};

// Longitude and latitude in units of pi / 2^31 radians.
struct Semicircles {
    std::int32_t lon = 0;
    std::int32_t lat = 0;
};

class LatLong : public Position {
public:
    static constexpr double kDegreesPerRadian = 57.29577951308232;
    static constexpr double kSemicirclesPerRadian = 683565275.5764316;  // 2^31 / pi

    LatLong() = default;
    LatLong(double lon, double lat) : Position(lon, lat) {}
    explicit LatLong(Semicircles s);
    LatLong(const Dms& lon, const Dms& lat);
    // Any position converted through its own projection; +infinity when PROJ cannot.
    explicit LatLong(const Position& p);
    LatLong(const LatLong&) = default;
    LatLong& operator=(const LatLong&) = default;

    static LatLong FromDegrees(double lonDegrees, double latDegrees);

    double Lon() const { return x; }
    double Lat() const { return y; }
    bool IsFinite() const;

    // The displacement from other to this on the WGS84 geodesic: distance S and azimuth a at
    // other give (S sin a, S cos a). The same point twice gives the zero vector.
    Vector VectorFrom(const LatLong& other) const;
    // The end of the geodesic from here with the vector's azimuth and distance; OffsetBack
    // goes the opposite way.
    LatLong Offset(const Vector& v) const;
    LatLong OffsetBack(const Vector& v) const;
    // Distance in metres on PROJ's normal sphere (r = 6370997 m).
    double SphereDistance(const LatLong& other) const;

    LonLat<double> ToDegrees() const;
    // Rounded half away from zero. +180 deg longitude wraps to -2^31 (the same meridian)
    // instead of overflowing; latitudes are clamped; non-finite coordinates give 0.
    Semicircles ToSemicircles() const;

    LonLat<DegParts> ToDeg() const;
    LonLat<DegMinParts> ToDegMin() const;
    LonLat<DegMinSecParts> ToDegMinSec() const;
    // Seconds to the nearest whole second, carried into minutes and degrees.
    LonLat<DegMinSecIntParts> ToDegMinSecInt() const;
    LonLat<DegMinSecFracParts> ToDegMinSecFrac() const;

    // A copy with the decimal minutes rounded to n places; n of 10 or more: unchanged.
    LatLong RoundMinutes(int n) const;

    // Text forms; empty for a position that holds no finite coordinates (a failed conversion).
    // "45d30'30.5\"N 6d15'E": latitude then longitude to the nearest 0.001".
    std::string Format() const override;
    Projection GetProjection() const override;
    // "4530.508,N,00615.000,E" (thousandths of a minute from whole seconds).
    std::string NmeaText() const override;
    // "45:30:30 N 006:15:00 E".
    std::string OpenAirText() const override;
    // Latitude and longitude after a template such as "dmmss.ss", "dmm.mmmm", "d.dddddd":
    // the runs of d, m and s give the digits of degrees, minutes and seconds, the runs after a
    // "." their decimals. For 45.5 N 6.25 E "dmm.mmmm" gives "N45°30.0000' E6°15.0000'".
    // UTF-8: convert with text::ToCp1252 where a file needs the 8-bit degree sign.
    std::string FormatWith(std::string_view pattern) const;

    // Reads one coordinate such as "N45d30m30.5", "E6.5" or "w1d30" and sets the latitude or
    // the longitude it names. Answers the problems found ("Bad DMS: ...", "Bad Lat degrees:
    // 95 " ...); empty means accepted. On any problem the position is left unchanged, and the
    // caller must refuse the entry.
    [[nodiscard]] std::string ParseDms(std::string_view text);
};
