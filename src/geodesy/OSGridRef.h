#pragma once
// A reference on the national grid: transverse Mercator on the Airy ellipsoid, origin 49 N 2 W,
// scale 0.9996012717, false easting 400000 m and northing -100000 m, reached from WGS84
// through the Helmert shift 375, -111, 431. Its text form is the 100 km square's two letters
// and the metres within it ("SU 12345 67890").
#include <string>
#include <string_view>

#include "geodesy/Metric.h"

class OSGridRef : public MetricGrid {
public:
    OSGridRef() = default;
    OSGridRef(double x_, double y_) : MetricGrid(x_, y_) {}
    explicit OSGridRef(const Position& p);
    // Two square letters and the metres within the square; throws FormatException.
    OSGridRef(std::string_view letters, double easting, double northing);
    // "SU 123 456" or "SU123456": letters, then digits of easting and northing of equal
    // precision; throws FormatException.
    explicit OSGridRef(std::string_view reference);
    static OSGridRef FromGrid(const Position& p) { return OSGridRef(p.x, p.y); }

    struct Letters {
        std::string letters;
        double easting = 0.0;  // within the 100 km square, whole metres
        double northing = 0.0;
    };
    // Only meaningful when IsValid().
    Letters GetLetters() const;
    // Inside the lettered area: 0 <= x < 1000000, 0 <= y < 1500000, not both beyond 500000.
    bool IsValid() const;

    // "SU 12345 67890"; empty outside the lettered area.
    std::string Format() const override;
    Projection GetProjection() const override;

    static char LetterFor(int column, int row);
    struct Cell {
        int column = 0;
        int row = 0;
    };
    // Throws FormatException for a letter outside A to Z and for I.
    static Cell LetterIndex(char letter);
    void SetFromLetters(std::string_view letters, double easting, double northing);
    // Digit i (from 0) counts 10000 / 10^i metres: "123" is 12300 m. Throws FormatException
    // for a non-digit.
    static double DigitsToMetres(std::string_view digits);

    static const Projection& NationalGrid();
};
