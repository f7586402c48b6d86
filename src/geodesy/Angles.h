#pragma once
// One definition for every file that converts between radians and degrees.

inline constexpr double kDegreesPerRadian = 57.29577951308232;
