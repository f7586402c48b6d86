// GPX tracks.
#include "TrackFileTarget.h"

// Runs each input through ReadTrackFile under the name track.gpx.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ReadTrackFile("track.gpx", fuzz::Bytes(data, size));
    return 0;
}
