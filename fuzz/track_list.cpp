// The track list an instrument announces: any bytes on the port fill the list or fail with a
// clear error.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/FlyGali.h"

namespace {

class Unit : public FlyGali {
public:
    Unit() : FlyGali(false) {}
    std::string GetTypeName() const override { return "Fuzz Unit"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    auto device = std::make_shared<MemoryDevice>();
    fuzz::Feed(*device, fuzz::Bytes(data, size), size % 16);
    Unit unit;
    unit.GetStream().Attach(std::make_unique<MemoryChannel>(device), "/dev/fuzz");
    try {
        unit.ReadTrackList();
    } catch (const FileException&) {
    }
    return 0;
}
