/*
 * Writes complete HTML pages to a stream: a shared head in one of two forms, the caller's own
 * body, and a footer on closing. One style table feeds both forms, each rule being flagged for the
 * heads it belongs to. A page must be opened before its body is written, and it is finished by the
 * closing call that writes the footer.
 */
#include "file/HtmlStream.h"

#include <exception>

#include "platform/Trace.h"

namespace {

enum class Head { Page, Table };

// One rule of the shared style sheet. A rule may carry both flags, and the order in the table is
// the order in the page, which matters where CSS rules of equal weight compete.
struct StyleRule {
    const char* text;
    bool page;   // in the head of result pages
    bool table;  // in the head of HTMLStream pages
};

const StyleRule kStyleSheet[] = {
    {"BODY {\r\nfont-size: 8pt;\r\nfont-family: Arial;\r\nline-height: 1.2em;\r\ntext-align: left;\r\n}\r\n", true,
     true},
    {"H1 {\r\nfont-size: 18pt;\r\nfont-weight: bold;\r\n}\r\n", true, true},
    {"H2 {\r\nfont-size: 14pt;\r\nfont-weight: bold;\r\n}\r\n", true, true},
    {"H3 {\r\nfont-size: 12pt;\r\nfont-weight: bold;\r\n}\r\n", true, true},
    {"H4 {\r\nfont-size: 10pt;\r\nfont-weight: bold;\r\n}\r\n", true, true},
    {"TD {\r\nfont-size: 8pt;\r\nfont-family: Arial;\r\nline-height: 1.2em;\r\ntext-align: left;\r\n}\r\n", true, true},
    {"TH {\r\nfont-size: 8pt;\r\nfont-family: Arial;\r\nline-height: 1.2em;\r\ntext-align: left;\r\n}\r\n", true, true},
    {".l {\r\ntext-align: left;\r\n}\r\n", true, true},
    {".c {\r\ntext-align: center;\r\n}\r\n", true, true},
    {".r {\r\ntext-align: right;\r\n}\r\n", true, true},
    {".h1 {\r\npadding-top: 10px;\r\nfont-size: 14pt;\r\nfont-weight: bold;\r\n}\r\n", true, false},
    {".h2 {\r\npadding-left: 30px;\r\npadding-top: 5px;\r\nfont-size: 11pt;\r\nfont-weight: bold;\r\n}\r\n", true,
     false},
    {".h3 {\r\npadding-left: 30px;\r\nfont-size: 10pt;\r\n}\r\n", true, false},
    {".hdr {\r\nmargin-top: 0.3em;\r\nmargin-bottom: 0.1em;\r\n}\r\n", false, true},
    {"DIV.np {\r\npage-break-before: always;\r\n}\r\n", true, true},
};

void WriteHead(Stream& stream, const HtmlHead& head, Head form, std::string_view extraStyle)
{
    const char* const titleLine = form == Head::Page ? "<meta charset=\"UTF-8\"><title>%s</title>\r\n"
                                                     : "<meta charset=\"UTF-8\">\r\n<title>%s</title>\r\n";
    // The table form ends the picture and heading lines without a line end.
    const char* const lineEnd = form == Head::Page ? "\r\n" : "";
    stream.WriteString("<html>\r\n<head>\r\n", "Ascii Write");
    stream.WriteFormat(titleLine, HtmlEscape(head.title));
    stream.WriteString("<style type=\"text/css\">\r\n", "Ascii Write");
    for (const StyleRule& rule : kStyleSheet)
        if (form == Head::Page ? rule.page : rule.table)
            stream.WriteString(rule.text, "Ascii Write");
    // The caller's rules come last inside the style element, so they win over earlier rules of
    // equal weight. They are written as they are, without escaping.
    stream.WriteString(extraStyle, "Ascii Write");
    stream.WriteString("</style>\r\n", "Ascii Write");
    if (head.refresh != 0)
        stream.WriteFormat("<meta http-equiv=\"refresh\" content=\"%d\">\r\n", head.refresh);
    stream.WriteString("</head>\r\n<body>\r\n<center>", "Ascii Write");
    if (!head.image.empty())
        stream.WriteFormat("&nbsp;<img src=\"%s\">&nbsp;<br><br>%s", HtmlEscape(head.image), lineEnd);
    if (!head.heading.empty())
        stream.WriteFormat("<b><i>%s</i></b><br><br>%s", HtmlEscape(head.heading), lineEnd);
}

}  // namespace

// Works in a single pass, so the ampersands it adds are not escaped again: "R&D <b>" becomes
// "R&amp;D &lt;b&gt;". Escaping a text twice would show the entities to the reader. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged.
std::string HtmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void WriteHtmlHead(Stream& stream, const HtmlHead& head)
{
    WriteHead(stream, head, Head::Page, {});
}

void WriteHtmlFooter(Stream& stream)
{
    stream.WriteString("</body>\r\n</html>\r\n", "Ascii Write");
}

bool Stream::OpenHtmlFile(const std::string& path, const HtmlHead& head, FileCreation creation)
{
    if (!OpenOutputFile(path, creation, false))
        return false;
    WriteHtmlHead(*this, head);
    return true;
}

// The footer has to go out while the stream is still open. A plain Stream::Close writes none, so a
// page begun with OpenHtmlFile needs this call.
void Stream::CloseHtml()
{
    WriteHtmlFooter(*this);
    Close();
}

HTMLStream::~HTMLStream()
{
    // A page left by an error is not completed: the old one stays.
    if (std::uncaught_exceptions() > 0) {
        Discard();
        return;
    }
    try {
        // The call is qualified because virtual dispatch in a destructor would not reach a further
        // derived class anyway. A FileException is caught here since an exception leaving a
        // destructor ends the program.
        HTMLStream::Close();
    } catch (const FileException& e) {
        Trace("HTMLStream close: %s\r\n", e.Message());
    }
}

bool HTMLStream::WriteHeader(const std::string& path, const HtmlHead& head, FileCreation creation,
                             std::string_view extraStyle)
{
    if (!OpenOutputFile(path, creation, false))
        return false;
    WriteHead(*this, head, Head::Table, extraStyle);
    return true;
}

void HTMLStream::Close()
{
    // Makes a second call harmless: after an explicit Close the destructor finds nothing open and
    // adds no second footer.
    if (!IsOpen())
        return;
    WriteHtmlFooter(*this);
    Stream::Close();
}

bool HTMLStream::GetChar(char&, std::string_view what, bool)
{
    Fail(what, " not allowed", 0);
}
