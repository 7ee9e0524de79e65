#include "platform/registry/TreePool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace mx::reg {

namespace {

constexpr size_t kLaterBlock = size_t{1} << 18;
constexpr size_t kHugePage = size_t{1} << 21;
std::atomic<size_t> g_mapped{0};

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUpToPages(size_t size) { return (size + PageSize() - 1) & ~(PageSize() - 1); }

// A block of size bytes (whole pages) with its pages made. One of a huge page or more is laid on huge pages
// where the system allows them for those who ask: a page fault for every 4 KB of a tree of tens of megabytes
// had cost more than reading it.
std::byte* MapBlock(size_t size) {
  const bool huge = size >= kHugePage;
  // A huge page needs an address aligned to it: map a huge page more and give back what lies outside.
  const size_t mapped = huge ? size + kHugePage : size;
  void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::byte*>(at);
  if (huge) {
    auto* aligned = reinterpret_cast<std::byte*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                 ~(kHugePage - 1));
    if (aligned > start) ::munmap(start, static_cast<size_t>(aligned - start));
    if (aligned + size < start + mapped) ::munmap(aligned + size, static_cast<size_t>(start + mapped - (aligned + size)));
    start = aligned;
    ::madvise(start, size, MADV_HUGEPAGE);
  }
  // All its pages in one call instead of a fault each; a kernel without it leaves them to the faults.
  ::madvise(start, size, MADV_POPULATE_WRITE);
  return start;
}

// The first block of the largest tree freed last, kept for the next tree of about its size: a file read again
// (the registry reads its files again when they change) finds its pages made and need not have them cleared,
// as it did when the heap handed back the memory it had freed.
struct RetiredBlock {
  std::mutex lock;
  std::byte* start = nullptr;
  size_t size = 0;
};

RetiredBlock& Retired() {
  static RetiredBlock retired;
  return retired;
}

// The kept block when it suits a first block of size bytes (half to twice as large); its size in size.
std::byte* TakeRetired(size_t& size) {
  RetiredBlock& r = Retired();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.start || r.size < size / 2 || r.size > size * 2) return nullptr;
  std::byte* block = std::exchange(r.start, nullptr);
  size = std::exchange(r.size, 0);
  return block;
}

// Keeps the larger of the block and the one kept.
void Retire(std::byte* start, size_t size) {
  RetiredBlock& r = Retired();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.start || r.size < size) {
      std::swap(start, r.start);
      std::swap(size, r.size);
    }
  }
  if (start) ::munmap(start, size);
}

}  // namespace

TreePoolRef TreePool::Create(size_t sizeHint) {
  // The share returned owns it.
  return TreePoolRef(new TreePool(RoundUpToPages(std::max<size_t>(sizeHint, size_t{1} << 14))));
}

TreePool::~TreePool() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    g_mapped.fetch_sub(b.size, std::memory_order_relaxed);
    if (i == 0)
      Retire(b.start, b.size);
    else
      ::munmap(b.start, b.size);
  }
}

size_t TreePool::BytesMapped() { return g_mapped.load(std::memory_order_relaxed); }

void* TreePool::AllocateInNewBlock(size_t size) {
  // A large one gets a block of its own, and the block being filled stays the one filled.
  const bool alone = size > blockSize_ / 4;
  size_t blockSize = RoundUpToPages(alone ? size : blockSize_);
  blocks_.reserve(blocks_.size() + 1);
  std::byte* block = blocks_.empty() && !alone ? TakeRetired(blockSize) : nullptr;
  if (!block) block = MapBlock(blockSize);
  blocks_.push_back({block, blockSize});
  g_mapped.fetch_add(blockSize, std::memory_order_relaxed);
  if (alone) return block;
  at_ = block + size;
  end_ = block + blockSize;
  blockSize_ = std::min(blockSize_, kLaterBlock);
  return block;
}

void TreePool::Trim() {
  if (blocks_.empty() || !at_) return;
  auto* keep = reinterpret_cast<std::byte*>(RoundUpToPages(reinterpret_cast<std::uintptr_t>(at_)));
  if (keep >= end_) return;
  // The block being filled is the last one not alone; find it to shorten its record.
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (it->start + it->size != end_) continue;
    if (keep == it->start) keep += PageSize();  // a block is never emptied whole: its keys may lie in it
    if (keep >= end_) return;
    ::munmap(keep, static_cast<size_t>(end_ - keep));
    g_mapped.fetch_sub(static_cast<size_t>(end_ - keep), std::memory_order_relaxed);
    it->size = static_cast<size_t>(keep - it->start);
    end_ = keep;
    if (at_ > end_) at_ = end_;
    return;
  }
}

}  // namespace mx::reg
