// The packets of an MLR logger's track download: any bytes on the port give fixes or fail with
// a clear error.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/MLRLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    auto device = std::make_shared<MemoryDevice>();
    fuzz::Feed(*device, fuzz::Bytes(data, size), size % 16);
    MLRGps logger(false);
    logger.GetStream().Attach(std::make_unique<MemoryChannel>(device), "/dev/fuzz");
    try {
        logger.ReceiveBlocks(nullptr, logger.TrackDownload());
    } catch (const FileException&) {
    }
    return 0;
}
