#include "aerotally/db/RowBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kFirstBlockBytes = 256;  // doubling to kBlockBytes

// What follows a value's kind byte: nothing (Null), 4 or 8 bytes of an integer, 8 of a real, or
// a text's length in 1 or 4 bytes and its characters.
enum class Packed : unsigned char { Null, Int32, Int64, Real, ShortText, Text };

bool FitsInt32(long long value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// The most bytes the value takes packed.
size_t PackedBound(const DBValueRef& value)
{
    return value.IsText() ? 1 + 4 + value.Text().size() : 1 + 8;
}

template <typename T> std::byte* Put(std::byte* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

template <typename T> T Take(const std::byte*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

std::byte* PackValue(std::byte* at, const DBValueRef& value)
{
    switch (value.GetKind()) {
    case DBValueRef::Kind::Null: break;
    case DBValueRef::Kind::Int:
        if (FitsInt32(value.AsInt())) {
            *at++ = std::byte(Packed::Int32);
            return Put(at, static_cast<std::int32_t>(value.AsInt()));
        }
        *at++ = std::byte(Packed::Int64);
        return Put(at, value.AsInt());
    case DBValueRef::Kind::Real: *at++ = std::byte(Packed::Real); return Put(at, value.AsDouble());
    case DBValueRef::Kind::Text: {
        const std::string_view text = value.Text();
        if (text.size() <= 0xff) {
            *at++ = std::byte(Packed::ShortText);
            at = Put(at, static_cast<std::uint8_t>(text.size()));
        } else {
            *at++ = std::byte(Packed::Text);
            at = Put(at, static_cast<std::uint32_t>(text.size()));
        }
        if (!text.empty())
            std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    }
    *at++ = std::byte(Packed::Null);
    return at;
}

DBValueRef UnpackValue(const std::byte*& at)
{
    const auto kind = static_cast<Packed>(*at++);
    switch (kind) {
    case Packed::Null: break;
    case Packed::Int32: return DBValueRef(static_cast<long long>(Take<std::int32_t>(at)));
    case Packed::Int64: return DBValueRef(Take<long long>(at));
    case Packed::Real: return DBValueRef(Take<double>(at));
    case Packed::ShortText:
    case Packed::Text: {
        const size_t size = kind == Packed::ShortText ? Take<std::uint8_t>(at) : Take<std::uint32_t>(at);
        const auto* text = reinterpret_cast<const char*>(at);
        at += size;
        return DBValueRef(std::string_view(text, size));
    }
    }
    return {};
}

}  // namespace

void RowBuffer::Reset(size_t width)
{
    m_width = width;
    m_rows.clear();
    m_block = 0;
    EnterBlock();
}

void RowBuffer::Read(size_t index, std::span<DBValueRef> values) const
{
    const std::byte* at = m_rows[index];
    for (DBValueRef& value : values)
        value = UnpackValue(at);
}

void RowBuffer::EnterBlock()
{
    if (m_block < m_blocks.size()) {
        m_at = m_blocks[m_block].bytes.get();
        m_end = m_at + m_blocks[m_block].size;
    } else {
        m_at = nullptr;
        m_end = nullptr;
    }
}

std::byte* RowBuffer::Room(size_t size)
{
    if (m_at != nullptr && static_cast<size_t>(m_end - m_at) < size) {
        ++m_block;
        EnterBlock();
    }
    if (m_block == m_blocks.size())
        m_blocks.emplace_back();
    Block& block = m_blocks[m_block];
    if (block.bytes == nullptr || block.size < size) {
        // A new block, or one kept that is too small for this row: each twice the one before, up
        // to the full size. Rows go into it from its start.
        const size_t doubled = m_block < 16 ? kFirstBlockBytes << m_block : kBlockBytes;
        block.size = std::max(std::min(doubled, kBlockBytes), size);
        block.bytes = std::make_unique<std::byte[]>(block.size);
        EnterBlock();
    }
    std::byte* room = m_at;
    m_at += size;
    return room;
}

void RowBuffer::BeginRow()
{
    m_row = m_at;
}

std::byte* RowBuffer::RowRoom(size_t size)
{
    if (size <= static_cast<size_t>(m_end - m_at))
        return m_at;
    const auto written = static_cast<size_t>(m_at - m_row);
    if (written + size > kBlockBytes && m_block < m_blocks.size() && m_row == m_blocks[m_block].bytes.get()) {
        // A large row alone in its block: it grows in place of the block, leaving no copy behind,
        // at least twice as large and with a block's room to spare, so that the values after a
        // large one are not each a copy of the row.
        Block& block = m_blocks[m_block];
        block.size = std::max(written + size, 2 * written) + kBlockBytes;
        auto bytes = std::make_unique<std::byte[]>(block.size);
        std::memcpy(bytes.get(), m_row, written);
        block.bytes = std::move(bytes);
        EnterBlock();
        m_row = m_at;
        m_at += written;
        return m_at;
    }
    const std::byte* const from = m_row;
    std::byte* const start = Room(written + size);  // in the next block: this one is kept as it is
    if (written > 0)
        std::memcpy(start, from, written);
    m_row = start;
    m_at = start + written;
    return m_at;
}

void RowBuffer::PackNext(const DBValueRef& value)
{
    m_at = PackValue(RowRoom(PackedBound(value)), value);
}

const std::byte* RowBuffer::EndRow()
{
    return m_row;
}

const std::byte* RowBuffer::Pack(std::span<const DBValueRef> values)
{
    BeginRow();
    for (size_t i = 0; i < m_width; ++i)
        PackNext(i < values.size() ? values[i] : DBValueRef());
    return EndRow();
}

const std::byte* RowBuffer::Pack(std::span<const DBValue> values)
{
    m_refs.clear();
    for (const DBValue& value : values)
        m_refs.push_back(value.Ref());
    return Pack(std::span<const DBValueRef>(m_refs));
}

DBValueRef RowBuffer::First(size_t index) const
{
    const std::byte* at = m_rows[index];
    return UnpackValue(at);
}

void RowBuffer::Append(std::span<const DBValueRef> values)
{
    m_rows.push_back(Pack(values));
}

void RowBuffer::Append(std::span<const DBValue> values)
{
    m_rows.push_back(Pack(values));
}

void RowBuffer::Replace(size_t index, std::span<const DBValue> values)
{
    m_rows[index] = Pack(values);
}
