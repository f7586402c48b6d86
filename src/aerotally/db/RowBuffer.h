#pragma once
// The values of a recordset's rows, the same number of columns each, kept in blocks of some
// tens of kilobytes. A large set neither moves its rows as it grows nor maps fresh pages for
// them, which would have to be faulted in at every walk; a set opened again reuses its blocks.
// The first block starts with room for a few rows and doubles up to the full size, so that
// the many one-row opens build no tens of kilobytes of values they never use.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "aerotally/db/Database.h"

class RowBuffer {
public:
    // Empties the buffer for rows of width values; blocks of the same width are kept.
    void Reset(size_t width);
    size_t Size() const { return m_size; }
    std::span<DBValue> Row(size_t index);
    std::span<const DBValue> Row(size_t index) const;
    // A new last row; it holds whatever values its place held before, for the caller to set.
    // Rows of the first block move while it grows: a span of an earlier row is not kept over it.
    std::span<DBValue> Append();

private:
    void GrowFirstBlock();

    size_t m_width = 0;
    size_t m_rowsPerBlock = 1;
    size_t m_size = 0;
    size_t m_firstBlockRows = 0;  // the rows the first block has room for
    std::vector<std::unique_ptr<DBValue[]>> m_blocks;
};
