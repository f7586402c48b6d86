// Delimited text files of the File menu's data import (manufacturers, gliders, pilots and the
// sections it ignores), read into a new competition: any bytes give rows, counts and the
// problems found, and what was read is summed up.
#include "CompetitionTarget.h"
#include "aerotally/publish/TextImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::OpenCompetition competition;
    const DelimitedImport imported =
        TextImport::ImportDelimited(competition.Db(), fuzz::Bytes(data, size), ImportKinds::DataFile());
    TextImport::Summary(TextImport::kImported, imported.counts, imported.problems);
    return 0;
}
