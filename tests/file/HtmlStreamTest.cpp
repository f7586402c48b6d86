#include <gtest/gtest.h>

#include "file/HtmlStream.h"
#include "file/Log.h"
#include "support/TempDir.h"

namespace {

HtmlHead Titled(std::string title)
{
    HtmlHead head;
    head.title = std::move(title);
    return head;
}

class HtmlTest : public testing::Test {
protected:
    TempDir dir;
    programlog::FolderScope log{dir / "log"};
};

}  // namespace

TEST_F(HtmlTest, ResultPageMatchesExpectedFile)
{
    Stream page;
    const std::string path = (dir / "results.html").string();
    ASSERT_TRUE(page.OpenHtmlFile(path, {"Results & <Finals>", "logo \"big\".png", "Task 1 – Zoë's day", 60}));
    page.WriteString("<p>body</p>\r\n", "Write");
    page.CloseHtml();
    EXPECT_FALSE(page.IsOpen());
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(AEROTALLY_TEST_DATA "/file/results.html"));
}

TEST_F(HtmlTest, PlainHeadHasNothingOptional)
{
    Stream page;
    const std::string path = (dir / "plain.html").string();
    ASSERT_TRUE(page.OpenHtmlFile(path, Titled("T")));
    page.Close();
    const std::string html = ReadFileBytes(path);
    EXPECT_TRUE(html.starts_with("<html>\r\n<head>\r\n<meta charset=\"UTF-8\"><title>T</title>\r\n"
                                 "<style type=\"text/css\">\r\nBODY {\r\n"));
    EXPECT_TRUE(html.ends_with("}\r\n</style>\r\n</head>\r\n<body>\r\n<center>")) << html;
    EXPECT_EQ(html.find("refresh"), std::string::npos);

    EXPECT_FALSE(page.OpenHtmlFile((dir / "none/page.html").string(), Titled("T")));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST_F(HtmlTest, TablePageStream)
{
    const std::string path = (dir / "table.html").string();
    {
        HTMLStream page;
        ASSERT_TRUE(page.WriteHeader(path, {"Waypoints", "", "Distances <km>", 0}, FileCreation::CreateAlways,
                                     ".x {\r\ncolor: red;\r\n}\r\n"));
        char c = 0;
        try {
            page.GetChar(c, "Table Read", true);
            ADD_FAILURE() << "reading allowed";
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), "Table Read not allowed");
        }
        page.WriteString("<table></table>", "Write");
        page.Close();
        page.Close();  // the footer is written once
    }
    const std::string html = ReadFileBytes(path);
    EXPECT_TRUE(html.starts_with("<html>\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n<title>Waypoints</title>\r\n"));
    EXPECT_NE(html.find(".hdr {"), std::string::npos);
    EXPECT_EQ(html.find(".h1 {"), std::string::npos);
    EXPECT_NE(html.find("DIV.np {\r\npage-break-before: always;\r\n}\r\n.x {\r\ncolor: red;\r\n}\r\n</style>"),
              std::string::npos);
    EXPECT_TRUE(
        html.ends_with("<center><b><i>Distances &lt;km&gt;</i></b><br><br><table></table></body>\r\n</html>\r\n"))
        << html;

    // The destructor closes a page left open.
    {
        HTMLStream page;
        ASSERT_TRUE(page.WriteHeader(path, Titled("Again")));
    }
    EXPECT_TRUE(ReadFileBytes(path).ends_with("<center></body>\r\n</html>\r\n"));
}

TEST(HtmlEscape, EscapesMarkupCharacters)
{
    EXPECT_EQ(HtmlEscape(R"(<a href="x">Tom & 'Jerry'</a>)"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    EXPECT_EQ(HtmlEscape("Zoë"), "Zoë");
}
