// The IQ Basic's register answers, track list and IGC download.
#include "InstrumentSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr InstrumentType kTypes[] = {InstrumentType::IQBasic};
    fuzz::RunInstrumentSession(kTypes, data, size);
    return 0;
}
