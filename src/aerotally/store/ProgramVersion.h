#pragma once
// The program's version, shown in its about box and written into the track files it makes.
#include <string>

inline constexpr int kProgramMajorVersion = 4;
inline constexpr int kProgramMinorVersion = 3;

// "4.3"
std::string ProgramVersion();
