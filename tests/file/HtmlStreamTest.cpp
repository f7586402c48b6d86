/*
 * Checks the HTML pages the program writes: their exact text, the escaping of markup, and what
 * remains on disk when writing is cut short. The first tests write small pages through the two
 * stream classes and compare the bytes. The later ones write a large numbered page over an older
 * one while the disk fills, the path is a link, or the process is killed. In these a regular file
 * must hold one whole version, old or new, never a mixture or a part.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "file/HtmlStream.h"
#include "file/Log.h"
#include "support/FileSizeLimit.h"
#include "support/FolderListing.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

namespace {

// Fields other than the title keep their defaults, which leaves the optional parts out of the
// page.
HtmlHead Titled(std::string title)
{
    HtmlHead head;
    head.title = std::move(title);
    return head;
}

class HtmlTest : public testing::Test {
protected:
    TempDir dir;
    // Declared after the folder, so the log scope ends before the folder it points into is
    // removed.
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
    // Unlike CloseHtml, a plain Close adds no closing tags, which is why the page below ends right
    // after the opening center tag.
    page.Close();
    const std::string html = ReadFileBytes(path);
    EXPECT_TRUE(html.starts_with("<html>\r\n<head>\r\n<meta charset=\"UTF-8\"><title>T</title>\r\n"
                                 "<style type=\"text/css\">\r\nBODY {\r\n"));
    EXPECT_TRUE(html.ends_with("}\r\n</style>\r\n</head>\r\n<body>\r\n<center>")) << html;
    EXPECT_EQ(html.find("refresh"), std::string::npos);

    // A missing folder makes the opening return false instead of throwing, and the folder is not
    // created on the way.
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
            // The text passed in names the operation and comes back at the start of the
            // exception's message. Returning normally counts as a failure.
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
    // The caller's extra style goes last in the style block, after the built-in rules.
    EXPECT_NE(html.find("DIV.np {\r\npage-break-before: always;\r\n}\r\n.x {\r\ncolor: red;\r\n}\r\n</style>"),
              std::string::npos);
    // The expected ending starts ahead of the footer, so a footer written twice by the second
    // Close would not match.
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
    // Letters outside ASCII pass through unchanged; only markup characters and quotes are
    // replaced.
    EXPECT_EQ(HtmlEscape("Zoë"), "Zoë");
}

namespace {

// A page of a fixed size whatever its version, so that a cut one shows by its length.
void WritePage(Stream& page, const std::string& path, int version)
{
    // Six padded digits keep the length equal for every version used here: 1 becomes 000001. The
    // assertion returns from this function alone, so a caller carries on after a failed opening.
    ASSERT_TRUE(page.OpenHtmlFile(path, Titled(fmt::format("version {:06d}", version))));
    for (int line = 0; line < 4000; ++line)
        page.WriteFormat("<p>version %06d line %06d</p>\r\n", version, line);
    page.CloseHtml();
}

std::string PageOf(const std::filesystem::path& folder, int version)
{
    const std::string path = (folder / "page.htm").string();
    Stream page;
    WritePage(page, path, version);
    return ReadFileBytes(path);
}

}  // namespace

TEST_F(HtmlTest, AFullDiskLeavesTheOldPageWhole)
{
    const std::string path = (dir / "page.htm").string();
    const std::string old = PageOf(dir.Path(), 1);
    // The caller that closes after the failure, and the one that leaves it to the destructor.
    for (const bool closes : {true, false}) {
        // The 4000 lines take 35 bytes each, 140000 in all, so writing must hit the limit. The
        // limit is declared before the page and so still holds when the page's destructor runs,
        // which is the case where nobody calls Close.
        FileSizeLimit limit(4096);
        Stream page;
        try {
            WritePage(page, path, 2);
            ADD_FAILURE() << "the page was written past the limit";
        } catch (const FileException&) {
            if (closes)
                page.Close();
        }
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    // Neither way of closing may leave a partly written copy beside the page.
    for (const std::string& name : FileNames(dir.Path()))
        EXPECT_FALSE(name.starts_with(".page.htm")) << name;
}

TEST_F(HtmlTest, APageThatIsALinkStaysOneAndADeviceIsWrittenInPlace)
{
    const std::filesystem::path web = dir / "web";
    std::filesystem::create_directory(web);
    const std::string old = PageOf(web, 1);
    std::filesystem::create_symlink(web / "page.htm", dir / "page.htm");
    // The path is a link to the page in the web folder, so the new text has to arrive there while
    // the link itself survives.
    const std::string fresh = PageOf(dir.Path(), 2);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "page.htm"));
    EXPECT_EQ(ReadFileBytes(web / "page.htm"), fresh);
    EXPECT_NE(fresh, old);

    // A device has no old content to keep: /dev/full fails the write as a full disk would.
    std::filesystem::create_symlink("/dev/full", dir / "full.htm");
    Stream page;
    EXPECT_THROW(WritePage(page, (dir / "full.htm").string(), 3), FileException);
    // Had the writer put a new file in place of the path, the link to the device would be gone.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "full.htm"), "/dev/full");
}

TEST_F(HtmlTest, AKilledWriterLeavesAWholePage)
{
    const std::string path = (dir / "page.htm").string();
    // This first page supplies the expected size and also ensures that a whole page exists if the
    // writer is killed before finishing one.
    const std::size_t size = PageOf(dir.Path(), 0).size();
    for (int round = 1; round <= 10; ++round) {
        const std::vector<long> written = RunAndKill(
            [&](const std::function<void(long)>& report) {
                // The loop has no end of its own; the kill stops it. The delay grows with the
                // round, from 7000 to 70000, so that the kill falls at different points of the
                // writing.
                for (int version = 1;; ++version) {
                    Stream page;
                    WritePage(page, path, version);
                    report(version);
                }
            },
            round * 7000);
        const std::string page = ReadFileBytes(path);
        EXPECT_EQ(page.size(), size) << "round " << round;
        EXPECT_TRUE(page.ends_with("</body>\r\n</html>\r\n")) << "round " << round;
        // The last page the writer finished, or one it finished after it told so.
        const std::size_t title = page.find("version ");
        // Without a match, adding 8 to the position would wrap around and read digits from the
        // wrong place.
        ASSERT_NE(title, std::string::npos) << "round " << round;
        // The word and its space take 8 characters and the number the next 6. If the writer
        // reported 11 and was killed after finishing 12, the page shows 12, which passes; 10 would
        // mean a finished page was lost. With no report, version 0 is enough.
        EXPECT_GE(std::stol(page.substr(title + 8, 6)), written.empty() ? 0 : written.back()) << "round " << round;
    }
}
