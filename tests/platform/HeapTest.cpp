#include "platform/Heap.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(BlockStockTest, HandsBackKeptBlocksUpToItsLimit)
{
    // A stock is closed with the thread that keeps blocks in it: that thread ends first.
    BlockStock stock;
    std::thread([&stock] {
        EXPECT_EQ(stock.Take(), nullptr);
        std::vector<void*> blocks;
        for (int k = 0; k < 3; ++k)
            blocks.push_back(::operator new(64));
        EXPECT_TRUE(stock.Keep(blocks[0], 2));
        EXPECT_TRUE(stock.Keep(blocks[1], 2));
        EXPECT_FALSE(stock.Keep(blocks[2], 2));  // full: the caller frees it
        ::operator delete(blocks[2]);
        // The block kept last is the warmest: it comes first.
        EXPECT_EQ(stock.Take(), blocks[1]);
        EXPECT_EQ(stock.Take(), blocks[0]);
        EXPECT_EQ(stock.Take(), nullptr);
        ::operator delete(blocks[1]);
        EXPECT_TRUE(stock.Keep(blocks[0], 2));
        stock.Close();  // frees what it holds (the leak checker would tell)
        EXPECT_EQ(stock.Take(), nullptr);
        void* late = ::operator new(64);
        EXPECT_FALSE(stock.Keep(late, 2));
        ::operator delete(late);
    }).join();
}

TEST(BlockStockTest, GrowsPastItsFirstSizeAndClosesWhenItsThreadEnds)
{
    BlockStock stock;
    constexpr int kBlocks = 5000;
    std::thread worker([&stock] {
        for (int k = 0; k < kBlocks; ++k)
            ASSERT_TRUE(stock.Keep(::operator new(32), kBlocks));
    });
    worker.join();
    // The worker's end gave its blocks back to the heap and closed the stock.
    EXPECT_EQ(stock.Take(), nullptr);
    void* late = ::operator new(32);
    EXPECT_FALSE(stock.Keep(late, kBlocks));
    ::operator delete(late);
}

}  // namespace
