/*
 * Turns hue, saturation and value into a packed colour by cutting the hue circle into six sectors
 * of 60 degrees and mixing the channels by the position inside the sector. Palette colours are
 * hues at full saturation and value.
 */
#include "file/Colour.h"

namespace {

std::uint32_t Channel(double v)
{
    return static_cast<std::uint32_t>(static_cast<long long>(v * 255 + 0.5) & 0xFF);
}

std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

}  // namespace

std::uint32_t HsvToRgb(double h, double s, double v)
{
    const std::uint32_t V = Channel(v);
    if (h < 0)
        return 0;
    if (s == 0)
        return Rgb(V, V, V);
    // A hue of 90 gives i = 1 and f = 0.5; with s and v at 1 that is Q = 128 and P = 0, so
    // Rgb(128, 255, 0).
    const long long i = static_cast<long long>(h / 60);
    const double f = h / 60 - static_cast<double>(i);
    const std::uint32_t P = Channel(v * (1 - s));
    const std::uint32_t Q = Channel(v * (1 - s * f));
    const std::uint32_t T = Channel(v * (1 - s * (1 - f)));
    switch (i % 6) {
    case 0: return Rgb(V, T, P);
    case 1: return Rgb(Q, V, P);
    case 2: return Rgb(P, V, T);
    case 3: return Rgb(P, Q, V);
    case 4: return Rgb(T, P, V);
    case 5: return Rgb(V, P, Q);
    default: return 0;
    }
}

std::uint32_t RainbowColour(int i, int n)
{
    return HsvToRgb(static_cast<double>(i) * 360 / static_cast<double>(n), 1, 1);
}
