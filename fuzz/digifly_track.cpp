// A DigiFly variometer's last flight: any bytes on the port give fixes or fail with a clear
// error.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/DigiFly.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    auto device = std::make_shared<MemoryDevice>();
    fuzz::Feed(*device, fuzz::Bytes(data, size), size % 16);
    DigiFly unit(false);
    unit.GetStream().Attach(std::make_unique<MemoryChannel>(device), "/dev/fuzz");
    try {
        unit.DownloadTrack(38400, nullptr);
    } catch (const FileException&) {
    }
    return 0;
}
