// Garmin units on a serial line: the framed packets of the product and protocol answers, the
// track and waypoint records.
#include "InstrumentSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr InstrumentType kTypes[] = {InstrumentType::Garmin};
    fuzz::RunInstrumentSession(kTypes, data, size);
    return 0;
}
