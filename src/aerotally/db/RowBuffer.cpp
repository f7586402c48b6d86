#include "aerotally/db/RowBuffer.h"

#include <algorithm>

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kFirstRows = 4;

}  // namespace

void RowBuffer::Reset(size_t width)
{
    m_size = 0;
    if (width == m_width)
        return;
    m_blocks.clear();
    m_firstBlockRows = 0;
    m_width = width;
    m_rowsPerBlock = std::max<size_t>(1, kBlockBytes / (sizeof(DBValue) * std::max<size_t>(1, width)));
}

std::span<DBValue> RowBuffer::Row(size_t index)
{
    DBValue* block = m_blocks[index / m_rowsPerBlock].get();
    return {block + (index % m_rowsPerBlock) * m_width, m_width};
}

std::span<const DBValue> RowBuffer::Row(size_t index) const
{
    return const_cast<RowBuffer*>(this)->Row(index);
}

std::span<DBValue> RowBuffer::Append()
{
    if (m_size < m_rowsPerBlock) {
        if (m_size == m_firstBlockRows)
            GrowFirstBlock();
    } else if (m_size == m_blocks.size() * m_rowsPerBlock) {
        m_blocks.push_back(std::make_unique<DBValue[]>(m_rowsPerBlock * m_width));
    }
    return Row(m_size++);
}

void RowBuffer::GrowFirstBlock()
{
    const size_t rows = std::min(m_rowsPerBlock, std::max(kFirstRows, 2 * m_firstBlockRows));
    auto block = std::make_unique<DBValue[]>(rows * m_width);
    if (!m_blocks.empty())
        std::move(m_blocks.front().get(), m_blocks.front().get() + m_size * m_width, block.get());
    else
        m_blocks.emplace_back();
    m_blocks.front() = std::move(block);
    m_firstBlockRows = rows;
}
