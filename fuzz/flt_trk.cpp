// Manual-flight (.flt) and older text-track (.trk) files: any bytes give a result or a clean
// refusal.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "geodesy/FormatException.h"
#include "verify/Flight.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const int zone = 1 + static_cast<int>(size % 60);
    const std::string path = fuzz::WriteScratch("track.txt", fuzz::Bytes(data, size));
    try {
        Flight manual;
        manual.ReadManualFile(path, zone);
        Flight track;
        track.ReadTrackFile(path, COleDateTime(2016, 7, 3, 0, 0, 0), zone);
    } catch (const FileException&) {
    } catch (const FormatException&) {
    }
    return 0;
}
