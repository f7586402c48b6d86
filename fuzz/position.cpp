// Position texts: degrees, minutes and seconds as typed in forms and commands, and national
// grid references. Anything is accepted or refused, and an accepted position is on the globe.
#include <cmath>

#include "FuzzSupport.h"
#include "geodesy/FormatException.h"
#include "geodesy/LatLong.h"
#include "geodesy/OSGridRef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const std::string_view text = fuzz::Bytes(data, size);
    LatLong position = LatLong::FromDegrees(6.0, 45.0);
    if (position.ParseDms(text).empty()) {
        FUZZ_CHECK(std::abs(position.Lat()) <= M_PI / 2 + 1e-9);
        FUZZ_CHECK(std::abs(position.Lon()) <= M_PI + 1e-9);
        position.FormatWith("dmmss.ss");
    }
    try {
        const OSGridRef reference(text);
        (void)reference;
    } catch (const FormatException&) {
    }
    return 0;
}
