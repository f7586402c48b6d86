#pragma once
// Rounding half away from zero: of points, shared by every formula and every shown value, and of
// every measured double a record stores as a whole number.
// Points are signed 32-bit thousandths: a part is kept to a tenth of a point (a multiple of 100),
// a score to a whole point (a multiple of 1000).
#include <cmath>
#include <cstdint>
#include <limits>

namespace points {

// v rounded half away from zero, still a double.
inline double HalfAway(double v)
{
    return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
}

// A whole double as a 32-bit integer. A value that is not finite counts as 0 and one beyond the
// range is held at its end, so no undefined conversion can reach a stored column.
inline std::int32_t ToInt32(double whole)
{
    if (!std::isfinite(whole))
        return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (whole <= low)
        return std::numeric_limits<std::int32_t>::min();
    if (whole >= high)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(whole);
}

inline std::int32_t RoundHalfAway(double value)
{
    return ToInt32(HalfAway(value));
}

// Thousandths rounded to a multiple of unit (100: a tenth of a point, 1000: a whole point).
inline std::int32_t RoundTo(double thousandths, int unit)
{
    return ToInt32(HalfAway(thousandths / unit) * unit);
}
inline std::int32_t RoundTenth(double thousandths)
{
    return RoundTo(thousandths, 100);
}
inline std::int32_t RoundWhole(double thousandths)
{
    return RoundTo(thousandths, 1000);
}

// Whole points as shown: thousandths / 1000, half away from zero.
inline std::int32_t ShownWhole(std::int32_t thousandths)
{
    return RoundHalfAway(thousandths / 1000.0);
}

}  // namespace points
