#include "platform/base/PageBlock.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

TEST(KeepFreedHeapTest, AFreedBlockOfMegabytesStaysWithTheHeapForTheNextUse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#else
  mx::KeepFreedHeap();
  // On a thread of its own, as a scan's worker allocates in a room of the heap made for its thread.
  std::thread([] {
    constexpr size_t kBlock = size_t{16} << 20;
    const size_t mappedBefore = mallinfo2().hblkhd;
    auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);
    ASSERT_EQ(block[kBlock / 2], 1);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the block was mapped for itself, to be given back when freed";
    block.reset();
    EXPECT_GE(mallinfo2().fordblks, kBlock) << "the freed block went back to the kernel";
  }).join();
#endif
}

}  // namespace
