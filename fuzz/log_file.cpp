// Text logs of the competition folder: any file reads to rows, and each row's columns joined
// and split again are the same columns, less the control characters the writer drops.
#include "FuzzSupport.h"
#include "aerotally/doc/LogFile.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const std::string path = fuzz::WriteScratch("log.txt", fuzz::Bytes(data, size));
    const LogFile::Rows rows = LogFile::Read(path, static_cast<int>(size % 3));
    for (const std::vector<std::string>& columns : rows.rows) {
        std::vector<std::string> written;
        for (const std::string& column : columns)
            written.push_back(text::StripControl(column));
        FUZZ_CHECK(LogFile::SplitColumns(LogFile::JoinColumns(columns)) == written);
    }
    return 0;
}
