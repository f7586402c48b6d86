// The waypoint files of the event waypoint import (CompeGPS, GPX and ">"-separated text): any
// bytes read by each reader give waypoints and the problems found, and every name passes the
// naming rule of its format.
#include "FuzzSupport.h"
#include "aerotally/records/places/WaypointFileReader.h"
#include "platform/Text.h"

namespace {

void NameAll(WaypointFormat format, WaypointFile file)
{
    int stored = 0;
    for (WaypointEntry& entry : file.entries)
        WaypointFileReader::ApplyNameRule(format, entry, stored++);
    file.report.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const std::string text = text::DecodeText(fuzz::Bytes(data, size));
    NameAll(WaypointFormat::CompeGps, WaypointFileReader::ParseCompeGps(text));
    NameAll(WaypointFormat::Gpx, WaypointFileReader::ParseGpx(text));
    NameAll(WaypointFormat::Text, WaypointFileReader::ParseText(text));
    return 0;
}
