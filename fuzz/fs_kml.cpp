// The KML tracks of the FS scoring program.
#include "TrackFileTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ReadTrackFile("track.kml", fuzz::Bytes(data, size));
    return 0;
}
