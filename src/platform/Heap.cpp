#include "platform/Heap.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

void KeepFreedHeap()
{
    constexpr int kRetained = 64 << 20;
    constexpr int kLargestFromHeap = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kRetained);
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
}

// Closes a thread's stocks when the thread ends.
class StockCloser {
public:
    void Add(BlockStock& stock) noexcept
    {
        stock.m_nextToClose = m_first;
        m_first = &stock;
    }
    ~StockCloser()
    {
        for (BlockStock* stock = m_first; stock != nullptr; stock = stock->m_nextToClose)
            stock->Close();
    }

private:
    BlockStock* m_first = nullptr;
};

bool BlockStock::Keep(void* block, std::size_t limit) noexcept
{
    if (m_closed || (m_count == m_capacity && !Grow(limit)))
        return false;
    // The thread that keeps blocks first closes the stock when it ends; the stock must outlive
    // that thread (the recycler's stocks are the thread's own).
    if (!m_closeRegistered) {
        static thread_local StockCloser closer;
        closer.Add(*this);
        m_closeRegistered = true;
    }
    m_blocks[m_count++] = block;
    return true;
}

bool BlockStock::Grow(std::size_t limit) noexcept
{
    constexpr std::size_t kFirstCapacity = 1024;
    const std::size_t capacity = std::min(limit, std::max(kFirstCapacity, 2 * m_capacity));
    if (capacity <= m_capacity)
        return false;
    auto* blocks = static_cast<void**>(std::realloc(m_blocks, capacity * sizeof(void*)));
    if (blocks == nullptr)
        return false;
    m_blocks = blocks;
    m_capacity = capacity;
    return true;
}

void BlockStock::Close() noexcept
{
    m_closed = true;
    while (void* block = Take())
        ::operator delete(block);
    std::free(m_blocks);
    m_blocks = nullptr;
    m_capacity = 0;
}
