#include <gtest/gtest.h>

#include <string>

#include "aerotally/db/RowBuffer.h"

namespace {

// The value of a row's column: integers and texts in turn; of the texts, one in a hundred longer
// than a byte can count and one longer than a block.
DBValue Cell(long long row, size_t column)
{
    const long long number = row * 10 + static_cast<long long>(column);
    if (column % 2 == 0)
        return DBValue(number);
    std::string text = std::to_string(number);
    if (row % 100 == 50)
        text.resize(300, 'y');
    else if (row % 100 == 99)
        text.resize(70000, 'x');
    return DBValue(text);
}

// Fills rows of the given width and reads them back.
void FillAndCheck(RowBuffer& rows, size_t width, long long count)
{
    rows.Reset(width);
    std::vector<DBValue> values(width);
    for (long long r = 0; r < count; ++r) {
        for (size_t c = 0; c < width; ++c)
            values[c] = Cell(r, c);
        std::vector<DBValueRef> refs;
        for (const DBValue& value : values)
            refs.push_back(value.Ref());
        rows.Append(std::span<const DBValueRef>(refs));
    }
    ASSERT_EQ(rows.Size(), static_cast<size_t>(count));
    std::vector<DBValueRef> row(width);
    for (long long r = 0; r < count; ++r) {
        rows.Read(static_cast<size_t>(r), row);
        for (size_t c = 0; c < width; ++c)
            ASSERT_EQ(DBValue(row[c]), Cell(r, c)) << r << "," << c;
    }
}

// Rows keep their values and texts while the first block grows and as full blocks follow it, for
// sets of one row, of a few, and of several full blocks; a set opened again at the same or
// another width.
TEST(RowBufferTest, RowsKeepTheirValuesAsTheSetGrows)
{
    RowBuffer rows;
    for (const size_t width : {1, 3, 40})
        for (const long long count : {0, 1, 5, 300, 5000}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", rows " << count);
            FillAndCheck(rows, width, count);
        }
    FillAndCheck(rows, 40, 2);
}

// A row replaced holds the new values and leaves its neighbours alone; Null and an empty text stay
// apart, integers beyond 32 bits and reals keep their values, and columns a row is not given are
// Null.
TEST(RowBufferTest, ReplacedAndShortRows)
{
    RowBuffer rows;
    rows.Reset(3);
    const long long large = 1LL << 40;
    rows.Append(std::span<const DBValue>(std::vector<DBValue>{DBValue(1), DBValue("one"), DBValue(1.5)}));
    rows.Append(std::span<const DBValue>(std::vector<DBValue>{DBValue(-large)}));
    rows.Append(std::span<const DBValue>(std::vector<DBValue>{DBValue(3), DBValue("three"), DBValue()}));
    rows.Replace(0, std::vector<DBValue>{DBValue(large), DBValue(""), DBValue()});
    std::vector<DBValueRef> row(3);
    rows.Read(0, row);
    EXPECT_EQ(DBValue(row[0]), DBValue(large));
    EXPECT_TRUE(row[1].IsText());
    EXPECT_EQ(row[1].Text(), "");
    EXPECT_TRUE(row[2].IsNull());
    rows.Read(1, row);
    EXPECT_EQ(DBValue(row[0]), DBValue(-large));
    EXPECT_TRUE(row[1].IsNull());
    EXPECT_TRUE(row[2].IsNull());
    rows.Read(2, row);
    EXPECT_EQ(row[1].Text(), "three");
    rows.Replace(2, std::vector<DBValue>{DBValue(4), DBValue(-0.25)});
    rows.Read(2, row);
    EXPECT_EQ(DBValue(row[1]), DBValue(-0.25));
    EXPECT_TRUE(row[2].IsNull());
}

}  // namespace
