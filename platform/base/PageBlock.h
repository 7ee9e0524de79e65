#pragma once
// Memory taken from the kernel in blocks, for data read or built in one go. A block's pages are made in one
// call, and a block of a huge page or more lies on huge pages where the system allows them for those who ask:
// on a virtual machine where the first touch of every 4 KB page traps into the hypervisor, a fault a page had
// cost more than the work done in the memory (reading a 3 MB file into fresh heap pages: 8 ms; into a block
// on huge pages: 0.5 ms).
#include <cstddef>
#include <memory>
#include <mutex>

namespace mx {

size_t PageSize();
size_t RoundUpToPages(size_t size);
// A block of size bytes (whole pages), zeroed; throws std::bad_alloc when the kernel has none. guessed: the
// size is a guess at what will be used (a tree's pool sized from its file), see MakeGuessedBlocksWhenTouched.
std::byte* MapPages(size_t size, bool guessed = false);
void UnmapPages(std::byte* start, size_t size);

// For a process that runs through its work once and ends (the registry editor): a block whose size is a guess
// gets its pages when they are first touched, instead of all of them at once: the pages of its unused end, made
// up front, cost as much as those used (on a virtual machine, a trip to the host for each). Blocks used whole are
// still made at once. Call it first thing in main.
void MakeGuessedBlocksWhenTouched();

// For a std::vector that grows to megabytes in one go (a transaction's log of an import): a block of 256 KB or
// more comes from MapPages, where the heap's fresh pages would cost a fault each.
template <class T>
struct PageAllocator {
  using value_type = T;
  static constexpr size_t kFromBytes = size_t{256} << 10;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n * sizeof(T) < kFromBytes) return std::allocator<T>().allocate(n);
    // A vector's room is a guess at what it will hold.
    return reinterpret_cast<T*>(MapPages(RoundUpToPages(n * sizeof(T)), true));
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kFromBytes) return std::allocator<T>().deallocate(p, n);
    UnmapPages(reinterpret_cast<std::byte*>(p), RoundUpToPages(n * sizeof(T)));
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const {
    return true;
  }
};
// The bytes of every block in use in the process (kept ones left out), which the heap's own figures leave out.
size_t PagesInUse();

// Has the heap keep what it frees for the process's next use, up to a bound, where it would give large blocks
// and the free top of its room back to the kernel at once. A scan of a large registry frees its memos (megabytes)
// at its end; handed back, the next scan had every page of them made again, a fault each (13 us a page on a
// virtual machine: 800 of them, 11 ms of a 0.6 s scan at 16x), while a small registry's memos stay under the
// heap's limits and never paid it. Called at the start of a process that scans.
void KeepFreedHeap();

// One block kept after its use for the next use of about its size: data read again (the registry reads its
// files again when they change) finds its pages made and need not have them cleared, as it would if the heap
// handed back the memory it had freed. It is meant to live as long as the process, as a static: it gives
// nothing back when destroyed, since blocks held by other statics may still be handed to it during exit.
class KeptPages {
 public:
  KeptPages() = default;
  KeptPages(const KeptPages&) = delete;
  KeptPages& operator=(const KeptPages&) = delete;

  // The kept block when it suits a use of size bytes (half to twice as large), with its size in size; else
  // nullptr.
  std::byte* Take(size_t& size);
  // Keeps the larger of the block and the one kept; the other is given back to the kernel.
  void Keep(std::byte* start, size_t size);

 private:
  std::mutex lock_;
  std::byte* start_ = nullptr;
  size_t size_ = 0;
};

}  // namespace mx
