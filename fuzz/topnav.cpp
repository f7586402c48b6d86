// Top Navigator and XC Trainer units: the TNCOMM records and the VYD sample protocols of a
// flight download, and the waypoint records.
#include "InstrumentSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr InstrumentType kTypes[] = {InstrumentType::TopNavTncomm, InstrumentType::XCTrainerTNC,
                                                InstrumentType::TopNavVYD00,  InstrumentType::XCTrainerVYD,
                                                InstrumentType::TopNavVYD02,  InstrumentType::XCTrainerMXP};
    fuzz::RunInstrumentSession(kTypes, data, size);
    return 0;
}
