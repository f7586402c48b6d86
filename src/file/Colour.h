#pragma once
// Colours as 32-bit values: red in the lowest byte, then green, then blue.
#include <cstdint>

// From hue (degrees; 360 and more wrap, below 0 gives black), saturation and value (0 to 1).
std::uint32_t HsvToRgb(double hue, double saturation, double value);
// The i-th of n evenly spaced, fully saturated colours, starting at red.
std::uint32_t RainbowColour(int i, int n);
