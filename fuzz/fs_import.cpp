// FS competition files (.fsdb) imported into a new competition as File > Import does it: any
// bytes are refused with the problems found, or fill the competition in one transaction.
#include "CompetitionTarget.h"
#include "aerotally/publish/FsExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::OpenCompetition competition;
    const std::string path = fuzz::WriteScratch("event.fsdb", fuzz::Bytes(data, size));
    FsExchange(competition.Doc()).ImportFile(path);
    return 0;
}
