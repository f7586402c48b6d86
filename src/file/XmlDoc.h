#pragma once
// XML documents (KML, spreadsheet-XML workbooks, GPX) over tinyxml2. XmlNode is a light handle
// to an element of a document, with helpers for the recurring KML and workbook pieces.
// Texts are UTF-8; tinyxml2 escapes them when printing.
#include <cstdint>
#include <string>
#include <string_view>

#include <tinyxml2.h>

// Border weights of a spreadsheet cell style (0: no border on that side).
struct CellBorders {
    int top = 0, bottom = 0, left = 0, right = 0;
};

// What a KML track style has beyond its line and area colour.
struct TrackStyleParts {
    bool withIcon = false;  // a track icon with a small label
    bool wide = false;      // a line two pixels wide
};

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(tinyxml2::XMLElement* element) : m_element(element) {}

    explicit operator bool() const { return m_element != nullptr; }
    tinyxml2::XMLElement* Element() const { return m_element; }
    std::string Name() const;
    // The element's text, empty when it has none.
    std::string Text() const;

    // A new child element, last or first, with an optional text.
    XmlNode AddChild(std::string_view name) const;
    XmlNode AddChild(std::string_view name, std::string_view text) const;
    XmlNode AddFirstChild(std::string_view name) const;
    XmlNode AddFirstChild(std::string_view name, std::string_view text) const;
    const XmlNode& SetAttribute(std::string_view name, std::string_view value) const;
    const XmlNode& SetAttribute(std::string_view name, long value) const;
    // A double as the shortest text that reads back the same; as "%g" (six significant digits).
    const XmlNode& SetDouble(std::string_view name, double value) const;
    const XmlNode& SetDecimal(std::string_view name, double value) const;
    // The first child element of that name (any name when empty).
    XmlNode FirstChild(std::string_view name = {}) const;
    XmlNode NextSibling(std::string_view name = {}) const;

    // Spreadsheet cells: a Cell (ss:Index, ss:StyleID when style is not empty) holding a Data
    // element of ss:Type type.
    XmlNode AddCell(int index, std::string_view text, std::string_view style, std::string_view type) const;
    XmlNode AddNumberCell(int index, long value, std::string_view style = {}) const;
    XmlNode AddStringCell(int index, std::string_view text, std::string_view style = {}) const;

    // Cell style flags: font size in the low byte, then bold, italic, underline, horizontal and
    // vertical alignment (1 left/top, 2 centre, 3 right/bottom).
    static constexpr unsigned kBold = 0x100;
    static constexpr unsigned kItalic = 0x200;
    static constexpr unsigned kUnderline = 0x400;
    static constexpr unsigned kHorizontal = 0x800;  // times 1 to 3
    static constexpr unsigned kVertical = 0x2000;   // times 1 to 3
    XmlNode AddCellStyle(std::string_view id, unsigned flags, std::string_view colour = {}, CellBorders borders = {},
                         std::string_view fontName = {}) const;

    // KML styles. colour has red in the lowest byte.
    XmlNode AddIconStyle(std::string_view id, std::string_view iconUrl, std::string_view scale) const;
    XmlNode AddTrackStyle(std::uint32_t colour, int alpha, TrackStyleParts parts = {}) const;

private:
    // A new child element, with a text when text is not null, linked first or last.
    XmlNode Add(std::string_view name, const std::string_view* text, bool first) const;

    tinyxml2::XMLElement* m_element = nullptr;
};

class XmlDoc {
public:
    static constexpr const char* kKmlNamespace = "http://www.opengis.net/kml/2.2";
    static constexpr const char* kKmlExtensionNamespace = "http://www.google.com/kml/ext/2.2";
    static constexpr const char* kShapeIconHost = "https://maps.google.com";

    XmlDoc();
    virtual ~XmlDoc();
    XmlDoc(const XmlDoc& other);
    XmlDoc& operator=(const XmlDoc&) = delete;

    tinyxml2::XMLDocument& Document() { return m_doc; }
    const tinyxml2::XMLDocument& Document() const { return m_doc; }
    XmlNode Root() const;

    // Skeletons: the Document element of a KML file; the Workbook root of a workbook.
    XmlNode InitKml();
    XmlNode InitWorkbook();

    // Parses text, replacing the tree; false (and ErrorText) when it is not well-formed XML.
    bool Parse(std::string_view text);
    std::string ErrorText() const;
    // The document as text (indented with four blanks, LF line ends).
    std::string ToText() const;
    // Writes the text through a temporary file; throws FileException on failure.
    void Save(const std::string& path) const;

protected:
    // The XML declaration and a root element of that name.
    XmlNode NewRoot(std::string_view name);
    XmlNode NewKmlRoot();

private:
    tinyxml2::XMLDocument m_doc;
    bool m_notWellFormed = false;  // the last Parse failed a check tinyxml2 does not make
};
