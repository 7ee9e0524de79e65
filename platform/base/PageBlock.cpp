#include "platform/base/PageBlock.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace mx {

namespace {

constexpr size_t kHugePage = size_t{1} << 21;
std::atomic<size_t> g_inUse{0};
std::atomic<bool> g_guessedWhenTouched{false};

}  // namespace

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUpToPages(size_t size) { return (size + PageSize() - 1) & ~(PageSize() - 1); }

std::byte* MapPages(size_t size, bool guessed) {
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
  if (!guessed || !g_guessedWhenTouched.load(std::memory_order_relaxed)) ::madvise(start, size, MADV_POPULATE_WRITE);
  g_inUse.fetch_add(size, std::memory_order_relaxed);
  return start;
}

void UnmapPages(std::byte* start, size_t size) {
  if (!start) return;
  ::munmap(start, size);
  g_inUse.fetch_sub(size, std::memory_order_relaxed);
}

size_t PagesInUse() { return g_inUse.load(std::memory_order_relaxed); }

void MakeGuessedBlocksWhenTouched() { g_guessedWhenTouched.store(true, std::memory_order_relaxed); }

std::byte* KeptPages::Take(size_t& size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!start_ || size_ < size / 2 || size_ > size * 2) return nullptr;
  size = std::exchange(size_, 0);
  g_inUse.fetch_add(size, std::memory_order_relaxed);
  return std::exchange(start_, nullptr);
}

void KeptPages::Keep(std::byte* start, size_t size) {
  if (!start) return;
  g_inUse.fetch_sub(size, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!start_ || size_ < size) {
      std::swap(start, start_);
      std::swap(size, size_);
    }
  }
  if (start) ::munmap(start, size);
}

void KeepFreedHeap() {
#ifdef M_TRIM_THRESHOLD
  // A block this large or more is still mapped for itself and given back when freed: 32 MB is as far as the
  // heap's own rooms go. Free room at the top is kept up to 64 MB.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace mx
