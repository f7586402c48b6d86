// Point files: any text reads to points or a described error, and what is read writes as a
// text that reads back to the same text.
#include "FuzzSupport.h"
#include "verify/PointList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    PointList list;
    std::string error;
    const bool read = list.FromText(fuzz::Bytes(data, size), &error);
    FUZZ_CHECK(read || !error.empty());
    const std::string text = list.ToText();
    PointList again;
    FUZZ_CHECK(again.FromText(text, &error));
    FUZZ_CHECK(again.ToText() == text);
    return 0;
}
