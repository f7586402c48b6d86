#pragma once
// The values of a recordset's rows, the same number of columns each. A walk writes every row once
// at Open and reads it once at its move, so the fewer bytes a row takes, the fewer leave the
// cache: each row is kept packed, a byte saying each value's kind and then only the bytes it
// needs (a small integer four, a text its length and characters). The rows lie one after another
// in blocks of some tens of kilobytes, so that a large set neither moves its rows as it grows nor
// maps fresh pages for them, which would have to be faulted in at every walk; a set opened again
// reuses its blocks. The first blocks are small, each twice the one before, so that the many
// one-row opens build no tens of kilobytes they never use.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "aerotally/db/Database.h"

class RowBuffer {
public:
    // Empties the buffer for rows of width values; its blocks are kept.
    void Reset(size_t width);
    size_t Size() const { return m_rows.size(); }
    size_t Width() const { return m_width; }
    // The row's values into values (Width() of them): their texts are the buffer's, valid until
    // it is reset.
    void Read(size_t index, std::span<DBValueRef> values) const;
    // A new last row with copies of the values (their texts too); values beyond them are Null.
    void Append(std::span<const DBValueRef> values);
    void Append(std::span<const DBValue> values);
    // A new last row of values read one at a time, as a statement gives them: valueAt(i) for each
    // column i, packed at once, so that its text need stay valid only until the next is read.
    template <typename ValueAt> void AppendEach(ValueAt valueAt)
    {
        BeginRow();
        for (size_t i = 0; i < m_width; ++i)
            PackNext(valueAt(i));
        m_rows.push_back(EndRow());
    }
    // The first value of the row, as Read gives it.
    DBValueRef First(size_t index) const;
    // Puts copies of the values in place of the row's; the texts read before stay valid.
    void Replace(size_t index, std::span<const DBValue> values);

private:
    // The values packed into the blocks; where they start.
    const std::byte* Pack(std::span<const DBValueRef> values);
    const std::byte* Pack(std::span<const DBValue> values);
    // A row packed value by value: it begins, takes its values, and ends where it starts.
    void BeginRow();
    void PackNext(const DBValueRef& value);
    const std::byte* EndRow();
    // Room for size more bytes of the row begun, which moves to the next block when this one
    // cannot hold them.
    std::byte* RowRoom(size_t size);
    // Room for size bytes in one block.
    std::byte* Room(size_t size);
    // Rows go into the block m_block from its start.
    void EnterBlock();

    size_t m_width = 0;
    std::vector<const std::byte*> m_rows;  // where each row starts
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
    };
    std::vector<Block> m_blocks;     // a row longer than a block has one of its own
    size_t m_block = 0;              // the block rows go into now
    std::byte* m_at = nullptr;       // its first free byte
    std::byte* m_end = nullptr;      // its end
    std::byte* m_row = nullptr;      // where the row being packed starts
    std::vector<DBValueRef> m_refs;  // of values packed from DBValue
};
