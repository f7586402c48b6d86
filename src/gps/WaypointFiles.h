#pragma once
// A driver's waypoint list written as a file: SeeYou CUP, GPX 1.1, CompeGPS, KML placemarks,
// and an HTML table of the distances between all waypoints. USB-disk instruments take the
// first three; the waypoint export writes any of them. Every writer throws FileException when
// the file cannot be written; a CUP or CompeGPS file keeps the lines written before a failure.
#include <string>
#include <string_view>

#include "gps/GPS.h"

class WaypointFiles {
public:
    explicit WaypointFiles(GPS& driver) : m_driver(driver) {}

    // Names longer than 3 characters stop the CUP and CompeGPS writers ("Waypoint ID greater
    // than 3 chars"). The creator text goes into the GPX file only.
    void WriteCup(ProgressBar* progress, const std::string& path, const std::string& creator);
    void WriteGpx(ProgressBar* progress, const std::string& path, const std::string& creator);
    void WriteCompeGpsWpt(ProgressBar* progress, const std::string& path, const std::string& creator);
    void WriteKml(ProgressBar* progress, const std::string& path, const std::string& creator);
    // Distances in kilometres on the calling thread's grid (GridScope), as tasks measure them.
    void WriteHtmlDistances(ProgressBar* progress, const std::string& path, const std::string& creator);

private:
    // A line file: the head, then a line per waypoint; throws when it cannot be created.
    template <typename LineOf>
    void WriteLines(ProgressBar* progress, const std::string& path, std::string_view head, LineOf lineOf);

    GPS& m_driver;
};
