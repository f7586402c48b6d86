// XML: any text parses or is refused; a parsed document prints as text that parses to the
// same print; any text put into a document prints as well-formed XML of valid UTF-8.
#include "FuzzSupport.h"
#include "file/XmlDoc.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    const std::string_view bytes = fuzz::Bytes(data, size);
    XmlDoc doc;
    if (doc.Parse(bytes)) {
        XmlDoc again;
        FUZZ_CHECK(again.Parse(doc.ToText()));
        XmlDoc third;
        FUZZ_CHECK(third.Parse(again.ToText()));
        FUZZ_CHECK(third.ToText() == again.ToText());
    }
    XmlDoc written;
    written.InitKml().AddChild("name", bytes).SetAttribute("id", bytes);
    const std::string text = written.ToText();
    FUZZ_CHECK(text::ValidUtf8(text) == text);
    XmlDoc read;
    FUZZ_CHECK(read.Parse(text));
    return 0;
}
