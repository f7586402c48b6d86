// Brauniger and Flytec instruments: the identity and track-list sentences and the IGC text of
// a download, in track-list and IGC mode.
#include "InstrumentSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr InstrumentType kTypes[] = {InstrumentType::Competino, InstrumentType::BrauFlytecEmergency,
                                                InstrumentType::BrauFlytecUSB};
    fuzz::RunInstrumentSession(kTypes, data, size);
    return 0;
}
