#pragma once
// The largest file of each outside format the program reads. Each lies far above what real
// files hold, so that only a file that is not what its name says (a disk image, a copy of
// /dev/zero, a runaway log) is refused, before reading it takes all memory or time.
#include <cstdint>

namespace file_limits {

inline constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;

// Tracks (IGC, GPX, KML): a 15-hour flight logged five times a second with extensions is under
// 30 MB; most are below 2 MB.
inline constexpr std::int64_t kTrack = 64 * kMegabyte;
// Manual-flight files: a landing place or two times on one line.
inline constexpr std::int64_t kManualFlight = 64 * 1024;
// Waypoint files: a world-wide turnpoint collection of 100,000 points is about 10 MB.
inline constexpr std::int64_t kWaypoints = 16 * kMegabyte;
// OpenAir airspace: a country's is 1 to 5 MB, a continent's about 20 MB.
inline constexpr std::int64_t kAirspace = 32 * kMegabyte;
// FS files: 33 kB for two tasks of 100 pilots; a long series with every result a few MB.
inline constexpr std::int64_t kFsFile = 64 * kMegabyte;
// Delimited text imports: a federation's list of 50,000 pilots is about 5 MB.
inline constexpr std::int64_t kDelimitedText = 16 * kMegabyte;
// Access databases: the Jet format cannot address more than 2 GB.
inline constexpr std::int64_t kAccessDatabase = 2048 * kMegabyte;
// SMS request files: a few messages of 160 characters.
inline constexpr std::int64_t kSmsRequest = 64 * 1024;

}  // namespace file_limits
