#pragma once
// Reads the OpenAir airspace dialect: text in, airspaces with their boundary segments and the
// problems found out. It touches no database, so that any bytes can be fed to it.
//
// Every line is matched, as a whole and regardless of case, against the record patterns in a
// fixed order; the first that matches decides. Heights are metres above sea level (a bare
// number is feet), positions and bearings semicircles, radii metres.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/regex.hpp>

#include "aerotally/records/exchange/ImportReport.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "geodesy/LatLong.h"

struct OpenAirSegment {
    CDBAirspSeg::SegmentType type = CDBAirspSeg::kVertex;
    int radius = 0;
    Semicircles main;   // the vertex, or the centre of a circle or arc
    Semicircles start;  // arc between two points
    Semicircles end;
    int angle1 = 0;  // arc by bearings, semicircles
    int angle2 = 0;
    bool clockwise = true;
};

struct OpenAirArea {
    int line = 0;  // of its AC record
    std::string name;
    int type = CDBAirspace::kNoClass;
    int lower = 0;
    int upper = CDBAirspace::kUnlimited;
    std::vector<OpenAirSegment> segments;
};

struct OpenAirFile {
    std::vector<OpenAirArea> areas;  // those to store: each has a boundary
    int airspaceRecords = 0;         // AC lines, stored or not
    ImportReport report;
};

class OpenAirReader {
public:
    static constexpr double kMetresPerNauticalMile = 1852.0;
    static constexpr double kFeetPerMetre = 3.2808399;
    // Longer lines are refused rather than matched.
    static constexpr std::size_t kMaxLine = 2000;

    // text is UTF-8 (text::DecodeText of the file's bytes).
    static OpenAirFile Parse(std::string_view text);

    // The position of the groups first to first + 7 (degrees, minutes, seconds, hemisphere of
    // the latitude, then of the longitude); nothing, with the reason, when a part is out of
    // range (latitude above 90, longitude above 180 degrees, minutes or seconds of 60 or more,
    // a number too long to read).
    static std::optional<LatLong> ParseLatLong(const boost::smatch& match, int first, std::string& error);
};
