#pragma once
// Reads the waypoint files an event's waypoints come from: CompeGPS (.wpt), GPX and
// ">"-separated text. Text in, waypoints as the file gives them and the problems found out;
// no database, so that any bytes can be fed to it. The names of CompeGPS and GPX files pass
// the three-character rule when they are stored (it depends on how many were stored).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/exchange/ImportReport.h"
#include "geodesy/LatLong.h"

enum class WaypointFormat { CompeGps, Gpx, Text };

struct WaypointEntry {
    int line = 0;
    std::string name;
    std::string description;
    LatLong position;
    std::optional<int> altitude;  // metres; none where the file gives none (GPX without "ele")
};

struct WaypointFile {
    std::vector<WaypointEntry> entries;
    ImportReport report;
};

class WaypointFileReader {
public:
    // Text descriptions are cut to this many characters.
    static constexpr std::size_t kTextDescription = 40;

    // All take UTF-8 text (text::DecodeText of the file's bytes).
    static WaypointFile ParseCompeGps(std::string_view text);
    // A text that is not XML, or whose root is not "gpx", gives nothing.
    static WaypointFile ParseGpx(std::string_view text);
    // UTM positions are converted in the record's zone; the calling thread's grid is left as it was.
    static WaypointFile ParseText(std::string_view text);

    // The three-character rule of CompeGPS and GPX names, with the number of waypoints this
    // import has stored so far: "ABC123" is ABC at 1230 m (a GPX "ele" wins), a longer name
    // becomes "B00".."B99", then "C00".. and moves into the description, a shorter one is
    // padded with "00"; an empty description becomes "Desc n". Text names stay as they are.
    static void ApplyNameRule(WaypointFormat format, WaypointEntry& entry, int stored);
};
