#pragma once
// Result pages compared with the expected files of tests/data/publish.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of a page between the head and the formula's statistics (task pilot pages) or the
// footer (other pages).
inline std::string Tables(const std::string& page)
{
    const size_t begin = page.find("<center><table>");
    size_t end = page.find("<br><br>\r\n<center><table>\r\n");
    if (end == std::string::npos)
        end = page.find("</body>");
    return begin == std::string::npos || end == std::string::npos ? page : page.substr(begin, end - begin);
}

// The expected file of tests/data/publish; rewritten from the page when
// AEROTALLY_WRITE_EXPECTED is set, for a change of layout that was checked by eye.
inline void ExpectTables(const std::string& page, const std::string& name)
{
    const std::filesystem::path expected = std::filesystem::path(AEROTALLY_TEST_DATA) / "publish" / name;
    if (std::getenv("AEROTALLY_WRITE_EXPECTED") != nullptr)
        std::ofstream(expected, std::ios::binary) << Tables(page);
    EXPECT_EQ(Tables(page), ReadFile(expected)) << name;
}

// The row of the table that holds the text.
inline std::string RowWith(const std::string& page, const std::string& text)
{
    const size_t at = page.find(text);
    if (at == std::string::npos)
        return {};
    const size_t begin = page.rfind("<tr>", at);
    return page.substr(begin, page.find("</tr>", at) - begin);
}
