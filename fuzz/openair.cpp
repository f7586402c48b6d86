// OpenAir airspace files, as the airspace import reads them: any bytes give airspaces, each
// with a boundary, and the problems found, or nothing.
#include "FuzzSupport.h"
#include "aerotally/records/places/OpenAirReader.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const OpenAirFile file = OpenAirReader::Parse(text::DecodeText(fuzz::Bytes(data, size)));
    FUZZ_CHECK(file.areas.size() <= static_cast<std::size_t>(file.airspaceRecords));
    for (const OpenAirArea& area : file.areas)
        FUZZ_CHECK(!area.segments.empty());
    file.report.Text();
    return 0;
}
