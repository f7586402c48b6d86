#include <gtest/gtest.h>

#include "aerotally/db/RowBuffer.h"

namespace {

// Fills rows of the given width with their numbers (row * 10 + column) and reads them back.
void FillAndCheck(RowBuffer& rows, size_t width, long long count)
{
    rows.Reset(width);
    for (long long r = 0; r < count; ++r) {
        const std::span<DBValue> row = rows.Append();
        ASSERT_EQ(row.size(), width);
        for (size_t c = 0; c < width; ++c)
            row[c] = DBValue(r * 10 + static_cast<long long>(c));
    }
    ASSERT_EQ(rows.Size(), static_cast<size_t>(count));
    for (long long r = 0; r < count; ++r)
        for (size_t c = 0; c < width; ++c)
            ASSERT_EQ(rows.Row(static_cast<size_t>(r))[c].AsInt(), r * 10 + static_cast<long long>(c)) << r << "," << c;
}

// Rows keep their values while the first block grows and as full blocks follow it, for sets of
// one row, of a few, and of several full blocks; a set opened again at the same or another width.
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

}  // namespace
