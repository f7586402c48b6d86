/*
 * Checks the log's row format and its reading order. Columns are joined by semicolons, quoted only
 * where needed, and appended as lines ending in CR LF; reading splits them again and returns the
 * newest row first, optionally from just the end of the file.
 */
#include <gtest/gtest.h>

#include "aerotally/doc/LogFile.h"
#include "support/TempDir.h"

using Columns = std::vector<std::string>;

TEST(LogFile, ColumnsRoundTripWhateverTheyHold)
{
    // Covers separators, quotes, a lone quote, and empty columns in the middle and at the end.
    const std::vector<Columns> rows = {
        {"1", "13/12/26 10:00:00", "0012", "Smith; John", "Make", "Model", "", "OK"},
        {"say \"hi\"", ";", "\"", ""},
        {"plain"},
    };
    for (const Columns& row : rows)
        EXPECT_EQ(LogFile::SplitColumns(LogFile::JoinColumns(row)), row);
    // Plain columns are written as before, so older logs read the same.
    EXPECT_EQ(LogFile::JoinColumns({"1", "a b", "c"}), "1;a b;c");
    EXPECT_EQ(LogFile::JoinColumns({"a;b"}), "\"a;b\"");
    // A line break inside a column cannot split the row.
    EXPECT_EQ(LogFile::JoinColumns({"a\r\nb"}), "ab");
}

TEST(LogFile, ReadsNewestFirst)
{
    TempDir dir;
    const std::string path = (dir / "dnload.log").string();
    EXPECT_EQ(LogFile::Read(path).columns, 0);
    LogFile::Append(path, "1;first");
    LogFile::Append(path, LogFile::JoinColumns({"2", "second; with separator", "x"}));
    EXPECT_EQ(ReadFileBytes(path), "1;first\r\n2;\"second; with separator\";x\r\n");

    const LogFile::Rows read = LogFile::Read(path);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0], (Columns{"2", "second; with separator", "x"}));
    EXPECT_EQ(read.rows[1], (Columns{"1", "first"}));
    EXPECT_EQ(read.columns, 3);  // columns of the last line in the file, the newest

    // An empty file counts as one column, whereas the missing file above gave 0.
    WriteFileBytes(path, "");
    EXPECT_EQ(LogFile::Read(path).columns, 1);
}

TEST(LogFile, ReadsOnlyTheTailWhenAskedDroppingTheCutLine)
{
    TempDir dir;
    const std::string path = (dir / "smsserve.log").string();
    // Long lines take 4 + 1500 + 2 = 1506 bytes and the last takes 7, so a tail between 7 and 1513
    // bytes starts inside the "cut" line.
    const std::string filler(1500, 'a');
    LogFile::Append(path, "old;" + filler);
    LogFile::Append(path, "cut;" + filler);
    LogFile::Append(path, "new;b");
    const LogFile::Rows tail = LogFile::Read(path, 1);
    ASSERT_EQ(tail.rows.size(), 1u);
    EXPECT_EQ(tail.rows[0], (Columns{"new", "b"}));
    EXPECT_EQ(LogFile::Read(path, 10).rows.size(), 3u);
}
