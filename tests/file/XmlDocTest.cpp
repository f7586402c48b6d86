/*
 * Builds KML and workbook documents through XmlNode handles and compares the XML they print with
 * literal text. The Init calls of XmlDoc return the node to which content is added, and AddChild
 * and its relatives return the new node, so calls can be chained. Other tests take the way back:
 * parsing what was written, refusing text that is not a single element, and cleaning bytes that
 * XML cannot hold. Saving is checked against a stored file and for leaving the folder untouched
 * when it fails.
 */
#include <gtest/gtest.h>

#include "file/FileException.h"
#include "file/XmlDoc.h"
#include "platform/Text.h"
#include "support/TempDir.h"

namespace {

// Prints one element and what is below it. The printer runs in compact mode, without line breaks
// or indentation, so the expected texts can be written as plain strings.
std::string Compact(XmlNode node)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    node.Element()->Accept(&printer);
    return printer.CStr();
}

}  // namespace

TEST(XmlNode, FirstChildGoesBeforeExistingChildren)
{
    XmlDoc doc;
    XmlNode root = doc.InitKml();
    XmlNode only = root.AddFirstChild("name", "A");
    // In an empty parent the new child is both first and last. There is no sibling to insert
    // before, which is a case of its own.
    EXPECT_EQ(root.Element()->FirstChildElement(), only.Element());
    EXPECT_EQ(root.Element()->LastChildElement(), only.Element());
    root.AddChild("open", "1");
    root.AddFirstChild("visibility");
    EXPECT_EQ(Compact(root), "<Document><visibility/><name>A</name><open>1</open></Document>");
}

TEST(XmlNode, TextsAndAttributesAreEscapedAndReadBack)
{
    XmlDoc doc;
    XmlNode root = doc.InitKml();
    // SetAttribute returns the node it was called on, so it can follow AddChild directly. Both
    // texts hold characters that have to be escaped.
    root.AddChild("name", "Müller & <Söhne>").SetAttribute("title", "say \"hi\"");
    XmlDoc copy;
    ASSERT_TRUE(copy.Parse(doc.ToText())) << copy.ErrorText();
    // InitKml returned the Document element, but the root of the parsed copy is the element around
    // it, hence the extra step.
    XmlNode name = copy.Root().FirstChild("Document").FirstChild("name");
    EXPECT_EQ(name.Text(), "Müller & <Söhne>");
    EXPECT_STREQ(name.Element()->Attribute("title"), "say \"hi\"");
    EXPECT_FALSE(copy.Parse("<kml><Document></kml>"));
    EXPECT_FALSE(copy.ErrorText().empty());
}

TEST(XmlNode, CellStyles)
{
    struct Case {
        unsigned flags;
        const char* colour;
        CellBorders borders;
        const char* font;
        const char* expected;
    };
    // An empty font or colour and a border weight of 0 leave their attributes or elements out,
    // down to the bare Style of the third case. 264 is 256 + 8, which comes out as bold and size
    // 8. In the last case the weights {2, 0, 1, 0} give a border on top and on the left only, and
    // the value 3 in each alignment field means right and bottom.
    const Case cases[] = {
        {264, "", {}, "", R"(<Style ss:ID="s"><Font ss:Size="8" ss:Bold="1"/></Style>)"},
        {0x1000, "", {}, "", R"(<Style ss:ID="s"><Alignment ss:Horizontal="Center"/></Style>)"},
        {0, "", {}, "", R"(<Style ss:ID="s"/>)"},
        {XmlNode::kItalic | XmlNode::kUnderline | 3 * XmlNode::kHorizontal | 3 * XmlNode::kVertical,
         "#FF0000",
         {2, 0, 1, 0},
         "Arial",
         R"(<Style ss:ID="s"><Font ss:FontName="Arial" ss:Italic="1" ss:Underline="Single" ss:Color="#FF0000"/>)"
         R"(<Alignment ss:Horizontal="Right" ss:Vertical="Bottom"/><Borders>)"
         R"(<Border ss:Position="Top" ss:LineStyle="Continuous" ss:Weight="2"/>)"
         R"(<Border ss:Position="Left" ss:LineStyle="Continuous" ss:Weight="1"/></Borders></Style>)"},
    };
    for (const Case& c : cases) {
        XmlDoc doc;
        XmlNode styles = doc.InitWorkbook().AddChild("Styles");
        EXPECT_EQ(Compact(styles.AddCellStyle("s", c.flags, c.colour, c.borders, c.font)), c.expected);
    }
}

TEST(XmlNode, CellsAndTrackStyles)
{
    XmlDoc doc;
    XmlNode row = doc.InitWorkbook().AddChild("Row");
    EXPECT_EQ(Compact(row.AddNumberCell(3, -12)), R"(<Cell ss:Index="3"><Data ss:Type="Number">-12</Data></Cell>)");
    // The third argument names a style defined elsewhere and adds ss:StyleID. Without it, as in
    // the number cell above, the attribute is absent.
    EXPECT_EQ(Compact(row.AddStringCell(4, "A&B", "hdr")),
              R"(<Cell ss:Index="4" ss:StyleID="hdr"><Data ss:Type="String">A&amp;B</Data></Cell>)");

    XmlDoc kml;
    XmlNode document = kml.InitKml();
    // The opacity goes in front as two hex digits, 127 = 7f, and the digits of the colour follow
    // unchanged. KML reads them as blue, green, red, so 0x0000FF is red.
    EXPECT_EQ(Compact(document.AddTrackStyle(0x0000FF, 127)), "<Style><PolyStyle><color>7f0000ff</color></PolyStyle>"
                                                              "<LineStyle><color>7f0000ff</color></LineStyle></Style>");
    // The icon and the line width appear only when asked for; the style above has neither.
    const std::string withIcon = Compact(document.AddTrackStyle(0x336699, 255, {.withIcon = true, .wide = true}));
    EXPECT_NE(withIcon.find("<IconStyle><color>ff336699</color><Icon><href>"), std::string::npos) << withIcon;
    EXPECT_NE(withIcon.find(R"(<hotSpot xunits="fraction" yunits="fraction" x="0.5" y="0.5"/>)"), std::string::npos);
    EXPECT_NE(withIcon.find("<width>2</width></LineStyle>"), std::string::npos);
}

TEST(XmlDoc, WorkbookMatchesExpectedFile)
{
    XmlDoc doc;
    XmlNode workbook = doc.InitWorkbook();
    workbook.AddChild("Styles").AddCellStyle("b", 264);
    XmlNode row = workbook.AddChild("Worksheet").SetAttribute("ss:Name", "Results").AddChild("Table").AddChild("Row");
    row.AddStringCell(1, "Zoë <Pilot>", "b");
    row.AddNumberCell(2, 987);

    TempDir dir;
    const std::string path = (dir / "results.xml").string();
    doc.Save(path);
    // Compared byte for byte, so a change of indentation, attribute order or line ends in the
    // output needs a new expected file.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(AEROTALLY_TEST_DATA "/file/workbook.xml"));
}

TEST(XmlDoc, FailedSaveThrowsAndKeepsTheOldFile)
{
    TempDir dir;
    XmlDoc doc;
    doc.InitKml();
    // The parent folder does not exist, and Save does not create it.
    EXPECT_THROW(doc.Save((dir / "missing/doc.xml").string()), FileException);

    // A folder in the way: the rename fails, the folder stays, no temporary file is left.
    std::filesystem::create_directory(dir / "busy.xml");
    WriteFileBytes(dir / "busy.xml" / "inside", "x");
    EXPECT_THROW(doc.Save((dir / "busy.xml").string()), FileException);
    // Only busy.xml itself may be there, as the iterator does not go into it. A temporary file
    // left by either failed save would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(XmlDoc, ParseRefusesWhatIsNotOneWellFormedElement)
{
    const char* refused[] = {
        "</a>",                     // an end tag alone
        "<a>x</a></b>",             // a stray end tag after the root
        "<a/></b><c/>",             // ... with more after it
        "<a/><b/>",                 // two roots
        "<a/>text",                 // text outside the root
        "",                         // nothing
        "<!-- only a comment -->",  // no element
        "<a/><!-- open comment",    // unterminated comment after the root
    };
    for (const char* text : refused) {
        XmlDoc doc;
        EXPECT_FALSE(doc.Parse(text)) << text;
        EXPECT_FALSE(doc.ErrorText().empty()) << text;
        // After a refusal no part of the text may remain reachable: the root is a null node even
        // where a first element was read correctly.
        EXPECT_FALSE(doc.Root()) << text;
    }
    XmlDoc doc;
    // The length is given because the view would otherwise end at the NUL: 4 + 1 + 4 = 9
    // characters.
    EXPECT_FALSE(doc.Parse(std::string_view("<a/>\0<b/>", 9)));  // a NUL hides the rest

    const char* accepted[] = {
        "<a/>",
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<a><b>x</b></a>\n<!-- tail -->\n",
        "<!DOCTYPE a>\n<a/>",
    };
    // The same document is used again after its refusal, so each Parse must replace both the
    // content and the error text. A declaration, comments and a document type may stand around the
    // one element.
    for (const char* text : accepted) {
        EXPECT_TRUE(doc.Parse(text)) << text << ": " << doc.ErrorText();
        EXPECT_EQ(doc.Root().Name(), "a");
        EXPECT_EQ(doc.ErrorText(), "");
        // The end mark the check adds is gone again.
        EXPECT_EQ(doc.ToText().find("aerotally"), std::string::npos);
    }
}

// The first literal is cut after \x01 because a hex escape takes in every hex digit that follows,
// so the 'B' would become part of it. The NUL is added as a character, since it would end a C
// string.
TEST(XmlNode, WritesOnlyValidUtf8OfXmlCharacters)
{
    XmlDoc doc;
    XmlNode root = doc.InitKml();
    // Control characters, a Windows-1252 byte, a cut sequence, an encoded surrogate, a NUL.
    const std::string dirty = std::string("A\x01"
                                          "B\x1F\tC\xE9 D\xC3 E\xED\xA0\x80 F\x7F") +
                              '\0' + "G\xEF\xBF\xBE";
    root.AddChild("name", dirty).SetAttribute("id", dirty);
    const std::string text = doc.ToText();
    XmlDoc copy;
    ASSERT_TRUE(copy.Parse(text)) << copy.ErrorText();
    const XmlNode name = copy.Root().FirstChild("Document").FirstChild("name");
    // The control characters 01 and 1F, the NUL and the noncharacter EF BF BE are dropped; tab and
    // 7F are allowed in XML and stay. Bytes that form no valid UTF-8 are read as Windows-1252, one
    // by one: E9 becomes é, C3 becomes Ã, and the surrogate ED A0 80 becomes í, a no-break space
    // and the euro sign.
    EXPECT_EQ(name.Text(), "AB\tCé DÃ Eí\u00A0\u20AC F\x7FG");
    EXPECT_STREQ(name.Element()->Attribute("id"), "AB\tCé DÃ Eí\u00A0\u20AC F\x7FG");
    // ValidUtf8 finds nothing to change, so the document as written was valid already.
    EXPECT_EQ(text::ValidUtf8(text), text);
}
