/*
 * Builds, reads and saves XML through light node handles over a tinyxml2 document, with helpers
 * for spreadsheet cells and styles and for KML styles. The document owns the elements; a handle
 * only points at one, so it is good only until its document is cleared, parsed again or destroyed.
 * Reading through an empty handle gives empty results, which lets lookups be chained, whereas
 * adding children or attributes needs a real element. Texts and attribute strings are cleaned to
 * valid XML characters on the way in.
 */
#include "file/XmlDoc.h"

#include "file/SafeFile.h"
#include "platform/Text.h"

namespace {

// Indexed by a two-bit field of the style flags; 0 means not set, and its null makes the attribute
// be left out.
const char* const kHorizontalNames[] = {nullptr, "Left", "Center", "Right"};
const char* const kVerticalNames[] = {nullptr, "Top", "Center", "Bottom"};

// tinyxml2 takes a null name as "any element", while an empty string would match none. The pointer
// belongs to the argument, so callers keep that string in a local until the lookup is done.
const char* NameOrNull(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

// The characters XML 1.0 allows.
bool IsXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
}

// A text as a document may hold it: valid UTF-8 of XML characters only, whatever came in (a
// name typed with control characters, Windows-1252 bytes of an instrument).
std::string XmlText(std::string_view text)
{
    return text::ValidUtf8(text, IsXmlCharacter);
}

}  // namespace

// ---- XmlNode

std::string XmlNode::Name() const
{
    return m_element != nullptr ? m_element->Name() : "";
}

std::string XmlNode::Text() const
{
    // GetText gives null for an element without leading text, such as one that is empty or starts
    // with a child element; a std::string must not be built from null.
    const char* text = m_element != nullptr ? m_element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// All four public adders end here; a null text means no text node at all. The element is made by
// the document that owns the parent, since tinyxml2 refuses to insert a node of another document.
XmlNode XmlNode::Add(std::string_view name, const std::string_view* text, bool first) const
{
    tinyxml2::XMLElement* child = m_element->GetDocument()->NewElement(std::string(name).c_str());
    if (text != nullptr)
        child->SetText(XmlText(*text).c_str());
    // Each first child goes before those already there, so adding A and then B this way leaves B,
    // A.
    if (first)
        m_element->InsertFirstChild(child);
    else
        m_element->InsertEndChild(child);
    return XmlNode(child);
}

XmlNode XmlNode::AddChild(std::string_view name) const
{
    return Add(name, nullptr, false);
}

XmlNode XmlNode::AddChild(std::string_view name, std::string_view text) const
{
    return Add(name, &text, false);
}

XmlNode XmlNode::AddFirstChild(std::string_view name) const
{
    return Add(name, nullptr, true);
}

XmlNode XmlNode::AddFirstChild(std::string_view name, std::string_view text) const
{
    return Add(name, &text, true);
}

const XmlNode& XmlNode::SetAttribute(std::string_view name, std::string_view value) const
{
    m_element->SetAttribute(std::string(name).c_str(), XmlText(value).c_str());
    return *this;
}

const XmlNode& XmlNode::SetAttribute(std::string_view name, long value) const
{
    // The cast names one tinyxml2 overload; where long is not the type behind int64_t, the call
    // would be ambiguous.
    m_element->SetAttribute(std::string(name).c_str(), static_cast<int64_t>(value));
    return *this;
}

const XmlNode& XmlNode::SetDouble(std::string_view name, double value) const
{
    return SetAttribute(name, text::FormatDouble(value));
}

const XmlNode& XmlNode::SetDecimal(std::string_view name, double value) const
{
    // %g keeps six significant digits, so 51.1234567 is written as 51.1235; use SetDouble where
    // that loses too much.
    return SetAttribute(name, text::Format("%g", value));
}

XmlNode XmlNode::FirstChild(std::string_view name) const
{
    const std::string wanted(name);
    return XmlNode(m_element != nullptr ? m_element->FirstChildElement(NameOrNull(wanted)) : nullptr);
}

XmlNode XmlNode::NextSibling(std::string_view name) const
{
    const std::string wanted(name);
    return XmlNode(m_element != nullptr ? m_element->NextSiblingElement(NameOrNull(wanted)) : nullptr);
}

// The text goes in as given and only the type tells the spreadsheet how to read it, so a "Number"
// cell needs text that is a number.
XmlNode XmlNode::AddCell(int index, std::string_view text, std::string_view style, std::string_view type) const
{
    XmlNode cell = AddChild("Cell");
    cell.SetAttribute("ss:Index", index);
    if (!style.empty())
        cell.SetAttribute("ss:StyleID", style);
    cell.AddChild("Data", text).SetAttribute("ss:Type", type);
    return cell;
}

XmlNode XmlNode::AddNumberCell(int index, long value, std::string_view style) const
{
    return AddCell(index, text::Format("%d", value), style, "Number");
}

XmlNode XmlNode::AddStringCell(int index, std::string_view text, std::string_view style) const
{
    return AddCell(index, text, style, "String");
}

// The low byte of flags is the font size, the three bits above it complete the font mask 0x7FF,
// bits 11-12 select the horizontal and bits 13-14 the vertical alignment. For example 0x300A gives
// size 10, "Center" (12298 >> 11 is 6, & 3 is 2) and "Top" (>> 13 is 1).
XmlNode XmlNode::AddCellStyle(std::string_view id, unsigned flags, std::string_view colour, CellBorders borders,
                              std::string_view fontName) const
{
    XmlNode style = AddChild("Style");
    style.SetAttribute("ss:ID", id);
    if (!fontName.empty() || (flags & 0x7FF) != 0 || !colour.empty()) {
        XmlNode font = style.AddChild("Font");
        if (!fontName.empty())
            font.SetAttribute("ss:FontName", fontName);
        if ((flags & 0xFF) != 0)
            font.SetAttribute("ss:Size", static_cast<long>(flags & 0xFF));
        if ((flags & kBold) != 0)
            font.SetAttribute("ss:Bold", 1L);
        if ((flags & kItalic) != 0)
            font.SetAttribute("ss:Italic", 1L);
        if ((flags & kUnderline) != 0)
            font.SetAttribute("ss:Underline", "Single");
        if (!colour.empty())
            font.SetAttribute("ss:Color", colour);
    }
    if ((flags & 0x7800) != 0) {
        XmlNode alignment = style.AddChild("Alignment");
        if (const char* horizontal = kHorizontalNames[(flags >> 11) & 3])
            alignment.SetAttribute("ss:Horizontal", horizontal);
        if (const char* vertical = kVerticalNames[(flags >> 13) & 3])
            alignment.SetAttribute("ss:Vertical", vertical);
    }
    const std::pair<const char*, int> sides[] = {
        {"Top", borders.top}, {"Bottom", borders.bottom}, {"Left", borders.left}, {"Right", borders.right}};
    // Created at the first side with a weight, so a style without borders gets no empty Borders
    // element.
    XmlNode frame;
    for (const auto& [position, weight] : sides) {
        if (weight == 0)
            continue;
        if (!frame)
            frame = style.AddChild("Borders");
        frame.AddChild("Border")
            .SetAttribute("ss:Position", position)
            .SetAttribute("ss:LineStyle", "Continuous")
            .SetAttribute("ss:Weight", static_cast<long>(weight));
    }
    return style;
}

XmlNode XmlNode::AddIconStyle(std::string_view id, std::string_view iconUrl, std::string_view scale) const
{
    XmlNode style = AddChild("Style");
    style.SetAttribute("id", id);
    style.AddChild("LabelStyle").AddChild("scale", "0.7");
    XmlNode icon = style.AddChild("IconStyle");
    icon.AddChild("scale", scale);
    icon.AddChild("Icon").AddChild("href", iconUrl);
    return style;
}

// KML writes colours as alpha, blue, green, red, so colour holds red in its lowest byte and blue
// in bits 16-23. Alpha 128 with colour 0x0000FF gives "800000ff", a half-transparent red. Icon,
// polygon and line share this one value.
XmlNode XmlNode::AddTrackStyle(std::uint32_t colour, int alpha, TrackStyleParts parts) const
{
    const std::string kmlColour =
        text::Format("%02x%02x%02x%02x", alpha & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    XmlNode style = AddChild("Style");
    if (parts.withIcon) {
        XmlNode icon = style.AddChild("IconStyle");
        icon.AddChild("color", kmlColour);
        icon.AddChild("Icon").AddChild("href", std::string(XmlDoc::kShapeIconHost) + "/mapfiles/kml/shapes/track.png");
        // Fractions of 0.5 put the middle of the icon, not a corner, on the position.
        icon.AddChild("hotSpot")
            .SetAttribute("xunits", "fraction")
            .SetAttribute("yunits", "fraction")
            .SetAttribute("x", "0.5")
            .SetAttribute("y", "0.5");
        style.AddChild("LabelStyle").AddChild("scale", "0.7");
    }
    style.AddChild("PolyStyle").AddChild("color", kmlColour);
    XmlNode line = style.AddChild("LineStyle");
    line.AddChild("color", kmlColour);
    if (parts.wide)
        line.AddChild("width", "2");
    return style;
}

// ---- XmlDoc

XmlDoc::XmlDoc() = default;
XmlDoc::~XmlDoc() = default;

// The nodes are cloned, so handles taken from the other document keep pointing there and changes
// to one do not reach the other.
XmlDoc::XmlDoc(const XmlDoc& other)
{
    other.m_doc.DeepCopy(&m_doc);
}

XmlNode XmlDoc::Root() const
{
    // A const document still hands out a handle that can edit; without a root element the handle
    // is empty.
    return XmlNode(const_cast<tinyxml2::XMLElement*>(m_doc.RootElement()));
}

// Clearing destroys the old nodes, so handles taken earlier must not be used after this call.
XmlNode XmlDoc::NewRoot(std::string_view name)
{
    m_doc.Clear();
    m_doc.InsertEndChild(m_doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    tinyxml2::XMLElement* root = m_doc.NewElement(std::string(name).c_str());
    m_doc.InsertEndChild(root);
    return XmlNode(root);
}

XmlNode XmlDoc::NewKmlRoot()
{
    XmlNode kml = NewRoot("kml");
    kml.SetAttribute("xmlns", kKmlNamespace).SetAttribute("xmlns:gx", kKmlExtensionNamespace);
    return kml;
}

// Returns the Document element, where styles and placemarks belong; the kml element around it is
// still reached through Root.
XmlNode XmlDoc::InitKml()
{
    return NewKmlRoot().AddChild("Document");
}

// The cell and style helpers write attributes with the ss prefix, which is valid only because it
// is declared here on the root.
XmlNode XmlDoc::InitWorkbook()
{
    XmlNode workbook = NewRoot("Workbook");
    workbook.SetAttribute("xmlns", "urn:schemas-microsoft-com:office:spreadsheet")
        .SetAttribute("xmlns:o", "urn:schemas-microsoft-com:office:office")
        .SetAttribute("xmlns:x", "urn:schemas-microsoft-com:office:excel")
        .SetAttribute("xmlns:ss", "urn:schemas-microsoft-com:office:spreadsheet")
        .SetAttribute("xmlns:html", "http://www.w3.org/TR/REC-html40");
    return workbook;
}

bool XmlDoc::Parse(std::string_view text)
{
    // tinyxml2 stops without an error at an end tag outside every element and at a NUL, and
    // takes any number of root elements. A comment put after the text must come out as the
    // last node, or the parse stopped early; one element must stand at the top.
    m_notWellFormed = false;
    constexpr std::string_view kEndMark = "aerotally-end";
    const std::string marked = std::string(text) + "<!--" + std::string(kEndMark) + "-->";
    // The flag stays false on this path, so ErrorText reports tinyxml2's own message.
    if (m_doc.Parse(marked.data(), marked.size()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLNode* last = m_doc.LastChild();
    const tinyxml2::XMLComment* mark = last != nullptr ? last->ToComment() : nullptr;
    // The value is compared as well, because an unclosed comment in the input swallows the mark:
    // "<a/><!-- x" ends in a comment that reads " x<!--aerotally-end".
    bool wellFormed = mark != nullptr && std::string_view(mark->Value()) == kEndMark;
    int elements = 0;
    for (const tinyxml2::XMLNode* node = m_doc.FirstChild(); node != nullptr; node = node->NextSibling()) {
        elements += node->ToElement() != nullptr ? 1 : 0;
        // Text beside the root, as in "x<a/>", shows up as a top-level text node and is rejected;
        // "<a/><b/>" fails on the element count of 2 instead.
        wellFormed = wellFormed && node->ToText() == nullptr;
    }
    // Taken out so that the mark is never seen by readers or saved. If the last comment was not
    // the mark, the whole document is cleared below anyway.
    if (mark != nullptr)
        m_doc.DeleteNode(const_cast<tinyxml2::XMLNode*>(last));
    if (wellFormed && elements == 1)
        return true;
    // Clear leaves no half-read tree behind but also resets tinyxml2's error, so the flag has to
    // carry the reason to ErrorText.
    m_doc.Clear();
    m_notWellFormed = true;
    return false;
}

std::string XmlDoc::ErrorText() const
{
    if (m_notWellFormed)
        return "The text is not one well-formed XML element";
    return m_doc.Error() ? m_doc.ErrorStr() : "";
}

std::string XmlDoc::ToText() const
{
    tinyxml2::XMLPrinter printer;
    m_doc.Print(&printer);
    // CStrSize counts the terminating NUL, which must not become part of the text.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

void XmlDoc::Save(const std::string& path) const
{
    // The whole text is made before the file is touched, so a failure while printing leaves the
    // old file as it was.
    ReplaceFileContents(path, ToText());
}
