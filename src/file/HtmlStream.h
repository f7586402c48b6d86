#pragma once
// HTML pages in the house style: a head with title, style sheet and optional refresh, a centred
// body with optional picture and heading, the caller's body, then the footer. Pages are UTF-8;
// every text from outside (titles, names) is escaped.
#include <string>
#include <string_view>

#include "file/Stream.h"

// Text safe inside HTML elements and quoted attributes (&, <, >, " and ').
std::string HtmlEscape(std::string_view text);

// The optional parts of a page head.
struct HtmlHead {
    std::string title;
    std::string image;    // picture source, none when empty
    std::string heading;  // bold italic heading, none when empty
    int refresh = 0;      // seconds between automatic reloads, none when 0
};

// Writes the head of a result page (the style sheet of the result views) to an open stream.
void WriteHtmlHead(Stream& stream, const HtmlHead& head);
// Writes "</body>\r\n</html>\r\n".
void WriteHtmlFooter(Stream& stream);

// A page stream for output only: Close writes the footer, reading is refused.
class HTMLStream : public Stream {
public:
    HTMLStream() = default;
    ~HTMLStream() override;

    // Opens path and writes the head with the table style sheet and the caller's extra rules;
    // false (logged) when the file cannot be opened.
    bool WriteHeader(const std::string& path, const HtmlHead& head, FileCreation creation = FileCreation::CreateAlways,
                     std::string_view extraStyle = {});
    // Writes the footer of an open page, then closes.
    void Close() override;
    // Refused: "<what> not allowed", also with noThrow.
    bool GetChar(char& c, std::string_view what, bool noThrow = false) override;
    using Stream::GetChar;
};
