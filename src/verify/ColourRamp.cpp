#include "verify/ColourRamp.h"

#include <algorithm>

Colour ColourRamp(long long value, int period)
{
    const long long q = std::max(1, (period + 3) / 4);  // a period below 1 would divide by 0
    long long m = value % (8 * q);                      // |value| mod 8q, without negating the smallest value
    if (m < 0)
        m = -m;
    const long long c = m < 4 * q ? m : 8 * q - m;
    const long long d = 255 * c / q;
    if (c < q)
        return static_cast<Colour>((d % 256) * 256 + 255);
    if (c < 2 * q)
        return static_cast<Colour>(((510 - d) % 256) + 65280);
    if (c < 3 * q)
        return static_cast<Colour>(((d - 510) % 256) * 65536 + 65280);
    return static_cast<Colour>(((1020 - d) % 256) * 256 + 16711680);
}
