#pragma once
#include <cstddef>
#include <new>

// The program's heap policy. Tracks of tens of thousands of fixes are read, freed and read
// again; by default glibc hands a freed track back to the kernel at once and the next one is
// faulted in page by page, which costs more than reading it. The program keeps up to 64 MB of
// freed heap for reuse and serves large buffers from the heap rather than from fresh mappings.
void KeepFreedHeap();

// A thread's stock of freed blocks of one size, handed out again before the heap is asked.
// It keeps at most its limit and gives the heap back every block it holds when the thread ends.
// The blocks are listed apart from their memory: a block is not read when it is kept or taken,
// so freeing and making a track does not walk cold memory twice.
class BlockStock {
public:
    // Null when the stock is empty.
    void* Take() noexcept { return m_count > 0 ? m_blocks[--m_count] : nullptr; }
    // The block Take hands out after the next one; null when there is none.
    void* AfterNext() const noexcept { return m_count > 1 ? m_blocks[m_count - 2] : nullptr; }
    // False when the stock is full, cannot grow or its thread is ending: the caller frees the
    // block.
    bool Keep(void* block, std::size_t limit) noexcept;
    // Frees every block held; blocks offered afterwards are refused.
    void Close() noexcept;

private:
    friend class StockCloser;
    bool Grow(std::size_t limit) noexcept;

    void** m_blocks = nullptr;
    std::size_t m_count = 0;
    std::size_t m_capacity = 0;
    bool m_closed = false;
    bool m_closeRegistered = false;
    BlockStock* m_nextToClose = nullptr;
};

// Blocks of one size recycled through a stock per thread, for objects made and freed by the
// hundred thousand (the fixes of every track read): they reuse their memory without the heap's
// work, whatever the heap policy. A block freed on another thread than the one that made it
// joins the freeing thread's stock; a thread keeps at most 64 MB of such blocks.
template <std::size_t BlockSize> class RecycledBlocks {
public:
    static void* Allocate(std::size_t size)
    {
        if (kRecycles && size == BlockSize)
            if (void* block = Stock().Take(); block != nullptr) {
                FetchForWriting(Stock().AfterNext());
                return block;
            }
        return ::operator new(size);
    }

    static void Free(void* block, std::size_t size) noexcept
    {
        if (kRecycles && size == BlockSize && Stock().Keep(block, kLimit))
            return;
        // Unsized: clang does not declare the sized form unless asked to.
        ::operator delete(block);
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer must see every block freed, to catch a use after the free.
    static constexpr bool kRecycles = false;
#else
    static constexpr bool kRecycles = true;
#endif
    static constexpr std::size_t kLimit = (std::size_t{64} << 20) / BlockSize;

    // Brings the block into the cache ahead of its making: objects of one size are made one
    // after another, and a recycled block has mostly left the nearer caches since it was freed,
    // so its memory arrives while the two before it are made (one takes less time than a fetch).
    static void FetchForWriting(const void* block) noexcept
    {
        if (block == nullptr)
            return;
        constexpr std::size_t kLine = 64;
        for (std::size_t offset = 0; offset < BlockSize; offset += kLine)
            __builtin_prefetch(static_cast<const char*>(block) + offset, 1);
    }

    static BlockStock& Stock() noexcept
    {
        // Trivially destructible, so a block freed late in the thread's end still finds it.
        static constinit thread_local BlockStock stock;
        return stock;
    }
};
