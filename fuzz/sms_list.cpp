// A GSM modem's answers: any bytes on the port identify the phone and list its messages or end
// the listing, and the listing always ends.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/Phone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    auto device = std::make_shared<MemoryDevice>();
    fuzz::Feed(*device, fuzz::Bytes(data, size), size % 16);
    Phone phone;
    phone.GetStream().Attach(std::make_unique<MemoryPortChannel>(device), "/dev/fuzz");
    try {
        phone.Identify();
        std::string number, body;
        std::size_t listed = 0;
        for (std::optional<int> index = phone.ListSms(number, body); index; index = phone.NextSms(number, body)) {
            FUZZ_CHECK(*index >= 0);
            // Every message takes a header line of the input.
            FUZZ_CHECK(++listed <= size / 8);
        }
    } catch (const FileException&) {
    }
    return 0;
}
