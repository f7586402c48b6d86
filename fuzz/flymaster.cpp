// Flymaster variometers over their serial and USB links: the identity sentence, the track
// list and the fix and delta packets of a download.
#include "InstrumentSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr InstrumentType kTypes[] = {InstrumentType::Flymaster, InstrumentType::FlymasterSD};
    fuzz::RunInstrumentSession(kTypes, data, size);
    return 0;
}
