// A damaged competition file opened as the program opens it: the input is a list of patches
// (offset, length, bytes) laid over a new file made from the template. The document opens
// it or refuses it with a message; nothing crashes, hangs or leaks.
#include "CompetitionTarget.h"

namespace {

std::string Damaged(const std::uint8_t* data, std::size_t size)
{
    std::string file = fuzz::TemplateBytes();
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::size_t offset =
            (std::size_t{data[at]} << 16 | std::size_t{data[at + 1]} << 8 | data[at + 2]) % file.size();
        const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
        file.replace(offset, std::min(length, file.size() - offset), reinterpret_cast<const char*>(data + at + 4),
                     std::min(length, file.size() - offset));
        at += 4 + length;
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const std::string path = fuzz::WriteCompetitionFile(Damaged(data, size));
    QueueLink link;
    ServiceScope<MainWindowLink> linkScope{link};
    CAerotallyApp app;
    CAerotallyDoc doc{app};
    const bool opened = doc.OnOpenDocument(path);
    FUZZ_CHECK(opened || size >= 4);  // an undamaged file opens
    return 0;
}
