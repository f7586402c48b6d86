#pragma once
// One definition for every file that converts between radians and degrees.
#include <numbers>

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kSemicirclesPerDegree = 11930464.711111112;  // 2^31 / 180
